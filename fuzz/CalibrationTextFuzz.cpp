// Feeds arbitrary text to the two calibration texts the program reads: the TIFF calibration tag
// and a device's stored calibration line. Any crash or sanitizer report is a finding, and so is a
// calibration accepted outside the calibration range, or one that does not read back the same.

#include "libs/devices/ExternalMachine.h"
#include "libs/imaging/TiffIo.h"
#include "libs/util/Units.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdlib>

namespace {

bool inRange(const imaging::TiffCalibration &c)
{
    const double width = c.pixelSize / c.scaleFactor;
    return Units::IsValidCalibration(c.pixelSize) && Units::IsValidCalibration(c.xyRatio)
        && Units::IsValidCalibration(c.scaleFactor) && Units::IsValidCalibration(width)
        && Units::IsValidCalibration(width * c.xyRatio) && c.unit.size() <= 256 && c.magnification.size() <= 256;
}

bool same(const imaging::TiffCalibration &a, const imaging::TiffCalibration &b)
{
    return a.present == b.present && a.unit == b.unit && a.magnification == b.magnification
        && a.pixelSize == b.pixelSize && a.xyRatio == b.xyRatio && a.scaleFactor == b.scaleFactor;
}

void tiffTag(const QByteArray &text)
{
    imaging::TiffCalibration read;
    imaging::parseCalibrationText(text.constData(), read); // the tag is a C string
    if (!read.present)
        return;
    if (!inRange(read))
        std::abort();
    imaging::TiffCalibration again;
    imaging::parseCalibrationText(imaging::calibrationText(read).constData(), again);
    // Line breaks inside a text are written as blanks; the rest comes back as it was.
    imaging::TiffCalibration expected = read;
    expected.unit.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    expected.magnification.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    if (!same(again, expected))
        std::abort();
}

// A device with two zoom positions, as a device sets them up when it is made.
class FuzzDevice final : public CExternalMachine
{
public:
    FuzzDevice() : CExternalMachine(QStringLiteral("fuzz"))
    {
        SetZoomPositions({{QStringLiteral("1x"), 1.0}, {QStringLiteral("2x"), 2.0}}, 0);
    }
};

void deviceLine(const QString &text)
{
    FuzzDevice device;
    const QString before = device.SaveCalibration();
    if (!device.RestoreCalibration(text)) {
        if (device.SaveCalibration() != before)
            std::abort(); // a refused line changes nothing
        return;
    }
    if (!Units::IsValidCalibration(device.GetXYRatio()))
        std::abort();
    const QString saved = device.SaveCalibration();
    FuzzDevice copy;
    if (!copy.RestoreCalibration(saved) || copy.SaveCalibration() != saved
        || copy.GetCalibrationUnit() != device.GetCalibrationUnit())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    tiffTag(bytes);
    deviceLine(QString::fromUtf8(bytes));
    return 0;
}
