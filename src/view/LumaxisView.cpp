/*
 * Paints the image view in one of two rendering modes: mode 0, called Direct2D, and the GDI mode
 * for other values. A paint event leads to OnDraw, which fills the background and then either
 * shows the live frame and stops, or draws the still image, the information text and the overlays
 * of the mode. Later drawing covers earlier drawing, so the order of the calls decides what lies
 * on top. Position and zoom come from the base view and are handed to each overlay, which keeps
 * them aligned with the image.
 */
#include "view/LumaxisView.h"

#include "libs/devices/MachineList.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/measures/MeasurementROI.h"
#include "libs/util/EventLogger.h"
#include "services/Accessors.h"
#include "view/ImageViewDocument.h"
#include "view/PaintTool.h"
#include "view/ViewSettings.h"

#include "libs/imaging/Annotation.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The magnifier's frame: orange-red.
const QColor kMagnifierFrame = QColor::fromRgbF(1.0f, 0.258824f, 0.0f);
// The information text: 14 pixels of the default sans-serif font, 5 pixels in from the corner.
constexpr int kInfoTextSize = 14;
constexpr int kInfoTextMargin = 5;

// Gives a QImage over the matrix's own memory without copying a pixel, so the result must not
// outlive the image or be kept after its pixels change. The row step is passed on because rows may
// be padded, and the format requires three 8-bit channels in blue, green, red order.
QImage wrap(const CImageInfo &image)
{
    const cv::Mat &pixels = image.mat();
    return QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
}

} // namespace

CLumaxisView::CLumaxisView(QWidget *parent)
    : CVideoMeasureView(parent)
{
    setObjectName(QStringLiteral("CLumaxisView"));
    LOG_EVENT(4, QStringLiteral("Constructing CLumaxisView() object..."), QStringLiteral("CLumaxisView::CLumaxisView"));
}

CLumaxisView::~CLumaxisView()
{
    services::ForgetImageView(this);
}

void CLumaxisView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The glass works only in mode 0 and on a still image; otherwise the scene is painted straight
    // onto the widget.
    if (GetRenderingMode() == 0 && IsMagnifierOn() && !IsLive()) {
        // The glass enlarges what is drawn: the scene is drawn once off screen, then shown with it.
        QImage scene(size(), QImage::Format_RGB32);
        {
            // The inner block ends this painter before the scene is read, because a QImage should
            // not be drawn from while a painter is still active on it.
            QPainter scenePainter(&scene);
            OnDraw(scenePainter);
        }
        painter.drawImage(0, 0, scene);
        drawMagnifier(painter, scene);
        return;
    }
    OnDraw(painter);
}

void CLumaxisView::OnDraw(QPainter &painter)
{
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    // Live display replaces everything below: no information text, measurements, region of
    // interest, crop frame or tool preview is painted over it here.
    if (IsLive()) {
        drawLiveFrame(painter);
        return;
    }
    // The display copy gives the pixels and the size on screen, while the image itself gives the
    // size passed to the overlay and the information text. Both must exist, or the view stays
    // black.
    const CImageInfo *display = GetDisplayImage();
    const CImageInfo *image = GetImage();
    if (!display || !image)
        return;
    int originX = 0;
    int originY = 0;
    GetScrollOrigin(originX, originY);
    const double zoom = GetZoom();
    // In the GDI mode the scaled size is cut to whole pixels: an image 333 wide at zoom 0.5 is
    // drawn 166 wide, not 166.5.
    const QSize displaySize(display->GetWidth(), display->GetHeight());

    // The Direct2D mode places the image by the scroll origin, the GDI mode by the scroll offsets.
    const QRectF target = GetRenderingMode() == 0
                              ? Geometry().imageRectInClient(displaySize)
                              : QRectF(-GetScrollX(), -GetScrollY(), std::trunc(displaySize.width() * zoom),
                                       std::trunc(displaySize.height() * zoom));
    // While an object analysis is the current measurement its labelled picture stands in for the image.
    const QImage labelled = GetRenderingMode() == 0 && GetDocument() ? GetDocument()->GetCurrentMeasureBitmap() : QImage();
    if (!labelled.isNull()) {
        // A picture of a part of the image (the threshold preview of the part shown) goes where
        // that part is.
        const QRectF area = GetDocument()->GetCurrentMeasureBitmapArea();
        // The area is in image pixels, so it is scaled by the zoom and shifted by the image's
        // place. With the target at (10, 20) and zoom 2, an area at (100, 50) of 40 by 30 lands at
        // (210, 120) with 80 by 60.
        const QRectF placed = area.isNull() ? target
                                            : QRectF(target.left() + area.left() * zoom, target.top() + area.top() * zoom,
                                                     area.width() * zoom, area.height() * zoom);
        painter.save();
        // Without smoothing, neighbouring label colours do not blend into colours that stand for
        // no label.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(placed, labelled);
        painter.restore();
    } else {
        drawImage(painter, GetDisplayUpload(), target);
    }
    drawInformationText(painter);

    // The GDI mode ends here, so the region of interest and the crop frame below are drawn in mode
    // 0 only.
    if (GetRenderingMode() != 0) {
        DrawOverlayGDI(painter);
        return;
    }
    // Grid and annotations come first and therefore lie under the measurements, the region of
    // interest, the crop frame, the selected annotation's handles and the tool preview. The lambda
    // calls the virtual DrawLiveOverlay, so an override is used here too.
    InvokeOverlayCallback(painter, originX, originY, zoom, image->GetWidth(), image->GetHeight(),
                          [this](QPainter &p, int x, int y, double z, int w, int h) { DrawLiveOverlay(p, x, y, z, w, h); });
    if (ImageViewDocument *doc = GetDocument())
        doc->DrawMeasuresDD(painter, this, originX, originY, zoom);
    const CMeasurementColorAndStyleSettings &style = viewsettings::measurementStyle();
    if (const CMeasurementROI *roi = GetROI();
        roi && (roi->GetROIType() == CMeasurementROI::Rectangle || roi->GetROIType() == CMeasurementROI::Freehand))
        roi->DoPaint(painter, style, originX, originY, zoom);
    if (const CMeasurementROI *crop = GetCropFrame(); crop && crop->GetROIType() == CMeasurementROI::Rectangle)
        crop->DoPaint(painter, style, originX, originY, zoom);
    if (const CAnnotation *selected = GetSelectedAnnotation())
        selected->DrawAdornerDD(painter, originX, originY, zoom);
    if (const CPaintTool *tool = GetPaintTool())
        tool->DrawPreview(painter, originX, originY, zoom);
}

void CLumaxisView::drawImage(QPainter &painter, const QImage &image, const QRectF &target)
{
    if (image.isNull() || target.isEmpty())
        return;
    // Only the visible part is scaled.
    const QRectF visible = target.intersected(QRectF(QPointF(0, 0), QSizeF(size())));
    if (visible.isEmpty())
        return;
    const double scaleX = image.width() / target.width();
    const double scaleY = image.height() / target.height();
    // Maps the visible client part back into the image. An image 1000 wide shown 2000 wide from x
    // = -500 has scaleX 0.5; in a client 800 wide the source then starts at 500 * 0.5 = 250 and is
    // 400 wide.
    const QRectF source((visible.left() - target.left()) * scaleX, (visible.top() - target.top()) * scaleY,
                        visible.width() * scaleX, visible.height() * scaleY);
    painter.save();
    // At a horizontal scale of 1 the pixels are shown unsmoothed; the small tolerance absorbs
    // rounding in the division.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(scaleX - 1.0) > 1e-9);
    painter.drawImage(visible, image, source);
    painter.restore();
}

void CLumaxisView::drawLiveFrame(QPainter &painter)
{
    CVideoInputUnit *device = GetInputDevice();
    const CImageInfo *frame = device ? device->GetLiveFrame() : nullptr;
    // Without a device the frame is null, so the first test returns before the device is used. In
    // each of these cases only the black background of OnDraw remains.
    if (!frame || frame->IsEmpty() || device->IsDrawingImage())
        return;
    int originX = 0;
    int originY = 0;
    GetScrollOrigin(originX, originY);
    const QSize frameSize(frame->GetWidth(), frame->GetHeight());
    // The wrapped frame is a temporary that borrows the device's pixels, and it is needed only
    // until this call returns.
    drawImage(painter, wrap(*frame), Geometry().imageRectInClient(frameSize));
    // The device list draws the overlay it was given at start-up; a camera of the view's own, without
    // a list, gets the view's.
    if (const CMachineList *list = GetMachineList())
        list->DrawLiveOverlay(painter, originX, originY, GetZoom(), frameSize.width(), frameSize.height());
    else
        DrawLiveOverlay(painter, originX, originY, GetZoom(), frameSize.width(), frameSize.height());
}

void CLumaxisView::drawInformationText(QPainter &painter)
{
    if (!IsShowingDatabaseImageInfo())
        return;
    // The image is used unchecked from here on, so callers must make sure that GetImage gives one,
    // as OnDraw does.
    const CImageInfo *image = GetImage();
    const bool direct2D = GetRenderingMode() == 0;
    // The GDI mode shows only the image's own text.
    const QString text = direct2D ? GetInformationText() : image->GetInfoText();
    if (text.isEmpty())
        return;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kInfoTextSize);
    painter.save();
    painter.setFont(font);
    if (direct2D) {
        // At the client's corner whatever the zoom: white with a black shadow.
        const QRect area(QPoint(kInfoTextMargin, kInfoTextMargin), QPoint(image->GetWidth() - 1, image->GetHeight() - 1));
        // The text is trimmed once so that the shadow and the white text break at the same places.
        // The shadow goes first, and the white text covers it from one pixel further up and left.
        const QString shown = TrimInformationText(text, painter.fontMetrics(), area.size());
        painter.setPen(Qt::black);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, shown);
        painter.setPen(Qt::white);
        painter.drawText(area.translated(-1, -1), Qt::AlignLeft | Qt::AlignTop, shown);
    } else {
        // Over the image, following zoom and scroll.
        const QRect area(ImageToClient(QPoint(kInfoTextMargin, kInfoTextMargin)),
                         ImageToClient(QPoint(image->GetWidth(), image->GetHeight())));
        painter.setPen(IsShowingInfoInBlack() ? Qt::black : Qt::white);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, TrimInformationText(text, painter.fontMetrics(), area.size()));
    }
    painter.restore();
}

QString CLumaxisView::TrimInformationText(const QString &text, const QFontMetrics &metrics, const QSize &area)
{
    // Lines longer than the area end in an ellipsis; when the lines do not all fit below each other,
    // the last one that fits ends in one.
    const QString ellipsis(QChar(0x2026));
    // An area 50 pixels high with a line spacing of 16 takes 3 lines. The inner maximum prevents a
    // division by zero, and the outer one keeps one line even when the area is too low or its
    // height is negative.
    const int fitting = std::max(1, area.height() / std::max(1, metrics.lineSpacing()));
    QStringList lines = text.split(QLatin1Char('\n'));
    const bool cut = lines.size() > fitting;
    if (cut)
        lines = lines.mid(0, fitting);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // The ellipsis is added before the width is measured, so a last line that becomes too long
        // through it is shortened like the others. A line that already ends in one gets no second.
        if (cut && i == lines.size() - 1 && !line.endsWith(ellipsis))
            line += ellipsis;
        // The width can be negative: an image 3 pixels wide with the 5-pixel margin gives an area
        // from 5 to 2, which is -2 wide, and that counts as 0.
        lines[i] = metrics.horizontalAdvance(line) > area.width()
                       ? metrics.elidedText(line, Qt::ElideRight, std::max(0, area.width()))
                       : line;
    }
    return lines.join(QLatin1Char('\n'));
}

void CLumaxisView::drawMagnifier(QPainter &painter, const QImage &scene)
{
    const QPoint cursor = CursorPosition();
    // The scene has the size of the client, so the cursor's client position can pick the part to
    // enlarge directly. The same position also places the glass.
    const QRect source = ViewGeometry::magnifierSource(cursor, GetMagnifierFactor());
    const QRect target = ViewGeometry::magnifierTarget(cursor);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(target), scene, QRectF(source));
    painter.setPen(QPen(kMagnifierFrame, 1.0));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so shrinking
    // it by one keeps the frame inside the glass.
    painter.drawRect(target.adjusted(0, 0, -1, -1));
    painter.restore();
}

void CLumaxisView::DrawLiveOverlay(QPainter &painter, int originX, int originY, double zoom, int imageWidth,
                                   int imageHeight)
{
    DrawGrid(painter, originX, originY, zoom, QSize(imageWidth, imageHeight), true);
    // The annotations belong to the view's image even when a live frame is shown; the size passed
    // in matters only to the grid.
    if (const CImageInfo *image = GetImage()) {
        for (const auto &annotation : image->GetAnnotations())
            annotation->DrawDD(painter, originX, originY, zoom);
    }
}

void CLumaxisView::InvokeOverlayCallback(QPainter &painter, int originX, int originY, double zoom, int imageWidth,
                                         int imageHeight, const OverlayCallback &callback)
{
    callback(painter, originX, originY, zoom, imageWidth, imageHeight);
}

void CLumaxisView::DrawOverlayGDI(QPainter &painter)
{
    // In mode 0 OnDraw has its own overlay sequence, so a call made in that mode draws nothing
    // twice.
    if (GetRenderingMode() == 0)
        return;
    int originX = 0;
    int originY = 0;
    GetScrollOrigin(originX, originY);
    const double zoom = GetZoom();
    const CImageInfo *image = GetImage();
    // A missing image leaves out the annotations here and the grid below, but the handles,
    // measurements and preview are still drawn.
    if (image) {
        for (const auto &annotation : image->GetAnnotations())
            annotation->Draw(painter, originX, originY, zoom);
    }
    if (const CAnnotation *selected = GetSelectedAnnotation())
        selected->DrawAdorner(painter, originX, originY, zoom);
    // Here the grid comes after the annotations and covers them, the reverse of DrawLiveOverlay.
    if (image)
        DrawGrid(painter, originX, originY, zoom, QSize(image->GetWidth(), image->GetHeight()), false);
    if (ImageViewDocument *doc = GetDocument())
        doc->DrawMeasures(painter, this, originX, originY, zoom);
    if (const CPaintTool *tool = GetPaintTool())
        tool->DrawPreview(painter, originX, originY, zoom);
}

void CLumaxisView::ResizeRenderTarget(unsigned, unsigned)
{
}
