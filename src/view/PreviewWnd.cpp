/*
 * Paints a borrowed image stretched over a frameless tool window, which takes no focus when it is
 * shown.
 */
#include "view/PreviewWnd.h"

#include "libs/imaging/ImageInfo.h"

#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

CPreviewWnd::CPreviewWnd(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CPreviewWnd"));
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void CPreviewWnd::paintEvent(QPaintEvent *)
{
    if (!m_image || m_image->IsEmpty())
        return;
    QPainter painter(this);
    const cv::Mat &pixels = m_image->mat();
    // The QImage borrows the matrix's rows and step without a copy, so the pixels must be 8-bit
    // BGR and stay alive until drawn.
    const QImage image(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image);
    painter.setPen(QColor(210, 210, 210));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
