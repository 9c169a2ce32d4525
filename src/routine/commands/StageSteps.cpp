/*
 * Turns the stage and focus steps of a routine into messages posted to the main window. Execute
 * hands the job to PostJob and returns 0 without waiting; the completion comes later from the
 * receiver, or the step is cancelled at once when the post fails. Only the autofocus step has
 * values to edit and store, and it alone sends a number along with its job.
 */
#include "routine/commands/StageSteps.h"

#include "libs/util/EventLogger.h"
#include "libs/util/NumberText.h"
#include "platform/Archive.h"
#include "platform/FieldDump.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/AutofocusSettingsDlg.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

namespace mf = platform::messages::mainFrame;

// The autofocus distance in millimetres: a number of the routine, in the C form; a record an older
// version kept as the operator typed it ("0,2" under German) in the operator's form. None when it is
// no positive number.
std::optional<double> focusDistance(const QString &text)
{
    const std::optional<double> distance = numbertext::Read(text, numbertext::Order::CFormFirst);
    // Zero is refused as well, since 0 sent with the job already means focusing always.
    if (!distance || *distance <= 0.0)
        return std::nullopt;
    return distance;
}

} // namespace

LUMAXIS_IMPLEMENT_STEP(CSetStartPositionStageCmdObject, CStageCmdObject, 0, 1330)
LUMAXIS_IMPLEMENT_STEP(CGoToStartPositionStageCmdObject, CStageCmdObject, 0, 1340)
LUMAXIS_IMPLEMENT_STEP(CGoToNextPositionStageCmdObject, CStageCmdObject, 0, 1350)
LUMAXIS_IMPLEMENT_STEP(CAutofocusStageCmdObject, CStageCmdObject, 0, 1360)

CStageJobCmdObject::CStageJobCmdObject(int nameId, const char *message)
    : CStageCmdObject(nameId, QString(), 0)
    , m_message(message)
{
}

void CStageJobCmdObject::serialize(platform::Archive &archive)
{
    // Calls the base record directly. Going through CStageCmdObject would change the layout, and
    // stored routines would no longer read in step.
    CCmdObject::serialize(archive);
    Fields(archive).version(1);
}

void CStageJobCmdObject::PostJob(platform::WindowHandle notify, qint64 lParam)
{
    // Without a main window nothing would ever answer: the run stops instead of waiting.
    const IStepShell *shell = StepServices::Shell();
    const platform::WindowHandle mainWindow = shell ? shell->GetMainWindow() : platform::WindowHandle();
    // After a successful post the answer is left to the receiver; posting a cancel then too would
    // end the step twice.
    if (!platform::MessageHub::instance().post(mainWindow, stepprotocol::Registered(m_message), notify, lParam))
        PostCmdCancelled(notify);
}

CSetStartPositionStageCmdObject::CSetStartPositionStageCmdObject()
    : CStageJobCmdObject(IDS_SET_START_POSITION, mf::StageCmdSetStartPosition)
{
    // There is nothing to set up, so the step counts as configured from the start.
    m_bConfigured = true;
}

bool CSetStartPositionStageCmdObject::Edit(platform::WindowHandle notify)
{
    PostEditCompleted(notify);
    return false;
}

int CSetStartPositionStageCmdObject::Execute(platform::WindowHandle notify)
{
    PostJob(notify);
    return 0;
}

CGoToStartPositionStageCmdObject::CGoToStartPositionStageCmdObject()
    : CStageJobCmdObject(IDS_GO_TO_START_POSITION, mf::StageCmdGoToStartPosition)
{
    m_bConfigured = true;
}

bool CGoToStartPositionStageCmdObject::Edit(platform::WindowHandle notify)
{
    MarkConfigured();
    PostEditCompleted(notify);
    return true;
}

int CGoToStartPositionStageCmdObject::Execute(platform::WindowHandle notify)
{
    PostJob(notify);
    return 0;
}

CGoToNextPositionStageCmdObject::CGoToNextPositionStageCmdObject()
    : CStageJobCmdObject(IDS_GO_TO_NEXT_POSITION, mf::StageCmdGoToNextPosition)
{
    // Named at construction, so the variable is known before the first run; the autofocus step
    // names its own only in Execute.
    m_strVariableName = QStringLiteral("#LastStep");
    m_bConfigured = true;
}

bool CGoToNextPositionStageCmdObject::Edit(platform::WindowHandle notify)
{
    PostEditCompleted(notify);
    return true;
}

int CGoToNextPositionStageCmdObject::Execute(platform::WindowHandle notify)
{
    PostJob(notify);
    return 0;
}

// Leaves m_bConfigured as the base sets it: here an accepted dialog marks the step configured.
CAutofocusStageCmdObject::CAutofocusStageCmdObject()
    : CStageJobCmdObject(IDS_FIND_FOCUS, mf::StageCmdAutofocus)
{
}

void CAutofocusStageCmdObject::serialize(platform::Archive &archive)
{
    CStageJobCmdObject::serialize(archive);
    // The values follow the parent's version word directly, so a changed field list could not be
    // told from the old one at this level.
    platform::RecordFields fields = Fields(archive); // this level has no version word
    m_values.fields(fields);
}

QStringList CAutofocusStageCmdObject::Dump() const
{
    return CStageJobCmdObject::Dump() << platform::DumpFields(m_values);
}

bool CAutofocusStageCmdObject::Edit(platform::WindowHandle notify)
{
    CAutofocusSettingsDlg dialog(m_values);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    // Reached only after the dialog was accepted, so a cancelled edit does not take over its
    // values.
    m_values = dialog.GetValues();
    MarkConfigured();
    PostEditCompleted(notify);
    return true;
}

int CAutofocusStageCmdObject::Execute(platform::WindowHandle notify)
{
    // Stays 0 outside mode 1 and when the text gives no positive number, and the focus then always
    // runs. In mode 1, "0.2" gives 0.2 * 1000 = 200. The cap of 1e6 millimetres comes before the
    // factor, so llround gets at most 1e9 and cannot overflow.
    qint64 micrometres = 0;
    if (m_values.mode == 1) {
        // Replaced at run time, so a distance made of variables follows their current values.
        const QString text = ReplaceVariables(m_values.distance).trimmed();
        if (const std::optional<double> distance = focusDistance(text))
            micrometres = qint64(std::llround(std::min(*distance, 1e6) * 1000.0));
        else
            LOG_EVENT(LogFailure, QStringLiteral("Autofocus distance \"%1\" is no positive number: the step focuses").arg(text),
                      QStringLiteral("CAutofocusStageCmdObject::Execute"));
    }
    PostJob(notify, micrometres);
    m_strVariableName = QStringLiteral("#RetValue");
    // PostJob returns nothing, so this 0.0 is no result of the focus; it is set even when the post
    // failed.
    m_dVariableValue = 0.0;
    return 0;
}

QString CAutofocusStageCmdObject::GetRunWarning() const
{
    // A distance made of variables has its value only when the step runs.
    if (m_values.mode != 1 || CountVariableRefs(m_values.distance) > 0
        || m_values.distance.contains(QStringLiteral("%counter%")))
        return {};
    // Takes the same replacing, trimming and parsing as Execute, so that warning and run agree:
    // "0.2" gives no warning, "-1" or "abc" does. Change both places together.
    const QString text = ReplaceVariables(m_values.distance).trimmed();
    if (focusDistance(text))
        return {};
    // The bytes of qUtf8Printable last only until the end of this statement, so the pointer must
    // not be kept in a variable.
    return platform::formatString(IDS_AUTOFOCUS_DISTANCE_NOT_UNDERSTOOD, qUtf8Printable(text));
}
