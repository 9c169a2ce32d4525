/*
 * Paints a borrowed image straight from its own pixels, so the image must outlive the dialog.
 */
#include "view/FullScreen.h"

#include "libs/imaging/ImageInfo.h"
#include "view/ViewGeometry.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <opencv2/core.hpp>

CFullScreen::CFullScreen(const CImageInfo *image, QWidget *parent)
    : QDialog(parent)
    , m_image(image)
{
    setObjectName(QStringLiteral("CFullScreen"));
    setWindowFlag(Qt::FramelessWindowHint);
}

void CFullScreen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Adds the maximised flag to the present state, so that other state flags stay set.
    setWindowState(windowState() | Qt::WindowMaximized);
}

void CFullScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_image || m_image->IsEmpty())
        return;
    const cv::Mat &pixels = m_image->mat();
    // Wraps the pixels without copying them. The step is passed because rows may be padded beyond
    // three bytes per pixel.
    const QImage image(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ViewGeometry::letterbox(size(), image.size()), image);
}

void CFullScreen::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    accept();
}

void CFullScreen::mousePressEvent(QMouseEvent *event)
{
    // Other buttons, such as the middle one, leave the dialog open.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        accept();
}
