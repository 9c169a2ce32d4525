#pragma once

#include "libs/imaging/ColorRef.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

class CImageInfo;
class QWidget;

// The camera of an input device: live video, grabbing a frame, the objectives in front of it and
// the display services the image view asks of it. Live frames arrive asynchronously: the camera
// emits liveFrameDelivered when a new frame is there, never inside a call made to it.
class CVideoInputUnit : public QObject
{
    Q_OBJECT
public:
    // Grab modes.
    enum { GrabStartLive = 0, GrabFreeze = 1 };

    explicit CVideoInputUnit(QObject *parent = nullptr);
    ~CVideoInputUnit() override;

    virtual QString GetName() const = 0;
    // Non-zero while the camera can take orders.
    virtual int IsAvailable() const = 0;

    // mode GrabFreeze: stops live video and copies the newest delivered frame, with what the camera
    // knows of it, into image; the image stays empty when no frame has arrived yet. mode
    // GrabStartLive: starts live video; image is not used. option is the caller's grab option,
    // passed through; wait is accepted for the callers. Non-zero on success.
    virtual int Grab(int mode, CImageInfo *image, int option, int wait) = 0;
    virtual int IsLive() const = 0;
    // Stops live video without taking a frame; the working image stays as it is. image is accepted
    // for the callers and not filled.
    virtual void StopVideo(int option, CImageInfo *image);
    // Makes the camera the one that delivers the view's live video; nothing to do for most cameras.
    virtual void Activate() {}
    // The size of the live frames.
    virtual QSize GetFrameSize() const = 0;
    // The newest delivered live frame; null before the first one.
    virtual const CImageInfo *GetLiveFrame() const = 0;
    // Where the stage stood when the newest delivered frame was taken: the middle of the field, in
    // micrometres. False for a camera without a stage or before the first frame. A frame taken
    // while the stage was still on its way shows that place, not the stage's target, so this is
    // what a grabbed frame is to be placed by.
    virtual bool GetFrameStagePosition(QPointF &micrometres) const
    {
        (void)micrometres;
        return false;
    }

    // Exposures are numbered as the camera starts them, from 1; every delivered frame carries the
    // number of its exposure. GetExposureCount is the number of the latest exposure started (0 before
    // the first): taken as a mark once the stage has stopped, every exposure numbered above it shows
    // the stage where it stopped.
    virtual quint64 GetExposureCount() const { return 0; }
    // Whether a freeze now brings a frame exposed after the mark: the newest delivered frame was, or
    // the camera exposes a new one for the freeze itself. A camera that does not number its
    // exposures cannot tell and answers true.
    virtual bool HasFrameExposedAfter(quint64 mark) const
    {
        (void)mark;
        return true;
    }

    // Objectives: index of the one in use, how many there are, and choosing one (an index outside
    // 0..count-1 is refused with 0).
    virtual int GetObjectiveIndex() const;
    virtual int GetObjectiveCount() const;
    virtual int SelectObjective(int index);
    // The name of an objective ("10x"); empty outside the list.
    virtual QString GetObjectiveName(int index) const;

    // The view tells the camera its zoom and scroll offsets, and asks for them back when it goes
    // live again with an image of the frame's width.
    virtual void SetDisplayZoom(double zoom, int scrollX, int scrollY);
    virtual void GetDisplayZoom(double &zoom, int &scrollX, int &scrollY) const;
    // The display zoom and scroll position last used with the camera, for a view that takes it over.
    void GetStoredView(double &zoom, int &scrollX, int &scrollY) const { GetDisplayZoom(zoom, scrollX, scrollY); }

    // A client point of the view as the camera's overlay sees it; unchanged unless a camera
    // overlays its own window.
    virtual void AdjustPoint(QPoint &point) const;
    // Whether the camera itself draws the live image, and the background beyond it.
    virtual int IsDrawingImage() const;
    virtual int IsDrawingBackground() const;

    // Writes the camera's data (device name, magnification, calibration) into an image.
    virtual void DescribeImage(CImageInfo &image) const;

    // White balance of the camera at a point of the live frame: non-zero when it was set, 0 when
    // the pixels there are over- or underexposed. The colour at a point of the live frame, 0
    // outside it.
    virtual int WhiteBalance(const QPoint &point);
    virtual COLORREF GetWhiteBalanceValue(const QPoint &point) const;
    // Non-zero when the camera balances its own images (WhiteBalance may be used); 0 by default.
    virtual int CanWhiteBalance() const { return 0; }

    // A window that shows the live frames says whether it shows them now (a hidden or minimised one
    // does not). A camera may leave frames unrendered while no window shows them; until some window
    // has spoken, and once every window that spoke is gone, frames are wanted.
    void SetShownBy(const QObject *window, bool shown);
    // The window no longer shows this camera's frames, and no longer counts.
    void ForgetWindow(const QObject *window);
    // Some window shows the frames, or none has spoken.
    bool IsShown() const;

    // Frames per second of the live video; 0 when the camera does not know.
    virtual double GetFrameRate() const { return 0.0; }
    // The time from one live frame to the next as the camera is set, and how long one exposure
    // takes, in milliseconds; 0 when the camera cannot tell. Whoever waits for a frame waits by them.
    virtual int GetFrameIntervalMs() const { return 0; }
    virtual int GetExposureMs() const { return 0; }
    // What the camera has to say about its state, for the status bar; empty by default.
    virtual QString GetStatusText() const { return {}; }

    // The camera's own windows and filters. A camera without a settings window ignores the request
    // and never reports one shown; the health window and the focus filter are offered only by cameras
    // that say they have them.
    virtual int IsSettingsWindowVisible() const { return 0; }
    virtual void ShowSettingsWindow(int show, QWidget *parent) { (void)show; (void)parent; }
    virtual int HasHealthWindow() const { return 0; }
    virtual int IsHealthWindowVisible() const { return 0; }
    virtual void ShowHealthWindow(int show, QWidget *parent) { (void)show; (void)parent; }
    virtual int SupportsFocusFilter() const { return 0; }
    virtual int IsFocusFilterOn() const { return 0; }
    virtual void SetFocusFilter(int on) { (void)on; }
    // The video input formats the camera offers and the one in use (an index into them); a camera
    // with one format offers its frame size in 24-bit colour. SetVideoFormat answers 0 when the
    // camera refuses the index.
    virtual QStringList GetVideoFormats() const;
    virtual int GetVideoFormat() const { return 0; }
    virtual int SetVideoFormat(int index) { return index == 0 ? 1 : 0; }

signals:
    // A new live frame is available through GetLiveFrame.
    void liveFrameDelivered();
    // A live frame could not be taken; the previous frame stays.
    void liveFrameFailed();

protected:
    // Called when IsShown changes.
    virtual void ShownChanged() {}

private:
    QHash<const QObject *, bool> m_windows; // the windows that spoke, and whether they show the frames
    double m_zoom = 1.0;
    int m_scrollX = 0;
    int m_scrollY = 0;
};
