/*
 * Prints one image with a header line on a single page. The pixels are first copied into a QImage,
 * and if that yields nothing the job ends before the printer is touched. The page is then split
 * into a header strip and the area below it, and the image is scaled into that area with its pixel
 * shape taken into account.
 */
#include "app/frame/PrintImage.h"

#include "libs/imaging/ImageInfo.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

QImage ImageToQImage(const CImageInfo &image)
{
    const cv::Mat &mat = image.mat();
    // Only 8-bit three-channel pixels are converted; other formats give a null image, which
    // PrintImageOnPrinter reports as no image.
    if (mat.empty() || mat.type() != CV_8UC3)
        return {};
    // The QImage made here only points into the matrix, so copy() is needed for it to outlive the
    // image.
    return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_BGR888).copy();
}

QRect PrintedImageRect(const CImageInfo &image, const QRect &area)
{
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return {};
    // Lengths take a pixel's height as its width times the X/Y ratio.
    const double ratio = image.GetPixelHeight() / image.GetPixelWidth();
    // With 1000 x 500 pixels and a ratio of 2 the height counts as 1000, so the print is square. A
    // zero, negative or non-finite ratio counts as 1.
    const double height = image.GetHeight() * (std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0);
    const QSizeF size = QSizeF(image.GetWidth(), height).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
    return QRect(area.topLeft(), QSize(std::max(1, qRound(size.width())), std::max(1, qRound(size.height()))));
}

bool PrintImageOnPrinter(const CImageInfo &image, const QString &header, int marginMm, QPrinter &printer,
                         QString *error)
{
    const QImage pixels = ImageToQImage(image);
    if (pixels.isNull()) {
        if (error)
            *error = QStringLiteral("There is no image to print.");
        return false;
    }
    const int margin = std::clamp(marginMm, 0, 50);
    printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("The printer could not be started.");
        return false;
    }
    const QRect page = painter.viewport();
    QFont font = painter.font();
    font.setPointSize(12);
    painter.setFont(font);
    const int headerHeight = painter.fontMetrics().height() * 2;
    painter.drawText(QRect(page.left(), page.top(), page.width(), headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     header);
    const QRect area(page.left(), page.top() + headerHeight, page.width(), std::max(1, page.height() - headerHeight));
    painter.drawImage(PrintedImageRect(image, area), pixels);
    return painter.end();
}
