#pragma once

#include <QString>

#include <functional>

// The input of a bar-code reader that types like a keyboard: it collects the characters of one scan
// and recognises the scan's end by the termination character. Characters that come further apart
// than the gap (the operator typing by hand, or a scan that never ended) never form a code: the gap
// empties what was collected. Time comes from a clock the owner gives (milliseconds, never going
// back), so the recognition can be driven by timed key events.
//
// Once a scan has begun, its keys belong to it and go to no other command; the first key cannot yet
// be told from the operator's own and goes on as well. A code is bounded in length and holds no
// control characters: a scan that breaks either rule is recognised all the same (so none of its keys
// leaks), and refused with the reason.
class CBarCodeScanner
{
public:
    using Clock = std::function<qint64()>;

    // The longest pause between two characters of one scan.
    static constexpr int GapMs = 500;
    // The longest code taken; a longer scan is refused.
    static constexpr int MaxCodeLength = 128;

    enum class Outcome {
        Ignored,   // nothing collected, the gap timer not touched; the key goes on
        Started,   // the first character of a scan, collected; the key goes on too
        Collected, // appended to the scan; the gap starts again; the key is the scan's
        Scanned,   // the termination character after a collected text: GetText() holds the code,
                   // GetRefusal() why it cannot be used (empty when it can); the key is the scan's
    };

    // Without a clock the steady clock of the machine.
    explicit CBarCodeScanner(Clock clock = {});

    void SetClock(Clock clock);

    // The character that ends a scan, by the termination string of the settings: "<CR>" and an empty
    // string give a carriage return, "<LF>" a line feed, any other string its first character.
    static char16_t TerminationCharacter(const QString &terminationString);

    // One character from the view.
    Outcome OnKey(int character, char16_t terminator);
    // Whether the key of that outcome belongs to the scan alone.
    static bool IsTaken(Outcome outcome) { return outcome == Outcome::Collected || outcome == Outcome::Scanned; }

    // The characters collected (after a scan, the code, without a carriage return or line feed that
    // ended it along with the terminator).
    const QString &GetText() const { return m_text; }
    // After a scan: why its code cannot make a case (too long, control characters); empty when it can.
    QString GetRefusal() const;
    bool IsCollecting() const { return !m_text.isEmpty(); }
    // Milliseconds until the gap has passed; 0 when it has, or while nothing is collected.
    int RemainingMs() const;
    // The gap timer fired: empties what was collected when the gap has passed by the clock. True when
    // nothing is collected any more.
    bool OnGapTimer();
    void Clear();

private:
    qint64 now() const;

    Clock m_clock;
    QString m_text;
    bool m_tooLong = false;
    qint64 m_lastCharacter = 0;
};
