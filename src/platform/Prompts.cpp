#include "platform/Prompts.h"

#include "platform/QtPrompts.h"
#include "resources/StringTable.h"

#include <QtDebug>

namespace platform {
namespace {

Prompts *installed = nullptr;

} // namespace

Prompts::~Prompts() = default;

Prompts::Button Prompts::messageBox(int stringId, Buttons buttons, Icon icon, const QString &caption)
{
    if (!hasString(stringId))
        qWarning("Message box with string %d, which is not in the string table", stringId);
    return messageBox(loadString(stringId), buttons, icon, caption);
}

Prompts &Prompts::current()
{
    static QtPrompts qtPrompts;
    return installed ? *installed : qtPrompts;
}

void Prompts::setCurrent(Prompts *prompts)
{
    installed = prompts;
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
