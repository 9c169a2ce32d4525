#pragma once

#include "platform/Prompts.h"

#include <QString>

// The result of a library operation: success or failure, an optional code that says more (for
// example that a search found more cases than asked for), and a text for the operator. As an int
// it is non-zero on success, so callers may test it or hand it on as a success flag.
class CRetCode
{
public:
    // Success without code or text.
    CRetCode() = default;
    explicit CRetCode(bool success, const QString &message = {}, quint32 code = 0);

    static CRetCode Success(const QString &message = {}, quint32 code = 0);
    static CRetCode Failure(const QString &message, quint32 code = 0);

    // 1 on success, 0 on failure.
    operator int() const { return m_success ? 1 : 0; }
    bool IsSuccess() const { return m_success; }

    quint32 GetCode() const { return m_code; }
    QString GetMessage() const { return m_message; }

    // The text shown for this result: the heading (when given) on its own line above the result's
    // text; a result without text names its code instead.
    QString GetDisplayText(const QString &heading = {}) const;

    // Shows the display text in a message box and returns the button chosen.
    platform::Prompts::Button ShowMessage(const QString &heading = {},
                                          platform::Prompts::Icon icon = platform::Prompts::Icon::Error,
                                          platform::Prompts::Buttons buttons = platform::Prompts::Buttons::Ok) const;

private:
    bool m_success = true;
    quint32 m_code = 0;
    QString m_message;
};
