/*
 * Sets, restores or removes the region of interest (ROI) of the active view as steps of a routine.
 * Some answers come later than the call that asks for them: drawing the rectangle and moving a
 * fixed-size ROI are handed to the view together with the window to notify, and the view posts the
 * answer when the operator is done. For the drawn rectangle, OnEditCompleted then fetches the
 * result and closes the instruction box that Edit opened. CCmdSetupROI only carries the data of
 * older routines and does nothing when run.
 */
#include "routine/commands/RoiSteps.h"

#include "libs/util/SettingsValues.h"
#include "platform/Archive.h"
#include "platform/MessageHub.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProtocol.h"
#include "platform/Prompts.h"
#include "routine/commands/StepServices.h"
#include "view/SetupFixedSizeROIDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The constructor reads the box's position from this section and SavePosition writes it there, so
// the section and the XPos and YPos keys must agree in both.
const QString kSection = QStringLiteral("InstructionDialog");
const QString kNotConfigured = QStringLiteral("Not configured yet!");
const QString kDrawInstruction = QStringLiteral("Draw a rectangular ROI (Region of Interest) using the mouse!");

} // namespace

LUMAXIS_IMPLEMENT_STEP(CCmdRectangularROI, CCmdObject, 0, 920)
LUMAXIS_IMPLEMENT_STEP(CCmdFixedSizeROI, CCmdObject, 0, 930)
LUMAXIS_IMPLEMENT_STEP(CCmdFullSizeROI, CCmdObject, 0, 940)
LUMAXIS_IMPLEMENT_STEP(CCmdSetupROI, CCmdObject, 0, stepcatalogue::NotInPalette)

// ---- Instruction box

CInstructionDialog::CInstructionDialog(platform::WindowHandle notify, const QString &instruction)
    : m_notify(notify)
{
    // Builds and shows the box in one go. Cancel is its only button, because the normal end is the
    // finished drawing and not a click here.
    setObjectName(QStringLiteral("CInstructionDialog"));
    setWindowTitle(QStringLiteral("Instruction"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Instruction"));
    auto *inner = new QVBoxLayout(group);
    m_text = new QLabel(instruction);
    m_text->setObjectName(QStringLiteral("Instruction"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    inner->addWidget(m_text);
    layout->addWidget(group);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The size must be settled before FitIntoDesktop uses it below.
    adjustSize();
    // With nothing stored yet, the current position serves as the default.
    const QPoint stored(settingsvalues::profileInt(kSection, QStringLiteral("XPos"), x()),
                        settingsvalues::profileInt(kSection, QStringLiteral("YPos"), y()));
    const QScreen *screen = QGuiApplication::primaryScreen();
    move(screen ? FitIntoDesktop(stored, size(), screen->geometry()) : stored);
    // The box must not block, as the operator draws in the view while it is open.
    setModal(false);
    show();
}

// Limits the position so that the right and lower edges stay on the desktop. On a desktop of 1920
// x 1080 at the origin, a box of 300 x 150 stored at (1800, 1000) moves to (1620, 930). Smaller
// coordinates pass through unchanged.
QPoint CInstructionDialog::FitIntoDesktop(const QPoint &stored, const QSize &size, const QRect &desktop)
{
    return QPoint(std::min(stored.x(), desktop.x() + desktop.width() - size.width()),
                  std::min(stored.y(), desktop.y() + desktop.height() - size.height()));
}

void CInstructionDialog::SavePosition()
{
    settingsvalues::writeProfileInt(kSection, QStringLiteral("XPos"), x());
    settingsvalues::writeProfileInt(kSection, QStringLiteral("YPos"), y());
}

// Cancel ends the edit with the same "EditCompleted" message as a finished drawing, so whoever
// waits for the answer gets one.
void CInstructionDialog::reject()
{
    if (IStepDocument *document = StepServices::Document())
        document->SetTool(0);
    // Posted, not sent: OnEditCompleted deletes this box, which must not happen while its own
    // reject is still running.
    platform::MessageHub::instance().post(m_notify, stepprotocol::EditCompleted(), qint64(0), qint64(0));
    QDialog::reject();
}

// ---- Rectangle

CCmdRectangularROI::CCmdRectangularROI()
    : CCmdObject(QStringLiteral("ROI, Free hand drawn rectangle"), QString(), 0)
{
}

CCmdRectangularROI::~CCmdRectangularROI()
{
    // The box is created without a parent widget, so the step has to delete it. Deleting null does
    // nothing.
    delete m_pInstructionBox.data();
}

void CCmdRectangularROI::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nLeft).field(m_nTop).field(m_nRight).field(m_nBottom);
}

QStringList CCmdRectangularROI::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("roiRect=%1,%2,%3,%4").arg(m_nLeft).arg(m_nTop).arg(m_nRight).arg(m_nBottom);
}

QString CCmdRectangularROI::GetParameterText() const
{
    if (!IsConfigured())
        return kNotConfigured;
    return QString::asprintf("(%d,%d) %s (%d,%d)", m_nLeft, m_nTop, qUtf8Printable(platform::loadString(IDS_TO)),
                             m_nRight, m_nBottom);
}

// Only starts the edit: true means that drawing has begun, and the rectangle arrives later through
// OnEditCompleted.
bool CCmdRectangularROI::Edit(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostEditCancelled(notify);
        return false;
    }
    // A box left from an earlier edit goes first, so that two are never open for one step.
    delete m_pInstructionBox.data();
    m_pInstructionBox = new CInstructionDialog(notify, kDrawInstruction);
    // The view answers "EditCompleted" once, at the release of the mouse.
    view->DrawROIForCommand(notify);
    // Set when drawing starts, so the row shows coordinates from now on; until OnEditCompleted
    // runs they are the previous ones.
    MarkConfigured();
    return true;
}

void CCmdRectangularROI::OnEditCompleted()
{
    // Without a view the previous rectangle is kept.
    if (IStepView *view = StepServices::View())
        SetRect(view->GetROIRect());
    if (m_pInstructionBox) {
        // The position is read from the live window, so it has to be saved before the delete.
        m_pInstructionBox->SavePosition();
        delete m_pInstructionBox.data();
        m_pInstructionBox.clear();
    }
}

int CCmdRectangularROI::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    view->SetROIRect(GetRect());
    // Redrawn before the completion is posted, so the restored ROI is visible by the time the step
    // counts as done.
    view->RedrawNow();
    PostCmdCompleted(notify);
    return 0;
}

void CCmdRectangularROI::OnExecuteFinished()
{
}

int CCmdRectangularROI::GetCategory() const
{
    return CategoryMeasure;
}

// The right and bottom members lie one past the last pixel, so plain differences give the size:
// left 10 and right 110 make a width of 100.
QRect CCmdRectangularROI::GetRect() const
{
    return QRect(m_nLeft, m_nTop, m_nRight - m_nLeft, m_nBottom - m_nTop);
}

// Adds the width instead of calling QRect::right(), which returns x + width - 1. For x 10 and
// width 100 this stores 110, and GetRect gives 100 back; with right() the rectangle would shrink
// by a pixel at each edit.
void CCmdRectangularROI::SetRect(const QRect &rect)
{
    m_nLeft = rect.x();
    m_nTop = rect.y();
    m_nRight = rect.x() + rect.width();
    m_nBottom = rect.y() + rect.height();
}

// ---- Fixed size

CCmdFixedSizeROI::CCmdFixedSizeROI()
    : CCmdObject(QStringLiteral("ROI, Fixed size"), QString(), 0)
{
}

void CCmdFixedSizeROI::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    platform::RecordFields fields = Fields(archive);
    fields.version(2).field(m_dWidth).field(m_dHeight).field(m_strUnit);
    // Version 1 records have no position field. They are given 1, so Execute lets the operator
    // place the ROI.
    if (fields.since(2))
        fields.field(m_bCustomPosition);
    else
        m_bCustomPosition = 1;
}

QStringList CCmdFixedSizeROI::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("width=%1").arg(m_dWidth) << QStringLiteral("height=%1").arg(m_dHeight)
                              << QStringLiteral("unit=") + m_strUnit
                              << QStringLiteral("customPosition=%1").arg(m_bCustomPosition);
}

QString CCmdFixedSizeROI::GetParameterText() const
{
    if (!IsConfigured())
        return kNotConfigured;
    // Sizes are shown with two decimals: 12.5 by 8 reads "12.50 x 8.00" followed by the unit.
    return QString::asprintf("%.2f x %.2f %s", m_dWidth, m_dHeight, qUtf8Printable(m_strUnit));
}

bool CCmdFixedSizeROI::Edit(platform::WindowHandle notify)
{
    // The dialog also opens without a view and then gets no image.
    IStepView *view = StepServices::View();
    CSetupFixedSizeROIDlg dialog(view ? view->GetImage() : nullptr);
    dialog.m_dROIWidth = m_dWidth;
    dialog.m_dROIHeight = m_dHeight;
    dialog.m_strROIUnit = m_strUnit;
    dialog.m_nPositionMode = m_bCustomPosition;
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_dWidth = dialog.m_dROIWidth;
        m_dHeight = dialog.m_dROIHeight;
        m_strUnit = dialog.m_strROIUnit;
        m_bCustomPosition = dialog.m_nPositionMode;
    }
    // Cancel too ends the edit as done, with the values kept.
    MarkConfigured();
    PostEditCompleted(notify);
    return true;
}

int CCmdFixedSizeROI::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    view->SetFixedSizeROI(m_dWidth, m_dHeight, m_strUnit);
    view->RedrawNow();
    // With 1 the completion is left to the view; posting it here as well would report the step
    // twice. Any other value leaves the ROI where the view put it and completes at once.
    if (m_bCustomPosition == 1)
        view->MoveROIForCommand(notify); // answers "CmdCompleted" once the operator has moved it
    else
        PostCmdCompleted(notify);
    return 0;
}

int CCmdFixedSizeROI::GetCategory() const
{
    return CategoryMeasure;
}

// ---- Whole image

CCmdFullSizeROI::CCmdFullSizeROI()
    : CCmdObject(QStringLiteral("ROI, Disable"), QString(), 0)
{
}

int CCmdFullSizeROI::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    // Like the other ROI steps that act on the view, this one is cancelled when there is none.
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    view->ResetROI(0);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdFullSizeROI::GetCategory() const
{
    return CategoryMeasure;
}

// ---- Setup of older routines

CCmdSetupROI::CCmdSetupROI()
    : CCmdObject(QStringLiteral("ROI, Free hand drawn rectangle"), QString(), 0)
{
}

void CCmdSetupROI::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    platform::RecordFields fields = Fields(archive);
    // Everything is read into members and written back, so loading and saving an older routine
    // keeps its data although no step uses it any more.
    fields.version(2).field(m_nROIType).field(m_nLeft).field(m_nTop).field(m_nRight).field(m_nBottom);
    // The points' count is held to the bytes left by the archive.
    fields.list(m_points, [](platform::RecordFields &each, quint32 &point) { each.as<qint32>(point); });
    // Size, unit and the two reserved values come after the points and exist from version 2 on;
    // for a version 1 record the members keep the values they had.
    if (fields.since(2))
        fields.field(m_dWidth).field(m_dHeight).field(m_strUnit).field(m_nReserved1).field(m_nReserved2);
}

QStringList CCmdSetupROI::Dump() const
{
    QStringList points;
    for (quint32 point : m_points)
        points << QString::number(point);
    return CCmdObject::Dump() << QStringLiteral("roiType=%1").arg(m_nROIType)
                              << QStringLiteral("roiRect=%1,%2,%3,%4").arg(m_nLeft).arg(m_nTop).arg(m_nRight).arg(m_nBottom)
                              << QStringLiteral("roiPoints=") + points.join(QLatin1Char(' '))
                              << QStringLiteral("width=%1").arg(m_dWidth) << QStringLiteral("height=%1").arg(m_dHeight)
                              << QStringLiteral("unit=") + m_strUnit
                              << QStringLiteral("reserved=%1,%2").arg(m_nReserved1).arg(m_nReserved2);
}

// The constructor gives this step the same name as CCmdRectangularROI, so this text is what tells
// the two rows apart.
QString CCmdSetupROI::GetParameterText() const
{
    return QStringLiteral("Deprecated!");
}

bool CCmdSetupROI::Edit(platform::WindowHandle notify)
{
    // Nothing to edit any more; the edit is ended rather than left waiting.
    MarkConfigured();
    PostEditCompleted(notify);
    return true;
}

// The stored rectangle, points and size are not applied; the view's ROI stays as it is.
int CCmdSetupROI::Execute(platform::WindowHandle notify)
{
    PostCmdCompleted(notify);
    return 0;
}

int CCmdSetupROI::GetCategory() const
{
    return CategoryMeasure;
}
