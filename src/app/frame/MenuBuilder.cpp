/*
 * Describes the menu bar as a tree of entries and turns such a tree into Qt menus. Each builder
 * reads the MenuContext and returns one menu, and BuildMenuBar collects the menus in bar order.
 * RenderMenuBar then removes the menus of the previous build and fills new ones with actions taken
 * from the command registry. Choices that depend on log-on, devices or start mode are made in the
 * builders; rendering only follows the tree. An entry's id picks the action of a command, but for
 * a popup it is the title's string id and becomes the menu's object name.
 */
#include "app/frame/MenuBuilder.h"

#include "app/frame/CommandTable.h"
#include "libs/devices/DeviceCommandIds.h"
#include "libs/imaging/BitplaneOperationRegistry.h"
#include "libs/imaging/FilterRegistry.h"
#include "platform/widgets/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>

#include <algorithm>

namespace menus {

namespace {

using Kind = MenuEntry::Kind;

// Commands whose items are built the plain way: the item text is the command's menu text.
QList<MenuEntry> items(std::initializer_list<int> ids)
{
    // An id of 0 in the list stands for a separator, so {ID_EDIT_COPY, ID_EDIT_PASTE, 0} gives two
    // commands and a line.
    QList<MenuEntry> list;
    for (int id : ids)
        list.append(id == 0 ? MenuEntry::separator() : MenuEntry::command(id, menuText(id)));
    return list;
}

// The title's string id serves twice: it loads the caption and stays on the entry as its id, which
// fillMenu later turns into the submenu's object name.
MenuEntry titled(int titleId, QList<MenuEntry> entries)
{
    return MenuEntry::popup(titleId, platform::loadString(titleId), std::move(entries));
}

// The text a command of a sorted submenu shows when no registration states it: its menu text (the
// command table's string id, else the one under its id) with "&" before it and the submenu's suffix.
QString ownItemText(int id, const QString &suffix)
{
    const int textId = commands::Record(id).textId;
    return QLatin1Char('&') + platform::loadString(textId != 0 ? textId : MenuTextBase + id) + suffix;
}

// A sorted submenu: the view's own commands of it and the commands registered for its place (the
// image filters, the bitplane operations), sorted by their texts without their "&", regardless of case.
QList<QPair<int, QString>> sortedSubmenu(registration::MenuPlace place, const QList<int> &own, const QString &suffix)
{
    // Rows are gathered as own commands, then filters, then bitplane operations. Both registries
    // are searched for every place, so a filter registered for the bitplane operators' place would
    // be listed there too. A registration with command 0 has nothing to run and is left out.
    QList<QPair<int, QString>> table;
    for (int id : own)
        table.append({id, ownItemText(id, suffix)});
    for (const filterregistry::Filter *filter : filterregistry::Filters()) {
        if (filter->menu.place == place && filter->menu.command != 0)
            table.append({filter->menu.command, registration::MenuText(filter->menu)});
    }
    for (const bitplaneoperations::BitplaneOperation *operation : bitplaneoperations::Operations()) {
        if (operation->menu.place == place && operation->menu.command != 0)
            table.append({operation->menu.command, registration::MenuText(operation->menu)});
    }
    // The "&" is removed only for comparing; the table keeps it, so "&Rotate" sorts under R and
    // still shows its mnemonic.
    const auto key = [](const QString &text) { return QString(text).remove(QLatin1Char('&')); };
    // The sort is stable, so rows whose texts are equal keep the order in which they were
    // gathered.
    std::stable_sort(table.begin(), table.end(), [&key](const auto &a, const auto &b) {
        return key(a.second).compare(key(b.second), Qt::CaseInsensitive) < 0;
    });
    return table;
}

} // namespace

MenuEntry MenuEntry::command(int id, const QString &text, bool checked)
{
    MenuEntry entry;
    entry.kind = Kind::Command;
    entry.id = id;
    entry.text = text;
    entry.checked = checked;
    return entry;
}

MenuEntry MenuEntry::separator()
{
    MenuEntry entry;
    entry.kind = Kind::Separator;
    return entry;
}

MenuEntry MenuEntry::popup(int titleId, const QString &title, QList<MenuEntry> entries)
{
    MenuEntry entry;
    entry.kind = Kind::Popup;
    entry.id = titleId;
    entry.text = title;
    entry.items = std::move(entries);
    return entry;
}

QString menuText(int id)
{
    // Menu texts lie in the string table at a fixed offset from the command id, so a new command
    // needs a string at MenuTextBase + id to get a text here.
    return platform::loadString(MenuTextBase + id);
}

QList<QPair<int, QString>> SortedImageFilters()
{
    // The view's own image operations beside the registered filters.
    return sortedSubmenu(registration::MenuPlace::ImageFilters,
                         {ID_AUTO_WHITE, ID_FILTER_CONVOLVE, ID_CROP_IMAGE, ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL,
                          ID_HISTOGRAM_EQUALIZATION, ID_RESIZE_IMAGE, ID_MIN_MAX_EQUALIZATION, ID_ROTATE_IMAGE},
                         QString());
}

QList<QPair<int, QString>> SortedBitplaneOperators()
{
    // The registered operations, and the view's clearing of every plane, shown with "..." as they are.
    return sortedSubmenu(registration::MenuPlace::BitplaneOperators, {ID_BITPLANE_CLEAR_ALL}, QStringLiteral("..."));
}

// Puts a "&" into each name before a character that no earlier name has used. The pool is tried in
// its own order, digits before capitals before small letters, not in the order of the name. "Phase
// 1", "Phase 2", "Pores", "Pearlite" become "Phase &1", "Phase &2", "&Pores" and "Pe&arlite": the
// P is used up by the third name, and "a" is the first small letter of the pool found in the
// fourth. A name with no character left in the pool is returned as it came, so the result has as
// many names as the input.
QStringList BitplaneMenuNames(const QStringList &names)
{
    QString pool = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-+/_");
    QStringList result;
    for (QString name : names) {
        for (int i = 0; i < pool.size(); ++i) {
            // The search is case-sensitive, so "A" and "a" are separate entries of the pool and
            // are used up separately.
            const int at = name.indexOf(pool.at(i));
            if (at < 0)
                continue;
            name.insert(at, QLatin1Char('&'));
            // Taking the character out of the pool is what keeps it from the names that follow.
            // The loop must end right after, or the same name would get a second "&".
            pool.remove(i, 1);
            break;
        }
        result.append(name);
    }
    return result;
}

MenuEntry BuildFileMenu(const MenuContext &)
{
    QList<MenuEntry> list = items({ID_OPEN_IMAGE, ID_SAVE_IMAGE, ID_PRINT_IMAGE, 0, ID_ROUTINE_NEW, ID_ROUTINE_OPEN, 0,
                                   ID_SYSTEM_SETTINGS, ID_INPUT_DEVICES, ID_BACKUP_RESTORE_SETTINGS, 0});
    // Each of the two recent-file submenus starts with a single command without text, which holds
    // the place until the frame fills in the real list.
    list.append(titled(IDS_RECENT_IMAGE_FILES, {MenuEntry::command(ID_RECENT_IMAGE_FIRST, QString())}));
    list.append(titled(IDS_RECENT_SCRIPTS, {MenuEntry::command(ID_RECENT_SCRIPT_FIRST, QString())}));
    list.append(items({0, ID_APP_EXIT}));
    return titled(IDS_FILE_MENU, list);
}

MenuEntry BuildEditMenu(const MenuContext &)
{
    return titled(IDS_EDIT_MENU, items({ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_DELETE_ALL_ANNOTATIONS,
                                        ID_CLEAR_MEASUREMENTS, ID_CLEAR_IMAGE, 0, ID_BURN_IN_ANNOTATIONS,
                                        ID_BURN_IN_MEASUREMENTS, ID_BURN_IN_BITPLANES, ID_BURN_IN_EVERYTHING}));
}

MenuEntry BuildVideoMenu(const MenuContext &)
{
    return titled(IDS_VIDEO_MENU, items({ID_CAMERA_SETTINGS, ID_VIDEO_INPUT_FORMAT, 0, ID_FREEZE_IMAGE, ID_FOCUS_FILTER,
                                         ID_CAMERA_WHITE_BALANCE}));
}

MenuEntry BuildImageMenu(const MenuContext &)
{
    QList<MenuEntry> list = items({ID_ZOOM_IN, ID_ZOOM_OUT, ID_PAN_IMAGE, ID_ZOOM_TO_FIT, ID_RESTORE_ZOOM});
    // These two take their text from strings of their own, which have no mnemonic, so the "&" is
    // put in front here.
    list.append(MenuEntry::command(ID_FULL_SCREEN, QLatin1Char('&') + platform::loadString(IDS_FULL_SCREEN)));
    list.append(MenuEntry::command(ID_MAGNIFIER, QLatin1Char('&') + platform::loadString(IDS_MAGNIFY)));
    list.append(items({0, ID_CALIBRATE_IMAGE, 0}));
    list.append(titled(IDS_IMAGE_PRESENTATION_FILTERS, items({ID_NORMAL_PRESENTATION, ID_GRAYSCALE_PRESENTATION,
                                                              ID_CUSTOM_PRESENTATION, ID_CUSTOM_PRESENTATION_SETUP})));
    QList<MenuEntry> filters;
    for (const auto &[command, text] : SortedImageFilters())
        filters.append(MenuEntry::command(command, text));
    // Appended after the sorted filters and behind a separator, so the two background commands
    // stay at the end whatever filters are registered.
    filters.append(items({0, ID_SAVE_AS_BACKGROUND, ID_APPLY_BACKGROUND_CORRECTION}));
    list.append(titled(IDS_IMAGE_PROCESSING_FILTERS, filters));
    list.append(items({0, ID_COMPARE_IMAGES, ID_VIEW_MULTIFOCUS, ID_VIEW_MONTAGE, 0, ID_CHECK_REMOVABLE_MEDIA}));
    return titled(IDS_IMAGE_MENU, list);
}

// The search at position i runs as command FirstUserSearchCommand + i, so whatever handles these
// ids must read the searches in the same order as the context lists them. While nobody is logged
// on the popup comes back empty, and BuildDatabaseMenu then leaves it out.
MenuEntry BuildUserSearchesMenu(const MenuContext &context)
{
    QList<MenuEntry> list;
    if (context.loggedOn) {
        for (int i = 0; i < context.userSearches.size(); ++i)
            list.append(MenuEntry::command(FirstUserSearchCommand + i, context.userSearches.at(i)));
    }
    return titled(IDS_USER_DEFINED_SEARCHES, list);
}

MenuEntry BuildDatabaseMenu(const MenuContext &context)
{
    // Both words are made lower case because they replace the "%s" inside a menu text. The word
    // for a case comes from the context, the one for a project from the string table.
    const QString caseName = context.caseMenuName.toLower();
    const QString project = platform::loadString(IDS_PROJECT).toLower();
    const auto newCase = [&] {
        return MenuEntry::command(ID_NEW_CASE, menuText(ID_NEW_CASE).replace(QStringLiteral("%s"), caseName));
    };
    const auto newProject = [&] {
        return MenuEntry::command(ID_NEW_PROJECT, menuText(ID_NEW_PROJECT).replace(QStringLiteral("%s"), project));
    };

    QList<MenuEntry> list;
    // Start modes 1 and 2 give short fixed menus that ignore the hide switches and the log-on.
    // Every other value gives the full menu, in which each hide switch removes one item.
    if (context.startMode == 1) {
        list = items({ID_DATABASE_EXPLORER, ID_CREATE_REPORT_TEMPLATE});
    } else if (context.startMode == 2) {
        list = {newCase(), newProject()};
        list.append(items({ID_CREATE_REPORT_TEMPLATE}));
    } else {
        if (!context.hideOpenDatabase)
            list.append(items({ID_LOGIN_DATABASE}));
        if (!context.hideChangeDepartment)
            list.append(items({ID_CHANGE_DEPARTMENT}));
        // The separator is added only when the log-on or department item stands above it; with
        // both hidden the menu would otherwise begin with a line.
        if (!list.isEmpty())
            list.append(MenuEntry::separator());
        if (!context.hideCreateCase)
            list.append(newCase());
        if (!context.hideCreateFolder)
            list.append(newProject());
        if (!context.hideSearchCase)
            list.append(items({ID_DATABASE_EXPLORER}));
        if (!context.hideSearchImage)
            list.append(items({ID_SEARCH_IMAGES}));
        const MenuEntry searches = BuildUserSearchesMenu(context);
        if (!searches.items.isEmpty())
            list.append(searches);

        // Creating and upgrading a database are offered without a log-on. When nothing follows,
        // the list ends in its separator, which QMenu does not show by default because it
        // collapses separators at the end of a menu.
        QList<MenuEntry> admin = items({ID_CREATE_DATABASE, ID_UPGRADE_DATABASE, 0});
        // User administration alone adds just the users item and a separator. Full administration
        // puts the two form items before it and adds roles, departments and the database settings
        // after it. Without a log-on neither right adds anything.
        if (context.loggedOn && (context.fullAdministration || context.userAdministration)) {
            if (context.fullAdministration)
                admin.append(items({ID_ADMINISTRATE_PROJECT_FORM, ID_ADMINISTRATE_FORMS}));
            admin.append(items({ID_ADMINISTRATE_USERS}));
            if (context.fullAdministration)
                admin.append(items({ID_ADMINISTRATE_ROLES, ID_ADMINISTRATE_DEPARTMENTS, 0, ID_DATABASE_SETTINGS}));
            else
                admin.append(MenuEntry::separator());
        }
        // Tested apart from the log-on and the rights, so the context alone decides whether the
        // password item appears.
        if (context.changePassword)
            admin.append(items({ID_CHANGE_PASSWORD}));
        list.append(MenuEntry::separator());
        list.append(titled(IDS_ADMINISTRATE_DATABASE, admin));
        list.append(items({ID_CREATE_REPORT_TEMPLATE}));
    }
    return titled(IDS_DATABASE_MENU, list);
}

MenuEntry BuildMeasurementsMenu(const MenuContext &)
{
    // Some of these commands also stand in other menus, for example ID_CLEAR_MEASUREMENTS in the
    // Edit menu. Both places use the same id and so end up with the same action.
    QList<MenuEntry> list =
        items({ID_DELETE_LAST_MEASURE, ID_CLEAR_MEASUREMENTS, 0, ID_MEASURE_LENGTH, ID_MEASURE_PARALLEL});
    list.append(
        titled(IDS_FIXED_PARALLEL_LINES, items({ID_MEASURE_VERTICAL_DISTANCE, ID_MEASURE_HORIZONTAL_DISTANCE})));
    list.append(items({ID_MEASURE_CURVE, ID_MEASURE_AREA, ID_MEASURE_POLYGON, ID_MEASURE_RADIUS, ID_MEASURE_CIRCLE,
                       ID_MEASURE_ANGLE, ID_MEASURE_ADJUSTABLE_ANGLE, ID_COUNT_OBJECTS, 0, ID_EXCEL_INTERACTIVE_MODE,
                       ID_EXCEL_INTERACTIVE_MODE_SETUP, 0, ID_OBJECT_ANALYSIS, ID_SHOW_OBJECTS}));
    list.append(titled(IDS_ROI_MENU,
                       items({ID_DRAW_ROI, ID_MOVE_ROI, ID_FIXED_SIZE_ROI, 0, ID_FREEHAND_ROI, 0, ID_RESET_ROI})));
    list.append(items({0, ID_ASTM_E112_LINE_INTERCEPT, ID_ASTM_E112_CIRCLE_INTERCEPT, ID_MEASURE_HARDNESS,
                       ID_WELD_S_MEASURE, ID_WELD_A_MEASURE, ID_WELD_FULL_MEASURE, 0, ID_POINT_COUNTING,
                       ID_BURN_IN_MEASUREMENTS, ID_MEASUREMENT_SETTINGS, 0}));
    list.append(titled(IDS_GRIDS_MENU, items({ID_GRID_10X10, ID_GRID_20X20, ID_GRID_SQUARE_NET, ID_GRID_CROSSHAIR, 0,
                                              ID_SNAP_TO_GRID, 0, ID_GRID_PROPERTIES})));
    return titled(IDS_MEASUREMENTS_MENU, list);
}

MenuEntry BuildAnnotationsMenu(const MenuContext &)
{
    return titled(
        IDS_ANNOTATIONS_MENU,
        items({ID_ADD_LINE_ANNOTATION, ID_ADD_ARROW_ANNOTATION, ID_ADD_TEXT_ANNOTATION, ID_ADD_SCALE_BAR, 0,
               ID_ANNOTATION_SETTINGS, 0, ID_DEFAULT_LINE_SETTINGS, ID_DEFAULT_ARROW_SETTINGS, ID_DEFAULT_TEXT_SETTINGS,
               ID_SCALE_BAR_SETTINGS, 0, ID_DELETE_ALL_ANNOTATIONS, ID_BURN_IN_ANNOTATIONS}));
}

MenuEntry BuildBitplanesMenu(const MenuContext &context)
{
    QList<MenuEntry> list = items({ID_THRESHOLD_INTENSITY, ID_THRESHOLD_RGB, ID_THRESHOLD_HLS, 0});
    QList<MenuEntry> view;
    // The mnemonics are chosen over the whole list before it is cut to sixteen below.
    const QStringList names = BitplaneMenuNames(context.bitplaneNames);
    // Plane i gets the command ID_VIEW_BITPLANE_FIRST + i, so the order of the names must be the
    // order of the planes. With sixteen names the separator falls between the eighth and the
    // ninth; with eight or fewer there is none.
    for (int i = 0; i < names.size() && i < 16; ++i) {
        if (i == 8)
            view.append(MenuEntry::separator());
        view.append(MenuEntry::command(ID_VIEW_BITPLANE_FIRST + i, names.at(i)));
    }
    list.append(titled(IDS_VIEW_BITPLANES, view));
    list.append(titled(IDS_EDIT_BITPLANE_TOOLS,
                       items({ID_BITPLANE_PEN, ID_BITPLANE_LINE, ID_BITPLANE_SQUARE, ID_BITPLANE_FILL, ID_BITPLANE_AREA,
                              ID_BITPLANE_ERASER, ID_BITPLANE_SELECT_AND_MOVE, 0, ID_CLEAR_BITPLANE,
                              ID_CLEAR_ALL_BITPLANES, 0, ID_EDIT_BITPLANE_TOOLS_SETTINGS})));
    QList<MenuEntry> operators;
    for (const auto &[command, text] : SortedBitplaneOperators())
        operators.append(MenuEntry::command(command, text));
    list.append(titled(IDS_BITPLANE_OPERATORS, operators));
    list.append(items(
        {ID_FIELD_MEASURE, ID_OBJECT_MEASURE, ID_RELATIVE_BITPLANE_AREA, 0, ID_BURN_IN_BITPLANES, ID_NAME_BITPLANES}));
    return titled(IDS_BITPLANES_SHEET, list);
}

MenuEntry BuildInputDeviceMenu(const MenuContext &context)
{
    // An empty entry takes the whole menu off the bar, because BuildMenuBar keeps popups only.
    // This relies on a default entry not being of the popup kind.
    if (!context.hasInputDevice)
        return {};
    QList<MenuEntry> list;
    // The position in the list gives the command, ID_FIRST_INPUT_DEVICE + i, and the active
    // device's entry is the one marked as checked. An active index outside the list marks none.
    for (int i = 0; i < context.deviceNames.size(); ++i)
        list.append(
            MenuEntry::command(ID_FIRST_INPUT_DEVICE + i, context.deviceNames.at(i), i == context.activeDevice));
    if (!context.deviceNames.isEmpty())
        list.append(MenuEntry::separator());

    namespace dc = devicecommands;
    // The order here is the order in the menu, and 0 marks the end of a group. One command may
    // expand to several items, since deviceItems returns a list for it.
    static const int table[] = {dc::CalibrateObjective,
                                dc::FirstOperation,
                                dc::Autofocus,
                                dc::Switch,
                                dc::RestartDevices,
                                dc::FirstUnitSettings,
                                0,
                                dc::SecondUnitSettings,
                                0,
                                dc::FirstObjective,
                                dc::XYRatioCalibration,
                                dc::MagnificationCalibration,
                                0,
                                dc::FirstCameraZoom,
                                dc::Unassigned,
                                0,
                                dc::FirstZoomPosition,
                                dc::OpticalZoomCalibration};
    // Without a deviceSupports callback every command counts as unsupported, and the menu holds
    // just the device names.
    const auto supports = [&](int command) { return context.deviceSupports && context.deviceSupports(command); };
    // Finds the last supported command so that the loop below stops there and adds no separator
    // after it. With nothing supported it stays -1 and the loop does not run. If only Autofocus
    // (index 2) and FirstObjective (index 9) are supported, and each gives items, last is 9. The 0
    // at index 6 then adds a separator, while the 0 at index 8 adds none because index 7 gave no
    // item.
    int last = -1;
    for (int i = 0; i < int(std::size(table)); ++i) {
        if (table[i] != 0 && supports(table[i]))
            last = i;
    }
    // A separator goes only after an item appended since the previous one, so an empty group never
    // leaves two separators in a row.
    bool addedSinceSeparator = false;
    for (int i = 0; i <= last; ++i) {
        if (table[i] == 0) {
            if (addedSinceSeparator)
                list.append(MenuEntry::separator());
            addedSinceSeparator = false;
            continue;
        }
        if (!supports(table[i]) || !context.deviceItems)
            continue;
        // A supported command may still give no items; it then does not count as content of its
        // group, and the next 0 adds no separator on its account.
        const QList<MenuEntry> added = context.deviceItems(table[i]);
        if (!added.isEmpty()) {
            list.append(added);
            addedSinceSeparator = true;
        }
    }
    return titled(IDS_INPUT_DEVICE_MENU, list);
}

MenuEntry BuildStageMenu(const MenuContext &context)
{
    // As with the device menu, an empty entry keeps the stage menu off the bar while there is no
    // input device.
    if (!context.hasInputDevice)
        return {};
    return titled(IDS_STAGE_MENU, items({ID_EDIT_STAGE_PATTERNS, ID_STAGE_SET_START_POSITION,
                                         ID_STAGE_GO_TO_START_POSITION, ID_STAGE_NEXT_POSITION}));
}

MenuEntry BuildViewMenu(const MenuContext &)
{
    return titled(IDS_VIEW_MENU, items({ID_VIEW_STATISTICS_WINDOW,
                                        ID_VIEW_RESULTS_WINDOW,
                                        0,
                                        ID_VIEW_SCRIPT_EDITOR,
                                        0,
                                        ID_VIEW_CASE_PREVIEW,
                                        0,
                                        ID_VIEW_MAIN_TOOLBAR,
                                        ID_VIEW_CAMERA_TOOLBAR,
                                        ID_VIEW_MEASURE_TOOLBAR,
                                        ID_VIEW_SPECIAL_MEASURE_TOOLBAR,
                                        ID_VIEW_BITPLANES_TOOLBAR,
                                        ID_VIEW_EDIT_BITPLANES_TOOLBAR,
                                        ID_VIEW_IMAGE_ADJUSTMENT_TOOLBAR,
                                        ID_VIEW_SCRIPT_TOOLBAR,
                                        ID_VIEW_DATABASE_TOOLBAR,
                                        ID_VIEW_ANNOTATION_TOOLBAR,
                                        0,
                                        ID_SHOW_TOOLBAR_HELP_TEXT,
                                        0,
                                        ID_SHOW_IMAGE_INFORMATION}));
}

MenuEntry BuildHelpMenu(const MenuContext &context)
{
    QList<MenuEntry> list = items({ID_HELP, ID_ONLINE_MANUAL, 0});
    // The program name replaces "%s" in the text as it is, without the lower case used for the
    // Database menu's words.
    list.append(
        MenuEntry::command(ID_APP_ABOUT, menuText(ID_APP_ABOUT).replace(QStringLiteral("%s"), context.programName)));
    return titled(IDS_HELP_MENU, list);
}

QList<MenuEntry> BuildMenuBar(const MenuContext &context)
{
    QList<MenuEntry> bar;
    // The order of this list is the order of the menus on the bar. A new builder has to be added
    // here to appear, and must take the context even if it does not read it.
    for (MenuEntry (*builder)(const MenuContext &) :
         {BuildFileMenu, BuildEditMenu, BuildVideoMenu, BuildImageMenu, BuildDatabaseMenu,
          BuildMeasurementsMenu, BuildAnnotationsMenu, BuildBitplanesMenu, BuildInputDeviceMenu,
          BuildStageMenu, BuildViewMenu, BuildHelpMenu}) {
        MenuEntry popup = builder(context);
        if (popup.kind == Kind::Popup)
            bar.append(std::move(popup));
    }
    return bar;
}

namespace {

// Grey items of the menus also show their prompt on the status bar while the mouse is over them, so
// the operator learns what a command does before it can be used.
class PromptingMenuStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // With this hint on, a disabled item can still become the active one under the mouse,
        // which is what lets its status text be shown. It cannot be triggered any more than
        // before.
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// All menus share one style object, because QWidget::setStyle does not take ownership and a style
// made for each menu would be left behind at every rebuild. The QPointer turns null when the
// application deletes the style, so a later call makes a new one instead of using a dead pointer.
void styleMenu(QMenu *menu)
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new PromptingMenuStyle;
        style->setParent(QCoreApplication::instance()); // the application owns it
    }
    menu->setStyle(style);
}

// Walks the entries depth first and calls itself for each popup. Menus are made anew, but the
// actions come from the registry and are only placed in them.
void fillMenu(QMenu *menu, const QList<MenuEntry> &entries, platform::CommandRegistry &registry)
{
    for (const MenuEntry &entry : entries) {
        switch (entry.kind) {
        case Kind::Separator:
            menu->addSeparator();
            break;
        case Kind::Popup: {
            // addMenu makes the submenu a child of this menu, so deleting a top-level menu at the
            // next rebuild takes its submenus along.
            QMenu *sub = menu->addMenu(entry.text);
            sub->setObjectName(QString::number(entry.id));
            styleMenu(sub);
            registry.watchMenu(sub);
            fillMenu(sub, entry.items, registry);
            break;
        }
        case Kind::Command: {
            // The registry keeps one action per command, so the text set here shows wherever that
            // command appears. If two entries carry the same id, the one rendered last decides the
            // text.
            QAction *action = registry.action(entry.id);
            // A second line in a menu text is a hint for the status bar, not part of the item.
            action->setText(entry.text.section(QLatin1Char('\n'), 0, 0));
            // Only a set mark is applied. An entry without one leaves the shared action's check
            // state as it is.
            if (entry.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            menu->addAction(action);
            break;
        }
        }
    }
}

} // namespace

// Can be called again whenever the context changes: the bar is emptied first and then filled from
// the entries. The result lists the new top-level menus in bar order; entries that are not popups
// are skipped, as the bar holds menus only.
QList<QMenu *> RenderMenuBar(QMenuBar *bar, const QList<MenuEntry> &entries, platform::CommandRegistry &registry)
{
    // The actions are shared with the toolbars and outlive the menus; only the menus go.
    const QList<QAction *> old = bar->actions();
    bar->clear();
    // The list was copied before the bar was cleared, as it is the way back to the old menus. They
    // are deleted through the event loop, so a rebuild started by an item of one of them does not
    // destroy that menu while it is still handling the click.
    for (QAction *action : old) {
        if (QMenu *menu = action->menu())
            menu->deleteLater();
    }
    QList<QMenu *> made;
    for (const MenuEntry &entry : entries) {
        if (entry.kind != Kind::Popup)
            continue;
        // The bar is the parent and so owns the menu; the pointers returned to the caller are
        // valid until the next rebuild deletes the menus.
        auto *menu = new QMenu(entry.text, bar);
        menu->setObjectName(QString::number(entry.id));
        styleMenu(menu);
        registry.watchMenu(menu);
        fillMenu(menu, entry.items, registry);
        bar->addMenu(menu);
        made.append(menu);
    }
    return made;
}

} // namespace menus
