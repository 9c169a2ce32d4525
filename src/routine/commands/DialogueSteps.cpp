/*
 * Implements the steps that talk to the operator or store a value: modal boxes, an assignment, a
 * text shown in the list and a modeless box. Edit fills a settings dialog from the step's fields
 * and takes them back only when the dialog is accepted. Execute does the work and posts the
 * completion that lets the run go on; the modeless step instead leaves its box to post the answer.
 * The modal boxes keep their answers as variables, which texts and expressions of steps can then
 * read.
 */
#include "routine/commands/DialogueSteps.h"

#include "platform/Archive.h"
#include "platform/FieldDump.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/FlowStepDialogs.h"
#include "routine/commands/RoutineBoxes.h"
#include "routine/commands/RoutineVariables.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepServices.h"

#include <QLocale>

#include <cmath>

namespace {

void reportFailedToSet(const QString &reason)
{
    // The UTF-8 bytes live only until the end of this statement, so the formatting has to happen
    // within it.
    platform::Prompts::current().messageBox(platform::formatString(IDS_FAILED_TO_SET_VARIABLE, qUtf8Printable(reason)),
                                            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
}

// A number the operator typed, in the operator's own number format; failing that, the number at the
// start of the text (0 when there is none).
double typedNumber(const QString &text)
{
    // With a German number format "2,5" gives 2.5. A text such as "12 mm" fails as a whole and
    // falls back to its leading number, 12.
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    return ok ? value : routinevariables::LeadingDouble(text);
}

} // namespace

// The last argument is the palette rank; CCmdPause has NotInPalette in its place.
LUMAXIS_IMPLEMENT_STEP(CCmdMessageBox, CCmdFlowObject, 0, 1290)
LUMAXIS_IMPLEMENT_STEP(CCmdInputBox, CCmdFlowObject, 0, 1300)
LUMAXIS_IMPLEMENT_STEP(CCmdSetVariable, CCmdObject, 0, 1310)
LUMAXIS_IMPLEMENT_STEP(CCmdTrace, CCmdFlowObject, 0, 1320)
LUMAXIS_IMPLEMENT_STEP(CCmdPause2, CCmdObject, 0, 1280)
LUMAXIS_IMPLEMENT_STEP(CCmdPause, CCmdObject, 0, stepcatalogue::NotInPalette)

// ---- CCmdMessageBox

CCmdMessageBox::CCmdMessageBox()
    : CCmdFlowObject(IDS_MESSAGEBOX_MODAL, QString(), 0)
{
    m_strVariableName = QStringLiteral("#RetValue");
    // The same value that Execute stores for a box ending without a known answer.
    m_dVariableValue = -1.0;
}

void CCmdMessageBox::serialize(platform::Archive &archive)
{
    CCmdFlowObject::serialize(archive);
    // The base record comes first, and the order of the fields is the file format. A new field
    // belongs at the end under a higher version, read only when the record has it, as CCmdCrop
    // does.
    Fields(archive).version(1).field(m_strText).field(m_nButtonSet);
}

QStringList CCmdMessageBox::Dump() const
{
    return CCmdFlowObject::Dump() << QStringLiteral("text=") + m_strText
                                  << QStringLiteral("buttons=%1").arg(m_nButtonSet);
}

QString CCmdMessageBox::GetParameterText() const
{
    QString buttons;
    switch (m_nButtonSet) {
    case ButtonsOk:
        buttons = QStringLiteral("($OK)");
        break;
    case ButtonsOkCancel:
        buttons = QStringLiteral("($OK, $Cancel)");
        break;
    case ButtonsRedoContinueCancel:
        buttons = QStringLiteral("($Redo, $Continue, $Cancel)");
        break;
    case ButtonsYesNo:
        buttons = QStringLiteral("($Yes, $No)");
        break;
    // A value outside the enumeration adds no button text.
    default:
        break;
    }
    // The text "Save?" with Yes and No reads "Save? ($Yes, $No)" in the list.
    return ReplaceVariables(m_strText) + QLatin1Char(' ') + buttons;
}

bool CCmdMessageBox::Edit(platform::WindowHandle notify)
{
    CMessageBoxSettingsDlg dialog;
    dialog.m_strText = m_strText;
    dialog.m_strVariable = m_strVariableName;
    dialog.m_nButtonSet = m_nButtonSet;
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_strText = dialog.m_strText;
        m_strVariableName = dialog.m_strVariable;
        m_nButtonSet = dialog.m_nButtonSet;
        MarkConfigured();
    }
    // Posted after Cancel too, so whoever started the edit gets an answer on both paths.
    PostEditCompleted(notify);
    return true;
}

int CCmdMessageBox::Execute(platform::WindowHandle notify)
{
    CMessageBoxDlg dialog;
    // Only the dialog's copy is expanded. m_strText keeps the variable names, so the next run
    // shows the values of that time.
    dialog.m_strText = ReplaceVariables(m_strText);
    dialog.m_nButtonSet = m_nButtonSet;
    // QDialog itself knows just Accepted (1) and Rejected (0), so the third answer, Redo, needs a
    // result code of its own.
    switch (platform::Prompts::current().runDialog(dialog)) {
    case QDialog::Accepted:
        m_dVariableValue = 1.0;
        break;
    case QDialog::Rejected:
        m_dVariableValue = 0.0;
        break;
    case CMessageBoxDlg::Redo:
        m_dVariableValue = 2.0;
        break;
    default:
        m_dVariableValue = -1.0;
        break;
    }
    PostCmdCompleted(notify);
    return 0;
}

// ---- CCmdInputBox

CCmdInputBox::CCmdInputBox()
    : CCmdFlowObject(IDS_INPUTBOX, QString(), 0)
{
    m_strVariableName = QStringLiteral("#UserValue");
    m_dVariableValue = -1.0;
}

void CCmdInputBox::serialize(platform::Archive &archive)
{
    CCmdFlowObject::serialize(archive);
    Fields(archive).version(1).field(m_strPrompt).field(m_dDefaultValue);
}

QStringList CCmdInputBox::Dump() const
{
    // 17 significant digits are enough to tell any two different doubles apart.
    return CCmdFlowObject::Dump() << QStringLiteral("prompt=") + m_strPrompt
                                  << QStringLiteral("default=") + QString::number(m_dDefaultValue, 'g', 17);
}

QString CCmdInputBox::GetParameterText() const
{
    return ReplaceVariables(m_strPrompt) + QStringLiteral("->") + m_strVariableName;
}

bool CCmdInputBox::Edit(platform::WindowHandle notify)
{
    CInputBoxSettingsDlg dialog;
    dialog.m_strQuestion = m_strPrompt;
    dialog.m_strVariable = m_strVariableName;
    // The dialog offers the prompt and the variable; the default is not edited here but comes from
    // the last answer.
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_strPrompt = dialog.m_strQuestion;
        m_strVariableName = dialog.m_strVariable;
        MarkConfigured();
    }
    PostEditCompleted(notify);
    return true;
}

int CCmdInputBox::Execute(platform::WindowHandle notify)
{
    CInputBoxDlg dialog;
    dialog.m_strQuestion = ReplaceVariables(m_strPrompt);
    // The step's own variable holds the default while the box is open.
    m_dVariableValue = m_dDefaultValue;
    // Six significant digits in the operator's number format, which typedNumber reads back:
    // 0.12345678 is offered as 0.123457.
    dialog.m_strAnswer = QLocale().toString(m_dDefaultValue, 'g', 6);
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        const double value = typedNumber(dialog.m_strAnswer);
        // The search starts at the current row, so a "#" name finds this step first.
        QString error;
        // A failure is told to the operator but does not stop the run: the completion below is
        // posted all the same.
        if (!SetVariable(m_strVariableName, value, error))
            reportFailedToSet(error);
        // QLocale also reads "inf" and "nan" as numbers; such an answer must not become the next
        // default.
        if (std::isfinite(value))
            m_dDefaultValue = value;
    } else {
        m_dVariableValue = -1.0;
    }
    PostCmdCompleted(notify);
    return 0;
}

// ---- CCmdSetVariable

CCmdSetVariable::CCmdSetVariable()
    : CCmdObject(IDS_SET_VARIABLE, QString(), 0)
    , m_assignment{QStringLiteral("#UserValue"), QStringLiteral("1")}
{
}

void CCmdSetVariable::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    // The assignment lists its own fields, and Dump goes through DumpFields on the same object, so
    // a field is added in one place.
    m_assignment.fields(Fields(archive).version(1));
}

QStringList CCmdSetVariable::Dump() const
{
    return CCmdObject::Dump() << platform::DumpFields(m_assignment);
}

QString CCmdSetVariable::GetParameterText() const
{
    // One arg call with three texts replaces all the places in a single pass, so a "%1" inside the
    // expression stays as it is; chained calls would fill it in.
    return QStringLiteral("%1 = %2 (%3)")
        .arg(m_assignment.target, m_assignment.expression, ReplaceVariables(m_assignment.expression));
}

bool CCmdSetVariable::Edit(platform::WindowHandle notify)
{
    CEditSetValueDlg dialog(this, m_assignment);
    // Unlike the message and input boxes, Cancel is answered as a cancelled edit here.
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    m_assignment = dialog.GetValues();
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdSetVariable::Execute(platform::WindowHandle notify)
{
    // A "#" name that nothing resolves becomes this step's own variable, which from here on hides
    // any of that name above (and so is what the expression reads for it).
    const QString declaredBefore = m_strVariableName;
    // "-1" is what ReplaceVariables gives for a "#" name it cannot resolve. The name has to be
    // declared before SetVariable is called below, which looks the target up by name.
    if (m_assignment.target.startsWith(QLatin1Char('#'))
        && ReplaceVariables(m_assignment.target) == QLatin1String("-1"))
        m_strVariableName = m_assignment.target;
    // A number alone is taken as it stands; anything more is calculated, and what cannot be (a
    // division by zero, a word that is no number, NaN) is said and changes nothing.
    const routinevariables::ExpressionValue value = routinevariables::EvaluateExpression(
        m_assignment.expression, [this](const QString &word) { return ReplaceVariables(word); });
    QString error;
    if (!value.ok) {
        // Takes back the declaration made above, so a failed calculation leaves no new variable
        // behind that would hide others.
        m_strVariableName = declaredBefore;
        reportFailedToSet(value.error);
    } else if (!SetVariable(m_assignment.target, value.value, error)) {
        reportFailedToSet(error);
    }
    // Reached after a failure as well: the error has been shown and the run goes on.
    PostCmdCompleted(notify);
    return 0;
}

int CCmdSetVariable::GetCategory() const
{
    return CategoryExecution;
}

// ---- CCmdTrace

CCmdTrace::CCmdTrace()
    : CCmdFlowObject(IDS_TRACE, QString(), 0)
{
}

void CCmdTrace::serialize(platform::Archive &archive)
{
    CCmdFlowObject::serialize(archive);
    Fields(archive).version(1).field(m_strText);
}

QStringList CCmdTrace::Dump() const
{
    return CCmdFlowObject::Dump() << QStringLiteral("text=") + m_strText;
}

QString CCmdTrace::GetParameterText() const
{
    // The text as written, then expanded: "n=#N" with "#N" holding 3 reads "n=#N->n=3".
    return m_strText + QStringLiteral("->") + ReplaceVariables(m_strText);
}

bool CCmdTrace::Edit(platform::WindowHandle notify)
{
    // Borrows the message box's settings dialog. Only the text is taken back; a variable or button
    // set chosen there has no meaning for this step.
    CMessageBoxSettingsDlg dialog;
    dialog.m_strText = m_strText;
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_strText = dialog.m_strText;
        MarkConfigured();
    }
    PostEditCompleted(notify);
    return true;
}

int CCmdTrace::Execute(platform::WindowHandle notify)
{
    PostCmdCompleted(notify);
    return 0;
}

// ---- CCmdPause2

CCmdPause2::CCmdPause2()
    : CCmdObject(IDS_MESSAGEBOX_NONMODAL, QString(), 0)
{
    m_strVariableName = QStringLiteral("#DontShowAgain");
}

CCmdPause2::~CCmdPause2()
{
    // The box belongs to the main window, not to the step, so it would stay open without a step
    // behind it.
    dropBox();
}

void CCmdPause2::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_strText);
}

QStringList CCmdPause2::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("text=") + m_strText;
}

QString CCmdPause2::GetParameterText() const
{
    return m_strText;
}

bool CCmdPause2::ResetForRun()
{
    // The tick is cleared at the start of a run only; a step passed several times within one run
    // keeps it.
    m_bDontShowAgain = false;
    return CCmdObject::ResetForRun();
}

bool CCmdPause2::Edit(platform::WindowHandle notify)
{
    CPauseBoxSettingsDlg dialog;
    dialog.m_strText = m_strText;
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_strText = dialog.m_strText;
        MarkConfigured();
    }
    PostEditCompleted(notify);
    return true;
}

int CCmdPause2::Execute(platform::WindowHandle notify)
{
    // With no box to post the answer, the step has to post it itself.
    if (m_bDontShowAgain) {
        PostCmdCompleted(notify);
        return 0;
    }
    // The box answers the run: "CmdCompleted" (1, the tick) or "CmdCancelled".
    dropBox();
    // Any earlier box is gone by now, so a step has one box at most. Nothing is posted here: a
    // completion at this point would move the run on before the operator has answered.
    m_pBox = new CConfirmStepExecutedDlg(notify, m_strText, QString());
    return 0;
}

void CCmdPause2::OnExecuteFinished()
{
    // The tick must be read before the box is deleted. On a pass that skipped the box there is
    // none, and the earlier tick stays.
    if (m_pBox) {
        m_bDontShowAgain = m_pBox->IsDontShowAgainChecked();
        dropBox();
    }
    // Done with or without a box, so a skipped pass ends the measuring tool too.
    if (IStepDocument *document = StepServices::Document())
        document->SetTool(0);
}

CConfirmStepExecutedDlg *CCmdPause2::GetConfirmBox() const
{
    return m_pBox.data();
}

int CCmdPause2::GetCategory() const
{
    return CategoryExecution;
}

void CCmdPause2::dropBox()
{
    // The main window may have deleted the box already, as its parent. The QPointer is null then,
    // and deleting null does nothing.
    delete m_pBox.data();
    m_pBox.clear();
}

// ---- CCmdPause

CCmdPause::CCmdPause()
    : CCmdObject(IDS_MESSAGEBOX_NONMODAL, QString(), 0)
{
}

int CCmdPause::Execute(platform::WindowHandle notify)
{
    // It has nothing to show; completing keeps a run from waiting on it for ever.
    PostCmdCompleted(notify);
    return 0;
}

void CCmdPause::OnExecuteFinished()
{
}

int CCmdPause::GetCategory() const
{
    return CategoryExecution;
}
