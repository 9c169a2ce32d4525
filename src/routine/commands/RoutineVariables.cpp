// The routine variables: every step may own one variable, and the step list is the table. The
// operations are the step base's and work the same whichever step calls them.

#include "routine/commands/RoutineVariables.h"

#include "settings/PointCountingSettings.h"
#include "libs/util/ModuleVersion.h"
#include "resources/StringTable.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/LoopSteps.h"
#include "routine/commands/StepServices.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int IDS_NOT_A_VALID_VALUE = 59526;
constexpr int IDS_VARIABLE_DOES_NOT_EXIST = 59527;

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

// The built-in names, each replaced everywhere in the text when it is there.
void replaceBuiltIns(QString &text, const IStepRoutine *routine)
{
    static const QString iterations = QStringLiteral("#Iterations");
    static const QString fieldOfView = QStringLiteral("#FieldOfView");
    static const QString currentField = QStringLiteral("#CurrentField");
    static const QString noOfFields = QStringLiteral("#NoOfFields");
    static const QString patternPosition = QStringLiteral("#PatternPosition");
    static const QString noOfPatternPositions = QStringLiteral("#NoOfPatternPositions");
    static const QString isLastPatternPosition = QStringLiteral("#IsLastPatternPosition");

    if (text.contains(iterations)) {
        // The nearest Do step at or above the current step, omitted or not; without one the name
        // stays for the caller to resolve.
        for (int i = scanStart(routine); i >= 0; --i) {
            if (const auto *loop = dynamic_cast<const CCmdDo *>(routine->GetStepAt(i))) {
                text.replace(iterations, number(loop->GetIterationCounter()));
                break;
            }
        }
    }
    const int field = (routine ? routine->GetFieldCounter() : 0) + 1;
    if (text.contains(fieldOfView))
        text.replace(fieldOfView, number(field));
    if (text.contains(currentField))
        text.replace(currentField, number(field));
    if (text.contains(noOfFields))
        text.replace(noOfFields, number(routine ? routine->GetNumberOfFields() : 0));

    const bool patternNames = text.contains(patternPosition) || text.contains(noOfPatternPositions)
                              || text.contains(isLastPatternPosition);
    if (!patternNames)
        return;
    const IStepShell *shell = StepServices::Shell();
    const bool hasPattern = shell && shell->HasCurrentPattern();
    const int positions = hasPattern ? shell->GetPatternPositionCount() : 0;
    const int counter = shell ? shell->GetPatternPositionCounter() : 0;
    text.replace(patternPosition, number(counter));
    text.replace(noOfPatternPositions, number(positions));
    text.replace(isLastPatternPosition, hasPattern && counter == positions ? QStringLiteral("1") : QStringLiteral("0"));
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

} // namespace

namespace routinevariables {

namespace {

// A number alone in the text (blanks around it allowed), finite; false for anything else.
bool numberAlone(const QString &text, double *value)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty())
        return false;
    char *end = nullptr;
    const double read = std::strtod(bytes.constData(), &end);
    if (end != bytes.constData() + bytes.size())
        return false;
    *value = read;
    return true;
}

// A recursive descent over the expression: sums of products of signed factors.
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
            m_error = QStringLiteral("'%1' cannot be calculated: '%2' is unexpected").arg(m_text, m_text.mid(m_at));
        if (m_error.isEmpty() && !std::isfinite(value))
            m_error = QStringLiteral("'%1' gives no finite number").arg(m_text);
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
                    m_error = QStringLiteral("Division by zero in '%1'").arg(m_text);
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
        if (take(QLatin1Char('-')))
            return -factor();
        if (take(QLatin1Char('+')))
            return factor();
        if (take(QLatin1Char('('))) {
            const double value = sum();
            if (m_error.isEmpty() && !take(QLatin1Char(')')))
                m_error = QStringLiteral("'%1' cannot be calculated: a ')' is missing").arg(m_text);
            return value;
        }
        return operand();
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
            m_error = QStringLiteral("'%1' cannot be calculated: a number is missing").arg(m_text);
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
        const QString expanded = digits ? token : m_expand(token);
        double value = 0.0;
        if (!numberAlone(expanded, &value)) {
            m_error = expanded == token ? QStringLiteral("'%1' is not a number").arg(token)
                                        : QStringLiteral("%1 is '%2', not a number").arg(token, expanded);
            return 0.0;
        }
        if (!std::isfinite(value)) {
            m_error = QStringLiteral("%1 is not a finite number").arg(token);
            return 0.0;
        }
        return value;
    }

    const QString m_text;
    const std::function<QString(const QString &)> &m_expand;
    qsizetype m_at = 0;
    QString m_error;
};

} // namespace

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
    // strtod reads the C locale's number form, a point as decimal separator, as the files hold them.
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    const double value = std::strtod(bytes.constData(), &end);
    return end == bytes.constData() ? 0.0 : value;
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
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('#') && (i + 1 == text.size() || text.at(i + 1) != QLatin1Char(' ')))
            ++count;
    }
    return count;
}

QString CCmdObject::ReplaceVariables(const QString &text) const
{
    const IStepRoutine *routine = StepServices::Routine();
    QString expanded = text;
    expanded.replace(QStringLiteral("%counter%"), QStringLiteral("#CurrentField"));
    int refs = CountVariableRefs(expanded);
    // Every token now ends before a blank.
    expanded += QLatin1Char(' ');

    const int start = scanStart(routine);
    for (int pass = 0; refs > 0 && pass < routinevariables::MaxReplacePasses; ++pass) {
        const qsizetype first = expanded.indexOf(QLatin1Char('#'));
        if (first < 0)
            break;
        qsizetype end = first + 1;
        while (end < expanded.size() && !endsToken(expanded.at(end)))
            ++end;
        const QString token = expanded.mid(first, end - first);

        // The nearest enabled step whose variable begins with the token; once the token is gone,
        // later matches change nothing.
        for (int i = start; i >= 0; --i) {
            const CCmdObject *step = routine->GetStepAt(i);
            if (step && step->IsEnabled() && step->GetVariableName().startsWith(token))
                expanded.replace(token, routinevariables::FormatValue(step->GetVariableValue()));
        }
        replaceBuiltIns(expanded, routine);
        if (CountVariableRefs(expanded) == refs)
            expanded.replace(token, QStringLiteral("-1"));
        refs = CountVariableRefs(expanded);
    }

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
