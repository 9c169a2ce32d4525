#include "app/frame/MenuBuilder.h"

#include "platform/widgets/CommandRegistry.h"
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
    QList<MenuEntry> list;
    for (int id : ids)
        list.append(id == 0 ? MenuEntry::separator() : MenuEntry::command(id, menuText(id)));
    return list;
}

MenuEntry titled(int titleId, QList<MenuEntry> entries)
{
    return MenuEntry::popup(titleId, platform::loadString(titleId), std::move(entries));
}

QList<QPair<int, int>> sortedByText(QList<QPair<int, int>> table)
{
    std::stable_sort(table.begin(), table.end(), [](const auto &a, const auto &b) {
        return platform::loadString(a.second).compare(platform::loadString(b.second), Qt::CaseInsensitive) < 0;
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
    return platform::loadString(MenuTextBase + id);
}

QList<QPair<int, int>> SortedImageFilters()
{
    return sortedByText({{40434, 11046}, {40823, 11425}, {40730, 11360}, {40608, 11030}, {40729, 10258},
                         {40733, 11364}, {40753, 11361}, {40731, 11362}, {40781, 11422}, {40734, 11365},
                         {40424, 11441}, {40845, 11442}, {40732, 11363}, {40739, 11370}, {40383, 10533},
                         {40738, 11369}, {40735, 11366}, {40736, 11367}, {40737, 11368}, {40740, 11371},
                         {40741, 11372}, {40742, 11373}, {40384, 10534}, {40743, 11374}, {40744, 11375},
                         {40000, 11538}, {40425, 11002}, {40435, 11384}, {40745, 11376}, {40746, 11377},
                         {40748, 11379}, {40749, 11380}, {40747, 11378}, {40750, 11381}, {40751, 11382},
                         {40752, 11383}, {40780, 11397}});
}

QList<QPair<int, int>> SortedBitplaneOperators()
{
    return sortedByText({{40783, 10780}, {40782, 10779}, {40914, 11281}, {40785, 10782}, {40847, 11214},
                         {40843, 10775}, {40848, 11215}, {40849, 11216}, {40863, 11252}, {40786, 10783},
                         {40787, 10784}, {40788, 10785}, {40789, 10786}, {40790, 10787}, {40791, 10788},
                         {40792, 10789}, {40793, 10790}, {40794, 10791}, {40795, 10800}, {40796, 10801},
                         {40798, 11229}, {40802, 10967}, {40761, 11414}, {40784, 10781}, {40797, 11228},
                         {40801, 10959}, {40809, 11040}, {40803, 10978}, {40804, 10980}, {40799, 10941},
                         {40805, 10988}, {40806, 10989}, {40800, 10948}, {40807, 11038}, {40808, 11039},
                         {40860, 11248}});
}

QStringList BitplaneMenuNames(const QStringList &names)
{
    QString pool = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-+/_");
    QStringList result;
    for (QString name : names) {
        for (int i = 0; i < pool.size(); ++i) {
            const int at = name.indexOf(pool.at(i));
            if (at < 0)
                continue;
            name.insert(at, QLatin1Char('&'));
            pool.remove(i, 1);
            break;
        }
        result.append(name);
    }
    return result;
}

MenuEntry BuildFileMenu(const MenuContext &)
{
    QList<MenuEntry> list = items({40386, 40385, 40382, 0, 40825, 40816, 0, 40200, 40928, 40201, 0});
    list.append(titled(10256, {MenuEntry::command(40872, QString())}));
    list.append(titled(10257, {MenuEntry::command(40893, QString())}));
    list.append(items({0, 57665}));
    return titled(10223, list);
}

MenuEntry BuildEditMenu(const MenuContext &)
{
    return titled(10189, items({40123, 40129, 0, 40593, 40609, 40381, 0, 40871, 40352, 40963, 40861}));
}

MenuEntry BuildVideoMenu(const MenuContext &)
{
    return titled(10529, items({40398, 40422, 0, 40399, 40821, 40820}));
}

MenuEntry BuildImageMenu(const MenuContext &)
{
    QList<MenuEntry> list = items({40281, 40283, 40387, 40472, 40118});
    list.append(MenuEntry::command(40436, QLatin1Char('&') + platform::loadString(10961)));
    list.append(MenuEntry::command(40437, QLatin1Char('&') + platform::loadString(10962)));
    list.append(items({0, 40453, 0}));
    list.append(titled(11037, items({40698, 40699, 40701, 40700})));
    QList<MenuEntry> filters;
    for (const auto &[command, stringId] : SortedImageFilters())
        filters.append(MenuEntry::command(command, QLatin1Char('&') + platform::loadString(stringId)));
    filters.append(items({0, 40867, 40868}));
    list.append(titled(11059, filters));
    list.append(items({0, 40430, 40598, 40607, 0, 40490}));
    return titled(10537, list);
}

MenuEntry BuildUserSearchesMenu(const MenuContext &context)
{
    QList<MenuEntry> list;
    if (context.loggedOn) {
        for (int i = 0; i < context.userSearches.size(); ++i)
            list.append(MenuEntry::command(FirstUserSearchCommand + i, context.userSearches.at(i)));
    }
    return titled(10912, list);
}

MenuEntry BuildDatabaseMenu(const MenuContext &context)
{
    const QString caseName = context.caseMenuName.toLower();
    const QString project = platform::loadString(59457).toLower();
    const auto newCase = [&] { return MenuEntry::command(40404, menuText(40404).replace(QStringLiteral("%s"), caseName)); };
    const auto newProject = [&] { return MenuEntry::command(41033, menuText(41033).replace(QStringLiteral("%s"), project)); };

    QList<MenuEntry> list;
    if (context.startMode == 1) {
        list = items({40402, 40416});
    } else if (context.startMode == 2) {
        list = {newCase(), newProject()};
        list.append(items({40416}));
    } else {
        if (!context.hideOpenDatabase)
            list.append(items({40400}));
        if (!context.hideChangeDepartment)
            list.append(items({40420}));
        if (!list.isEmpty())
            list.append(MenuEntry::separator());
        if (!context.hideCreateCase)
            list.append(newCase());
        if (!context.hideCreateFolder)
            list.append(newProject());
        if (!context.hideSearchCase)
            list.append(items({40402}));
        if (!context.hideSearchImage)
            list.append(items({40348}));
        const MenuEntry searches = BuildUserSearchesMenu(context);
        if (!searches.items.isEmpty())
            list.append(searches);

        QList<MenuEntry> admin = items({40121, 40634, 0});
        if (context.loggedOn && (context.fullAdministration || context.userAdministration)) {
            if (context.fullAdministration)
                admin.append(items({40998, 40122}));
            admin.append(items({40864}));
            if (context.fullAdministration)
                admin.append(items({40865, 40866, 0, 40275}));
            else
                admin.append(MenuEntry::separator());
        }
        if (context.changePassword)
            admin.append(items({40915}));
        list.append(MenuEntry::separator());
        list.append(titled(11006, admin));
        list.append(items({40416}));
    }
    return titled(10596, list);
}

MenuEntry BuildMeasurementsMenu(const MenuContext &)
{
    QList<MenuEntry> list = items({40380, 40609, 0, 40388, 40374});
    list.append(titled(10235, items({40195, 40196})));
    list.append(items({40389, 40390, 40391, 40373, 41032, 40379, 41014, 40392, 0, 40610, 40712, 0, 40356, 40370}));
    list.append(titled(10541, items({40286, 40284, 40927, 0, 40285, 0, 40120})));
    list.append(items({0, 40371, 40372, 40376, 40439, 40440, 40009, 0, 41042, 40352, 40354, 0}));
    list.append(titled(11068, items({40487, 40161, 40167, 40166, 0, 40486, 0, 41017})));
    return titled(10222, list);
}

MenuEntry BuildAnnotationsMenu(const MenuContext &)
{
    return titled(60426, items({40585, 40586, 40589, 40590, 0, 40597, 0, 40222, 40223, 40221, 41044, 0,
                                40593, 40871}));
}

MenuEntry BuildBitplanesMenu(const MenuContext &context)
{
    QList<MenuEntry> list = items({40713, 40760, 40759, 0});
    QList<MenuEntry> view;
    const QStringList names = BitplaneMenuNames(context.bitplaneNames);
    for (int i = 0; i < names.size() && i < 16; ++i) {
        if (i == 8)
            view.append(MenuEntry::separator());
        view.append(MenuEntry::command(40930 + i, names.at(i)));
    }
    list.append(titled(11404, view));
    list.append(titled(11406, items({40723, 40724, 40756, 40725, 40726, 40727, 41015, 0, 40757, 40758, 0, 40870})));
    QList<MenuEntry> operators;
    for (const auto &[command, stringId] : SortedBitplaneOperators())
        operators.append(MenuEntry::command(command, QLatin1Char('&') + platform::loadString(stringId) + QStringLiteral("...")));
    list.append(titled(11415, operators));
    list.append(items({40822, 40754, 40844, 0, 40963, 40771}));
    return titled(11420, list);
}

MenuEntry BuildInputDeviceMenu(const MenuContext &context)
{
    if (!context.hasInputDevice)
        return {};
    QList<MenuEntry> list;
    for (int i = 0; i < context.deviceNames.size(); ++i)
        list.append(MenuEntry::command(40562 + i, context.deviceNames.at(i), i == context.activeDevice));
    if (!context.deviceNames.isEmpty())
        list.append(MenuEntry::separator());

    static const int table[] = {45003, 45022, 45004, 45021, 45009, 45000, 0, 45001, 0, 45043, 45007,
                                45002, 0, 45064, 45107, 0, 45085, 45106};
    const auto supports = [&](int command) { return context.deviceSupports && context.deviceSupports(command); };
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
        const QList<MenuEntry> added = context.deviceItems(table[i]);
        if (!added.isEmpty()) {
            list.append(added);
            addedSinceSeparator = true;
        }
    }
    return titled(11069, list);
}

MenuEntry BuildStageMenu(const MenuContext &context)
{
    if (!context.hasInputDevice)
        return {};
    return titled(11547, items({41018, 41035, 41039, 41034}));
}

MenuEntry BuildViewMenu(const MenuContext &)
{
    return titled(10185, items({40926, 40395, 0, 41038, 0, 41012, 0, 40405, 40432, 40403, 40431, 40711,
                                40762, 40397, 40219, 40401, 40131, 0, 40418, 0, 40492}));
}

MenuEntry BuildHelpMenu(const MenuContext &context)
{
    QList<MenuEntry> list = items({57670, 11560, 0});
    list.append(MenuEntry::command(57664, menuText(57664).replace(QStringLiteral("%s"), context.programName)));
    return titled(59515, list);
}

QList<MenuEntry> BuildMenuBar(const MenuContext &context)
{
    QList<MenuEntry> bar;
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
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void styleMenu(QMenu *menu)
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new PromptingMenuStyle;
        style->setParent(QCoreApplication::instance()); // the application owns it
    }
    menu->setStyle(style);
}

void fillMenu(QMenu *menu, const QList<MenuEntry> &entries, platform::CommandRegistry &registry)
{
    for (const MenuEntry &entry : entries) {
        switch (entry.kind) {
        case Kind::Separator:
            menu->addSeparator();
            break;
        case Kind::Popup: {
            QMenu *sub = menu->addMenu(entry.text);
            sub->setObjectName(QString::number(entry.id));
            styleMenu(sub);
            registry.watchMenu(sub);
            fillMenu(sub, entry.items, registry);
            break;
        }
        case Kind::Command: {
            QAction *action = registry.action(entry.id);
            // A second line in a menu text is a hint for the status bar, not part of the item.
            action->setText(entry.text.section(QLatin1Char('\n'), 0, 0));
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

QList<QMenu *> RenderMenuBar(QMenuBar *bar, const QList<MenuEntry> &entries, platform::CommandRegistry &registry)
{
    // The actions are shared with the toolbars and outlive the menus; only the menus go.
    const QList<QAction *> old = bar->actions();
    bar->clear();
    for (QAction *action : old) {
        if (QMenu *menu = action->menu())
            menu->deleteLater();
    }
    QList<QMenu *> made;
    for (const MenuEntry &entry : entries) {
        if (entry.kind != Kind::Popup)
            continue;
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
