#pragma once

#include "libs/devices/DeviceClock.h"
#include "libs/devices/VideoInputUnit.h"

#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace cv {
class Mat;
}
namespace simulatedsample {
class Specimen;
}

// The camera of the simulated microscope: a live frame is the field of view of a large specimen
// image (simulatedsample) at the stage position, at the magnification of the objective in use and
// blurred by the focus error.
//
// Like a real driver it answers asynchronously: while live, every frame is an answer delivered by
// the event loop after the frame interval, never inside a call. The specimen is made on a worker
// thread when the camera is first started; until it is there the camera says it is not ready and
// delivers nothing. Frames are rendered on worker threads too, and only while a window shows them.
// Tests hold the answers and release them one by one (a released frame is rendered at once), and
// make answers or grabs fail.
class CSimulatedCamera : public CVideoInputUnit
{
    Q_OBJECT
public:
    // Micrometres per pixel of the specimen image, and per pixel of the camera's sensor (divided by
    // the objective's magnification it gives the frame's calibration).
    static constexpr double SpecimenPixelSize = 0.5;
    static constexpr double SensorPixelSize = 6.45;
    // Blur radius, in frame pixels, per micrometre of focus error, and the most it gets.
    static constexpr double BlurPerMicrometre = 0.8;
    static constexpr double MaximumBlur = 24.0;
    static double BlurForFocusError(double micrometres);

    // frameSize: the sensor's pixels; specimenSide: the specimen image is specimenSide pixels
    // square (the same side and seed give the same specimen).
    explicit CSimulatedCamera(const QString &name = QStringLiteral("Simulated microscope"),
                              QSize frameSize = QSize(1280, 960), int specimenSide = 4096,
                              unsigned seed = 1, QObject *parent = nullptr);
    ~CSimulatedCamera() override;

    QString GetName() const override;
    int IsAvailable() const override;
    int Grab(int mode, CImageInfo *image, int option, int wait) override;
    int IsLive() const override;
    QSize GetFrameSize() const override;
    const CImageInfo *GetLiveFrame() const override;
    void StopVideo(int option, CImageInfo *image) override;
    bool GetFrameStagePosition(QPointF &micrometres) const override;
    quint64 GetExposureCount() const override { return m_exposures; }
    bool HasFrameExposedAfter(quint64 mark) const override;

    int GetObjectiveIndex() const override;
    int GetObjectiveCount() const override;
    int SelectObjective(int index) override;
    // "5x", "10x", ... in turret order.
    QStringList GetObjectiveNames() const;
    QString GetObjectiveName(int index) const override;
    // The true magnification of an objective (5 for "5x"); 0 outside the list.
    double GetObjectiveMagnification(int index) const;

    void DescribeImage(CImageInfo &image) const override;
    int WhiteBalance(const QPoint &point) override;
    COLORREF GetWhiteBalanceValue(const QPoint &point) const override;
    // The camera balances its own frames through its gains.
    int CanWhiteBalance() const override { return 1; }
    // The rate at which frames were delivered over the last second; 0 before two have come.
    double GetFrameRate() const override;
    // The rate the frame interval asks for.
    double GetNominalFrameRate() const;
    // The frame interval below; the simulated sensor takes its picture at once (no exposure time).
    int GetFrameIntervalMs() const override { return m_frameInterval; }
    // "Not ready" while the specimen is being made; else what the device has to say.
    QString GetStatusText() const override;
    void SetDeviceStatus(const QString &text) { m_deviceStatus = text; }
    // A small tool window over parent that sets the frame rate; hiding it keeps it for the next show.
    int IsSettingsWindowVisible() const override;
    void ShowSettingsWindow(int show, QWidget *parent) override;
    QWidget *GetSettingsWindow() const { return m_settingsWindow.data(); }

    // Stage position of the frame's centre on the specimen, in micrometres; the specimen repeats
    // beyond its edges, so every position shows something.
    void SetStagePosition(const QPointF &micrometres);
    QPointF GetStagePosition() const { return m_stage; }
    // Distance from the focal plane in micrometres; the frames blur with its size.
    void SetFocusError(double micrometres);
    double GetFocusError() const { return m_focusError; }
    // A specimen not mounted level: the focus error grows by this many micrometres per micrometre
    // of the field to the right (0, level, by default), so a frame is sharp only in a band.
    void SetFocusTilt(double micrometresPerMicrometre);
    double GetFocusTilt() const { return m_focusTilt; }
    // Micrometres per frame pixel with the objective and optical zoom in use (the true optics; what
    // an image is told is the device's calibration, see SetDescriber).
    double GetPixelSize() const;
    // The true magnification of the optical zoom in the light path (at least 0.01).
    void SetOpticalZoom(double factor);
    // The light: brightness 0 (lamp off) to 1, and dark-field instead of bright-field.
    void SetIllumination(double brightness, bool darkfield);
    // The device that owns the camera writes its calibration into described images through this.
    using Describer = std::function<void(CImageInfo &image)>;
    void SetDescriber(Describer describer) { m_describer = std::move(describer); }
    // Called just before a frame is taken, so that the owner can bring stage and focus up to date.
    void SetBeforeFrame(std::function<void()> beforeFrame) { m_beforeFrame = std::move(beforeFrame); }
    void SetClock(DeviceClock clock) { m_clock = std::move(clock); }

    // The pause between two live frames, in milliseconds (at least 1).
    void SetFrameInterval(int milliseconds);
    int GetFrameInterval() const { return m_frameInterval; }

    // ---- The specimen
    // Starts making the specimen (its middle) on a worker thread unless it is there or on its way.
    void PrepareSpecimen();
    bool IsSpecimenReady() const;
    // The specimen (specimenSide pixels square, made where frames look), waiting for it when it is
    // not there.
    const simulatedsample::Specimen &Specimen() const;
    std::shared_ptr<const simulatedsample::Specimen> SpecimenPixels() const;
    // Makes a whole specimen image procedurally; the same side and seed give the same image.
    static cv::Mat MakeSpecimen(int side, unsigned seed);

    // ---- Control of the answers, for tests
    // While answers are held, a frame due is kept waiting until it is released.
    void HoldAnswers(bool hold);
    int PendingAnswers() const { return m_pending; }
    // Delivers the oldest waiting answer now; false when none waits.
    bool ReleaseAnswer();
    // The next count answers fail: no frame arrives and liveFrameFailed is emitted instead.
    void FailNextAnswers(int count);
    // The next freezing grab stops live video but brings no frame.
    void FailNextGrab();
    // The camera answers the availability query with this.
    void SetAvailable(bool available);

    // What a frame is made from: everything is copied, so that it can be rendered on any thread.
    struct FieldParameters
    {
        int width = 0;
        int height = 0;
        double scale = 1.0;   // specimen pixels per frame pixel
        double centreX = 0.0; // the frame's centre, in specimen pixels
        double centreY = 0.0;
        double blurSigma = 0.0; // frame pixels
        // With a slope, each column is blurred by its own focus error: focusError at the frame's
        // centre, changing by focusSlope to the next column (micrometres); blurSigma is not used.
        double focusError = 0.0;
        double focusSlope = 0.0;
        double gains[3] = {1.0, 1.0, 1.0}; // blue, green, red
        double brightness = 1.0;
        bool darkfield = false;
    };
    // The parameters of a frame of the given size at the present stage, objective and focus; focus
    // error in micrometres.
    FieldParameters CurrentField(QSize size, double focusErrorMicrometres) const;
    // Renders a frame, making the part of the specimen it shows where that is not made yet; any thread.
    static cv::Mat RenderPixels(const simulatedsample::Specimen &specimen, const FieldParameters &field);
    // The same into `frame`, drawn over when nothing else holds its buffer and it has the frame's
    // size and layout (a fresh 20 MP buffer's pages cost more than drawing the frame), otherwise
    // replaced by a new buffer.
    static void RenderPixels(const simulatedsample::Specimen &specimen, const FieldParameters &field, cv::Mat &frame);
    // The field of view at the current stage, objective and focus, as a frame would show it.
    CImageInfo RenderField() const;

signals:
    void specimenReady();

protected:
    // Frames are rendered only while a window shows them; live video goes on meanwhile, and the
    // frame due is rendered when a window shows them again (or at once for a freeze).
    void ShownChanged() override;

private:
    void requestFrame();
    void scheduleDelivery();
    void startRender();
    // While no window shows the frames none are rendered: a freeze renders the field as it is then.
    bool rendersForFreeze() const;
    // Stage and focus brought up to date for an exposure that starts now; its number.
    quint64 startExposure();
    void finishFrame(cv::Mat &&pixels, QPointF stage, quint64 exposure);
    // The buffer of a frame delivered before that nothing holds any more, or an empty matrix.
    cv::Mat spareBuffer();
    CImageInfo frameFromPixels(cv::Mat &&pixels) const;
    qint64 now() const { return m_clock(); }

    QString m_name;
    QSize m_frameSize;
    int m_specimenSide;
    unsigned m_seed;
    mutable std::shared_ptr<const simulatedsample::Specimen> m_specimen;
    bool m_specimenRequested = false;

    struct Objective
    {
        QString name;
        double magnification;
    };
    std::vector<Objective> m_objectives;
    int m_objective = 1;

    double m_opticalZoom = 1.0;
    double m_brightness = 1.0;
    bool m_darkfield = false;
    Describer m_describer;
    std::function<void()> m_beforeFrame;
    DeviceClock m_clock = deviceclock::system();

    QString m_deviceStatus;
    QPointF m_stage;
    double m_focusError = 0.0;
    double m_focusTilt = 0.0;
    double m_gains[3] = {1.0, 1.0, 1.0}; // blue, green, red

    std::unique_ptr<CImageInfo> m_liveFrame;
    // The buffers of the last frames delivered while live: the next frame is drawn into one that no
    // frame or copy holds any more, so live video reuses two buffers instead of paging in a new one
    // for every frame.
    std::vector<cv::Mat> m_deliveredBuffers;
    QPointF m_liveFrameStage; // where the stage stood for m_liveFrame
    quint64 m_exposures = 0;         // exposures started
    quint64 m_liveFrameExposure = 0; // the exposure m_liveFrame comes from
    bool m_live = false;
    bool m_available = true;
    int m_frameInterval = 40;
    std::deque<qint64> m_deliveries; // times of the frames of the last second

    QPointer<QWidget> m_settingsWindow;

    bool m_hold = false;
    int m_pending = 0;          // 1 while a frame is due
    bool m_timerRunning = false; // the frame interval is running
    bool m_rendering = false;    // a worker renders the frame
    unsigned m_generation = 0;   // renewed when live video stops, so older deliveries lapse
    int m_failAnswers = 0;
    bool m_failGrab = false;
};
