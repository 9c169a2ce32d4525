#pragma once

#include "acquisition/AcquisitionSupport.h"
#include "acquisition/FrameCommands.h"
#include "resources/CommandIds.h"

#include <QHash>
#include <QMainWindow>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <optional>

class CMontageWnd;
class QAction;
class QToolBar;

// The montage tool window of docking pane 4007: the montage window below its own menu bar and
// toolbar. It turns the commands into calls of the montage window, grabs the image view's current
// image into the montage, and runs the capture timer that adds a live image at a fixed interval
// while the operator moves the stage.
class CMontageXTPFrameWnd : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int CaptureTimerId = 48393;

    // Where the stage stood for the grabbed image: the middle of the field, in micrometres; none
    // when no stage reports a position. Without one set, the view's camera tells where it took
    // its newest frame.
    using StagePosition = std::function<std::optional<QPointF>()>;

    explicit CMontageXTPFrameWnd(QWidget *owner = nullptr);
    ~CMontageXTPFrameWnd() override;

    // Makes the frame a child of parent (the docking pane) named "MontageFrameWnd".
    bool CreatePane(QWidget *parent);
    // Removes every image; returns 1.
    int ClearMontage();

    CMontageWnd *GetMontageWnd() const { return m_montage; }
    bool IsCapturing() const { return m_capturing; }
    QTimer &GetCaptureTimer() { return m_timer; }

    void SetViewProvider(acquisition::ViewProvider provider) { m_view = std::move(provider); }
    void SetStagePosition(StagePosition stage) { m_stage = std::move(stage); }
    // How far off a stage position may be, in micrometres, for a stage source set by hand; without it
    // the current device tells, and without that a tenth of the field is searched.
    void SetStageAccuracy(double micrometres) { m_stageAccuracy = micrometres; }
    // The search radius, in pixels of the image, for an image of that size and calibration.
    int SearchRadius(QSize image, double micrometresPerPixel) const;

    // Runs a command of the frame as its menu item or button does; false when it is not the
    // frame's or is disabled.
    bool ExecuteCommand(int id);
    // Brings the enabled and ticked states of the menus and the toolbar up to date.
    void UpdateCommands();
    QAction *GetAction(int id) const { return m_commands.action(id); }
    QToolBar *GetToolBar() const { return m_toolBar; }

    // Grabs the view's image into the montage (command ID_MONTAGE_ADD_CURRENT_IMAGE and each tick of the capture
    // timer).
    void AddCurrentImage();

private:
    void createCommands();
    void createBars();
    void toggleCapture();
    // An added image was matched, or could not be added: the capture timer goes on or stops.
    void onImageAdded(bool added);

    CMontageWnd *m_montage;
    QToolBar *m_toolBar = nullptr;
    acquisition::FrameCommands m_commands{this};
    QTimer m_timer;
    bool m_capturing = false;
    acquisition::ViewProvider m_view;
    StagePosition m_stage;
    std::optional<double> m_stageAccuracy;
    // An image of the capture timer is being matched.
    bool m_captureInWork = false;
};
