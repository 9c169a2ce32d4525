#pragma once

#include "libs/imaging/OpenCvCodecs.h"
#include "FileBytes.h"
#include "MessageRecorder.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

namespace explorertest {

using testenv::readBytes;
using testenv::writeBytes;

// Writes a small picture of one colour (blue, green, red) in the format of the path's extension.
inline bool writeImage(const QString &path, int width = 64, int height = 48, cv::Scalar colour = {40, 120, 200})
{
    const cv::Mat picture(height, width, CV_8UC3, colour);
    return opencvcodecs::imwrite(QFile::encodeName(path).toStdString(), picture);
}

} // namespace explorertest
