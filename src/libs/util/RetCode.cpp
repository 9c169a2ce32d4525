/*
 * Builds results and words them for the operator; ShowMessage hands the text from GetDisplayText
 * to the current prompts and returns their answer.
 */
#include "libs/util/RetCode.h"

CRetCode::CRetCode(bool success, const QString &message, quint32 code)
    : m_success(success)
    , m_code(code)
    , m_message(message)
{
}

CRetCode CRetCode::Success(const QString &message, quint32 code)
{
    return CRetCode(true, message, code);
}

CRetCode CRetCode::Failure(const QString &message, quint32 code)
{
    return CRetCode(false, message, code);
}

QString CRetCode::GetDisplayText(const QString &heading) const
{
    QString text = m_message;
    // The code appears only when there is no message: 31 reads "Error code 0x0000001F". With code
    // 0 the text stays empty and the heading stands alone.
    if (text.isEmpty() && m_code != 0)
        text = QStringLiteral("Error code 0x%1").arg(QString::number(m_code, 16).toUpper().rightJustified(8, QLatin1Char('0')));
    if (heading.isEmpty())
        return text;
    return text.isEmpty() ? heading : heading + QLatin1Char('\n') + text;
}

platform::Prompts::Button CRetCode::ShowMessage(const QString &heading, platform::Prompts::Icon icon,
                                                platform::Prompts::Buttons buttons) const
{
    return platform::Prompts::current().messageBox(GetDisplayText(heading), buttons, icon);
}
