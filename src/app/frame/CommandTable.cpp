/*
 * Holds what the menus, toolbars and shortcuts show of the commands in one table, and finds a
 * command's record by its id. Records() builds the list on its first call and returns that same
 * list afterwards; Record() builds, on its own first call, a hash of pointers into it. The lookup
 * therefore depends on the list staying unchanged once built, which its const type enforces. Both
 * functions return references to static objects, so a caller can hold on to a record without
 * copying it. The table is plain data: nothing here creates an action or binds a key.
 */
#include "app/frame/CommandTable.h"

#include "resources/StringIds.h"

#include <QHash>

namespace commands {

// The list is a function-local static, built when first asked for, so code that runs during the
// start-up of another source file can call this without depending on the order in which globals
// are initialised. The language also guarantees that it is built once, even if two threads make
// the first call together. A lambda builds it because the bitplane records have to be appended in
// a loop, while the finished list is const. To add a command, add a record to the group it belongs
// to; Record() then finds it with no further change.
const QList<CommandRecord> &Records()
{
    // Grouped by toolbar or window. A command shown in two windows takes one icon: ID_MONTAGE_CREATE
    // the Script set's, ID_ROUTINE_OPEN the Routine editor set's.
    // A record names only the fields it has; the others keep their defaults, which g++ 12 warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    static const QList<CommandRecord> records = [] {
        // The fields of a record must be named in the order CommandRecord declares them, as C++
        // rejects designated initialisers out of order. Captions repeat, for example "Line" for an
        // annotation, a bitplane tool and "Open" for two commands, and both ASTM-E112 commands
        // share caption and lettering, so only the id tells records apart. Letters may also
        // accompany a pictogram, as the "A" on the adjustable angle does. No key sequence occurs
        // twice in the table; keep it so, because nothing here checks it and Qt does not trigger
        // an action whose shortcut is ambiguous.
        QList<CommandRecord> list = {
            // Annotation
            {.id = ID_ADD_LINE_ANNOTATION, .icon = {AnnotationSet, Glyph::Line}, .caption = "Line"},
            {.id = ID_ADD_ARROW_ANNOTATION, .icon = {AnnotationSet, Glyph::Arrow}, .caption = "Arrow"},
            {.id = ID_ADD_TEXT_ANNOTATION, .icon = {AnnotationSet, Glyph::Letters, "T"}, .caption = "Text"},
            {.id = ID_ADD_SCALE_BAR, .icon = {AnnotationSet, Glyph::ScaleBar}, .caption = "Scale bar"},
            {.id = ID_DELETE_ALL_ANNOTATIONS, .icon = {AnnotationSet, Glyph::Letters, "Del"}, .caption = "Delete all"},

            // Main
            {.id = ID_SAVE_IMAGE, .icon = {MainSet, Glyph::Disk}, .caption = "Save", .keys = {Qt::CTRL | Qt::Key_S}},
            {.id = ID_OPEN_IMAGE, .icon = {MainSet, Glyph::Folder}, .caption = "Open", .keys = {Qt::CTRL | Qt::Key_O}},
            {.id = ID_PAN_IMAGE, .icon = {MainSet, Glyph::Move}, .caption = "Pan"},
            {.id = ID_FULL_SCREEN, .icon = {MainSet, Glyph::FullScreen}, .caption = "Full screen"},
            {.id = ID_MAGNIFIER, .icon = {MainSet, Glyph::Magnifier}, .caption = "Magnify"},
            {.id = ID_COMPARE_IMAGES, .icon = {MainSet, Glyph::Letters, "A|B"}, .caption = "Compare"},
            {.id = ID_VIEW_MULTIFOCUS, .icon = {MainSet, Glyph::Letters, "MF"}, .caption = "Multifocus"},
            {.id = ID_VIEW_MONTAGE, .icon = {MainSet, Glyph::Letters, "Mon"}, .caption = "Montage"},
            {.id = ID_VIEW_IMAGE_EXPLORER, .icon = {MainSet, Glyph::Letters, "Exp"}, .caption = "Explorer"},

            // Edit bitplanes
            {.id = ID_BITPLANE_PEN, .icon = {BitplaneToolSet, Glyph::Pen}, .caption = "Pen"},
            {.id = ID_BITPLANE_LINE, .icon = {BitplaneToolSet, Glyph::Line}, .caption = "Line"},
            {.id = ID_BITPLANE_SQUARE, .icon = {BitplaneToolSet, Glyph::Square}, .caption = "Square"},
            {.id = ID_BITPLANE_FILL, .icon = {BitplaneToolSet, Glyph::Fill}, .caption = "Fill"},
            {.id = ID_BITPLANE_AREA, .icon = {BitplaneToolSet, Glyph::Polygon}, .caption = "Area"},
            {.id = ID_BITPLANE_ERASER, .icon = {BitplaneToolSet, Glyph::Eraser}, .caption = "Eraser"},
            {.id = ID_CLEAR_BITPLANE, .icon = {BitplaneToolSet, Glyph::Letters, "Clr"}, .caption = "Clear"},
            {.id = ID_CLEAR_ALL_BITPLANES, .icon = {BitplaneToolSet, Glyph::Letters, "All"}, .caption = "Clear all"},
            {.id = ID_BITPLANE_SELECT_AND_MOVE, .icon = {BitplaneToolSet, Glyph::Move}, .caption = "Move objects"},

            // Camera
            {.id = ID_FREEZE_IMAGE,
             .icon = {CameraSet, Glyph::Letters, "F/L"},
             .caption = "Freeze/Live",
             .keys = {Qt::Key_F6}},
            {.id = ID_CAMERA_SETTINGS, .icon = {CameraSet, Glyph::Letters, "Cam"}, .caption = "Adjust"},
            {.id = ID_CAMERA_HEALTH, .icon = {CameraSet, Glyph::Letters, "+"}, .caption = "&Health"},
            {.id = ID_CAMERA_WHITE_BALANCE, .icon = {CameraSet, Glyph::Letters, "W"}, .caption = "White"},
            {.id = ID_FOCUS_FILTER, .icon = {CameraSet, Glyph::Crosshair}, .caption = "Focus"},

            // Case search pane
            {.id = ID_CASE_APPLY_SEARCH, .icon = {CaseSearchSet, Glyph::Magnifier}},
            {.id = ID_CASE_CLEAR_SEARCH, .icon = {CaseSearchSet, Glyph::Letters, "Clr"}},
            {.id = ID_CASE_TREE_VIEW, .icon = {CaseSearchSet, Glyph::Letters, "Tree"}},
            {.id = ID_CASE_LIST_VIEW, .icon = {CaseSearchSet, Glyph::Letters, "List"}},

            // Database
            {.id = ID_CHANGE_DEPARTMENT, .icon = {DatabaseSet, Glyph::Letters, "Dep"}, .caption = "Department"},
            {.id = ID_NEW_PROJECT, .icon = {DatabaseSet, Glyph::Letters, "+P"}, .keys = {Qt::SHIFT | Qt::Key_F7}},
            {.id = ID_NEW_CASE, .icon = {DatabaseSet, Glyph::Letters, "+C"}, .keys = {Qt::Key_F7}},
            {.id = ID_SEARCH_IMAGES, .icon = {DatabaseSet, Glyph::Magnifier}, .caption = "Search Image"},
            {.id = ID_DATABASE_EXPLORER,
             .icon = {DatabaseSet, Glyph::Letters, "DB"},
             .caption = "Database Explorer",
             .keys = {Qt::Key_F8}},

            // Image adjustment
            {.id = ID_GRAYSCALE_PRESENTATION,
             .icon = {ImageAdjustmentSet, Glyph::Letters, "Gray"},
             .caption = "Grayscale"},
            {.id = ID_CUSTOM_PRESENTATION, .icon = {ImageAdjustmentSet, Glyph::Letters, "Cus"}, .caption = "Custom"},
            {.id = ID_CUSTOM_PRESENTATION_SETUP,
             .icon = {ImageAdjustmentSet, Glyph::Letters, "Set"},
             .caption = "Setup"},
            {.id = ID_AUTO_WHITE,
             .icon = {ImageAdjustmentSet, Glyph::Letters, "W"},
             .caption = "White",
             .textId = IDS_AUTO_WHITE},
            {.id = ID_SHARPEN, .icon = {ImageAdjustmentSet, Glyph::Letters, "Shp"}, .caption = "Sharpen"},
            {.id = ID_HISTOGRAM_EQUALIZATION,
             .icon = {ImageAdjustmentSet, Glyph::Letters, "Hist"},
             .caption = "Max hist",
             .textId = IDS_HISTOGRAM_EQUALIZATION},
            {.id = ID_MIN_MAX_EQUALIZATION,
             .icon = {ImageAdjustmentSet, Glyph::Letters, "M-M"},
             .caption = "Min-Max",
             .textId = IDS_MIN_MAX_EQUALIZATION},
            {.id = ID_ROTATE_IMAGE,
             .icon = {ImageAdjustmentSet, Glyph::Letters, "Rot"},
             .caption = "Rotate",
             .textId = IDS_ROTATE_IMAGE},
            {.id = ID_FLIP_HORIZONTAL,
             .icon = {ImageAdjustmentSet, Glyph::Letters, "Flip"},
             .caption = "Flip",
             .textId = IDS_FLIP_HORIZONTAL},
            {.id = ID_APPLY_BACKGROUND_CORRECTION,
             .icon = {ImageAdjustmentSet, Glyph::Letters, "Bkg"},
             .caption = "Bkg-corr",
             .keys = {Qt::CTRL | Qt::SHIFT | Qt::Key_A}},
            {.id = ID_CROP_IMAGE,
             .icon = {ImageAdjustmentSet, Glyph::Letters, "Crop"},
             .caption = "Crop",
             .textId = IDS_CROP_IMAGE},

            // Measure
            {.id = ID_MEASURE_LENGTH, .icon = {MeasureSet, Glyph::Line}, .caption = "Length"},
            {.id = ID_MEASURE_PARALLEL, .icon = {MeasureSet, Glyph::Parallel}, .caption = "Parallel"},
            {.id = ID_MEASURE_CURVE, .icon = {MeasureSet, Glyph::Curve}, .caption = "Curve"},
            {.id = ID_MEASURE_AREA, .icon = {MeasureSet, Glyph::Polygon}, .caption = "Area"},
            {.id = ID_MEASURE_RADIUS, .icon = {MeasureSet, Glyph::Radius}, .caption = "Radius"},
            {.id = ID_MEASURE_CIRCLE, .icon = {MeasureSet, Glyph::Circle}, .caption = "Circle"},
            {.id = ID_MEASURE_ANGLE, .icon = {MeasureSet, Glyph::Angle}, .caption = "Angle"},
            {.id = ID_MEASURE_ADJUSTABLE_ANGLE, .icon = {MeasureSet, Glyph::Angle, "A"}, .caption = "Adj. Angle"},
            {.id = ID_COUNT_OBJECTS, .icon = {MeasureSet, Glyph::Count}, .caption = "Count"},
            {.id = ID_OBJECT_ANALYSIS, .icon = {MeasureSet, Glyph::Blob}, .caption = "Object"},
            {.id = ID_DELETE_LAST_MEASURE, .icon = {MeasureSet, Glyph::Letters, "Del"}, .caption = "Delete"},
            {.id = ID_CLEAR_MEASUREMENTS, .icon = {MeasureSet, Glyph::Letters, "Clr"}, .caption = "Clear"},
            {.id = ID_VIEW_STATISTICS_WINDOW, .icon = {MeasureSet, Glyph::Letters, "Stat"}, .caption = "Statistics"},
            {.id = ID_VIEW_RESULTS_WINDOW,
             .icon = {MeasureSet, Glyph::Letters, "Res"},
             .caption = "Result",
             .keys = {Qt::Key_F5}},
            {.id = ID_EXCEL_INTERACTIVE_MODE, .icon = {MeasureSet, Glyph::Letters, "XLS"}, .caption = "Excel"},
            {.id = ID_GRID_10X10, .icon = {MeasureSet, Glyph::Grid}, .caption = "10x10 Grid"},
            {.id = ID_GRID_20X20, .icon = {MeasureSet, Glyph::FineGrid}, .caption = "20x20 Grid"},
            {.id = ID_GRID_SQUARE_NET, .icon = {MeasureSet, Glyph::Grid, "C"}, .caption = "Custom Grid"},
            {.id = ID_GRID_CROSSHAIR, .icon = {MeasureSet, Glyph::Crosshair}, .caption = "Crosshair"},

            // Montage window
            {.id = ID_MONTAGE_PANNING, .icon = {MontageSet, Glyph::Move}},
            {.id = ID_MONTAGE_IMAGE_BORDERS, .icon = {MontageSet, Glyph::Letters, "[ ]"}},
            {.id = ID_VIEW_ZOOM_OUT, .icon = {MontageSet, Glyph::Letters, "Z-"}},
            {.id = ID_VIEW_ZOOM_IN, .icon = {MontageSet, Glyph::Letters, "Z+"}, .keys = {Qt::SHIFT | Qt::Key_F4}},
            {.id = ID_MONTAGE_CREATE, .icon = {ScriptSet, Glyph::Letters, "Bld"}}, // shown in the Script set's colour
            {.id = ID_MONTAGE_ADD_CURRENT_IMAGE, .icon = {MontageSet, Glyph::Letters, "+"}},
            {.id = ID_MONTAGE_CAPTURE_TIMER, .icon = {MontageSet, Glyph::Clock}},
            {.id = ID_VIEW_AUTO_ZOOM, .icon = {MontageSet, Glyph::Letters, "Auto"}},

            // Multifocus window
            {.id = ID_MULTIFOCUS_ADD_CURRENT_IMAGE, .icon = {MultifocusSet, Glyph::Letters, "+"}},
            {.id = ID_MULTIFOCUS_DELETE_ALL_IMAGES, .icon = {MultifocusSet, Glyph::Letters, "Del"}},
            {.id = ID_MULTIFOCUS_PANNING, .icon = {MultifocusSet, Glyph::Move}},
            {.id = ID_MULTIFOCUS_ZOOM_OUT, .icon = {MultifocusSet, Glyph::Letters, "Z-"}},
            {.id = ID_MULTIFOCUS_ZOOM_IN, .icon = {MultifocusSet, Glyph::Letters, "Z+"}},
            {.id = ID_MULTIFOCUS_AUTO_ZOOM, .icon = {MultifocusSet, Glyph::Letters, "Auto"}},
            {.id = ID_MULTIFOCUS_BROWSE_SOURCES, .icon = {MultifocusSet, Glyph::Letters, "Src"}},

            // Script
            {.id = ID_ROUTINE_OPEN,
             .icon = {RoutineEditorSet, Glyph::Folder},
             .caption = "Open"}, // Routine editor colour
            {.id = ID_SCRIPT_RUN, .icon = {ScriptSet, Glyph::Play}, .caption = "Run"},
            {.id = ID_SCRIPT_STOP, .icon = {ScriptSet, Glyph::Stop}, .caption = "Stop"},
            {.id = ID_VIEW_SCRIPT_EDITOR,
             .icon = {ScriptSet, Glyph::Letters, "Ed"},
             .caption = "Editor",
             .keys = {Qt::Key_F9}},

            // Routine editor
            {.id = ID_ROUTINE_NEW, .icon = {RoutineEditorSet, Glyph::Letters, "New"}},
            {.id = ID_ROUTINE_SAVE, .icon = {RoutineEditorSet, Glyph::Disk}},
            {.id = ID_ROUTINE_STEP_FORWARD, .icon = {RoutineEditorSet, Glyph::Letters, ">|"}},
            {.id = ID_ROUTINE_RUN, .icon = {RoutineEditorSet, Glyph::Play}},
            {.id = ID_ROUTINE_RUN_OVER_FIELDS, .icon = {RoutineEditorSet, Glyph::Letters, ">>"}},
            {.id = ID_ROUTINE_STOP, .icon = {RoutineEditorSet, Glyph::Stop}},
            {.id = ID_ROUTINE_TOGGLE_BREAKPOINT, .icon = {RoutineEditorSet, Glyph::Letters, "BP"}},
            {.id = ID_ROUTINE_OMIT_STEP, .icon = {RoutineEditorSet, Glyph::Letters, "Omit"}},
            {.id = ID_ROUTINE_EDIT_STEP, .icon = {RoutineEditorSet, Glyph::Letters, "Edit"}},
            {.id = ID_ROUTINE_DELETE_STEPS, .icon = {RoutineEditorSet, Glyph::Letters, "Del"}},

            // Special measure
            {.id = ID_ASTM_E112_LINE_INTERCEPT,
             .icon = {SpecialMeasureSet, Glyph::Letters, "E112"},
             .caption = "ASTM-E112"},
            {.id = ID_ASTM_E112_CIRCLE_INTERCEPT,
             .icon = {SpecialMeasureSet, Glyph::Letters, "E112"},
             .caption = "ASTM-E112"},
            {.id = ID_MEASURE_HARDNESS, .icon = {SpecialMeasureSet, Glyph::Letters, "HV"}, .caption = "Hardness"},
            {.id = ID_WELD_S_MEASURE, .icon = {SpecialMeasureSet, Glyph::Letters, "S"}, .caption = "Weld (S)"},
            {.id = ID_WELD_A_MEASURE, .icon = {SpecialMeasureSet, Glyph::Letters, "a"}, .caption = "Weld (a)"},
            {.id = ID_WELD_FULL_MEASURE, .icon = {SpecialMeasureSet, Glyph::Letters, "Weld"}, .caption = "Weld (All)"},
            {.id = ID_POINT_COUNTING, .icon = {SpecialMeasureSet, Glyph::Count}, .caption = "Point counting"},

            // Shortcuts of commands without an icon
            {.id = ID_CHECK_REMOVABLE_MEDIA, .keys = {Qt::CTRL | Qt::Key_R}},
            {.id = ID_CONTEXT_HELP, .keys = {Qt::SHIFT | Qt::Key_F1}},
            {.id = ID_LOGIN_DATABASE, .keys = {Qt::ALT | Qt::Key_L, Qt::Key_F10}},
            {.id = ID_PREVIOUS_OBJECTIVE, .keys = {Qt::ALT | Qt::Key_Insert, Qt::ALT | Qt::Key_Minus}},
            {.id = ID_DECREASE_MAGNIFICATION, .keys = {Qt::Key_Insert}},
            {.id = ID_DEFAULT_ARROW_SETTINGS, .keys = {Qt::CTRL | Qt::Key_A}},
            {.id = ID_EDIT_UNDO, .keys = {Qt::ALT | Qt::Key_Backspace}},
            {.id = ID_EDIT_COPY, .keys = {Qt::CTRL | Qt::Key_C}},
            {.id = ID_EDIT_PASTE, .keys = {Qt::CTRL | Qt::Key_V}},
            {.id = ID_SAVE_AS_BACKGROUND, .keys = {Qt::CTRL | Qt::SHIFT | Qt::Key_B}},
            {.id = ID_HELP, .keys = {Qt::Key_F1}},
            {.id = ID_PRINT_IMAGE, .keys = {Qt::CTRL | Qt::Key_P}},
            {.id = ID_NEXT_OBJECTIVE, .keys = {Qt::ALT | Qt::Key_Plus}},
            {.id = ID_UNDO, .keys = {Qt::CTRL | Qt::Key_Z}},
            {.id = ID_ZOOM_OUT, .keys = {Qt::Key_F3}},
            {.id = ID_ZOOM_TO_FIT, .keys = {Qt::Key_F2}},
            {.id = ID_RESTORE_ZOOM, .keys = {Qt::CTRL | Qt::Key_F2}},
            {.id = ID_ZOOM_IN, .keys = {Qt::Key_F4}},

            // The view's own image operations of the filter submenu: their menu texts (a registered
            // filter states its own, libs/imaging/FilterRegistry.h)
            {.id = ID_FILTER_CONVOLVE, .textId = IDS_FILTER_CONVOLVE},
            {.id = ID_FLIP_VERTICAL, .textId = IDS_FLIP_VERTICAL},
            {.id = ID_RESIZE_IMAGE, .textId = IDS_RESIZE_IMAGE},

            // The view's own command of the bitplane operators' submenu: its menu text (a registered
            // operation states its own, libs/imaging/BitplaneOperationRegistry.h)
            {.id = ID_BITPLANE_CLEAR_ALL, .textId = IDS_BITPLANE_CLEAR_ALL},
        };
        // The bitplane commands differ only in their number, so their records are computed from
        // the id range, both ends included. The lettering counts from 1 while the offset counts
        // from 0: ID_VIEW_BITPLANE_FIRST gives 0 + 1 = "1", and the id three above it gives 3 + 1
        // = "4". This needs the ids to be consecutive; an unrelated command numbered inside the
        // range would get a bitplane record too. These records have no caption, no default
        // shortcut and no menu text id, and they come last in the list.
        for (int id = ID_VIEW_BITPLANE_FIRST; id <= ID_VIEW_BITPLANE_LAST; ++id)
            list.append(
                {.id = id, .icon = {BitplaneSet, Glyph::Plane, QString::number(id - ID_VIEW_BITPLANE_FIRST + 1)}});
        // From here on the list is final. Append further computed records above this return,
        // because Record() keeps pointers to the elements, and growing the list later could move
        // them.
        return list;
    }();
#pragma GCC diagnostic pop
    // Returned by reference so that the element addresses stay the same from call to call; the
    // hash in Record() relies on that.
    return records;
}

// Looks a command up without walking the table and always returns a usable reference, so callers
// need no null check. A command without a record gives the empty one: id 0, no icon set, no
// caption, no keys and text id 0. A caller that must tell the two cases apart can test the id. A
// record that does exist can still have empty fields, as ID_EDIT_COPY has a shortcut but neither
// icon nor caption, so test the field you need and not just the id.
const CommandRecord &Record(int id)
{
    // The hash stores pointers instead of copies, so a record found here is the very element of
    // Records() and a change to the table needs no second edit. It is filled on the first lookup
    // and not updated afterwards. The pointers stay valid because the list they point into is
    // static and const.
    static const QHash<int, const CommandRecord *> byId = [] {
        QHash<int, const CommandRecord *> map;
        // The loop variable has to be a reference: with a copy, the stored address would be that
        // of a temporary that ends with each pass. If two records had the same id, insert would
        // replace the earlier pointer, so the lookup would return the later record while the list
        // still held both.
        for (const CommandRecord &record : Records())
            map.insert(record.id, &record);
        // The finished map is complete: it covers the written records and the computed bitplane
        // ones, since Records() returns after its loop has run.
        return map;
    }();
    // The shared answer for ids that have no record. It is static because a reference to it leaves
    // the function; a local object would be gone by the time the caller read it. Its values are
    // the defaults of CommandRecord and Icon, so a new field needs a default there that means "not
    // set".
    static const CommandRecord none;
    // The second argument of value() is what a missing key returns, so the pointer is not null and
    // can be dereferenced at once.
    return *byId.value(id, &none);
}

} // namespace commands
