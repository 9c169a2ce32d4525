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
