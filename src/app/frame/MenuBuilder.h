#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QMenuBar;
class QMenu;

namespace platform {
class CommandRegistry;
}

// The menu bar as data: the builders produce it from the string table and the program's state, a
// renderer turns it into a QMenuBar. Menu item texts are kept in the string table under
// MenuTextBase + the command id; the command id's own string holds its status and tooltip texts.
namespace menus {

inline constexpr int MenuTextBase = 100000;

struct MenuEntry
{
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    int id = 0;       // command id; for a popup the string id of its title (0 when built)
    QString text;
    bool checked = false;
    QList<MenuEntry> items; // a popup's entries

    static MenuEntry command(int id, const QString &text, bool checked = false);
    static MenuEntry separator();
    static MenuEntry popup(int titleId, const QString &title, QList<MenuEntry> items);
};

// What the device library adds for one of its commands; empty when it adds nothing.
using DeviceItems = std::function<QList<MenuEntry>(int command)>;

// Everything the builders depend on.
struct MenuContext
{
    int startMode = 0; // 0 normal, 1 search only, 2 create cases only
    bool hideOpenDatabase = false;
    bool hideChangeDepartment = false;
    bool hideCreateCase = false;
    bool hideCreateFolder = false;
    bool hideSearchCase = false;
    bool hideSearchImage = false;
    bool changePassword = true;

    bool loggedOn = false;
    bool fullAdministration = false;
    bool userAdministration = false;
    QString caseMenuName = QStringLiteral("Case");
    QStringList userSearches;

    QStringList bitplaneNames; // sixteen names

    bool hasInputDevice = false;
    QStringList deviceNames;
    int activeDevice = -1;
    std::function<bool(int command)> deviceSupports;
    DeviceItems deviceItems;

    QString programName = QStringLiteral("Lumaxis");
};

// The text of a menu item: its string under MenuTextBase + id.
QString menuText(int id);

// The builders, each returning the popup it inserts, or nothing (an empty title) when it inserts none.
MenuEntry BuildFileMenu(const MenuContext &context);
MenuEntry BuildEditMenu(const MenuContext &context);
MenuEntry BuildVideoMenu(const MenuContext &context);
MenuEntry BuildImageMenu(const MenuContext &context);
MenuEntry BuildDatabaseMenu(const MenuContext &context);
MenuEntry BuildMeasurementsMenu(const MenuContext &context);
MenuEntry BuildAnnotationsMenu(const MenuContext &context);
MenuEntry BuildBitplanesMenu(const MenuContext &context);
MenuEntry BuildInputDeviceMenu(const MenuContext &context);
MenuEntry BuildStageMenu(const MenuContext &context);
MenuEntry BuildViewMenu(const MenuContext &context);
MenuEntry BuildHelpMenu(const MenuContext &context);
// The "User defined searches" submenu; an empty popup (no items) when none is offered.
MenuEntry BuildUserSearchesMenu(const MenuContext &context);

// The whole bar in its order: File, Edit, Video, Image, Database, Measurements, Annotations,
// Bitplanes, Input device, Stage, View, Help (the last but two only with an input device).
QList<MenuEntry> BuildMenuBar(const MenuContext &context);

// First command id of the user-defined searches.
inline constexpr int FirstUserSearchCommand = 1724;

// The image filter and bitplane operator submenus in menu order: (command, text as shown), sorted by
// the texts without their "&" and without regard to case. The registered operations state their texts
// (registration::Menu); the view's own commands of the submenus show "&" before their menu text, and
// the bitplane operators' "..." after it.
QList<QPair<int, QString>> SortedImageFilters();
QList<QPair<int, QString>> SortedBitplaneOperators();

// The bitplane names with their "&" mnemonics: a pool of digits, capitals, small letters and "-+/_"
// is searched for the first character in each name, which is then used up.
QStringList BitplaneMenuNames(const QStringList &names);

// Replaces the bar's menus with the entries; each command item is the registry's action, its text set
// from the entry. Returns the menus made, popups first-level in order.
QList<QMenu *> RenderMenuBar(QMenuBar *bar, const QList<MenuEntry> &entries,
                             platform::CommandRegistry &registry);

} // namespace menus
