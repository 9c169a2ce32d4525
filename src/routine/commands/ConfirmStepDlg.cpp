/*
 * Builds the modeless instruction box and turns its buttons into messages for the window that
 * waits on the step. The constructor lays out the box, restores its saved place and then shows it,
 * or leaves the showing to the derived class. Every answer goes through the virtual accept or
 * reject, which post it, save the place and let QDialog hide the box. The edited variant overrides
 * both to post edit answers instead.
 */
#include "routine/commands/ConfirmStepDlg.h"

#include "libs/util/widgets/WndPos.h"
#include "platform/MessageHub.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kPlaceName = QStringLiteral("ConfirmStepExecutedDlg");

// The main window: the box belongs to it, so the window system keeps the box above it while the
// operator works on the image (a box without an owner drops behind the main window at its first click).
QWidget *mainWindow()
{
    IStepView *view = StepServices::View();
    // The view may sit deep inside the main window; window() climbs to the top-level widget around
    // it.
    QWidget *window = view ? view->GetWindow() : nullptr;
    return window ? window->window() : nullptr;
}

void endMeasuringTool()
{
    if (IStepDocument *document = StepServices::Document())
        document->SetTool(0);
}

} // namespace

CConfirmStepExecutedDlg::CConfirmStepExecutedDlg(platform::WindowHandle notify, const QString &instruction,
                                                 const QString &caption)
    : CConfirmStepExecutedDlg(notify, instruction, caption, true)
{
}

CConfirmStepExecutedDlg::CConfirmStepExecutedDlg(platform::WindowHandle notify, const QString &instruction,
                                                 const QString &caption, bool show)
    : QDialog(mainWindow())
    , m_notify(notify)
{
    setObjectName(QStringLiteral("CConfirmStepExecutedDlg"));
    setModal(false);
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Message box") : caption);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Instruction"));
    auto *groupLayout = new QVBoxLayout(group);
    // The instruction comes from a routine: shown as it stands, "<Enter>" stays and no markup loads files.
    m_instruction = new QLabel(instruction);
    m_instruction->setObjectName(QStringLiteral("Instruction"));
    m_instruction->setTextFormat(Qt::PlainText);
    m_instruction->setWordWrap(true);
    groupLayout->addWidget(m_instruction);
    m_dontShowAgain = new QCheckBox(QStringLiteral("Don't show this dialog again"));
    m_dontShowAgain->setObjectName(QStringLiteral("DontShowAgain"));
    groupLayout->addWidget(m_dontShowAgain);
    layout->addWidget(group);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("Continue script"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ContinueScript"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Stop script"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("StopScript"));
    // The role of a button decides the signal it raises. The connections name QDialog's slots but
    // still reach the overrides, since accept and reject are virtual.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The size follows from the contents, so this has to come after the last widget is added. The
    // place is loaded before the box is shown, so it does not appear somewhere else first.
    adjustSize();
    LoadWndPosFromRegistry(this, kPlaceName, WndPosKeepSize);
    if (show)
        QDialog::show();
}

bool CConfirmStepExecutedDlg::IsDontShowAgainChecked() const
{
    // Works on a hidden box too: CCmdPause2 reads the tick after the answer, just before it
    // deletes the box.
    return m_dontShowAgain->isChecked();
}

void CConfirmStepExecutedDlg::rememberPlace()
{
    SaveWndPosToRegistry(this, kPlaceName);
}

void CConfirmStepExecutedDlg::accept()
{
    endMeasuringTool();
    rememberPlace();
    // The tick travels as the second value: (1, 1) with it, (1, 0) without.
    platform::MessageHub::instance().post(m_notify, stepprotocol::CmdCompleted(), qint64(1),
                                          qint64(IsDontShowAgainChecked() ? 1 : 0));
    QDialog::accept();
}

void CConfirmStepExecutedDlg::reject()
{
    endMeasuringTool();
    rememberPlace();
    platform::MessageHub::instance().post(m_notify, stepprotocol::CmdCancelled(), qint64(0), qint64(0));
    QDialog::reject();
}

// Passes false so that the base leaves the box hidden until its object name is set here; the empty
// caption gives "Message box".
CConfirmStepEditedDlg::CConfirmStepEditedDlg(platform::WindowHandle notify, const QString &instruction)
    : CConfirmStepExecutedDlg(notify, instruction, QString(), false)
{
    setObjectName(QStringLiteral("CConfirmStepEditedDlg"));
    QDialog::show();
}

void CConfirmStepEditedDlg::accept()
{
    platform::MessageHub::instance().post(m_notify, stepprotocol::EditCompleted(), qint64(0), qint64(0));
    rememberPlace();
    // Calls QDialog directly and passes over the base class, whose accept would post
    // "CmdCompleted" as well and end the measuring tool.
    QDialog::accept();
}

void CConfirmStepEditedDlg::reject()
{
    platform::MessageHub::instance().post(m_notify, stepprotocol::EditCancelled(), qint64(0), qint64(0));
    rememberPlace();
    // As in accept, the base class is passed over: its reject would add a "CmdCancelled" to the
    // answer posted above.
    QDialog::reject();
}
