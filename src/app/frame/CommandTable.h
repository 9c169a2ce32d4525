#pragma once

#include "resources/CommandIds.h"

#include <QKeySequence>
#include <QList>
#include <QString>

// One record per menu command for what the menus, toolbars, icons and shortcuts show of it. A
// command's menu text and prompt are the string table's, keyed by its id (menus::menuText and the
// id's own string, "status prompt\ntooltip"); its handler lives with the target that does the work.
namespace commands {

// What is drawn on an icon's tile: a pictogram, or the record's lettering when it is Letters.
enum class Glyph {
    Letters,
    Line,
    Arrow,
    Parallel,
    Curve,
    Polygon,
    Radius,
    Circle,
    Angle,
    Count,
    Blob,
    Grid,
    FineGrid,
    Crosshair,
    Pen,
    Square,
    Fill,
    Eraser,
    Move,
    ScaleBar,
    Magnifier,
    FullScreen,
    Folder,
    Disk,
    Clock,
    Play,
    Stop,
    Plane
};

// The icon sets by resource id; each gives its commands' tiles one colour.
enum IconSet {
    NoIconSet = 0,
    SpecialMeasureSet = 10005,
    MontageSet = 11591,
    MainSet = 11593,
    AnnotationSet = 11594,
    BitplaneToolSet = 11596,
    CameraSet = 11597,
    CaseSearchSet = 11598,
    DatabaseSet = 11599,
    ImageAdjustmentSet = 11600,
    MeasureSet = 11601,
    MultifocusSet = 11602,
    ScriptSet = 11603,
    RoutineEditorSet = 11604,
    BitplaneSet = 11607, // the sixteen show-bitplane commands, drawn in the plane's own colour
};

struct Icon
{
    IconSet set = NoIconSet;
    Glyph glyph = Glyph::Letters;
    QString letters;
};

struct CommandRecord
{
    int id = 0;
    Icon icon;                // set NoIconSet: the command has no icon
    QString caption;          // under its button on the toolbars it was created on; empty: none
    QList<QKeySequence> keys; // default shortcuts
    int textId = 0;           // string id of its menu text where that is not the one under its id
};

// Every command that has an icon, a caption, a default shortcut or a menu text of its own, in the
// order the icon sets are registered; the sixteen show-bitplane commands included.
const QList<CommandRecord> &Records();

// The record of a command; an empty record (id 0) for a command without one.
const CommandRecord &Record(int id);

} // namespace commands
