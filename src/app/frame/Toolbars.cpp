/*
 * Defines the toolbars and builds, arranges and refreshes them, along with the shortcuts and help
 * texts of their commands. Specs() is the shared table: a toolbar's position in it is its index in
 * the list CreateToolbars() returns, and the later functions rely on that index. ArrangeToolbars()
 * and UpdateToolbars() work on that list and accept null entries. Buttons are the registry's own
 * actions, so a text or shortcut set here is seen wherever the same action is used.
 */
#include "app/frame/Toolbars.h"

#include "app/frame/CommandTable.h"
#include "platform/widgets/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

namespace toolbars {

namespace {

// Relies on the bitplane command ids being consecutive.
QList<int> viewBitplaneButtons()
{
    QList<int> ids;
    for (int id = ID_VIEW_BITPLANE_FIRST; id <= ID_VIEW_BITPLANE_LAST; ++id)
        ids.append(id);
    return ids;
}

} // namespace

// The order must match the toolbar constants such as Database and ViewBitplanes, which are used as
// indexes into this list. A 0 among the buttons is a separator.
const QList<ToolbarSpec> &Specs()
{
    static const QList<ToolbarSpec> specs = {
        {IDS_MAIN_TOOLBAR,
         10002,
         ID_VIEW_MAIN_TOOLBAR,
         false,
         false,
         {ID_SAVE_IMAGE, ID_OPEN_IMAGE, 0, ID_PAN_IMAGE, ID_FULL_SCREEN, ID_MAGNIFIER, 0, ID_COMPARE_IMAGES,
          ID_VIEW_MULTIFOCUS, ID_VIEW_MONTAGE, ID_VIEW_IMAGE_EXPLORER}},
        {IDS_CAMERA_TOOLBAR,
         10001,
         ID_VIEW_CAMERA_TOOLBAR,
         false,
         false,
         {ID_FREEZE_IMAGE, ID_CAMERA_SETTINGS, ID_CAMERA_HEALTH, ID_CAMERA_WHITE_BALANCE, ID_FOCUS_FILTER}},
        {IDS_MEASURE_TOOLBAR,
         10003,
         ID_VIEW_MEASURE_TOOLBAR,
         false,
         false,
         {ID_MEASURE_LENGTH,
          ID_MEASURE_PARALLEL,
          ID_MEASURE_CURVE,
          ID_MEASURE_AREA,
          ID_MEASURE_RADIUS,
          ID_MEASURE_CIRCLE,
          ID_MEASURE_ANGLE,
          ID_MEASURE_ADJUSTABLE_ANGLE,
          ID_COUNT_OBJECTS,
          ID_OBJECT_ANALYSIS,
          0,
          ID_DELETE_LAST_MEASURE,
          ID_CLEAR_MEASUREMENTS,
          0,
          ID_VIEW_STATISTICS_WINDOW,
          ID_VIEW_RESULTS_WINDOW,
          ID_EXCEL_INTERACTIVE_MODE,
          ID_GRID_10X10,
          ID_GRID_20X20,
          ID_GRID_SQUARE_NET,
          ID_GRID_CROSSHAIR}},
        {IDS_SMALL_MEASURE_TOOLBAR,
         10011,
         ID_VIEW_SMALL_MEASURE_TOOLBAR,
         false,
         true,
         {ID_MEASURE_LENGTH, ID_MEASURE_PARALLEL, ID_MEASURE_CURVE, ID_MEASURE_AREA, ID_DELETE_LAST_MEASURE,
          ID_CLEAR_MEASUREMENTS}},
        {IDS_SPECIAL_MEASURE_TOOLBAR,
         10005,
         ID_VIEW_SPECIAL_MEASURE_TOOLBAR,
         false,
         true,
         {ID_ASTM_E112_LINE_INTERCEPT, ID_ASTM_E112_CIRCLE_INTERCEPT, 0, ID_MEASURE_HARDNESS, 0, ID_WELD_S_MEASURE,
          ID_WELD_A_MEASURE, ID_WELD_FULL_MEASURE, 0, ID_POINT_COUNTING}},
        {IDS_DATABASE_TOOLBAR,
         10004,
         ID_VIEW_DATABASE_TOOLBAR,
         false,
         false,
         {ID_CHANGE_DEPARTMENT, ID_NEW_PROJECT, ID_NEW_CASE, ID_SEARCH_IMAGES, ID_DATABASE_EXPLORER}},
        {IDS_IMAGE_ADJUSTMENT_TOOLBAR,
         10010,
         ID_VIEW_IMAGE_ADJUSTMENT_TOOLBAR,
         true,
         true,
         {ID_GRAYSCALE_PRESENTATION, ID_CUSTOM_PRESENTATION, ID_CUSTOM_PRESENTATION_SETUP, 0, ID_AUTO_WHITE, ID_SHARPEN,
          ID_HISTOGRAM_EQUALIZATION, ID_MIN_MAX_EQUALIZATION, ID_ROTATE_IMAGE, ID_FLIP_HORIZONTAL,
          ID_APPLY_BACKGROUND_CORRECTION, ID_CROP_IMAGE}},
        {IDS_ANNOTATION_TOOLBAR,
         10013,
         ID_VIEW_ANNOTATION_TOOLBAR,
         true,
         false,
         {ID_ADD_LINE_ANNOTATION, ID_ADD_ARROW_ANNOTATION, ID_ADD_TEXT_ANNOTATION, ID_ADD_SCALE_BAR,
          ID_DELETE_ALL_ANNOTATIONS}},
        {IDS_VIEW_BITPLANES_TOOLBAR, 11360, ID_VIEW_BITPLANES_TOOLBAR, false, true, viewBitplaneButtons()},
        {IDS_EDIT_BITPLANES_TOOLBAR,
         11355,
         ID_VIEW_EDIT_BITPLANES_TOOLBAR,
         false,
         true,
         {ID_BITPLANE_PEN, ID_BITPLANE_LINE, ID_BITPLANE_SQUARE, ID_BITPLANE_AREA, ID_BITPLANE_FILL, ID_BITPLANE_ERASER,
          ID_CLEAR_BITPLANE, ID_CLEAR_ALL_BITPLANES, ID_BITPLANE_SELECT_AND_MOVE}},
        {IDS_SCRIPT_TOOLBAR,
         11529,
         ID_VIEW_SCRIPT_TOOLBAR,
         false,
         false,
         {ID_ROUTINE_OPEN, ID_SCRIPT_RUN, ID_SCRIPT_STOP, ID_VIEW_SCRIPT_EDITOR}},
    };
    return specs;
}

// Returns the index into Specs(), or -1 when the command toggles no toolbar.
int IndexOfToggleCommand(int command)
{
    const QList<ToolbarSpec> &specs = Specs();
    for (int i = 0; i < specs.size(); ++i) {
        if (specs.at(i).toggleCommand == command)
            return i;
    }
    return -1;
}

QString ButtonCaption(int toolbar, int command, const QString &caseCaption, const QStringList &bitplaneNames)
{
    if (toolbar == Database && command == ID_NEW_PROJECT)
        return QStringLiteral("New %1").arg(platform::loadString(IDS_PROJECT));
    if (toolbar == Database && command == ID_NEW_CASE)
        return QStringLiteral("New %1").arg(caseCaption);
    // The offset from the first bitplane command selects the name, cut to ten characters:
    // "Retained austenite" becomes "Retained a". A plane without a name gets an empty caption.
    if (toolbar == ViewBitplanes && command >= ID_VIEW_BITPLANE_FIRST && command <= ID_VIEW_BITPLANE_LAST) {
        const int index = command - ID_VIEW_BITPLANE_FIRST;
        return index < bitplaneNames.size() ? bitplaneNames.at(index).left(10) : QString();
    }
    // A command the operator put on another toolbar is captioned there by its menu text instead.
    const bool createdHere = toolbar >= 0 && toolbar < Specs().size() && Specs().at(toolbar).buttons.contains(command);
    return createdHere ? commands::Record(command).caption : QString();
}

// Rules apply to the commands listed here; anything else on the bar stays visible.
bool DatabaseButtonVisible(int command, const DatabaseButtonRules &rules)
{
    switch (command) {
    case ID_CHANGE_DEPARTMENT:
        return !rules.hideChangeDepartment;
    case ID_NEW_PROJECT:
        return !rules.hideCreateFolder;
    case ID_NEW_CASE:
        return !rules.hideCreateCase;
    case ID_DATABASE_EXPLORER:
        return !rules.hideSearchCase;
    case ID_SEARCH_IMAGES:
        return !rules.hideSearchImage;
    case ID_LOGIN_DATABASE:
        return rules.startMode == 0;
    default: return true;
    }
}

QList<QToolBar *> CreateToolbars(QMainWindow *window, platform::CommandRegistry &registry)
{
    QList<QToolBar *> bars;
    for (const ToolbarSpec &spec : Specs()) {
        auto *bar = new QToolBar(platform::loadString(spec.captionId), window);
        // Qt identifies toolbars by object name when it saves and restores a window's layout, so
        // the name must be unique and stay the same between runs.
        bar->setObjectName(QString::number(spec.resourceId));
        bar->setIconSize(QSize(32, 32));
        for (int id : spec.buttons) {
            if (id == 0)
                bar->addSeparator();
            else
                bar->addAction(registry.action(id));
        }
        // Each toolbar after the first of its row docks to the right of the one before it.
        window->addToolBar(spec.bottom ? Qt::BottomToolBarArea : Qt::TopToolBarArea, bar);
        if (spec.hiddenAtFirst)
            bar->hide();
        // Appended for each spec, hidden or not, so that the indexes stay equal to those of
        // Specs().
        bars.append(bar);
    }
    return bars;
}

void ArrangeToolbars(QMainWindow *window, const QList<QToolBar *> &bars, int availableWidth)
{
    // The Main bar with the bars docked to its right, in this order, wrapped into a further row where
    // the next bar would pass the width; then the bars docked at the top of their own, one row each;
    // Image adjustment at the bottom.
    const QList<int> besideMain = {Main, Camera, Measure, SmallMeasure, Database, Annotation, Script};
    const QList<int> ownRows = {SpecialMeasure, ViewBitplanes, EditBitplanes};
    QList<bool> hidden;
    // Must be recorded before the removal, because removeToolBar() hides the bar and the
    // operator's choice would be lost.
    for (QToolBar *bar : bars)
        hidden.append(!bar || bar->isHidden());
    for (QToolBar *bar : bars) {
        if (bar)
            window->removeToolBar(bar);
    }
    const auto place = [&](int index, Qt::ToolBarArea area) {
        // value() gives null for an index past the end, so a shorter list is accepted.
        QToolBar *bar = bars.value(index);
        if (!bar)
            return;
        window->addToolBar(area, bar);
        bar->setVisible(!hidden.at(index));
    };
    int used = 0;
    for (int index : besideMain) {
        QToolBar *bar = bars.value(index);
        // A hidden bar takes no width, but it is still placed so that it has its position when it
        // is shown later.
        const int width = bar && !hidden.at(index) ? bar->sizeHint().width() : 0;
        // With 1000 available, bars of 400 and 500 share a row; a third of 300 would reach 1200,
        // so it starts a new row and used becomes 300. The test for used > 0 keeps a bar wider
        // than the window from causing an empty row.
        if (used > 0 && width > 0 && used + width > availableWidth) {
            window->addToolBarBreak(Qt::TopToolBarArea);
            used = 0;
        }
        place(index, Qt::TopToolBarArea);
        used += width;
    }
    for (int index : ownRows) {
        window->addToolBarBreak(Qt::TopToolBarArea);
        place(index, Qt::TopToolBarArea);
    }
    place(ImageAdjustment, Qt::BottomToolBarArea);
}

// Brings captions, button style and visibility in line with the current settings; it can be called
// again after any of them changes. The bars must be in the order of Specs().
void UpdateToolbars(const QList<QToolBar *> &bars, platform::CommandRegistry &registry, bool showHelpText,
                    const QString &caseCaption, const QStringList &bitplaneNames,
                    const DatabaseButtonRules &rules)
{
    for (int i = 0; i < bars.size(); ++i) {
        QToolBar *bar = bars.at(i);
        if (!bar)
            continue;
        // With icons only, captions set earlier stay on the actions but are not shown.
        bar->setToolButtonStyle(showHelpText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        if (showHelpText) {
            for (int id : Specs().at(i).buttons) {
                if (id == 0)
                    continue;
                const QString caption = ButtonCaption(i, id, caseCaption, bitplaneNames);
                // An action has one icon text for all its places, so the shortened bitplane names
                // are kept out of it and set on the buttons further down.
                if (!caption.isEmpty() && (i != ViewBitplanes))
                    registry.action(id)->setIconText(caption);
            }
        }
        if (i == SmallMeasure) {
            // Offered nowhere and never shown.
            bar->toggleViewAction()->setVisible(false);
            bar->hide();
        }
        if (i == Database) {
            // Goes through the actions now on the bar, not those in Specs(), so buttons added by
            // customisation follow the rules too. Items without a positive command id, such as
            // separators, are skipped.
            for (QAction *action : bar->actions()) {
                const int id = registry.commandId(action);
                if (id > 0)
                    action->setVisible(DatabaseButtonVisible(id, rules));
            }
        }
    }
    // The View bitplanes buttons carry the names cut to ten characters while the menu shows them
    // whole, so their captions are set on the buttons themselves.
    if (ViewBitplanes < bars.size() && bars.at(ViewBitplanes)) {
        QToolBar *bar = bars.at(ViewBitplanes);
        for (QAction *action : bar->actions()) {
            const int id = registry.commandId(action);
            if (id >= ID_VIEW_BITPLANE_FIRST && id <= ID_VIEW_BITPLANE_LAST) {
                // Changes the text of this one button and leaves the action, and with it the menu
                // entry, untouched.
                if (QWidget *button = bar->widgetForAction(action)) {
                    if (auto *tool = qobject_cast<QToolButton *>(button))
                        tool->setText(showHelpText ? ButtonCaption(ViewBitplanes, id, caseCaption, bitplaneNames)
                                                   : QString());
                }
            }
        }
    }
}

// Collects the default keys from the command table. A key listed for several commands goes to the
// first record in the table, and a command whose keys are all taken gets no entry.
QMap<int, QList<QKeySequence>> Accelerators()
{
    QMap<int, QList<QKeySequence>> result;
    QList<QKeySequence> used;
    for (const commands::CommandRecord &record : commands::Records()) {
        for (const QKeySequence &key : record.keys) {
            // Qt runs neither action when two active ones share a shortcut, so a repeated key
            // would stop working for both.
            if (used.contains(key))
                continue;
            used.append(key);
            result[record.id].append(key);
        }
    }
    return result;
}

void InstallAccelerators(platform::CommandRegistry &registry, QMainWindow *window)
{
    const QMap<int, QList<QKeySequence>> keys = Accelerators();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        QAction *action = registry.action(it.key());
        // Replaces whatever shortcuts the action had; actions of commands without an entry in keys
        // are not touched.
        action->setShortcuts(it.value());
        action->setShortcutContext(Qt::WindowShortcut);
        // A held F3 or F4 zooms once: the key's repeats must not reach the zoom.
        if (it.key() == ID_ZOOM_IN || it.key() == ID_ZOOM_OUT)
            action->setAutoRepeat(false);
        // Shortcuts work only for actions that belong to a visible widget of the window.
        if (!window->actions().contains(action))
            window->addAction(action);
    }
}

// Clears both outputs first, so they are empty when it returns false for id 0. For other ids it
// returns true even when no text was found.
bool GetCommandTexts(int id, const QStringList &bitplaneNames, QString &tooltip, QString &statusText)
{
    tooltip.clear();
    statusText.clear();
    if (id == 0)
        return false;
    if (id >= ID_VIEW_BITPLANE_FIRST && id <= ID_VIEW_BITPLANE_LAST) {
        // Here the plane's name is used uncut for both texts, unlike on the toolbar button.
        const int index = id - ID_VIEW_BITPLANE_FIRST;
        statusText = index < bitplaneNames.size() ? bitplaneNames.at(index) : QString();
        tooltip = statusText;
        return true;
    }
    // The resource holds the status text, a line break and then the tooltip: "Saves the
    // image\nSave" gives the status "Saves the image" and the tooltip "Save". The limit of 256
    // applies before the split, so a very long status text can cut the tooltip short or off.
    const QString text = platform::loadString(id).left(256);
    const int lineBreak = text.indexOf(QLatin1Char('\n'));
    statusText = lineBreak < 0 ? text : text.left(lineBreak);
    // A string without a line break is all status text and leaves the tooltip empty.
    tooltip = lineBreak < 0 ? QString() : text.mid(lineBreak + 1).left(80);
    return true;
}

} // namespace toolbars
