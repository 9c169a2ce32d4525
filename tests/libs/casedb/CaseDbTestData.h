#pragma once

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/DistanceMeasures.h"

#include <QDateTime>
#include <QPoint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

namespace casedbtest {

// A calibrated image with a pattern in its pixels, so that a round trip that loses or moves
// pixels shows.
inline CImageInfo patternImage(int width, int height)
{
    CImageInfo image;
    image.InitImage(width, height, 0);
    cv::Mat &pixels = image.mat();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 7), uchar(y * 13), uchar((x + y) * 3));
    }
    image.SetUnit(QStringLiteral("µm"));
    image.SetPixelSize(0.25);
    image.SetXYRatio(1.5);
    image.SetMagnification(QStringLiteral("50x"));
    image.SetTitle(QStringLiteral("Etched, 'nital' 2%"));
    image.SetInfoText(QStringLiteral("Field 3"));
    image.SetDeviceName(QStringLiteral("Simulated camera"));
    image.SetPictureTaken(QDateTime::fromSecsSinceEpoch(1700000000));
    return image;
}

// A finished distance measurement from a to b on the image.
inline std::unique_ptr<CMeasure> distance(const CImageInfo &image, QPoint a, QPoint b, const QString &name)
{
    auto measure = std::make_unique<CDistanceMeasure>(&image, 255, 10);
    measure->DoLButtonDown(MouseLeftButton, a, nullptr, 1.0, 0, 0);
    measure->DoMouseMove(MouseLeftButton, b, nullptr, 1.0, 0, 0);
    measure->DoLButtonUp(0, b, nullptr, 1.0, 0, 0);
    measure->SetName(name);
    return measure;
}

} // namespace casedbtest
