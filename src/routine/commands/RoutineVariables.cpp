// The routine variables: every step may own one variable, and the step list is the table. The
// operations are the step base's and work the same whichever step calls them.

#include "routine/commands/RoutineVariables.h"

#include "resources/StringIds.h"
#include "settings/PointCountingSettings.h"
#include "libs/util/ModuleVersion.h"
#include "resources/StringTable.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/LoopSteps.h"
#include "routine/commands/StepServices.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kPointCountGridSize = QStringLiteral("@PointCountGridSize");
const QString kPointCountWholeHit = QStringLiteral("@PointCountBitPlaneWholeHit");
const QString kPointCountHalfHit = QStringLiteral("@PointCountBitPlaneHalfHit");
const QString kPointCountAutoCount = QStringLiteral("@PointCountAutoCountOnStart");

// Where a "#" token ends.
bool endsToken(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char('.')
        || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// The row the scans start from: the routine's current step, at most its last row.
int scanStart(const IStepRoutine *routine)
{
    if (!routine)
        return -1;
    return std::min(routine->GetCurrentStep(), routine->GetRowCount() - 1);
}

QString number(int value)
{
    return QString::number(value);
}

// The built-in names with their values, in the order they are replaced. "#Iterations" is there only
// with a Do step at or above the current step (the nearest, omitted or not); without one the name
// stays for the token rule.
std::vector<std::pair<QString, QString>> builtIns(const IStepRoutine *routine)
{
    std::vector<std::pair<QString, QString>> names;
    for (int i = scanStart(routine); i >= 0; --i) {
        if (const auto *loop = dynamic_cast<const CCmdDo *>(routine->GetStepAt(i))) {
            names.emplace_back(QStringLiteral("#Iterations"), number(loop->GetIterationCounter()));
            break;
        }
    }
    const QString field = number((routine ? routine->GetFieldCounter() : 0) + 1);
    const IStepShell *shell = StepServices::Shell();
    const bool hasPattern = shell && shell->HasCurrentPattern();
    const int positions = hasPattern ? shell->GetPatternPositionCount() : 0;
    const int counter = shell ? shell->GetPatternPositionCounter() : 0;
    names.emplace_back(QStringLiteral("#FieldOfView"), field);
    names.emplace_back(QStringLiteral("#CurrentField"), field);
    names.emplace_back(QStringLiteral("#NoOfFields"), number(routine ? routine->GetNumberOfFields() : 0));
    names.emplace_back(QStringLiteral("#PatternPosition"), number(counter));
    names.emplace_back(QStringLiteral("#NoOfPatternPositions"), number(positions));
    names.emplace_back(QStringLiteral("#IsLastPatternPosition"),
                       hasPattern && counter == positions ? QStringLiteral("1") : QStringLiteral("0"));
    return names;
}

// The "#" characters not followed by a blank; one at the very end counts.
int countVariableRefs(const QString &text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('#') && (i + 1 == text.size() || text.at(i + 1) != QLatin1Char(' ')))
            ++count;
    }
    return count;
}

void replaceConstants(QString &text)
{
    static const std::array<std::pair<QString, QString>, 6> constants = {{
        {QStringLiteral("$Cancel"), QStringLiteral("0")},
        {QStringLiteral("$No"), QStringLiteral("0")},
        {QStringLiteral("$OK"), QStringLiteral("1")},
        {QStringLiteral("$Continue"), QStringLiteral("1")},
        {QStringLiteral("$Yes"), QStringLiteral("1")},
        {QStringLiteral("$Redo"), QStringLiteral("2")},
    }};
    for (const auto &[name, value] : constants)
        text.replace(name, value);
    static const QString version = QStringLiteral("$Version");
    if (text.contains(version)) {
        CModuleVersion module;
        text.replace(version, routinevariables::VersionText(module.GetFileVersionInfo() ? &module : nullptr));
    }
}

// Strings kept for lookups by prefix, one UTF-16 unit per edge; each node holds a number.
class PrefixTree
{
public:
    static constexpr int None = -1;

    PrefixTree() : m_values(1, None) {}

    int child(int node, char16_t unit) const { return m_edges.value(edge(node, unit), None); }
    int childOrNew(int node, char16_t unit)
    {
        const quint64 key = edge(node, unit);
        if (const auto found = m_edges.constFind(key); found != m_edges.cend())
            return *found;
        m_values.push_back(None);
        const int made = int(m_values.size()) - 1;
        m_edges.insert(key, made);
        return made;
    }
    int &value(int node) { return m_values[std::size_t(node)]; }
    int value(int node) const { return m_values[std::size_t(node)]; }

private:
    static quint64 edge(int node, char16_t unit) { return quint64(node) << 16 | unit; }

    QHash<quint64, int> m_edges;
    std::vector<int> m_values;
};

// The "#" names of a text replaced as the passes of the routine's rule do it: each pass takes the
// first "#" token of the text, replaces it everywhere (plain substring replacement) by the value of
// the nearest enabled step whose variable begins with it, the built-ins everywhere too, and an
// unknown token by -1. A replacement made everywhere is kept as a pending rule instead; one scan from
// left to right applies at each "#" the rule made first that matches there, and makes a new rule
// where none does. Every step of the scan looks at a token once, so a text with many names costs
// no more than its length.
class Expansion
{
public:
    explicit Expansion(const IStepRoutine *routine) : m_routine(routine), m_start(scanStart(routine)) {}

    // `text` ends with a blank; refs is the number of counted "#" it had before the blank.
    QString run(const QString &text, int refs)
    {
        if (refs <= 0)
            return text;
        if (hasTokenWithInnerHash(text))
            return byPasses(text, refs);
        m_text = text;
        QString out;
        out.reserve(text.size());
        bool passes = true;
        bool first = true;
        qsizetype i = 0;
        while (i < m_text.size()) {
            const QChar c = m_text.at(i);
            if (c != QLatin1Char('#')) {
                out += c;
                ++i;
                continue;
            }
            if (const auto [rule, length] = ruleAt(i); rule != PrefixTree::None) {
                out += m_values[std::size_t(rule)];
                i += length;
                continue;
            }
            if (passes && !first && !countedHashFrom(i))
                passes = false; // the passes end once no counted "#" is left
            if (!passes) {
                out += c;
                ++i;
                continue;
            }
            const QString token = m_text.mid(i, tokenEnd(i) - i);
            if (const std::optional<double> value = stepValue(token)) {
                addRule(token, routinevariables::FormatValue(*value));
                if (first)
                    addBuiltIns();
            } else {
                // A built-in that changes the text ends the first pass before the token becomes -1;
                // the next pass starts at the first "#" that is left.
                const bool builtInsChanged = first && addBuiltIns(i);
                first = false;
                if (builtInsChanged)
                    continue;
                addRule(token, QStringLiteral("-1"));
            }
            first = false;
            // The same "#" again: the rule just made takes it.
        }
        return out;
    }

private:
    // A "#" inside a token ("#a#b") lets one replacement reach into another token; the passes
    // themselves keep the rule's exact result there.
    static bool hasTokenWithInnerHash(const QString &text)
    {
        bool inToken = false;
        for (const QChar c : text) {
            if (c == QLatin1Char('#')) {
                if (inToken)
                    return true;
                inToken = true;
            } else if (endsToken(c)) {
                inToken = false;
            }
        }
        return false;
    }

    qsizetype tokenEnd(qsizetype at) const
    {
        qsizetype end = at + 1;
        while (end < m_text.size() && !endsToken(m_text.at(end)))
            ++end;
        return end;
    }

    // The rule made first among those whose text begins at `at`, with its length.
    std::pair<int, qsizetype> ruleAt(qsizetype at) const
    {
        std::pair<int, qsizetype> found{PrefixTree::None, 0};
        int node = 0;
        for (qsizetype i = at; i < m_text.size(); ++i) {
            node = m_rules.child(node, m_text.at(i).unicode());
            if (node == PrefixTree::None)
                break;
            const int rule = m_rules.value(node);
            if (rule != PrefixTree::None && (found.first == PrefixTree::None || rule < found.first))
                found = {rule, i + 1 - at};
        }
        return found;
    }

    // Whether a "#" that no rule takes, followed by something other than a blank, lies at or after `at`.
    bool countedHashFrom(qsizetype at) const
    {
        for (qsizetype i = at; i < m_text.size(); ++i) {
            if (m_text.at(i) != QLatin1Char('#'))
                continue;
            if (const auto [rule, length] = ruleAt(i); rule != PrefixTree::None) {
                i += length - 1;
                continue;
            }
            if (i + 1 == m_text.size() || m_text.at(i + 1) != QLatin1Char(' '))
                return true;
        }
        return false;
    }

    void addRule(const QString &pattern, const QString &value)
    {
        int node = 0;
        for (const QChar c : pattern)
            node = m_rules.childOrNew(node, c.unicode());
        if (m_rules.value(node) != PrefixTree::None)
            return; // made before: the earlier rule stands
        m_rules.value(node) = int(m_values.size());
        m_values.push_back(value);
    }

    // The built-ins as rules, in their order; true when one of them occurs in the text from `from`.
    bool addBuiltIns(qsizetype from = -1)
    {
        bool occurs = false;
        for (const auto &[name, value] : builtIns(m_routine)) {
            if (from >= 0 && !occurs)
                occurs = m_text.indexOf(name, from) >= 0;
            addRule(name, value);
        }
        return occurs;
    }

    // The value of the nearest enabled step at or above the current one whose variable begins with
    // the token.
    std::optional<double> stepValue(const QString &token)
    {
        if (!m_namesRead)
            readNames();
        int node = 0;
        for (const QChar c : token) {
            node = m_names.child(node, c.unicode());
            if (node == PrefixTree::None)
                return std::nullopt;
        }
        const int row = m_names.value(node);
        if (row == PrefixTree::None)
            return std::nullopt;
        return m_routine->GetStepAt(row)->GetVariableValue();
    }

    // Every prefix of every enabled step's variable, each with the nearest row that has it.
    void readNames()
    {
        m_namesRead = true;
        for (int i = m_start; i >= 0; --i) {
            const CCmdObject *step = m_routine->GetStepAt(i);
            if (!step || !step->IsEnabled())
                continue;
            int node = 0;
            for (const QChar c : step->GetVariableName()) {
                node = m_names.childOrNew(node, c.unicode());
                if (m_names.value(node) == PrefixTree::None)
                    m_names.value(node) = i;
            }
        }
    }

    // The rule pass by pass, for texts where a token holds a further "#". Each pass removes a "#"
    // or a counted reference, so the passes end.
    QString byPasses(QString text, int refs)
    {
        while (refs > 0) {
            const qsizetype first = text.indexOf(QLatin1Char('#'));
            if (first < 0)
                break;
            m_text = text;
            const QString token = text.mid(first, tokenEnd(first) - first);
            if (const std::optional<double> value = stepValue(token))
                text.replace(token, routinevariables::FormatValue(*value));
            for (const auto &[name, value] : builtIns(m_routine))
                text.replace(name, value);
            if (countVariableRefs(text) == refs)
                text.replace(token, QStringLiteral("-1"));
            refs = countVariableRefs(text);
        }
        return text;
    }

    const IStepRoutine *m_routine;
    const int m_start;
    QString m_text;
    PrefixTree m_rules;
    std::vector<QString> m_values;
    PrefixTree m_names;
    bool m_namesRead = false;
};

} // namespace

namespace routinevariables {

namespace {

bool isCBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number in the C form at `text` (a sign, digits with a point, an exponent; "inf" and "nan"
// too, which callers refuse as no finite number), whatever locale the program runs in; no hexadecimal.
// Gives the end of the number, or `text` when none begins there.
const char *readDecimal(const char *text, const char *end, double *value)
{
    const char *at = text;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
        if (at < end && (*at == '+' || *at == '-'))
            return text; // one sign only
    }
    double read = 0.0;
    const auto [stop, error] = std::from_chars(at, end, read, std::chars_format::general);
    if (stop == at)
        return text;
    if (error == std::errc::result_out_of_range) {
        // Beyond a double: infinite (refused as not finite) or too small (0), as strtod gives it; the
        // span is a decimal number, so the C locale's strtod reads it the same.
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
        const std::string span(at, stop);
        read = strtod_l(span.c_str(), nullptr, cLocale);
    }
    *value = negative ? -read : read;
    return stop;
}

// A text quoted in a message, shortened when long: a stored step text may hold 65,535 characters.
QString quoted(const QString &text)
{
    constexpr qsizetype kShown = 60;
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("...");
}

// A recursive descent over the expression: sums of products of signed factors. Parentheses nest at
// most MaxExpressionNesting deep, so that a routine from elsewhere cannot exhaust the stack; signs
// are read in a loop. Each word is expanded once, however often it occurs.
class ExpressionParser
{
public:
    ExpressionParser(const QString &text, const std::function<QString(const QString &)> &expand)
        : m_text(text), m_expand(expand)
    {
    }

    ExpressionValue parse()
    {
        ExpressionValue result;
        const double value = sum();
        skipBlanks();
        if (m_error.isEmpty() && m_at < m_text.size())
            m_error = QStringLiteral("'%1' cannot be calculated: '%2' is unexpected").arg(quoted(m_text), quoted(m_text.mid(m_at)));
        if (m_error.isEmpty() && !std::isfinite(value))
            m_error = QStringLiteral("'%1' gives no finite number").arg(quoted(m_text));
        result.ok = m_error.isEmpty();
        result.value = result.ok ? value : 0.0;
        result.error = m_error;
        return result;
    }

private:
    static bool isOperator(QChar c)
    {
        return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/')
            || c == QLatin1Char('(') || c == QLatin1Char(')');
    }

    void skipBlanks()
    {
        while (m_at < m_text.size() && m_text.at(m_at).isSpace())
            ++m_at;
    }

    bool take(QChar c)
    {
        skipBlanks();
        if (m_at < m_text.size() && m_text.at(m_at) == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    double sum()
    {
        double value = product();
        while (m_error.isEmpty()) {
            if (take(QLatin1Char('+')))
                value += product();
            else if (take(QLatin1Char('-')))
                value -= product();
            else
                break;
        }
        return value;
    }

    double product()
    {
        double value = factor();
        while (m_error.isEmpty()) {
            if (take(QLatin1Char('*'))) {
                value *= factor();
            } else if (take(QLatin1Char('/'))) {
                const double divisor = factor();
                if (m_error.isEmpty() && divisor == 0.0) {
                    m_error = QStringLiteral("Division by zero in '%1'").arg(quoted(m_text));
                    break;
                }
                value /= divisor;
            } else {
                break;
            }
        }
        return value;
    }

    double factor()
    {
        bool negative = false;
        for (;;) {
            if (take(QLatin1Char('-')))
                negative = !negative;
            else if (!take(QLatin1Char('+')))
                break;
        }
        double value = 0.0;
        if (take(QLatin1Char('('))) {
            if (m_depth == MaxExpressionNesting) {
                m_error = QStringLiteral("'%1' cannot be calculated: parentheses nest more than %2 deep")
                              .arg(quoted(m_text))
                              .arg(MaxExpressionNesting);
                return 0.0;
            }
            ++m_depth;
            value = sum();
            --m_depth;
            if (m_error.isEmpty() && !take(QLatin1Char(')')))
                m_error = QStringLiteral("'%1' cannot be calculated: a ')' is missing").arg(quoted(m_text));
        } else {
            value = operand();
        }
        return negative ? -value : value;
    }

    // A number or a word, up to the next blank or operator; a word must expand to a number alone.
    double operand()
    {
        skipBlanks();
        const qsizetype start = m_at;
        while (m_at < m_text.size() && !m_text.at(m_at).isSpace() && !isOperator(m_text.at(m_at)))
            ++m_at;
        const QString word = m_text.mid(start, m_at - start);
        if (word.isEmpty()) {
            m_error = QStringLiteral("'%1' cannot be calculated: a number is missing").arg(quoted(m_text));
            return 0.0;
        }
        // Signs and exponents belong to a number: "1e-3".
        const bool digits = word.at(0).isDigit() || word.at(0) == QLatin1Char('.');
        if (digits && (word.endsWith(QLatin1Char('e')) || word.endsWith(QLatin1Char('E'))) && m_at < m_text.size()
            && (m_text.at(m_at) == QLatin1Char('-') || m_text.at(m_at) == QLatin1Char('+'))) {
            ++m_at;
            while (m_at < m_text.size() && m_text.at(m_at).isDigit())
                ++m_at;
        }
        const QString token = m_text.mid(start, m_at - start);
        const QString expanded = digits ? token : expansion(token);
        double value = 0.0;
        if (!NumberAlone(expanded, &value)) {
            m_error = expanded == token ? QStringLiteral("'%1' is not a number").arg(quoted(token))
                                        : QStringLiteral("%1 is '%2', not a number").arg(quoted(token), quoted(expanded));
            return 0.0;
        }
        if (!std::isfinite(value)) {
            m_error = QStringLiteral("%1 is not a finite number").arg(quoted(token));
            return 0.0;
        }
        return value;
    }

    QString expansion(const QString &word)
    {
        auto found = m_expanded.constFind(word);
        if (found == m_expanded.cend())
            found = m_expanded.insert(word, m_expand(word));
        return *found;
    }

    const QString m_text;
    const std::function<QString(const QString &)> &m_expand;
    QHash<QString, QString> m_expanded;
    qsizetype m_at = 0;
    int m_depth = 0;
    QString m_error;
};

} // namespace

bool NumberAlone(const QString &text, double *value)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty())
        return false;
    const char *end = bytes.constData() + bytes.size();
    return readDecimal(bytes.constData(), end, value) == end;
}

ExpressionValue EvaluateExpression(const QString &expression, const std::function<QString(const QString &)> &expand)
{
    return ExpressionParser(expression.trimmed(), expand).parse();
}

bool TruncateToInt(double value, int *result)
{
    // Out of range (or no number at all), a conversion would be undefined.
    if (!(value > double(INT_MIN) - 1.0 && value < double(INT_MAX) + 1.0))
        return false;
    *result = int(value);
    return true;
}

QString FormatValue(double value)
{
    int whole = 0;
    if (TruncateToInt(value, &whole) && double(whole) == value)
        return QString::asprintf("%d", whole);
    return QString::asprintf("%.4f", value);
}

int LeadingInteger(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    const long long value = std::strtoll(bytes.constData(), &end, 10);
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double LeadingDouble(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *at = bytes.constData();
    const char *end = at + bytes.size();
    while (at < end && isCBlank(*at))
        ++at;
    double value = 0.0;
    return readDecimal(at, end, &value) == at ? 0.0 : value;
}

QString VersionText(const CModuleVersion *version)
{
    if (!version)
        return QStringLiteral("Unknown");
    QString text = QStringLiteral("%1.%2").arg(version->m_productVersionMS >> 16).arg(version->m_productVersionMS & 0xFFFF);
    const quint32 revision = version->m_fileVersionLS >> 16;
    if (revision != 0)
        text += QStringLiteral("r%1").arg(revision);
    return text;
}

} // namespace routinevariables

int CCmdObject::CountVariableRefs(const QString &text) const
{
    return countVariableRefs(text);
}

QString CCmdObject::ReplaceVariables(const QString &text) const
{
    QString expanded = text;
    expanded.replace(QStringLiteral("%counter%"), QStringLiteral("#CurrentField"));
    const int refs = CountVariableRefs(expanded);
    // Every token now ends before a blank.
    expanded += QLatin1Char(' ');
    expanded = Expansion(StepServices::Routine()).run(expanded, refs);
    if (expanded.contains(QLatin1Char('$')))
        replaceConstants(expanded);
    return expanded.trimmed();
}

bool CCmdObject::GetVariableNames(QStringList &names) const
{
    if (const IStepRoutine *routine = StepServices::Routine()) {
        // The end row holds no step.
        for (int i = routine->GetRowCount() - 1; i >= 0; --i) {
            const CCmdObject *step = routine->GetStepAt(i);
            if (step && !step->GetVariableName().isEmpty())
                names.append(step->GetVariableName());
        }
    }
    names << kPointCountGridSize << kPointCountWholeHit << kPointCountHalfHit << kPointCountAutoCount;
    return true;
}

bool CCmdObject::SetVariable(const QString &name, double value, QString &error)
{
    // NaN or an infinity would print as text no later step reads as a number.
    if (!std::isfinite(value)) {
        error = platform::formatString(IDS_NOT_A_VALID_VALUE, qUtf8Printable(name));
        return false;
    }
    if (name.contains(QLatin1Char('#'))) {
        // The first step from the current one up whose variable begins with the name, omitted or not.
        const IStepRoutine *routine = StepServices::Routine();
        for (int i = scanStart(routine); i >= 0; --i) {
            CCmdObject *step = routine->GetStepAt(i);
            if (step && step->GetVariableName().startsWith(name)) {
                step->SetVariableValue(value);
                return true;
            }
        }
        // No step owns it (a built-in name, say): the value would go nowhere.
        error = platform::formatString(IDS_VARIABLE_DOES_NOT_EXIST, qUtf8Printable(name));
        return false;
    }

    if (name.contains(QLatin1Char('@'))) {
        int (CPointCountingSettings::*setter)(int) = nullptr;
        int offset = 0;
        if (name == kPointCountGridSize) {
            setter = &CPointCountingSettings::SetGridType;
        } else if (name == kPointCountWholeHit) {
            setter = &CPointCountingSettings::SetWholeCountBitplane;
            offset = 1; // the routine counts bitplanes from 1
        } else if (name == kPointCountHalfHit) {
            setter = &CPointCountingSettings::SetHalfCountBitplane;
            offset = 1;
        } else if (name == kPointCountAutoCount) {
            setter = &CPointCountingSettings::SetAutoEnable;
        }
        if (setter) {
            IStepShell *shell = StepServices::Shell();
            CPointCountingSettings *settings = shell ? shell->GetPointCountingSettings() : nullptr;
            int whole = 0;
            if (settings && routinevariables::TruncateToInt(value, &whole) && whole > INT_MIN
                && (settings->*setter)(whole - offset))
                return true;
            error = platform::formatString(IDS_NOT_A_VALID_VALUE, qUtf8Printable(name));
            return false;
        }
    }

    error = platform::formatString(IDS_VARIABLE_DOES_NOT_EXIST, qUtf8Printable(name));
    return false;
}
