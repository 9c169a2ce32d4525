#pragma once

#include "platform/WindowHandle.h"
#include "services/StagePatternServices.h"

#include <QString>

#include <optional>

class CImageInfo;
class CMachineList;
class CVideoInputUnit;

// What the input-device sequencer, its commands and keys need of the main window: the main frame
// implements it and hands itself over when it makes the sequencer. Every call is on the user-interface
// thread and returns at once.
class IDeviceSequencerHost
{
public:
    // The window every device operation answers to (the main frame).
    virtual platform::WindowHandle GetDeviceListener() const = 0;
    // The application's device list; null without one.
    virtual CMachineList *GetDeviceList() const = 0;

    // ---- The image view
    // Back to live video (the view's Freeze with FALSE); nothing while the view has no camera.
    virtual void GoLive() = 0;
    // The view drops its annotations and measurements.
    virtual void DiscardOverlays() = 0;
    // The frame window is painted again.
    virtual void RedrawFrame() = 0;
    // Before the devices close: when the view has a camera, it grabs a last frame, freezes, and the
    // camera's video stops.
    virtual void FreezeAndStopVideo() = 0;
    // A device was selected: the view takes its camera, with the zoom and scroll position last used
    // with it, goes live and resets its region of interest to the whole image.
    virtual void SetViewCamera(CVideoInputUnit *camera) = 0;
    virtual void SetViewZoomAndScroll(double zoom, int scrollX, int scrollY) = 0;
    virtual void ResetViewRegion() = 0;
    // The view's working image; null without a view.
    virtual CImageInfo *GetWorkingImage() = 0;
    // The working image goes to the comparison window.
    virtual void SendImageToCompare() = 0;

    // ---- The frame
    // The frame's auto-closing information popup, centred over it.
    virtual void ShowInformation(const QString &text, int displayTimeMs) = 0;
    // Toolbars updated and the menus rebuilt; the rebuild's result.
    virtual int UpdateToolbarsAndMenus() = 0;
    // The input-device settings (after every device closed for them).
    virtual void ShowInputDeviceSettings() = 0;
    // The administrator's password; true when granted (an empty configured password grants).
    virtual bool CheckAdminPassword() = 0;
    // The frame's last step of closing, once every device has closed.
    virtual void FinishClose() = 0;
    // The keyboard focus goes to the frame.
    virtual void FocusFrame() = 0;
    // The current stage pattern; none when no pattern is selected. Its spacings are added to the
    // stage coordinates as they are stored (millimetres).
    virtual std::optional<services::StagePattern> GetCurrentStagePattern() const = 0;

    // ---- The keys and commands
    // The document leaves its current tool; it deletes its last measurement.
    virtual void CancelTool() = 0;
    virtual void DeleteLastMeasure() = 0;
    // The multifocus pane is open; its Space adds the view's frame to the stack.
    virtual bool IsMultifocusPaneOpen() const = 0;
    virtual void AddFrameToMultifocus() = 0;
    // The frame's space-bar action.
    virtual void RunSpaceBarAction() = 0;

protected:
    ~IDeviceSequencerHost() = default;
};
