/*
 * Moves a running routine to another row. GoTo and If...Then resolve their target text with
 * ResolveGoToTarget, post a jump to the row found and then post completion; a label step just
 * completes and serves as the place the search finds. A target that can't be resolved brings an
 * error message and a completion without a jump. Each edit works on a dialog's copy of the values
 * and takes them over after OK.
 */
#include "routine/commands/JumpSteps.h"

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

void reportMissingTarget(const QString &target)
{
    // qUtf8Printable gives a pointer into a temporary that lives until the end of this statement,
    // so the pointer must not be kept in a variable first.
    platform::Prompts::current().messageBox(platform::formatString(IDS_NO_SUCH_LINE_OR_LABEL, qUtf8Printable(target)),
                                            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
}

} // namespace

LUMAXIS_IMPLEMENT_STEP(CCmdLabel, CCmdFlowObject, 0, 1230)
LUMAXIS_IMPLEMENT_STEP(CCmdGoTo, CCmdFlowObject, 0, 1210)
LUMAXIS_IMPLEMENT_STEP(CCmdIfThen, CCmdFlowObject, 0, 1220)

std::optional<int> ResolveGoToTarget(const QString &text)
{
    // Labels are tried before numbers, so a label named "5" wins over row 5. Without a routine the
    // search is skipped and a numeric text still resolves.
    if (const IStepRoutine *routine = StepServices::Routine()) {
        for (int row = 0; row < routine->GetRowCount(); ++row) {
            const auto *label = dynamic_cast<const CCmdLabel *>(routine->GetStepAt(row));
            if (label && label->GetLabel() == text)
                return row;
        }
    }
    // ASCII digits count here, at any place in the text. "12" gives row 12, the thirteenth step;
    // "End" holds no digit and gives no row; "A3" passes this test but has no number at its start,
    // so it gives row 0.
    const bool hasDigit = std::any_of(text.begin(), text.end(),
                                      [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (!hasDigit)
        return std::nullopt;
    return routinevariables::LeadingInteger(text);
}

// ---- CCmdLabel

CCmdLabel::CCmdLabel()
    : CCmdFlowObject(IDS_LABEL, QString(), 0)
    , m_strLabel(QStringLiteral("Start"))
{
}

void CCmdLabel::serialize(platform::Archive &archive)
{
    CCmdFlowObject::serialize(archive);
    Fields(archive).version(1).field(m_strLabel);
}

QStringList CCmdLabel::Dump() const
{
    return CCmdFlowObject::Dump() << QStringLiteral("label=") + m_strLabel;
}

QString CCmdLabel::GetParameterText() const
{
    return m_strLabel;
}

bool CCmdLabel::Edit(platform::WindowHandle notify)
{
    CSetLabelDlg dialog;
    dialog.m_strLabel = m_strLabel;
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_strLabel = dialog.m_strLabel;
        MarkConfigured();
    }
    // Completion is posted after Cancel too; the label and the configured mark then stay as they
    // were.
    PostEditCompleted(notify);
    return true;
}

int CCmdLabel::Execute(platform::WindowHandle notify)
{
    PostCmdCompleted(notify);
    return 0;
}

// ---- CCmdGoTo

CCmdGoTo::CCmdGoTo()
    : CCmdFlowObject(IDS_GOTO, QString(), 0)
{
}

void CCmdGoTo::serialize(platform::Archive &archive)
{
    CCmdFlowObject::serialize(archive);
    Fields(archive).version(1).field(m_strTarget);
}

QStringList CCmdGoTo::Dump() const
{
    return CCmdFlowObject::Dump() << QStringLiteral("target=") + m_strTarget;
}

QString CCmdGoTo::GetParameterText() const
{
    return m_strTarget;
}

bool CCmdGoTo::Edit(platform::WindowHandle notify)
{
    CGoToLineDlg dialog;
    dialog.m_strTarget = m_strTarget;
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_strTarget = dialog.m_strTarget;
        MarkConfigured();
    }
    PostEditCompleted(notify);
    return true;
}

int CCmdGoTo::Execute(platform::WindowHandle notify)
{
    const std::optional<int> row = ResolveGoToTarget(m_strTarget);
    if (!row) {
        // The run goes on with the next row.
        reportMissingTarget(m_strTarget);
    } else {
        // The jump is posted ahead of the completion below, which both outcomes share.
        PostCmdGoto(notify, *row);
    }
    PostCmdCompleted(notify);
    return 0;
}

// ---- CCmdIfThen

CCmdIfThen::CCmdIfThen()
    : CCmdFlowObject(IDS_IF_THEN, QString(), 0)
    , m_values{{QStringLiteral("#RetValue"), 0, QStringLiteral("1")}, QStringLiteral("Start")}
{
}

void CCmdIfThen::serialize(platform::Archive &archive)
{
    CCmdFlowObject::serialize(archive);
    // fields() hands over left, operator, right and label in that order, for loading as well as
    // storing, so a value added there changes the record's layout.
    m_values.fields(Fields(archive).version(1));
}

QStringList CCmdIfThen::Dump() const
{
    return CCmdFlowObject::Dump() << platform::DumpFields(m_values);
}

QString CCmdIfThen::GetParameterText() const
{
    const ConditionParams &c = m_values.condition;
    // One arg call fills in all three texts, so an operand that itself contains "%2" is not taken
    // for a placeholder.
    const QString condition = QStringLiteral("%1 %2 %3").arg(c.left, GetOperatorText(c.op), c.right);
    return QStringLiteral("If %1 then goto %2").arg(condition, m_values.label);
}

bool CCmdIfThen::Edit(platform::WindowHandle notify)
{
    CIfThenDlg dialog(m_values);
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_values = dialog.GetValues();
        MarkConfigured();
    }
    PostEditCompleted(notify);
    return true;
}

int CCmdIfThen::Execute(platform::WindowHandle notify)
{
    // The target first: a missing label is reported whatever the condition.
    const std::optional<int> row = ResolveGoToTarget(m_values.label);
    if (!row) {
        reportMissingTarget(m_values.label);
        PostCmdCompleted(notify);
        return 0;
    }
    // The expanded copies are compared; the stored texts keep their variable names for the next
    // pass.
    const QString left = ReplaceVariables(m_values.condition.left);
    const QString right = ReplaceVariables(m_values.condition.right);
    bool holds = false;
    // With "10" and "9", operator 1 compares the numbers and fails, while operator 2 holds.
    // Operators 0 and 3 compare characters, so "1" and "01" count as different.
    switch (m_values.condition.op) {
    case 0:
        holds = left == right;
        break;
    case 1:
        holds = routinevariables::LeadingInteger(left) < routinevariables::LeadingInteger(right);
        break;
    case 2:
        holds = routinevariables::LeadingInteger(left) > routinevariables::LeadingInteger(right);
        break;
    case 3:
        holds = left != right;
        break;
    default:
        // An operator outside 0 to 3, such as -1, leaves holds false, so after the message the run
        // goes on without a jump.
        platform::Prompts::current().messageBox(QStringLiteral("Unknow operator in If..Then statement"));
        break;
    }
    if (holds)
        PostCmdGoto(notify, *row);
    PostCmdCompleted(notify);
    return 0;
}
