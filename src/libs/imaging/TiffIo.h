#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace cv {
class Mat;
}

// TIFF files through libtiff, so that the calibration travels with the pixels.
namespace imaging {

// The calibration as a TIFF file keeps it (docs/imaging.md).
struct TiffCalibration
{
    bool present = false; // the file carried our calibration tag
    QString unit;
    QString magnification;
    double pixelSize = 1.0;
    double xyRatio = 1.0;
    double scaleFactor = 1.0;
};

// The tag that holds the calibration text.
constexpr std::uint32_t kCalibrationTag = 65110;

// The text of the calibration tag, and reading it back (the fuzz harness calls these directly).
// Reading leaves `calibration` as it was unless the text is a calibration whose numbers, and the
// pixel size they give, lie in the calibration range; the unit and the magnification are cut to
// 256 characters, and no more than 4096 bytes of the text are read.
QByteArray calibrationText(const TiffCalibration &calibration);
void parseCalibrationText(const char *text, TiffCalibration &calibration);

// Decodes the first image of a TIFF file held in memory: 8- or 16-bit grey or RGB (with or without
// alpha) directly, every other kind libtiff can turn into RGBA through that. Sizes are checked
// against the limits before anything is allocated. False with the reason in `why`.
bool decodeTiff(const std::uint8_t *data, std::size_t size, cv::Mat &pixels, TiffCalibration &calibration,
                QString *why);

// Writes 24-bit pixels as an 8-bit RGB TIFF (LZW, horizontal predictor) with the calibration tag
// and, where the unit is a length, resolution tags other programs understand, into the open file
// `fd` from its start (the descriptor stays open).
bool writeTiff(const cv::Mat &pixels, const TiffCalibration &calibration, int fd, QString *why);

} // namespace imaging
