/*
 * Plays a motorised microscope: commands come in with a listener window, and their outcome goes
 * back to it as a posted answer, often after a simulated delay. Timed commands raise m_busy and
 * note their expected end in m_workEnd; the function sent with the answer lowers the count again
 * and makes the change. The stage model works out positions from the clock in millimetres, and
 * syncCamera hands them to the camera in micrometres before a frame is taken. Lamp and
 * illumination mode reach the camera through applyIllumination. Autofocus alone computes on a
 * worker thread, from copied values.
 */
#include "libs/devices/SimulatedMicroscope.h"

#include "libs/devices/SimulatedAutofocus.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedSample.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/EventLogger.h"
#include "libs/util/NumberText.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QLocale>
#include <QPainter>
#include <QSpinBox>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How long the simulated hardware takes, in milliseconds. Starting, closing, claiming and releasing
// take no time: their answers are only posted.
constexpr int kTurretTime = 400;
constexpr int kZoomTime = 250;
constexpr int kMotorAnswerTime = 20;
constexpr int kCalibrationTime = 600;
constexpr int kOperationTime = 300;
// The field the focus search judges, in camera pixels around the centre.
constexpr int kFocusFieldWidth = 256;
constexpr int kFocusFieldHeight = 192;

// The colour code rings of the objectives (5x red, 10x yellow, 20x green, 50x light blue, 100x white).
const QColor kObjectiveColours[] = {QColor(200, 40, 40), QColor(230, 200, 40), QColor(40, 160, 60),
                                    QColor(100, 180, 230), QColor(240, 240, 240)};

// Draws a colour ring inside a thin black outline, with the middle filled when ticked. The ring
// has radius 4 and a pen 3 wide, so it covers radii 2.5 to 5.5 and reaches the middle of the
// outline; unticked, the centre stays transparent.
QImage objectiveMark(const QColor &colour, bool ticked)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ticked ? QBrush(colour) : QBrush(Qt::NoBrush));
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    painter.setPen(QPen(colour, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(4, 4, 8, 8));
    return image;
}

// The value as text that reads back as the same double, whatever the user's locale.
QString exactText(double value)
{
    // Seventeen significant digits are enough to tell any two doubles apart: 0.1 is written as
    // 0.10000000000000001 and reads back unchanged.
    return QLocale::c().toString(value, 'g', 17);
}

} // namespace

// A part of the microscope with a settings dialog: the microscope itself (lamp, stage speed) or its
// camera (frame rate).
class CSimulatedMicroscope::Unit : public CDeviceUnit
{
public:
    enum class Kind { Microscope, Camera };
    Unit(CSimulatedMicroscope &owner, Kind kind)
        : m_owner(owner)
        , m_kind(kind)
    {
    }

    QString GetName() const override
    {
        return m_kind == Kind::Microscope ? QStringLiteral("Microscope") : QStringLiteral("Camera");
    }

    int GetSwitchState() const override { return m_kind == Kind::Microscope ? m_owner.GetSwitch() : 0; }

    // Returns 1 only when the dialog was accepted and a value really differs; Cancel changes
    // nothing. One function serves both kinds: a widget pointer that stays null means this dialog
    // has no such field, and the checks after the dialog rely on that.
    int EditSettings(int) override
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("%1 settings").arg(GetName()));
        auto *layout = new QFormLayout(&dialog);
        QCheckBox *lamp = nullptr;
        QDoubleSpinBox *speed = nullptr;
        QSpinBox *rate = nullptr;
        if (m_kind == Kind::Microscope) {
            dialog.setObjectName(QStringLiteral("MicroscopeUnitSettings"));
            lamp = new QCheckBox(QStringLiteral("Lamp on"), &dialog);
            lamp->setObjectName(QStringLiteral("Lamp"));
            lamp->setChecked(m_owner.m_lamp);
            speed = new QDoubleSpinBox(&dialog);
            speed->setObjectName(QStringLiteral("StageSpeed"));
            speed->setRange(0.1, 50.0);
            speed->setDecimals(1);
            speed->setSuffix(QStringLiteral(" mm/s"));
            speed->setValue(m_owner.m_stage.GetMoveSpeed());
            layout->addRow(lamp);
            layout->addRow(QStringLiteral("Stage speed:"), speed);
        } else {
            dialog.setObjectName(QStringLiteral("CameraUnitSettings"));
            rate = new QSpinBox(&dialog);
            rate->setObjectName(QStringLiteral("FrameRate"));
            rate->setRange(1, 100);
            rate->setSuffix(QStringLiteral(" fps"));
            rate->setValue(int(std::lround(m_owner.m_camera->GetNominalFrameRate())));
            layout->addRow(QStringLiteral("Frame rate:"), rate);
        }
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addRow(buttons);

        if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
            return 0;
        bool changed = false;
        if (lamp && lamp->isChecked() != m_owner.m_lamp) {
            m_owner.SetSwitch(lamp->isChecked() ? 1 : 0);
            changed = true;
        }
        if (speed && speed->value() != m_owner.m_stage.GetMoveSpeed()) {
            m_owner.m_stage.SetMoveSpeed(speed->value());
            changed = true;
        }
        // Compared as whole rates, the way the box shows them. An interval of 33 ms is 30.3 fps
        // and shows as 30, so accepting the dialog untouched keeps the 33 ms and reports no
        // change.
        if (rate && rate->value() != int(std::lround(m_owner.m_camera->GetNominalFrameRate()))) {
            m_owner.m_camera->SetFrameInterval(1000 / rate->value());
            changed = true;
        }
        return changed ? 1 : 0;
    }

private:
    // A plain reference is enough because the microscope owns its units, which therefore do not
    // outlive it.
    CSimulatedMicroscope &m_owner;
    Kind m_kind;
};

// The units only store the reference to the microscope here, which is why they can be made before
// the constructor body has run. The camera has to exist first in the body, since it supplies the
// objectives.
CSimulatedMicroscope::CSimulatedMicroscope(QSize frameSize, int specimenSide)
    : CExternalMachine(QStringLiteral("Simulated microscope"))
    , m_camera(std::make_unique<CSimulatedCamera>(GetName(), frameSize, specimenSide))
    , m_microscopeUnit(std::make_unique<Unit>(*this, Unit::Kind::Microscope))
    , m_cameraUnit(std::make_unique<Unit>(*this, Unit::Kind::Camera))
{
    // The true micrometres per pixel for each objective at zoom 1: 6.45 / 5 = 1.29 for the 5x,
    // 6.45 / 10 = 0.645 for the 10x.
    std::vector<double> calibrations;
    for (int i = 0; i < m_camera->GetObjectiveCount(); ++i)
        calibrations.push_back(CSimulatedCamera::SensorPixelSize / m_camera->GetObjectiveMagnification(i));
    SetObjectiveCalibrations(std::move(calibrations));
    // The last position is given -1.0 instead of its factor, yet the light path still magnifies
    // 2.5 times there: OnCalibrationChanged takes the optics from its own table.
    SetZoomPositions({{QStringLiteral("1.0x"), 1.0}, {QStringLiteral("1.6x"), 1.6}, {QStringLiteral("2.5x"), -1.0}}, 0);

    // The stage starts in the middle of its travel with the specimen in focus.
    const CSimulatedStage::Range x = m_stage.GetTravelX();
    const CSimulatedStage::Range y = m_stage.GetTravelY();
    m_stage.SetPosition({(x.minimum + x.maximum) / 2.0, (y.minimum + y.maximum) / 2.0, m_focusPlane}, Now());

    // Images are told the device's calibration, which the operator may have changed, not the optics.
    m_camera->SetDescriber([this](CImageInfo &image) { ApplyCalibration(&image); });
    m_camera->SetBeforeFrame([this] { syncCamera(); });
    // Called directly so that the camera has the zoom factor, stage position and focus error from
    // the start, before a first frame asks for them.
    OnCalibrationChanged();
    syncCamera();
}

CSimulatedMicroscope::~CSimulatedMicroscope()
{
    // Answers still on their way must not reach a device that is gone.
    Answers().clear();
}

QString CSimulatedMicroscope::GetKind() const
{
    return QString::fromLatin1(Kind);
}

CVideoInputUnit *CSimulatedMicroscope::GetVideoInputUnit()
{
    return m_camera.get();
}

// The position must be read by the old clock before it is replaced and set again by the new one,
// because times from two clocks cannot be compared.
void CSimulatedMicroscope::SetClock(DeviceClock clock)
{
    const CSimulatedStage::Position here = m_stage.GetPosition(Now());
    m_clock = std::move(clock);
    m_camera->SetClock(m_clock);
    m_stage.SetPosition(here, Now());
}

// A value that is not finite is ignored, or it would spread into each focus error computed from
// the plane. The camera learns of a new plane at the next syncCamera.
void CSimulatedMicroscope::SetFocusPlane(double z)
{
    if (std::isfinite(z))
        m_focusPlane = z;
}

void CSimulatedMicroscope::SetSurfaceTilt(double micrometresPerMicrometre)
{
    // Where the surface rises, the focus drive stands that much nearer to it: the error falls.
    if (std::isfinite(micrometresPerMicrometre))
        m_camera->SetFocusTilt(-micrometresPerMicrometre);
}

void CSimulatedMicroscope::syncCamera()
{
    const CSimulatedStage::Position here = m_stage.GetPosition(Now());
    m_camera->SetStagePosition(QPointF(here.x * 1000.0, here.y * 1000.0));
    // The sign is kept: a stage 0.005 mm above the plane gives an error of 5 micrometres, one
    // below it a negative error.
    m_camera->SetFocusError((here.z - m_focusPlane) * 1000.0);
}

// The one place where lamp and illumination mode are combined, so whatever changes either has to
// call it. With the lamp off the brightness is 0 in dark-field too.
void CSimulatedMicroscope::applyIllumination()
{
    m_camera->SetIllumination(m_lamp ? 1.0 : 0.0, m_operation == Darkfield);
}

// An empty text clears the status on the device and the camera and is not logged.
void CSimulatedMicroscope::reportStatus(const QString &text)
{
    SetStatusText(text);
    m_camera->SetDeviceStatus(text);
    if (!text.isEmpty())
        LOG_EVENT(1, text, QStringLiteral("CSimulatedMicroscope"));
}

// One frame width per second, in mm/s, so the image passes at the same pace at any magnification.
// With a frame 1280 pixels wide at 0.645 micrometres per pixel this is 0.8256 mm/s.
double CSimulatedMicroscope::JogSpeed() const
{
    return m_camera->GetFrameSize().width() * m_camera->GetPixelSize() / 1000.0;
}

double CSimulatedMicroscope::FocusSpeed() const
{
    // About a depth of field every tenth of a second: fast at low, slow at high magnification.
    const double magnification = m_camera->GetObjectiveMagnification(m_camera->GetObjectiveIndex());
    // The 5x gives 0.2 / 5 = 0.04 mm/s and the 100x reaches the lower limit of 0.002. The inner
    // maximum guards the division against the magnification 0 that an index outside the list
    // returns.
    return std::clamp(0.2 / std::max(magnification, 1.0), 0.002, 0.05);
}

void CSimulatedMicroscope::InitDevice(platform::WindowHandle listener)
{
    // The specimen is made on a worker while the device reports ready to the program; the camera
    // says it is not ready until the specimen is there.
    m_camera->PrepareSpecimen();
    applyIllumination();
    // The device counts as initialized only once the answer is delivered, so IsReady stays 0 until
    // then.
    Answer(listener, devicemessages::DeviceInitialized, 1, 0, [this] { SetInitialized(true); });
}

void CSimulatedMicroscope::CloseDevice(platform::WindowHandle listener)
{
    Answer(listener, devicemessages::DeviceClosed, 1, 0, [this] {
        const qint64 now = Now();
        m_stage.StopXY(now);
        m_stage.StopZ(now);
        // With these flags left set, a later change of direction would start the stopped axes
        // again.
        m_jogging = false;
        m_focusDriving = false;
        m_camera->StopVideo(0, nullptr);
        SetInitialized(false);
    });
}

// The stage is asked as well as the count, because Jog and DriveFocus do not raise m_busy.
int CSimulatedMicroscope::IsBusy() const
{
    const qint64 now = Now();
    return m_busy > 0 || m_stage.IsMovingXY(now) || m_stage.IsMovingZ(now) ? 1 : 0;
}

int CSimulatedMicroscope::IsReady() const
{
    return IsInitialized() && m_camera->IsSpecimenReady() && !Answers().isSilent() ? 1 : 0;
}

// The old objective stays in use until the answer arrives, so frames taken meanwhile still show
// it. m_busy is a count and not a flag because a second command may start before the first is
// answered; m_workEnd holds the end of the latest one.
void CSimulatedMicroscope::SetObjective(platform::WindowHandle listener, int index)
{
    ++m_busy;
    m_workEnd = Now() + kTurretTime;
    Answer(listener, devicemessages::ObjectiveChanged, 1, kTurretTime, [this, index] {
        --m_busy;
        // An index that is no objective leaves the one in place.
        m_camera->SelectObjective(index);
    });
}

void CSimulatedMicroscope::SetZoomPosition(platform::WindowHandle listener, int index)
{
    ++m_busy;
    m_workEnd = Now() + kZoomTime;
    Answer(listener, devicemessages::ZoomPositionChanged, 1, kZoomTime, [this, index] {
        --m_busy;
        SelectZoomPosition(index);
    });
}

// onX and onY say which axes run, while the direction comes from SetJogDirection. An axis that is
// off gets speed 0, and with both off the stage stops. Both starting and stopping are answered.
void CSimulatedMicroscope::Jog(platform::WindowHandle listener, int onX, int onY)
{
    const qint64 now = Now();
    m_jogging = onX || onY;
    if (m_jogging)
        m_stage.StartJog((onX ? m_jogX : 0) * JogSpeed(), (onY ? m_jogY : 0) * JogSpeed(), now);
    else
        m_stage.StopXY(now);
    Answer(listener, devicemessages::JogChanged, 1, kMotorAnswerTime);
}

// Only stopping is answered; starting returns without posting anything.
void CSimulatedMicroscope::DriveFocus(platform::WindowHandle listener, int on)
{
    const qint64 now = Now();
    m_focusDriving = on != 0;
    if (m_focusDriving) {
        m_stage.StartFocusDrive(m_focusDirection * FocusSpeed(), now);
        return;
    }
    m_stage.StopZ(now);
    Answer(listener, devicemessages::FocusDriveStopped, 1, kMotorAnswerTime);
}

// Only the sign of each direction counts: 5 becomes 1. At rest it is stored for the next Jog;
// while jogging, the stage is restarted at once with the new direction.
void CSimulatedMicroscope::SetJogDirection(int dx, int dy)
{
    m_jogX = std::clamp(dx, -1, 1);
    m_jogY = std::clamp(dy, -1, 1);
    if (m_jogging)
        m_stage.StartJog(m_jogX * JogSpeed(), m_jogY * JogSpeed(), Now());
}

void CSimulatedMicroscope::SetFocusDirection(int direction)
{
    m_focusDirection = std::clamp(direction, -1, 1);
    // Direction 0 gives speed 0 but leaves the drive switched on, so the next direction sets it
    // moving again without another DriveFocus.
    if (m_focusDriving)
        m_stage.StartFocusDrive(m_focusDirection * FocusSpeed(), Now());
}

// Finds the sharpest height by rendering small fields at trial heights on a worker, then moves the
// stage there when the answer is delivered. The stage itself does not travel during the search. A
// device that is not ready answers 0 at once.
void CSimulatedMicroscope::Autofocus(platform::WindowHandle listener, bool, int)
{
    if (!IsReady()) {
        Answer(listener, devicemessages::AutofocusEnded, 0);
        return;
    }
    ++m_busy;
    m_workEnd = -1; // the search takes as long as the worker needs
    // CurrentField copies the camera's stage position, so that has to be up to date first.
    syncCamera();
    const qint64 now = Now();
    m_stage.StopZ(now);
    const double start = m_stage.GetPosition(now).z;
    // Copied to a local because the worker must not read members that this thread may change
    // meanwhile.
    const double plane = m_focusPlane;
    // A small centred field, no larger than the frame, keeps each trial cheap. Its focus error of
    // 0 is a placeholder that the search replaces for each height.
    const CSimulatedCamera::FieldParameters field =
        m_camera->CurrentField(QSize(std::min(kFocusFieldWidth, m_camera->GetFrameSize().width()),
                                     std::min(kFocusFieldHeight, m_camera->GetFrameSize().height())),
                               0.0);
    // The shared pointer keeps the specimen alive for the worker, even if the device goes away
    // before the search ends.
    const std::shared_ptr<const simulatedsample::Specimen> specimen = m_camera->SpecimenPixels();
    const simulatedautofocus::Search search{start, AutofocusHalfRange, AutofocusCoarseStep, AutofocusFineStep};

    // The search renders a field for every position it judges, on a worker thread.
    QFuture<simulatedautofocus::Result> future = QtConcurrent::run([specimen, field, plane, search] {
        return simulatedautofocus::findFocus(search, [&](double z) {
            CSimulatedCamera::FieldParameters at = field;
            at.focusError = (z - plane) * 1000.0;
            // Both values have to follow z: a level field is blurred by blurSigma, a sloped one
            // column by column from focusError.
            at.blurSigma = CSimulatedCamera::BlurForFocusError(at.focusError);
            return simulatedautofocus::sharpness(CSimulatedCamera::RenderPixels(*specimen, at));
        });
    });
    // Runs when the answer is delivered, and its return value is the result sent: 1 for focus
    // found, 0 for none. result() waits for an unfinished search, so a held answer released early
    // blocks until the worker is done. Without a focus the stage keeps its height.
    auto finish = [this, future]() -> qint64 {
        --m_busy;
        const simulatedautofocus::Result result = future.result();
        if (!result.found) {
            reportStatus(QStringLiteral("Autofocus found no focus within %1 mm").arg(AutofocusHalfRange));
            return 0;
        }
        reportStatus({});
        m_stage.SetZ(result.position, Now());
        return 1;
    };
    // Held answers wait for the release; otherwise the answer goes when the search is done.
    if (Answers().isHeld()) {
        Answers().post(listener, devicemessages::AutofocusEnded, 0, finish);
        return;
    }
    // The camera is both parent of the watcher and context of the connection, so once the camera
    // is destroyed the lambda, which uses the microscope, can no longer run.
    auto *watcher = new QFutureWatcher<simulatedautofocus::Result>(m_camera.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_camera.get(), [this, watcher, listener, finish] {
        watcher->deleteLater();
        Answers().post(listener, devicemessages::AutofocusEnded, 0, finish);
    });
    // Set after connecting, so that a search already finished is still noticed.
    watcher->setFuture(future);
}

void CSimulatedMicroscope::CalibrateObjective(platform::WindowHandle listener)
{
    ++m_busy;
    m_workEnd = Now() + kCalibrationTime;
    Answer(listener, devicemessages::ObjectiveCalibrated, 1, kCalibrationTime, [this] {
        --m_busy;
        // As a stage micrometre would show it: the true length per pixel at the default zoom.
        const double magnification = m_camera->GetObjectiveMagnification(m_camera->GetObjectiveIndex());
        // The check also avoids a division by zero. The 20x, for example, stores 6.45 / 20 =
        // 0.3225.
        if (magnification > 0.0)
            StoreObjectiveCalibration(CSimulatedCamera::SensorPixelSize / magnification, QStringLiteral("µm"));
    });
}

// An unknown number takes the same time but is answered with 0 and leaves the illumination as it
// was.
void CSimulatedMicroscope::RunOperation(platform::WindowHandle listener, int number)
{
    const bool known = number == Brightfield || number == Darkfield;
    ++m_busy;
    m_workEnd = Now() + kOperationTime;
    Answer(listener, devicemessages::OperationEnded, known ? 1 : 0, kOperationTime, [this, number, known] {
        --m_busy;
        if (known) {
            m_operation = number;
            applyIllumination();
        }
    });
}

// Starts the move at once and judges it when the answer is delivered: 1 only if the stage reached
// the position asked for. A position that is not finite is refused before m_busy is raised, so
// that path has no count to lower.
void CSimulatedMicroscope::MoveTo(platform::WindowHandle listener, double x, double y)
{
    const qint64 now = Now();
    m_jogging = false;
    bool withinTravel = true;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        reportStatus(QStringLiteral("Stage move refused: no position given"));
        Answer(listener, devicemessages::StageMoveEnded, 0);
        return;
    }
    const qint64 duration = m_stage.StartMove(x, y, now, withinTravel);
    // The request to fail is used up by this one move; a refused position returns earlier and
    // leaves it standing.
    const bool fail = m_failNextMove;
    m_failNextMove = false;
    ++m_busy;
    m_workEnd = now + duration;
    // A failing move is answered at half its duration, so the abort catches the stage on its way:
    // a move of 1000 ms stops after 500. The function returns the result itself, as it depends on
    // how the move went.
    Answers().post(listener, devicemessages::StageMoveEnded, int(fail ? duration / 2 : duration),
                   [this, fail, withinTravel, x, y]() -> qint64 {
        --m_busy;
        if (fail) {
            m_stage.AbortMove(Now());
            reportStatus(QStringLiteral("Stage move failed: the stage stopped short of the position"));
            return 0;
        }
        m_stage.FinishMove(Now());
        if (!withinTravel) {
            reportStatus(QStringLiteral("Stage move stopped at the end of the travel (%1, %2 mm asked for)")
                             .arg(x, 0, 'f', 3)
                             .arg(y, 0, 'f', 3));
            return 0;
        }
        reportStatus({});
        return 1;
    });
}

// Returns -1 while the duration is unknown, as during a search for focus, and 0 once the expected
// end has passed. The difference is limited before it is narrowed to int. With an end at 1500 and
// the clock at 1200 it gives 300.
int CSimulatedMicroscope::GetExpectedWorkMs() const
{
    if (m_workEnd < 0)
        return -1;
    return int(std::clamp<qint64>(m_workEnd - Now(), 0, std::numeric_limits<int>::max()));
}

void CSimulatedMicroscope::ReadPosition(double &x, double &y, double &z) const
{
    const CSimulatedStage::Position here = m_stage.GetPosition(Now());
    x = here.x;
    y = here.y;
    z = here.z;
}

// Takes effect at once, with no answer posted; any value but 0 means on.
void CSimulatedMicroscope::SetSwitch(int on)
{
    m_lamp = on != 0;
    applyIllumination();
}

CDeviceUnit *CSimulatedMicroscope::GetFirstUnit()
{
    return m_microscopeUnit.get();
}

CDeviceUnit *CSimulatedMicroscope::GetSecondUnit()
{
    return m_cameraUnit.get();
}

int CSimulatedMicroscope::SupportsCommand(int command) const
{
    namespace dc = devicecommands;
    if (command == dc::CalibrateObjective || command == dc::Switch || command == dc::FirstOperation)
        return 1;
    return CExternalMachine::SupportsCommand(command);
}

bool CSimulatedMicroscope::AddMenuItems(int command, QList<DeviceMenuItem> &items) const
{
    namespace dc = devicecommands;
    switch (command) {
    case dc::Switch:
        items.append(DeviceMenuItem{dc::Switch, QStringLiteral("Lamp"), {}});
        return true;
    case dc::FirstOperation:
        // The parent entry carries command 0 and only opens the submenu. Each child's command is
        // FirstOperation plus the distance of its number from FirstOperationNumber, so the
        // numbering of operations and commands must stay in step.
        items.append(DeviceMenuItem{0,
                                    QStringLiteral("Illumination"),
                                    {DeviceMenuItem{dc::FirstOperation + (Brightfield - dc::FirstOperationNumber), QStringLiteral("Bright-field"), {}},
                                     DeviceMenuItem{dc::FirstOperation + (Darkfield - dc::FirstOperationNumber), QStringLiteral("Dark-field"), {}}}});
        return true;
    default:
        return CExternalMachine::AddMenuItems(command, items);
    }
}

CExternalMachine::ObjectiveInfo CSimulatedMicroscope::GetObjectiveInfo(int index) const
{
    ObjectiveInfo info = CExternalMachine::GetObjectiveInfo(index);
    if (index >= 0 && index < GetObjectiveCount()) {
        // Objectives beyond the table share its last colour. The range check above has to come
        // first, since a negative index would turn into a huge one in the cast.
        const QColor &colour = kObjectiveColours[std::min<std::size_t>(std::size_t(index), std::size(kObjectiveColours) - 1)];
        info.image = objectiveMark(colour, false);
        info.checkedImage = objectiveMark(colour, true);
    }
    return info;
}

void CSimulatedMicroscope::OnCalibrationChanged()
{
    // The light path has the true zoom of the position in place, whatever its stored calibration.
    static constexpr double kTrueZoom[] = {1.0, 1.6, 2.5};
    const int position = GetCurrentZoomPosition();
    // The table follows the order of the zoom positions set in the constructor, so a position
    // added there needs its factor here. An index outside it counts as 1.0.
    m_camera->SetOpticalZoom(position >= 0 && position < 3 ? kTrueZoom[position] : 1.0);
}

// The keys written here are the ones RestoreSettingsFields looks for; a new setting has to be
// added to both.
QStringList CSimulatedMicroscope::SaveSettingsFields() const
{
    return {QStringLiteral("lamp=%1").arg(m_lamp ? 1 : 0), QStringLiteral("speed=") + exactText(m_stage.GetMoveSpeed()),
            QStringLiteral("interval=%1").arg(m_camera->GetFrameInterval())};
}

// All or nothing: values are read into locals that start from the present settings, and one
// invalid field returns false before the device is touched. A missing field keeps its setting, and
// an unknown key is ignored.
bool CSimulatedMicroscope::RestoreSettingsFields(const QMap<QString, QString> &fields)
{
    bool lamp = m_lamp;
    double speed = m_stage.GetMoveSpeed();
    int interval = m_camera->GetFrameInterval();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        bool ok = false;
        if (it.key() == QLatin1String("lamp")) {
            const int value = it.value().toInt(&ok);
            if (!ok || (value != 0 && value != 1))
                return false;
            lamp = value == 1;
        } else if (it.key() == QLatin1String("speed")) {
            const std::optional<double> read = numbertext::Read(it.value(), numbertext::Order::CFormOnly);
            if (!read || *read <= 0.0)
                return false;
            speed = *read;
        } else if (it.key() == QLatin1String("interval")) {
            // A failed conversion leaves 0 in the local, which does no harm because the function
            // then returns without applying it.
            interval = it.value().toInt(&ok);
            if (!ok || interval < 1 || interval > 60000)
                return false;
        }
    }
    // Reached only when all fields were valid. The lamp is set directly, so applyIllumination has
    // to follow to bring it to the camera.
    m_lamp = lamp;
    m_stage.SetMoveSpeed(speed);
    m_camera->SetFrameInterval(interval);
    applyIllumination();
    return true;
}
