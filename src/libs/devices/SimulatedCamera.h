#pragma once

#include "libs/devices/VideoInputUnit.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace cv {
class Mat;
}

// The camera of the simulated microscope: a live frame is the field of view of a large specimen
// image (made procedurally: grains with dark boundaries and inclusions, as a polished and etched
// metal section looks) at the stage position, at the magnification of the objective in use and
// blurred by the focus error.
//
// Like a real driver it answers asynchronously: while live, every frame is an answer delivered by
// the event loop after the frame interval, never inside a call. Tests hold the answers and release
// them one by one, and make answers or grabs fail.
class CSimulatedCamera : public CVideoInputUnit
{
    Q_OBJECT
public:
    // Micrometres per pixel of the specimen image, and per pixel of the camera's sensor (divided by
    // the objective's magnification it gives the frame's calibration).
    static constexpr double SpecimenPixelSize = 0.5;
    static constexpr double SensorPixelSize = 6.45;

    // frameSize: the sensor's pixels; specimenSide: the specimen image is specimenSide pixels
    // square, made on first use from the seed (the same seed gives the same specimen).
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
    // The rate the frame interval gives.
    double GetFrameRate() const override;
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
    // Micrometres per frame pixel with the objective and optical zoom in use (the true optics; what
    // an image is told is the device's calibration, see SetDescriber).
    double GetPixelSize() const;
    // The true magnification of the optical zoom in the light path (at least 0.01).
    void SetOpticalZoom(double factor);
    // The device that owns the camera writes its calibration into described images through this.
    using Describer = std::function<void(CImageInfo &image)>;
    void SetDescriber(Describer describer) { m_describer = std::move(describer); }

    // The pause between two live frames, in milliseconds (at least 1).
    void SetFrameInterval(int milliseconds);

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

    // The field of view at the current stage, objective and focus, as a frame would show it.
    CImageInfo RenderField() const;
    // The specimen image (made on first use): CV_8UC3, specimenSide pixels square.
    const cv::Mat &Specimen() const;
    // Makes a specimen image procedurally; the same side and seed give the same image.
    static cv::Mat MakeSpecimen(int side, unsigned seed);

private:
    void requestFrame();
    void scheduleDelivery();
    void deliverAnswer();

    QString m_name;
    QSize m_frameSize;
    int m_specimenSide;
    unsigned m_seed;
    mutable std::unique_ptr<cv::Mat> m_specimen;

    struct Objective
    {
        QString name;
        double magnification;
    };
    std::vector<Objective> m_objectives;
    int m_objective = 1;

    double m_opticalZoom = 1.0;
    Describer m_describer;

    QPointF m_stage;
    double m_focusError = 0.0;
    double m_gains[3] = {1.0, 1.0, 1.0}; // blue, green, red

    std::unique_ptr<CImageInfo> m_liveFrame;
    bool m_live = false;
    bool m_available = true;
    int m_frameInterval = 40;

    QPointer<QWidget> m_settingsWindow;

    bool m_hold = false;
    int m_pending = 0;
    int m_scheduled = 0;      // deliveries the event loop will make
    unsigned m_generation = 0; // renewed when live video stops, so older deliveries lapse
    int m_failAnswers = 0;
    bool m_failGrab = false;
};
