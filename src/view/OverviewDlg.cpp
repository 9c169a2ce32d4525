/*
 * Shows a small picture of the whole image with a frame around the part visible in the view, and
 * lets the user drag that frame to scroll. UpdateOverview turns the view's size, zoom and scroll
 * origin into the frame's rectangle; releasing a dragged frame does the reverse and sets the
 * view's scroll position. Dragging outside the frame moves the window itself. The view is used
 * without a null test throughout, so it must exist as long as the window is in use.
 */
#include "view/OverviewDlg.h"

#include "libs/devices/VideoInputUnit.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/widgets/WndPos.h"
#include "view/VideoMeasureView.h"

#include <QMouseEvent>
#include <QPainter>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace {

const QString kProfileName = QStringLiteral("COverviewDlg");
// The frame is drawn three pixels wide in a bright yellow-green, with a dotted black line over it.
const QColor kFrameColour(240, 255, 20);
constexpr int kFrameWidth = 3;
// Between the view's edges and the window when it opens over the view.
constexpr int kMargin = 8;

} // namespace

COverviewDlg::COverviewDlg(CVideoMeasureView *view)
    : QWidget(view, Qt::Tool | Qt::FramelessWindowHint)
    , m_view(view)
{
    setObjectName(QStringLiteral("COverviewDlg"));
    // With the focus policy below, this lets the window appear without taking the keyboard from
    // the view.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // The starting size is 200 by 187, as 187.5 is cut; UpdateOverview sets the real size before
    // showing the window.
    resize(200, int(750 * 0.25));
    // A true result keeps UpdateOverview from moving the window to the view's corner.
    m_placed = LoadWndPosFromRegistry(this, kProfileName, WndPosKeepSize);
    hide();
}

COverviewDlg::~COverviewDlg()
{
    SaveWndPosToRegistry(this, kProfileName);
}

void COverviewDlg::SetImage(const CImageInfo *image)
{
    // Only the pointer is kept, so the image must stay alive until another one, or null, is set.
    // Nothing is repainted here; UpdateOverview does that.
    m_image = image;
}

void COverviewDlg::UpdateOverview()
{
    const CImageInfo *image = m_image;
    const int imageWidth = image ? image->GetWidth() : 0;
    const int imageHeight = image ? image->GetHeight() : 0;
    const double zoom = m_view->GetZoom();
    const int clientWidth = m_view->width();
    const int clientHeight = m_view->height();
    // The window hides when the client holds the scaled image in both directions. Half a pixel of
    // tolerance lets an image 300.3 pixels wide count as fitting a client of 300. The negated zoom
    // test also catches a NaN.
    if (imageWidth <= 0 || imageHeight <= 0 || !(zoom > 0.0)
        || (clientWidth > imageWidth * zoom - 0.5 && clientHeight > imageHeight * zoom - 0.5)) {
        hide();
        return;
    }
    const int thumbWidth = ThumbnailWidth;
    const int thumbHeight = int(double(imageHeight) * ThumbnailWidth / imageWidth);
    resize(thumbWidth, std::max(thumbHeight, 1));
    if (!m_placed) {
        // Without a place of its own it opens over the view's top right corner.
        m_placed = true;
        move(m_view->mapToGlobal(QPoint(std::max(0, clientWidth - width() - kMargin), kMargin)));
    }
    if (!isVisible())
        show();

    // The frame takes the visible share of the thumbnail: a client 800 wide over an image 2000
    // wide shows 0.4 of it at zoom 1 and 0.2 at zoom 2.
    int originX = 0;
    int originY = 0;
    m_view->GetScrollOrigin(originX, originY);
    // Width and height are the distances from the left and top to the right and bottom edges.
    m_frame = QRect(0, 0, int(clientWidth / (imageWidth * zoom) * thumbWidth),
                    int(clientHeight / (imageHeight * zoom) * thumbHeight));
    // The origin is used in image pixels, without the zoom: 500 in an image 2000 wide puts the
    // frame's left edge at a quarter of the thumbnail.
    m_frame.translate(int(double(thumbWidth) / imageWidth * originX), int(double(thumbHeight) / imageHeight * originY));
    repaint();
    m_view->setFocus();
}

const QImage &COverviewDlg::thumbnail()
{
    const QSize wanted = size();
    // Smooth scaling is costly, so it is repeated only when the image pointer, its change stamp or
    // the window size differs. With no image, or an empty one, the last thumbnail is returned as
    // it was.
    if (m_image && !m_image->IsEmpty()
        && (m_thumbnailOf != m_image || m_thumbnailStamp != m_image->GetLastChanged() || m_thumbnailSize != wanted)) {
        const cv::Mat &pixels = m_image->mat();
        const QImage whole(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
        m_thumbnail = whole.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_thumbnailOf = m_image;
        m_thumbnailStamp = m_image->GetLastChanged();
        m_thumbnailSize = wanted;
    }
    return m_thumbnail;
}

void COverviewDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect client = rect();
    CVideoInputUnit *device = m_view->GetInputDevice();
    if ((device && device->IsLive()) || !m_image || m_image->IsEmpty()) {
        painter.fillRect(client, QColor(0x80, 0x80, 0x80));
    } else {
        painter.drawImage(client, thumbnail());
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(client.adjusted(0, 0, -1, -1));
    }
    // The frame's corners are its left, top, right and bottom edges.
    const QPolygon outline({m_frame.topLeft(), QPoint(m_frame.left(), m_frame.top() + m_frame.height()),
                            QPoint(m_frame.left() + m_frame.width(), m_frame.top() + m_frame.height()),
                            QPoint(m_frame.left() + m_frame.width(), m_frame.top()), m_frame.topLeft()});
    painter.setPen(QPen(kFrameColour, kFrameWidth));
    painter.drawPolyline(outline);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawPolyline(outline);
}

void COverviewDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // The window has no title bar, so a press anywhere outside the frame serves to move it.
    if (m_frame.contains(point)) {
        m_frameDrag = true;
        m_pressPoint = point;
        setCursor(Qt::SizeAllCursor);
    } else {
        m_windowDrag = true;
    }
    m_lastPoint = point;
    // Window drags are measured in screen coordinates, because local ones shift with the window as
    // it moves.
    m_lastGlobal = event->globalPosition().toPoint();
    // Grabbing keeps moves and the release coming here when the pointer leaves the window;
    // mouseReleaseEvent has to undo it.
    grabMouse();
}

void COverviewDlg::moveFrameTo(const QPoint &pointer)
{
    int dx = pointer.x() - m_lastPoint.x();
    int dy = pointer.y() - m_lastPoint.y();
    // Left plus width is the edge that paintEvent draws, while QRect::right() is one less.
    const int right = m_frame.left() + m_frame.width();
    const int bottom = m_frame.top() + m_frame.height();
    // The step is cut at the window's edge: with a width of 200, a right edge at 190 and a step of
    // 25, the frame moves by 10.
    if (right + dx > width())
        dx = width() - right;
    else if (m_frame.left() + dx < 0)
        dx = -m_frame.left();
    if (bottom + dy > height())
        dy = height() - bottom;
    else if (m_frame.top() + dy < 0)
        dy = -m_frame.top();
    // Both the old and the new place are repainted, widened by the pen so that no part of the
    // outline stays behind.
    update(m_frame.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth));
    m_frame.translate(dx, dy);
    update(m_frame.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth));
    // The pointer's position is kept even when the step was cut, so a move back takes effect at
    // once.
    m_lastPoint = pointer;
}

void COverviewDlg::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_frameDrag) {
        setCursor(Qt::SizeAllCursor);
        moveFrameTo(point);
    } else if (m_windowDrag) {
        const QPoint global = event->globalPosition().toPoint();
        move(pos() + global - m_lastGlobal);
        m_lastGlobal = global;
        m_lastPoint = point;
    } else {
        setCursor(m_frame.contains(point) ? Qt::SizeAllCursor : Qt::ArrowCursor);
    }
}

void COverviewDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    releaseMouse();
    const QPoint point = event->position().toPoint();
    // The view scrolls only now, at the release; during the drag only the outline moves.
    if (m_frameDrag) {
        moveFrameTo(point);
        const CImageInfo *image = m_image;
        const int imageWidth = image ? image->GetWidth() : 0;
        const int imageHeight = image ? std::abs(image->GetHeight()) : 0;
        if (imageWidth > 0 && imageHeight > 0) {
            const double zoom = m_view->GetZoom();
            const int thumbHeight = int(double(ThumbnailWidth) * imageHeight / imageWidth);
            // Reverses the mapping of UpdateOverview but includes the zoom, as the scroll position
            // is given in scaled pixels: a frame at a quarter of an image 2000 wide gives 500, and
            // 1000 at zoom 2.
            const double x = double(imageWidth) * m_frame.left() / ThumbnailWidth * zoom;
            const double y = thumbHeight > 0 ? double(imageHeight) * m_frame.top() / thumbHeight * zoom : 0.0;
            m_view->SetScrollPosition(int(std::max(0.0, x)), int(std::max(0.0, y)), 1);
        }
    } else if (m_windowDrag) {
        const QPoint global = event->globalPosition().toPoint();
        move(pos() + global - m_lastGlobal);
        m_lastGlobal = global;
    }
    // The flags are cleared last because the branches above still need them to tell the two drags
    // apart.
    endDrags();
    m_view->setFocus();
}

void COverviewDlg::endDrags()
{
    m_frameDrag = false;
    m_windowDrag = false;
    setCursor(Qt::ArrowCursor);
}
