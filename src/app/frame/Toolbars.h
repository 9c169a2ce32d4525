#pragma once

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QMainWindow;
class QToolBar;

namespace platform {
class CommandRegistry;
}

// The main window's eleven toolbars, their captions and the keyboard shortcuts.
namespace toolbars {

enum ToolbarIndex {
    Main, Camera, Measure, SmallMeasure, SpecialMeasure, Database, ImageAdjustment, Annotation,
    ViewBitplanes, EditBitplanes, Script, ToolbarCount
};

struct ToolbarSpec
{
    int captionId;      // string id of the toolbar's caption
    int resourceId;     // the toolbar's own id, also its object name
    int toggleCommand;  // the View command that shows and hides it
    bool bottom;        // docked at the bottom instead of the top
    bool hiddenAtFirst; // hidden until the operator shows it
    QList<int> buttons; // 0 is a separator
};

// The toolbars in creation order.
const QList<ToolbarSpec> &Specs();
// Index of the toolbar toggled by a View command; -1 for other commands.
int IndexOfToggleCommand(int command);

// Caption of a button under its icon; empty when the toolbar gives it none. caseCaption is the
// database's name for a case ("Case" without a database).
QString ButtonCaption(int toolbar, int command, const QString &caseCaption, const QStringList &bitplaneNames);

// Which start switches hide the Database toolbar's buttons.
struct DatabaseButtonRules
{
    int startMode = 0;
    bool hideChangeDepartment = false;
    bool hideCreateFolder = false;
    bool hideCreateCase = false;
    bool hideSearchCase = false;
    bool hideSearchImage = false;
};
bool DatabaseButtonVisible(int command, const DatabaseButtonRules &rules);

// Makes the toolbars on the window, with the registry's actions as buttons. Index by ToolbarIndex.
QList<QToolBar *> CreateToolbars(QMainWindow *window, platform::CommandRegistry &registry);

// Places the bars in their first rows: Camera, Measure, Small measure, Database, Annotation and
// Script to the right of Main, a new row where a bar would pass availableWidth; Special measure, View
// bitplanes and Edit bitplanes each in a row of its own; Image adjustment at the bottom. Hidden bars
// stay hidden and take no width.
void ArrangeToolbars(QMainWindow *window, const QList<QToolBar *> &bars, int availableWidth);

// Applies the help-text flag (captions under icons), the captions, the Database button rules and
// keeps Small measure hidden.
void UpdateToolbars(const QList<QToolBar *> &bars, platform::CommandRegistry &registry, bool showHelpText,
                    const QString &caseCaption, const QStringList &bitplaneNames,
                    const DatabaseButtonRules &rules);

// The keyboard table: command id and its shortcuts, one entry per command and no shortcut twice.
QMap<int, QList<QKeySequence>> Accelerators();
// Gives the registry's actions their shortcuts.
void InstallAccelerators(platform::CommandRegistry &registry, QMainWindow *window);

// Status text and tooltip of a command: the part of its string before the first line break and
// the part after it (tooltip at most 80 characters); the bitplane commands give the bitplane's name
// for both. False for id 0.
bool GetCommandTexts(int id, const QStringList &bitplaneNames, QString &tooltip, QString &statusText);

} // namespace toolbars
