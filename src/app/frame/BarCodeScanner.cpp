#include "app/frame/BarCodeScanner.h"

#include <QElapsedTimer>

namespace {

// Key codes a keyboard wedge may send that are no text: Shift, Ctrl and Caps Lock.
constexpr int kShift = 16;
constexpr int kControl = 17;
constexpr int kCapsLock = 20;
// The minus key's code, which some readers send for "-".
constexpr int kMinusKey = 189;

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
        m_text.append(QChar(char16_t(character)));
        m_lastCharacter = now();
        return Outcome::Collected;
    }
    if (m_text.isEmpty())
        return Outcome::Ignored;
    if (m_text.startsWith(QChar(char16_t(kShift))))
        m_text.remove(0, 1);
    return Outcome::Scanned;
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
}
