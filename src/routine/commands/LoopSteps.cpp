/*
 * Runs the Do...While and For...Next loops of a routine as jumps between rows. The closing step
 * decides: it finds its head with openHeadAbove, updates the head's count, tests the condition or
 * the end value, and either posts a jump to the head's row or lets the run go on. Before a jump it
 * sets the head's looping-back flag, which the head's Execute reads and clears to tell a repeat
 * from a fresh entry. As the test sits at the bottom, the body is run before the first test.
 */
#include "routine/commands/LoopSteps.h"

#include "platform/Archive.h"
#include "platform/FieldDump.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/FlowStepDialogs.h"
#include "routine/commands/RoutineVariables.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepServices.h"

#include <algorithm>

namespace {

// The loop head that a Next or While step closes: the nearest head of class Head from the routine's
// current step up to the first row (omitted or not), passing over every inner loop that a closing step
// of class Tail between them ends. Null, and row -1, without one.
template<class Head, class Tail>
Head *openHeadAbove(int *row)
{
    *row = -1;
    const IStepRoutine *routine = StepServices::Routine();
    if (!routine)
        return nullptr;
    // Clamped to the last row so that an index past the end is not used. The search starts one row
    // higher, so the closing step does not count itself; with no rows this is -1 and the loop is
    // skipped.
    const int current = std::min(routine->GetCurrentStep(), routine->GetRowCount() - 1);
    int innerLoops = 0;
    // With rows Do, Do, While, While and the current step at row 3, the While at row 2 raises
    // innerLoops to 1, the Do at row 1 takes it back to 0, and the Do at row 0 is returned.
    for (int i = current - 1; i >= 0; --i) {
        CCmdObject *step = routine->GetStepAt(i);
        if (dynamic_cast<Tail *>(step)) {
            ++innerLoops;
        } else if (auto *head = dynamic_cast<Head *>(step)) {
            if (innerLoops == 0) {
                *row = i;
                return head;
            }
            --innerLoops;
        }
    }
    return nullptr;
}

void reportError(int stringId)
{
    platform::Prompts::current().messageBox(stringId, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
}

} // namespace

LUMAXIS_IMPLEMENT_STEP(CCmdDo, CCmdFlowObject, 0, 1260)
LUMAXIS_IMPLEMENT_STEP(CCmdWhile, CCmdFlowObject, 0, 1270)
LUMAXIS_IMPLEMENT_STEP(CCmdFor, CCmdFlowObject, 0, 1240)
LUMAXIS_IMPLEMENT_STEP(CCmdNext, CCmdFlowObject, 0, 1250)

// ---- CCmdDo

CCmdDo::CCmdDo()
    : CCmdFlowObject(IDS_DO, QString(), 0)
{
    m_bConfigured = true;
}

QStringList CCmdDo::Dump() const
{
    // The counter is run state, not part of the record.
    return CCmdFlowObject::Dump();
}

bool CCmdDo::ResetForRun()
{
    m_nIterations = 0;
    m_bLoopingBack = false;
    return CCmdFlowObject::ResetForRun();
}

bool CCmdDo::Edit(platform::WindowHandle notify)
{
    MarkConfigured();
    PostEditCompleted(notify);
    return true;
}

int CCmdDo::Execute(platform::WindowHandle notify)
{
    // The flag is good for one pass: after a jump back the count is kept and the flag cleared, so
    // the next arrival from above starts at 0 again.
    if (!m_bLoopingBack)
        m_nIterations = 0;
    m_bLoopingBack = false;
    PostCmdCompleted(notify);
    return 0;
}

// ---- CCmdWhile

CCmdWhile::CCmdWhile()
    : CCmdFlowObject(IDS_WHILE, QString(), 0)
    , m_condition{QStringLiteral("A"), 0, QStringLiteral("A")}
{
}

void CCmdWhile::serialize(platform::Archive &archive)
{
    CCmdFlowObject::serialize(archive);
    m_condition.fields(Fields(archive).version(1));
}

QStringList CCmdWhile::Dump() const
{
    return CCmdFlowObject::Dump() << platform::DumpFields(m_condition);
}

QString CCmdWhile::GetParameterText() const
{
    return QStringLiteral("While %1 %2 %3").arg(m_condition.left, GetOperatorText(m_condition.op), m_condition.right);
}

bool CCmdWhile::Edit(platform::WindowHandle notify)
{
    CDoWhileDlg dialog(m_condition);
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_condition = dialog.GetCondition();
        MarkConfigured();
    }
    PostEditCompleted(notify);
    return true;
}

QString CCmdWhile::ReplaceVariables(const QString &text) const
{
    // The base class is named outright because a plain call would come back to this override. With
    // the trimming, " A " equals "A".
    return CCmdFlowObject::ReplaceVariables(text.trimmed());
}

int CCmdWhile::Execute(platform::WindowHandle notify)
{
    int row = -1;
    CCmdDo *head = openHeadAbove<CCmdDo, CCmdWhile>(&row);
    if (!head) {
        reportError(IDS_WHILE_WITHOUT_DO);
        PostCmdCompleted(notify);
        return 0;
    }
    // Counted before the operands are expanded, so a condition that reads the head's count sees 1
    // at the first evaluation.
    head->CountIteration();
    const QString left = ReplaceVariables(m_condition.left);
    const QString right = ReplaceVariables(m_condition.right);
    bool holds = false;
    // Here < and > follow the character codes, so "a" is greater than "B". An operator outside 0
    // to 3 leaves holds false, and the loop ends without a message.
    switch (m_condition.op) {
    case 0:
        holds = left == right;
        break;
    case 1:
        holds = left < right;
        break;
    case 2:
        holds = left > right;
        break;
    case 3:
        holds = left != right;
        break;
    default:
        break;
    }
    if (holds) {
        // Without the flag the Do step would set its count back to 0 on each jump.
        head->SetLoopingBack();
        PostCmdGoto(notify, row);
    }
    PostCmdCompleted(notify);
    return 0;
}

// ---- CCmdFor

CCmdFor::CCmdFor()
    : CCmdFlowObject(IDS_FOR, QString(), 0)
    , m_range{QStringLiteral("0"), QStringLiteral("1")}
{
    m_strVariableName = QStringLiteral("#I");
    m_bConfigured = true;
}

void CCmdFor::serialize(platform::Archive &archive)
{
    CCmdFlowObject::serialize(archive);
    m_range.fields(Fields(archive).version(1));
}

QStringList CCmdFor::Dump() const
{
    return CCmdFlowObject::Dump() << platform::DumpFields(m_range);
}

QString CCmdFor::GetParameterText() const
{
    return QStringLiteral("For %1 = %2 to %3").arg(m_strVariableName, m_range.start, m_range.end);
}

void CCmdFor::startCount()
{
    m_dVariableValue = routinevariables::LeadingInteger(ReplaceVariables(m_range.start));
}

bool CCmdFor::ResetForRun()
{
    startCount();
    m_bLoopingBack = false;
    return true;
}

bool CCmdFor::Edit(platform::WindowHandle notify)
{
    CForDlg dialog(m_strVariableName, m_range);
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_range = dialog.GetRange();
        m_strVariableName = dialog.GetVariable();
        MarkConfigured();
    }
    PostEditCompleted(notify);
    return true;
}

int CCmdFor::Execute(platform::WindowHandle notify)
{
    // The start text is expanded anew on each entry from above, so it can follow an outer loop's
    // counter. After Next's jump the counter must be left alone, or the loop would not advance.
    if (!m_bLoopingBack)
        startCount();
    m_bLoopingBack = false;
    PostCmdCompleted(notify);
    return 0;
}

int CCmdFor::GetEndValue() const
{
    // Expanded at each call, and Next calls it on each pass, so a body that changes a variable
    // named in the end text moves the limit.
    return routinevariables::LeadingInteger(ReplaceVariables(m_range.end));
}

// ---- CCmdNext

CCmdNext::CCmdNext()
    : CCmdFlowObject(IDS_NEXT, QString(), 0)
{
    m_bConfigured = true;
}

void CCmdNext::serialize(platform::Archive &archive)
{
    CCmdFlowObject::serialize(archive);
    Fields(archive).version(1);
}

QString CCmdNext::GetParameterText() const
{
    return QStringLiteral("Next");
}

int CCmdNext::Execute(platform::WindowHandle notify)
{
    int row = -1;
    CCmdFor *head = openHeadAbove<CCmdFor, CCmdNext>(&row);
    if (!head) {
        reportError(IDS_NEXT_WITHOUT_FOR);
        PostCmdCompleted(notify);
        return 0;
    }
    // For 0 to 1, the first Next makes the counter 1 and jumps, the second makes it 2 and goes on:
    // the body runs twice and the variable is left at 2. A range of 5 to 1 still runs its body
    // once.
    const double counter = head->GetVariableValue() + 1.0;
    head->SetVariableValue(counter);
    if (counter <= head->GetEndValue()) {
        head->SetLoopingBack();
        PostCmdGoto(notify, row);
    }
    PostCmdCompleted(notify);
    return 0;
}
