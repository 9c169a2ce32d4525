#include "app/frame/Toolbars.h"

#include "platform/widgets/CommandRegistry.h"
#include "resources/StringTable.h"

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

namespace toolbars {

const QList<ToolbarSpec> &Specs()
{
    static const QList<ToolbarSpec> specs = {
        {10951, 10002, 40405, false, false, {40385, 40386, 0, 40387, 40436, 40437, 0, 40430, 40598, 40607, 41074}},
        {10952, 10001, 40432, false, false, {40399, 40398, 41045, 40820, 40821}},
        {10953, 10003, 40403, false, false, {40388, 40374, 40389, 40390, 40373, 41032, 40379, 41014, 40392, 40356, 0,
                                             40380, 40609, 0, 40926, 40395, 40610, 40487, 40161, 40167, 40166}},
        {59513, 10011, 40148, false, true, {40388, 40374, 40389, 40390, 40380, 40609}},
        {10954, 10005, 40431, false, true, {40371, 40372, 0, 40376, 0, 40439, 40440, 40009, 0, 41042}},
        {10956, 10004, 40401, false, false, {40420, 41033, 40404, 40348, 40402}},
        {10955, 10010, 40397, true, true, {40699, 40701, 40700, 0, 40434, 40435, 40383, 40384, 40425, 40424, 40868, 40608}},
        {10825, 10013, 40131, true, false, {40585, 40586, 40589, 40590, 40593}},
        {10932, 11360, 40711, false, true, {40930, 40931, 40932, 40933, 40934, 40935, 40936, 40937, 40938, 40939,
                                            40940, 40941, 40942, 40943, 40944, 40945}},
        {10940, 11355, 40762, false, true, {40723, 40724, 40756, 40726, 40725, 40727, 40757, 40758, 41015}},
        {11542, 11529, 40219, false, false, {40816, 41036, 41037, 41038}},
    };
    return specs;
}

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
    using Captions = QHash<int, QString>;
    static const QHash<int, Captions> captions = {
        {Main, {{40385, "Save"}, {40386, "Open"}, {40387, "Pan"}, {40436, "Full screen"}, {40437, "Magnify"},
                {40430, "Compare"}, {40598, "Multifocus"}, {40607, "Montage"}, {41074, "Explorer"}}},
        {Camera, {{40399, "Freeze/Live"}, {40398, "Adjust"}, {41045, "&Health"}, {40820, "White"}, {40821, "Focus"}}},
        {Measure, {{40388, "Length"}, {40374, "Parallel"}, {40389, "Curve"}, {40390, "Area"}, {40373, "Radius"},
                   {41032, "Circle"}, {40379, "Angle"}, {41014, "Adj. Angle"}, {40392, "Count"}, {40356, "Object"},
                   {40380, "Delete"}, {40609, "Clear"}, {40926, "Statistics"}, {40395, "Result"}, {40610, "Excel"},
                   {40487, "10x10 Grid"}, {40161, "20x20 Grid"}, {40167, "Custom Grid"}, {40166, "Crosshair"}}},
        {SmallMeasure, {{40388, "Length"}, {40374, "Parallel"}, {40389, "Curve"}, {40390, "Area"},
                        {40380, "Delete"}, {40609, "Clear"}}},
        {SpecialMeasure, {{40371, "ASTM-E112"}, {40372, "ASTM-E112"}, {40376, "Hardness"}, {40439, "Weld (S)"},
                          {40440, "Weld (a)"}, {40009, "Weld (All)"}, {41042, "Point counting"}}},
        {Database, {{40420, "Department"}, {40348, "Search Image"}, {40402, "Database Explorer"}}},
        {ImageAdjustment, {{40699, "Grayscale"}, {40701, "Custom"}, {40700, "Setup"}, {40434, "White"},
                           {40435, "Sharpen"}, {40383, "Max hist"}, {40384, "Min-Max"}, {40425, "Rotate"},
                           {40424, "Flip"}, {40868, "Bkg-corr"}, {40608, "Crop"}}},
        {Annotation, {{40585, "Line"}, {40586, "Arrow"}, {40589, "Text"}, {40590, "Scale bar"}, {40593, "Delete all"}}},
        {EditBitplanes, {{40723, "Pen"}, {40724, "Line"}, {40756, "Square"}, {40725, "Fill"}, {40726, "Area"},
                         {40727, "Eraser"}, {40757, "Clear"}, {40758, "Clear all"}, {41015, "Move objects"}}},
        {Script, {{40816, "Open"}, {41036, "Run"}, {41037, "Stop"}, {41038, "Editor"}}},
    };
    if (toolbar == Database && command == 41033)
        return QStringLiteral("New %1").arg(platform::loadString(59457));
    if (toolbar == Database && command == 40404)
        return QStringLiteral("New %1").arg(caseCaption);
    if (toolbar == ViewBitplanes && command >= 40930 && command <= 40945) {
        const int index = command - 40930;
        return index < bitplaneNames.size() ? bitplaneNames.at(index).left(10) : QString();
    }
    return captions.value(toolbar).value(command);
}

bool DatabaseButtonVisible(int command, const DatabaseButtonRules &rules)
{
    switch (command) {
    case 40420: return !rules.hideChangeDepartment;
    case 41033: return !rules.hideCreateFolder;
    case 40404: return !rules.hideCreateCase;
    case 40402: return !rules.hideSearchCase;
    case 40348: return !rules.hideSearchImage;
    case 40400: return rules.startMode == 0;
    default: return true;
    }
}

QList<QToolBar *> CreateToolbars(QMainWindow *window, platform::CommandRegistry &registry)
{
    QList<QToolBar *> bars;
    for (const ToolbarSpec &spec : Specs()) {
        auto *bar = new QToolBar(platform::loadString(spec.captionId), window);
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
    for (QToolBar *bar : bars)
        hidden.append(!bar || bar->isHidden());
    for (QToolBar *bar : bars) {
        if (bar)
            window->removeToolBar(bar);
    }
    const auto place = [&](int index, Qt::ToolBarArea area) {
        QToolBar *bar = bars.value(index);
        if (!bar)
            return;
        window->addToolBar(area, bar);
        bar->setVisible(!hidden.at(index));
    };
    int used = 0;
    for (int index : besideMain) {
        QToolBar *bar = bars.value(index);
        const int width = bar && !hidden.at(index) ? bar->sizeHint().width() : 0;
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

void UpdateToolbars(const QList<QToolBar *> &bars, platform::CommandRegistry &registry, bool showHelpText,
                    const QString &caseCaption, const QStringList &bitplaneNames,
                    const DatabaseButtonRules &rules)
{
    for (int i = 0; i < bars.size(); ++i) {
        QToolBar *bar = bars.at(i);
        if (!bar)
            continue;
        bar->setToolButtonStyle(showHelpText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        if (showHelpText) {
            for (int id : Specs().at(i).buttons) {
                if (id == 0)
                    continue;
                const QString caption = ButtonCaption(i, id, caseCaption, bitplaneNames);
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
            if (id >= 40930 && id <= 40945) {
                if (QWidget *button = bar->widgetForAction(action)) {
                    if (auto *tool = qobject_cast<QToolButton *>(button))
                        tool->setText(showHelpText ? ButtonCaption(ViewBitplanes, id, caseCaption, bitplaneNames)
                                                   : QString());
                }
            }
        }
    }
}

QMap<int, QList<QKeySequence>> Accelerators()
{
    // The keyboard table in its order; the doubled F4 and the two spellings of Alt with plus meet in
    // one shortcut each.
    const QList<QPair<int, QKeySequence>> table = {
        {40490, QKeySequence(Qt::CTRL | Qt::Key_R)},        {57669, QKeySequence(Qt::SHIFT | Qt::Key_F1)},
        {40400, QKeySequence(Qt::ALT | Qt::Key_L)},         {40400, QKeySequence(Qt::Key_F10)},
        {40404, QKeySequence(Qt::Key_F7)},                  {41033, QKeySequence(Qt::SHIFT | Qt::Key_F7)},
        {40402, QKeySequence(Qt::Key_F8)},                  {40521, QKeySequence(Qt::ALT | Qt::Key_Insert)},
        {40521, QKeySequence(Qt::ALT | Qt::Key_Minus)},     {40137, QKeySequence(Qt::Key_Insert)},
        {40223, QKeySequence(Qt::CTRL | Qt::Key_A)},        {57643, QKeySequence(Qt::ALT | Qt::Key_Backspace)},
        {40123, QKeySequence(Qt::CTRL | Qt::Key_C)},        {40129, QKeySequence(Qt::CTRL | Qt::Key_V)},
        {41038, QKeySequence(Qt::Key_F9)},                  {40867, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)},
        {40868, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)}, {57670, QKeySequence(Qt::Key_F1)},
        {40386, QKeySequence(Qt::CTRL | Qt::Key_O)},        {40382, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {40385, QKeySequence(Qt::CTRL | Qt::Key_S)},        {40520, QKeySequence(Qt::ALT | Qt::Key_Plus)},
        {40520, QKeySequence(Qt::ALT | Qt::Key_Plus)},      {40442, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {40283, QKeySequence(Qt::Key_F3)},                  {40472, QKeySequence(Qt::Key_F2)},
        {40399, QKeySequence(Qt::Key_F6)},                  {40118, QKeySequence(Qt::CTRL | Qt::Key_F2)},
        {40281, QKeySequence(Qt::Key_F4)},                  {40281, QKeySequence(Qt::Key_F4)},
        {40395, QKeySequence(Qt::Key_F5)},                  {41046, QKeySequence(Qt::SHIFT | Qt::Key_F4)},
    };
    QMap<int, QList<QKeySequence>> result;
    QList<QKeySequence> used;
    for (const auto &[id, key] : table) {
        if (used.contains(key))
            continue;
        used.append(key);
        result[id].append(key);
    }
    return result;
}

void InstallAccelerators(platform::CommandRegistry &registry, QMainWindow *window)
{
    const QMap<int, QList<QKeySequence>> keys = Accelerators();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        QAction *action = registry.action(it.key());
        action->setShortcuts(it.value());
        action->setShortcutContext(Qt::WindowShortcut);
        // A held F3 or F4 zooms once: the key's repeats must not reach the zoom.
        if (it.key() == 40281 || it.key() == 40283)
            action->setAutoRepeat(false);
        // Shortcuts work only for actions that belong to a visible widget of the window.
        if (!window->actions().contains(action))
            window->addAction(action);
    }
}

bool GetCommandTexts(int id, const QStringList &bitplaneNames, QString &tooltip, QString &statusText)
{
    tooltip.clear();
    statusText.clear();
    if (id == 0)
        return false;
    if (id >= 40930 && id <= 40945) {
        const int index = id - 40930;
        statusText = index < bitplaneNames.size() ? bitplaneNames.at(index) : QString();
        tooltip = statusText;
        return true;
    }
    const QString text = platform::loadString(id).left(256);
    const int lineBreak = text.indexOf(QLatin1Char('\n'));
    statusText = lineBreak < 0 ? text : text.left(lineBreak);
    tooltip = lineBreak < 0 ? QString() : text.mid(lineBreak + 1).left(80);
    return true;
}

} // namespace toolbars
