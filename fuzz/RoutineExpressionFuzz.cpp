// Feeds arbitrary text to the routine texts that are calculated and compared, as a routine from
// elsewhere holds them: the expression of a "Set variable" step and the operands of If...Then and
// While, run in a routine with variables. The first byte picks the operator; the rest is the
// expression, the left and the right operand, one a line. Any crash, exhausted stack or sanitizer
// report is a finding, and so is: a calculated value that is not finite or does not reach its
// variable, a refusal without the step's message, a hexadecimal number taken, an expression whose
// value changes in parentheses or with a sign before it, a comparison other than that of the
// operands' decimal integers or texts, or a number in the C form that does not read back. It runs
// under a comma-decimal locale where the machine has one.

#include "FuzzStepShell.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/LoopSteps.h"
#include "routine/commands/RoutineVariables.h"
#include "routine/commands/StepProtocol.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Answers every prompt as cancelled and keeps the last message.
class QuietPrompts final : public platform::Prompts
{
public:
    Button messageBox(const QString &text, Buttons, Icon, const QString &) override
    {
        messages << text;
        return Button::Cancel;
    }
    QString openFile(const QString &, const QString &, const QString &, int *) override { return {}; }
    QStringList openFiles(const QString &, const QString &, const QString &, int *) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &, int *) override { return {}; }
    QString chooseFolder(const QString &, const QString &) override { return {}; }
    int runDialog(QDialog &, const QString &) override { return 0; }

    QStringList messages;
};

// Keeps the jumps a step posts.
class Listener final : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        if (message.id == stepprotocol::CmdGoto())
            jumps.push_back(int(message.wParam.toInteger()));
        return 0;
    }
    std::vector<int> jumps;
};

// A routine of variables above the steps under test: a Do step (#Iterations), #Count 5, #Half 2.5,
// #Big 1e300, then the steps.
class Routine final : public IStepRoutine
{
public:
    Routine()
    {
        add(std::make_unique<CCmdDo>());
        owner(QStringLiteral("#Count"), 5.0);
        owner(QStringLiteral("#Half"), 2.5);
        owner(QStringLiteral("#Big"), 1e300);
        result = &owner(QStringLiteral("#Result"), 0.0);
        assign = &add(std::make_unique<CCmdSetVariable>());
        ifThen = &add(std::make_unique<CCmdIfThen>());
        label = &add(std::make_unique<CCmdLabel>());
        whileStep = &add(std::make_unique<CCmdWhile>());
        assign->SetAssignment(QStringLiteral("#Result"), QString());
        ifThen->SetTargetLabel(QStringLiteral("Start"));
        label->SetLabel(QStringLiteral("Start"));
    }

    int GetRowCount() const override { return int(m_steps.size()) + 1; }
    CCmdObject *GetStepAt(int row) const override
    {
        return row >= 0 && row < int(m_steps.size()) ? m_steps[std::size_t(row)].get() : nullptr;
    }
    int GetCurrentStep() const override { return current; }
    int GetFieldCounter() const override { return 0; }
    int GetNumberOfFields() const override { return 1; }

    int rowOf(const CCmdObject *step) const
    {
        for (std::size_t i = 0; i < m_steps.size(); ++i)
            if (m_steps[i].get() == step)
                return int(i);
        std::abort();
    }

    int current = 0;
    CCmdObject *result = nullptr;
    CCmdSetVariable *assign = nullptr;
    CCmdIfThen *ifThen = nullptr;
    CCmdLabel *label = nullptr;
    CCmdWhile *whileStep = nullptr;

private:
    template<class T> T &add(std::unique_ptr<T> step)
    {
        T &added = *step;
        m_steps.push_back(std::move(step));
        return added;
    }
    CCmdObject &owner(const QString &name, double value)
    {
        auto step = std::make_unique<CCmdTrace>();
        step->SetVariableName(name);
        step->SetVariableValue(value);
        return add(std::move(step));
    }

    std::vector<std::unique_ptr<CCmdObject>> m_steps;
};

QuietPrompts *g_prompts = nullptr;

// Runs a step as the routine's current step and gives the jumps it posted.
std::vector<int> execute(Routine &routine, CCmdObject &step)
{
    Listener listener;
    routine.current = routine.rowOf(&step);
    step.Execute(listener.handle());
    platform::MessageHub::instance().runUntilIdle(100);
    return listener.jumps;
}

// The decimal integer at the start of a text, held to 32 bits: leading blanks and one sign.
int decimalPrefix(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || (text.at(i) >= QChar(9) && text.at(i) <= QChar(13))))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    long long value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i)
        value = std::min<long long>(value * 10 + (text.at(i).unicode() - '0'), 1LL << 40);
    value = negative ? -value : value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool isOperatorOrBlank(QChar c)
{
    return c.isSpace() || QStringLiteral("+-*/()").contains(c);
}

// Whether a word that starts with a digit holds an "x": a hexadecimal number.
bool holdsHexadecimal(const QString &expression)
{
    bool inWord = false;
    bool numeric = false;
    for (const QChar c : expression) {
        if (isOperatorOrBlank(c)) {
            inWord = false;
            continue;
        }
        if (!inWord)
            numeric = c.isDigit() || c == QLatin1Char('.');
        inWord = true;
        if (numeric && (c == QLatin1Char('x') || c == QLatin1Char('X')))
            return true;
    }
    return false;
}

void calculate(Routine &routine, const QString &expression)
{
    const auto expand = [&routine](const QString &word) {
        routine.current = routine.rowOf(routine.assign);
        return routine.assign->ReplaceVariables(word);
    };
    // (#Result is the step's target, and may be read by the expression)
    constexpr double kBefore = -7.0;
    routine.result->SetVariableValue(kBefore);
    const routinevariables::ExpressionValue value = routinevariables::EvaluateExpression(expression, expand);
    if (value.ok ? !std::isfinite(value.value) : value.error.isEmpty())
        std::abort();
    if (value.ok && holdsHexadecimal(expression))
        std::abort();

    // The step itself: the value reaches #Result, or the step says why not and #Result stays.
    routine.assign->SetAssignment(QStringLiteral("#Result"), expression);
    g_prompts->messages.clear();
    execute(routine, *routine.assign);
    if (value.ok) {
        if (routine.result->GetVariableValue() != value.value || !g_prompts->messages.isEmpty())
            std::abort();
    } else if (routine.result->GetVariableValue() != kBefore || g_prompts->messages.size() != 1
               || !g_prompts->messages.front().startsWith(QStringLiteral("Failed to set variable!"))) {
        std::abort();
    }

    // In parentheses, and negated, it calculates the same (or is refused for its depth alone).
    if (!value.ok)
        return;
    routine.result->SetVariableValue(kBefore);
    for (const bool negated : {false, true}) {
        const QString wrapped = (negated ? QStringLiteral("-(") : QStringLiteral("(")) + expression + QStringLiteral(")");
        const routinevariables::ExpressionValue again = routinevariables::EvaluateExpression(wrapped, expand);
        if (!again.ok && again.error.contains(QStringLiteral("nest more than")))
            continue;
        if (!again.ok || again.value != (negated ? -value.value : value.value))
            std::abort();
    }
}

void compare(Routine &routine, int op, const QString &left, const QString &right)
{
    routine.ifThen->SetCondition(left, op, right);
    routine.current = routine.rowOf(routine.ifThen);
    const QString l = routine.ifThen->ReplaceVariables(left);
    const QString r = routine.ifThen->ReplaceVariables(right);
    bool holds = false;
    switch (op) {
    case 0: holds = l == r; break;
    case 1: holds = decimalPrefix(l) < decimalPrefix(r); break;
    case 2: holds = decimalPrefix(l) > decimalPrefix(r); break;
    case 3: holds = l != r; break;
    default: break;
    }
    const std::vector<int> jumps = execute(routine, *routine.ifThen);
    if (jumps != (holds ? std::vector<int>{routine.rowOf(routine.label)} : std::vector<int>{}))
        std::abort();

    // While compares the trimmed texts, in character order for < and >.
    routine.whileStep->SetCondition(left, op, right);
    routine.current = routine.rowOf(routine.whileStep);
    const QString wl = routine.whileStep->ReplaceVariables(left);
    const QString wr = routine.whileStep->ReplaceVariables(right);
    bool loops = false;
    switch (op) {
    case 0: loops = wl == wr; break;
    case 1: loops = QString::compare(wl, wr) < 0; break;
    case 2: loops = QString::compare(wl, wr) > 0; break;
    case 3: loops = wl != wr; break;
    default: break;
    }
    if (execute(routine, *routine.whileStep) != (loops ? std::vector<int>{0} : std::vector<int>{}))
        std::abort();
}

// A double from the input's bytes, printed in the C form as a routine holds it and as a variable's
// value is shown, reads back as Qt's C-locale reader reads that text.
void readBack(const std::uint8_t *data, std::size_t size)
{
    double number = 0.0;
    std::memcpy(&number, data, std::min(size, sizeof number));
    if (!std::isfinite(number))
        return;
    const auto none = [](const QString &word) { return word; };
    for (const QString &text : {QString::number(number, 'g', 17), routinevariables::FormatValue(number)}) {
        bool ok = false;
        const double expected = text.toDouble(&ok);
        const routinevariables::ExpressionValue value = routinevariables::EvaluateExpression(text, none);
        if (!ok || !value.ok || value.value != expected || routinevariables::LeadingDouble(text) != expected)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "routineexpressionfuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    // Numbers in routines read the same whatever the workstation's language.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    fuzzshell::install();
    static QuietPrompts prompts;
    g_prompts = &prompts;
    platform::Prompts::setCurrent(&prompts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    Routine routine;
    StepServices::SetRoutine(&routine);
    const int op = data[0] % 5 == 4 ? 7 : data[0] % 5; // 7: no such operator
    const QStringList parts = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))
                                  .split(QLatin1Char('\n'));
    calculate(routine, parts.value(0));
    compare(routine, op, parts.value(1), parts.value(2));
    readBack(data + 1, size - 1);
    StepServices::SetRoutine(nullptr);
    return 0;
}
