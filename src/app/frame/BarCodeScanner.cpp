#include "app/frame/BarCodeScanner.h"

#include <QElapsedTimer>

namespace {

// Key codes a keyboard wedge may send that are no text: Shift, Ctrl and Caps Lock.
constexpr int kShift = 16;
constexpr int kControl = 17;
constexpr int kCapsLock = 20;
// The minus key's code, which some readers send for "-".
constexpr int kMinusKey = 189;

// C0 and C1 controls and Delete: never part of a case's text.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

} // namespace

CBarCodeScanner::CBarCodeScanner(Clock clock)
{
    SetClock(std::move(clock));
}

void CBarCodeScanner::SetClock(Clock clock)
{
    if (!clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock = [timer] { return timer->elapsed(); };
    }
    m_clock = std::move(clock);
}

qint64 CBarCodeScanner::now() const
{
    return m_clock();
}

char16_t CBarCodeScanner::TerminationCharacter(const QString &terminationString)
{
    if (terminationString.isEmpty() || terminationString == QLatin1String("<CR>"))
        return u'\r';
    if (terminationString == QLatin1String("<LF>"))
        return u'\n';
    return terminationString.at(0).unicode();
}

CBarCodeScanner::Outcome CBarCodeScanner::OnKey(int character, char16_t terminator)
{
    // The gap has passed even when the timer has not been heard yet.
    if (IsCollecting() && RemainingMs() == 0)
        Clear();
    if (character != terminator) {
        if (character == kMinusKey)
            character = '-';
        if (character == kShift || character == kControl || character == kCapsLock)
            return Outcome::Ignored;
        if (character <= 0 || character > 0xFFFF)
            return Outcome::Ignored;
        const QChar c{char16_t(character)};
        // A control key (Escape, Backspace, Delete, Tab) is the operator's own unless a scan runs.
        if (!IsCollecting() && isControl(c))
            return Outcome::Ignored;
        const bool first = !IsCollecting();
        // Beyond the longest code the scan is only followed to its end.
        if (m_text.size() < MaxCodeLength)
            m_text.append(c);
        else
            m_tooLong = true;
        m_lastCharacter = now();
        return first ? Outcome::Started : Outcome::Collected;
    }
    if (m_text.isEmpty())
        return Outcome::Ignored;
    if (m_text.startsWith(QChar(char16_t(kShift))))
        m_text.remove(0, 1);
    // Readers that end a code with CR LF (or LF CR) leave the other one before the terminator.
    while (!m_text.isEmpty() && (m_text.back() == u'\r' || m_text.back() == u'\n'))
        m_text.chop(1);
    return Outcome::Scanned;
}

QString CBarCodeScanner::GetRefusal() const
{
    if (m_tooLong)
        return QStringLiteral("the code is longer than %1 characters").arg(MaxCodeLength);
    if (m_text.isEmpty())
        return QStringLiteral("the code is empty");
    for (const QChar c : m_text) {
        if (isControl(c))
            return QStringLiteral("the code holds control characters");
    }
    return {};
}

int CBarCodeScanner::RemainingMs() const
{
    if (!IsCollecting())
        return 0;
    const qint64 left = m_lastCharacter + GapMs - now();
    return left > 0 ? int(left) : 0;
}

bool CBarCodeScanner::OnGapTimer()
{
    if (IsCollecting() && RemainingMs() == 0)
        Clear();
    return !IsCollecting();
}

void CBarCodeScanner::Clear()
{
    m_text.clear();
    m_tooLong = false;
}
