#pragma once

#include "resources/CommandIds.h"

#include <QFutureWatcher>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class CImageInfo;
class CMontageBuilder;
class CMontageInputImage;
class CMontagePlacementJob;

// The montage window: the source images of a montage at their stitched positions, partly
// transparent, with borders and key points, or the final montage once it is built. The operator
// zooms, pans, moves an image by hand, removes or matches it again, builds, saves or drags out the
// montage. It owns the stitching engine; its settings live in the profile section "MontageWnd".
//
// Added images are matched on a worker thread, one after the other, while the window stays in use:
// the status bar shows how far the matching has come and CancelMatching stops it. Everything that
// changes the montage or the window happens on the window's own thread, when a match is done. A
// place the operator should check (ambiguous, moved away from the stage position, unverified) is
// marked on the image and said in the status bar.
class CMontageWnd : public QWidget
{
    Q_OBJECT
public:
    // Commands of the window's context menu.
    static constexpr int IdMatchAgain = 57620;
    // Mouse modes.
    static constexpr int MouseNone = 0;
    static constexpr int MousePanning = 1;
    static constexpr int MouseDragging = 2;

    explicit CMontageWnd(QWidget *parent = nullptr);
    ~CMontageWnd() override;

    CMontageBuilder *GetMontageBuilder() const { return m_builder.get(); }
    void RemoveAll();
    void AddImageFromFile();
    // The montage settings sheet; OK writes the values back and redraws.
    void ShowSettings();
    void SaveMontage();
    void SetAutoZoom(int autoZoom);
    int GetAutoZoom() const { return m_autoZoom; }
    void SetPresentationZoom(double zoom);
    double GetPresentationZoom() const { return m_zoom; }
    void SetImageBorders(int borders);
    int GetImageBorders() const { return m_imageBorders; }
    void SetScrollPosition(int x, int y, bool redraw);
    QPoint GetScrollPosition() const { return QPoint(m_scrollX, m_scrollY); }
    // Adds a copy of the image, rescaled by the rescale-on-add factor and centred on the client
    // point, to the images waiting to be matched; non-zero when it was taken (imageAdded tells, once
    // it is matched, whether it went in). With a stage position (montage-plane pixels of the copy's
    // top-left corner, known to searchRadius pixels) the builder searches near it instead.
    int AddImageAt(const CImageInfo &image, QPoint client);
    int AddImageAtStagePosition(const CImageInfo &image, QPointF stagePixels, int searchRadius);
    // An image is being matched, or waits to be.
    bool IsMatching() const { return m_job != nullptr || !m_queue.empty(); }
    // Stops the matching: the image in work and those waiting are not added; those added stay.
    void CancelMatching();
    // Lets the matching run to its end here and now, with all that follows each match; the window
    // does this before it builds the montage and before it goes.
    void WaitForMatching();
    // Tests hold the worker here, on its thread, before it matches each image.
    void SetMatchingGate(std::function<void()> gate) { m_gate = std::move(gate); }
    // What the status bar was last told about the matching.
    QString GetMatchingReport() const { return m_report; }
    // Builds the final montage under a progress dialog; non-zero when it was built.
    int BuildMontageImage();
    void SetMouseMode(int mode) { m_mouseMode = mode; }
    int GetMouseMode() const { return m_mouseMode; }
    int GetCaptureInterval() const { return m_captureInterval; }
    // Writes the settings to the profile (also done when the window is destroyed).
    void SaveSettings() const;
    QPoint ClientToMontage(QPoint client) const;
    QPoint MontageToClient(QPoint montage) const;
    void RemoveImage();
    void FitZoomToMontage(int fit);
    // The top-most image whose rectangle holds the montage point, or null.
    CMontageInputImage *HitTest(QPoint montage) const;
    void BringToTop(CMontageInputImage *image);
    // Runs one of the window's own commands (context menu).
    void OnCommand(int id);

    // The settings the sheet edits.
    struct Settings
    {
        double rescaleOnAddFactor = 1.0;
        int rescaleMode = 0;
        int rescalePercent = 50;
        int rescaleMaxPixels = 16000;
        int stitchingMode = 0;
        int captureInterval = 2000;
        int maxKeyPoints = 1000;
        int showKeyPoints = 0;
    };
    Settings GetSettings() const;
    void SetSettings(const Settings &settings);

    CMontageInputImage *GetSelectedImage() const { return m_selected; }
    CMontageInputImage *GetPickedImage() const { return m_picked; }
    QString GetLastAddedFile() const { return m_lastAddedFile; }
    QString GetLastSavedFile() const { return m_lastSavedFile; }

    // The settings' profile texts: a decimal number with a point, two significant digits.
    static QString FormatProfileNumber(double value);
    static double ParseProfileNumber(const QString &text, double fallback);

signals:
    // The window asks its frame to bring the command's menus up to date.
    void changed();
    // An image was matched (added true) or could not be added (false: refused, cancelled).
    void imageAdded(bool added);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The context menu is shown here; tests answer it.
    virtual int ChooseFromContextMenu(QPoint client);
    // Starts dragging the image out of the window.
    virtual void DragImageOut(const CImageInfo &image);

private:
    // An image waiting to be matched.
    struct Pending
    {
        std::unique_ptr<CImageInfo> image;
        QPoint at;
        int radius = -1;
    };
    int enqueue(Pending pending);
    void startNextMatch();
    void finishMatch();
    void showMatchingProgress(int done, int total);
    void endMatching(const QString &report);
    void loadSettings();
    void fitIfAuto();
    void refresh();
    void wheelZoom(int delta, QPoint cursor);

    std::unique_ptr<CMontageBuilder> m_builder;
    CMontageInputImage *m_selected = nullptr;
    CMontageInputImage *m_picked = nullptr;
    double m_rescaleOnAddFactor = 1.0;
    int m_rescaleMode = 0;
    int m_rescalePercent = 50;
    int m_rescaleMaxPixels = 16000;
    int m_maxKeyPoints = 1000;
    int m_showKeyPoints = 0;
    int m_stitchingMode = 0;
    QPoint m_dragOffset;
    int m_scrollX = 0;
    int m_scrollY = 0;
    double m_zoom = 0.5;
    QString m_lastAddedFile;
    QString m_lastSavedFile;
    int m_imageBorders = 1;
    int m_autoZoom = 1;
    int m_captureInterval = 2000;
    int m_mouseMode = MouseNone;
    QPoint m_panStart;
    QPoint m_panStartScroll;
    bool m_capturing = false;
    // An image dragged over the window: its preview and the last point.
    std::unique_ptr<CImageInfo> m_dragged;
    QPoint m_dragPoint;
    bool m_settingsSaved = false;
    // The matching: the image in work, those waiting, how far the run has come.
    std::deque<Pending> m_queue;
    std::shared_ptr<CMontagePlacementJob> m_job;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QFutureWatcher<void> m_watcher;
    int m_runTotal = 0;
    int m_runDone = 0;
    int m_runFlagged = 0;
    QString m_report;
    std::function<void()> m_gate;
};
