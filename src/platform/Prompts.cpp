/*
 * Decides which prompts answer the program and supplies a fallback that answers without showing
 * anything. A caller goes through current(), which takes the installed prompts first, then the
 * default, then the fallback, so a call always finds an object. The string-table form of
 * messageBox ends in the text form, so an implementation overrides only that one. The two pointers
 * are shared by the whole process and read afresh on each call to current().
 */
#include "platform/Prompts.h"

#include "resources/StringTable.h"

#include <QtDebug>

#include <utility>

namespace platform {
namespace {

// Neither pointer is owned or locked, so an object must be taken out of here before it is
// destroyed.
Prompts *installed = nullptr;
Prompts *defaultPrompts = nullptr;

// The prompts of a program without windows: nothing is shown, each prompt is logged and answered as
// if the operator had cancelled it.
class UnansweredPrompts : public Prompts
{
public:
    using Prompts::messageBox;
    // The int overload stays visible only through the using declaration above; this override alone
    // would hide it.
    Button messageBox(const QString &text, Buttons buttons, Icon, const QString &) override
    {
        qWarning().noquote() << "No prompts to show the message:" << text;
        // The order matters where a set offers several of these: YesNoCancel gives Cancel, not No.
        // YesNo gives No, AbortRetryIgnore gives Abort, and only the plain Ok set falls through to
        // Ok.
        for (Button answer : {Button::Cancel, Button::No, Button::Abort})
            if (offers(buttons, answer))
                return answer;
        return Button::Ok;
    }
    QString openFile(const QString &caption, const QString &, const QString &, int *) override
    {
        return unanswered(caption);
    }
    QStringList openFiles(const QString &caption, const QString &, const QString &, int *) override
    {
        unanswered(caption);
        return {};
    }
    QString saveFile(const QString &caption, const QString &, const QString &, int *) override
    {
        return unanswered(caption);
    }
    QString chooseFolder(const QString &caption, const QString &) override { return unanswered(caption); }
    int runDialog(QDialog &, const QString &name) override
    {
        unanswered(name);
        return 0; // QDialog::Rejected
    }

private:
    static QString unanswered(const QString &what)
    {
        qWarning().noquote() << "No prompts to show:" << what;
        return {};
    }
};

} // namespace

Prompts::~Prompts() = default;

Prompts::Button Prompts::messageBox(int stringId, Buttons buttons, Icon icon, const QString &caption)
{
    // An unknown id is only logged; the box is still shown with whatever loadString returns.
    if (!hasString(stringId))
        qWarning("Message box with string %d, which is not in the string table", stringId);
    return messageBox(loadString(stringId), buttons, icon, caption);
}

Prompts &Prompts::current()
{
    // Static, because callers receive a reference that must stay valid after the return.
    static UnansweredPrompts unanswered;
    if (installed)
        return *installed;
    return defaultPrompts ? *defaultPrompts : unanswered;
}

void Prompts::setDefault(Prompts *prompts)
{
    defaultPrompts = prompts;
}

Prompts *Prompts::setCurrent(Prompts *prompts)
{
    return std::exchange(installed, prompts);
}

QString Prompts::buttonName(Button button)
{
    switch (button) {
    case Button::Ok: return QStringLiteral("Ok");
    case Button::Cancel: return QStringLiteral("Cancel");
    case Button::Yes: return QStringLiteral("Yes");
    case Button::No: return QStringLiteral("No");
    case Button::Abort: return QStringLiteral("Abort");
    case Button::Retry: return QStringLiteral("Retry");
    case Button::Ignore: return QStringLiteral("Ignore");
    }
    // Reached only by a value outside the enum.
    return QString();
}

bool Prompts::offers(Buttons buttons, Button button)
{
    switch (buttons) {
    case Buttons::Ok: return button == Button::Ok;
    case Buttons::OkCancel: return button == Button::Ok || button == Button::Cancel;
    case Buttons::YesNo: return button == Button::Yes || button == Button::No;
    case Buttons::YesNoCancel:
        return button == Button::Yes || button == Button::No || button == Button::Cancel;
    case Buttons::RetryCancel: return button == Button::Retry || button == Button::Cancel;
    case Buttons::AbortRetryIgnore:
        return button == Button::Abort || button == Button::Retry || button == Button::Ignore;
    }
    return false;
}

} // namespace platform
