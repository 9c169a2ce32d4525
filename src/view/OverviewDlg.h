#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>

class CImageInfo;
class CVideoMeasureView;

// A small borderless window beside the image view that shows the whole working image as a thumbnail
// with a frame around the part the view shows, while the zoomed image is larger than the view.
// Dragging the frame scrolls the view; dragging elsewhere moves the window. Its place is kept in the
// profile under "COverviewDlg".
class COverviewDlg : public QWidget
{
    Q_OBJECT
public:
    // Made hidden, with the view as parent; the view keeps it following (UpdateOverview).
    explicit COverviewDlg(CVideoMeasureView *view);
    ~COverviewDlg() override;

    // Follows the view's zoom, scroll and size: hidden while the whole image is visible, else shown
    // 250 pixels wide in the image's proportions with the frame where the view is.
    virtual void UpdateOverview();
    virtual void SetImage(const CImageInfo *image);

    // The visible-area frame, client pixels of the window.
    QRect GetFrame() const { return m_frame; }
    bool IsDraggingFrame() const { return m_frameDrag; }

    // The thumbnail's width. Sizes are Qt's device-independent pixels, which already follow the
    // monitor's scale.
    static constexpr int ThumbnailWidth = 250;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The frame moved by the pointer's offset from the last point, held inside the window.
    void moveFrameTo(const QPoint &pointer);
    const QImage &thumbnail();
    void endDrags();

    CVideoMeasureView *m_view;
    bool m_placed = false; // a saved place was restored, or the window was placed over the view
    const CImageInfo *m_image = nullptr;
    QRect m_frame;
    bool m_frameDrag = false;
    bool m_windowDrag = false;
    QPoint m_lastPoint;     // client pixels of the window
    QPoint m_pressPoint;
    QPoint m_lastGlobal;    // the window is moved by screen offsets, which its own moves do not change
    QImage m_thumbnail;
    const CImageInfo *m_thumbnailOf = nullptr;
    std::uint64_t m_thumbnailStamp = 0;
    QSize m_thumbnailSize;
};
