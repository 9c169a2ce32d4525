#pragma once

#include <QString>
#include <QStringList>

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

// What the image filters (FilterRegistry.h) and the bitplane operations (BitplaneOperationRegistry.h)
// are registered with alike: their menu command with its place and text, their routine step's class
// and name, their dialog's names, and each value they take (a Parameter). The view's menu commands,
// the dialogs and the routine's steps are made from the registrations (docs/architecture.md, "Adding
// an operation").
namespace registration {

// The sorted submenu a menu command is listed in.
enum class MenuPlace {
    None,              // no menu command, or one the menu lists elsewhere
    ImageFilters,      // Image > "Image processing filters"
    BitplaneOperators, // Bitplanes > "Bitplane operators"
};

// The menu command: its id (CommandIds.h), its submenu and its text, as every menu text is written:
// "&" before the letter that chooses it, "..." after it when it opens a dialog ("&Sharpen...",
// "&Grayscale"). The text is the string table's (textId: "&" before it, and "..." after it where
// dotsAdded says the table keeps it without them, as of the bitplane operators); `text` is the whole
// menu text only of a command whose text has no id. The submenu is sorted by the texts without their
// "&". captionId: the title the dialog the command opens shows, when it is not the plain menu text.
struct Menu
{
    int command = 0;
    MenuPlace place = MenuPlace::None;
    int textId = 0;
    bool dotsAdded = false;
    const char *text = nullptr;
    int captionId = 0;
};

// The menu text as the menu shows it ("&Median...").
QString MenuText(const Menu &menu);

// The menu text without its "&" and a closing "...": what the submenus are sorted by ("Median").
QString PlainMenuText(const QString &text);

// The title of the dialog the command opens: its caption's text, else the plain menu text.
QString MenuCaption(const Menu &menu);

// The routine step: its class name (the name routine files store), its name (the palette's and the
// step list's: the string table's under nameId, else `name` where it has no id), its place in the
// palette (stepcatalogue ranks; 0: a class the palette does not offer) and the class it derives from
// in the class tree (a step class of the program, or another registration's; "CMilCmdObject" when not
// given).
struct Step
{
    const char *className = nullptr;
    int nameId = 0;
    const char *name = nullptr;
    int paletteRank = 0;
    const char *base = nullptr;
};

// The step's name as the palette and the step list show it.
QString StepName(const Step &step);

// The parameter dialog: its object name, its title (the string table's under titleId, else `title`
// where it has no id) and the name its window position is kept under (none: the dialog keeps no
// position).
struct Dialog
{
    const char *objectName = nullptr;
    int titleId = 0;
    const char *title = nullptr;
    const char *positionName = nullptr;
};

// The dialog's title.
QString DialogTitle(const Dialog &dialog);

// One value an operation takes, as its dialog offers it. Its default and the form it is stored in are
// its carrier's: a filter's value object (FilterParameterObjects.h), a bitplane step's record.
struct Parameter
{
    enum class Kind {
        Integer,    // a whole number in minimum..maximum (a trackbar with its readout, or a number field)
        Real,       // a number with `decimals` places
        Choice,     // one of `choices`, kept as its position (a stored value outside them stays)
        ChoiceText, // one of `choices`, kept as its text (a stored text that is none of them stays)
        Check,      // 0 or 1 on a check box
        RadioPair,  // 0 or 1 on two radio buttons (`options`) in a box of their own titled `label`
        Plane,      // a bitplane index 0..15 on the bitplane picker
    };
    Kind kind = Kind::Integer;
    // The value's name: its carrier's field, its line in a step's dump, its control's object name.
    const char *key = nullptr;
    // The text before the control, of the check box, or of the radio box.
    const char *label = nullptr;
    // Integer: the range every value is held to where it enters (the dialog, the profile).
    int minimum = 0;
    int maximum = 0;
    // Integer: the readout shows value / 10^decimals with that many decimals; Real: the places shown.
    int decimals = 0;
    QStringList choices{}; // Choice, ChoiceText
    QStringList options{}; // RadioPair: the texts of 0 and 1
    // RadioPair: the Check whose value enables it.
    const char *enabledBy = nullptr;
    // Plane: no plane chosen is allowed and gives -1 (none); otherwise OK asks for a plane.
    bool noneAllowed = false;
    // Offered only where the dialog has the image's calibration (a size that becomes cycles): a
    // dialog applied to the planes alone leaves it out.
    bool needsImage = false;
    // A value the menu command keeps under this key of the operation's profile section (read when its
    // dialog opens, written on OK), and its value before one was kept.
    const char *profileKey = nullptr;
    int profileDefault = 0;
};

// A value as it enters from outside (a dialog's control, the profile): an Integer held to its range,
// a Check or RadioPair to 0 or 1.
int HeldToRange(const Parameter &parameter, int value);

// One value of an operation, by its key: a number, a real or a text as its kind has it.
struct Value
{
    const char *key = nullptr;
    int number = 0;
    double real = 0.0;
    QString text{};
};

// An operation's values, each under its key.
class Values : public std::vector<Value>
{
public:
    using std::vector<Value>::vector;

    // The value under the key; null for a key there is none under.
    const Value *find(const char *key) const;
    Value *find(const char *key);
    // 0, 0.0 or an empty text for a key there is none under; setting one is ignored.
    int number(const char *key) const;
    double real(const char *key) const;
    QString text(const char *key) const;
    void setNumber(const char *key, int number);
    void setReal(const char *key, double real);
    void setText(const char *key, const QString &text);
};

// The registrations of one kind (the filters, the bitplane operations), filled during static
// initialisation: each kind is registered and found the same way.
template <class Registered>
class Registry
{
public:
    static Registry &instance()
    {
        static Registry registry;
        return registry;
    }

    // Every registration, in the order registered.
    const std::vector<const Registered *> &all() const { return m_inOrder; }
    // The registration of a menu command or a step class; null for none.
    const Registered *forCommand(int command) const
    {
        for (const Registered *registered : m_inOrder)
            if (command != 0 && registered->menu.command == command)
                return registered;
        return nullptr;
    }
    const Registered *forStepClass(const char *className) const
    {
        for (const Registered *registered : m_inOrder)
            if (className && registered->step.className && std::strcmp(registered->step.className, className) == 0)
                return registered;
        return nullptr;
    }
    // Adds a registration; one whose command or step class is registered already is refused, false.
    bool add(const Registered &registered)
    {
        if (forCommand(registered.menu.command) || forStepClass(registered.step.className))
            return false;
        m_registered.push_back(registered);
        m_inOrder.push_back(&m_registered.back());
        for (const auto &listener : m_listeners)
            listener(m_registered.back());
        return true;
    }
    // Calls `each` for every registration so far and for each one added later, in order: what is
    // made of the registrations does not depend on which is made first at start-up.
    void forEach(const std::function<void(const Registered &)> &each)
    {
        for (const Registered *registered : m_inOrder)
            each(*registered);
        m_listeners.push_back(each);
    }

private:
    std::deque<Registered> m_registered; // stable addresses
    std::vector<const Registered *> m_inOrder;
    std::vector<std::function<void(const Registered &)>> m_listeners;
};

} // namespace registration
