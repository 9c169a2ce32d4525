#include "libs/imaging/TiffIo.h"

#include "libs/imaging/ImagingDetail.h"
#include "libs/util/Units.h"
#include "platform/AtomicFile.h"

#include <QStringList>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace imaging {

namespace {

// ---- libtiff on memory (reading) or on an open file (writing)

struct TiffStream
{
    const std::uint8_t *data = nullptr; // reading: the file's contents
    int fd = -1;                        // writing: the open file
    std::vector<std::uint8_t> *memory = nullptr; // or writing: a file in memory
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    QString error;
    int writeErrno = 0; // why the file took fewer bytes than given
};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t count)
{
    auto *file = static_cast<TiffStream *>(handle);
    if (!file->data || count < 0 || file->position >= file->size)
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(count), file->size - file->position);
    std::memcpy(buffer, file->data + file->position, std::size_t(n));
    file->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void *buffer, tmsize_t count)
{
    auto *file = static_cast<TiffStream *>(handle);
    if (count < 0)
        return -1;
    if (file->memory) {
        const std::size_t end = std::size_t(file->position) + std::size_t(count);
        if (file->memory->size() < end)
            file->memory->resize(end);
        std::memcpy(file->memory->data() + file->position, buffer, std::size_t(count));
        file->position = end;
        file->size = std::max<std::uint64_t>(file->size, end);
        return count;
    }
    if (file->fd < 0)
        return -1;
    const char *from = static_cast<const char *>(buffer);
    for (tmsize_t done = 0; done < count;) {
        const ssize_t n = pwrite(file->fd, from + done, std::size_t(count - done), off_t(file->position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            file->writeErrno = n < 0 ? errno : ENOSPC;
            return -1;
        }
        done += n;
    }
    file->position += std::uint64_t(count);
    file->size = std::max(file->size, file->position);
    return count;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<TiffStream *>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->size;
    const std::uint64_t target = base + offset;
    if (target < base) // wrapped
        return toff_t(-1);
    file->position = target;
    return file->position;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<TiffStream *>(handle)->size; }

int mapProc(thandle_t handle, void **base, toff_t *size)
{
    auto *file = static_cast<TiffStream *>(handle);
    if (!file->data)
        return 0;
    *base = const_cast<std::uint8_t *>(file->data);
    *size = file->size;
    return 1;
}

void unmapProc(thandle_t, void *, toff_t) {}

int errorHandler(TIFF *, void *userData, const char *module, const char *format, va_list args)
{
    auto *file = static_cast<TiffStream *>(userData);
    if (file->error.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        file->error = module && *module ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module),
                                                                    QString::fromLocal8Bit(text))
                                        : QString::fromLocal8Bit(text);
    }
    return 1; // handled: nothing on the console
}

// Warnings are mostly harmless oddities of other writers and stay quiet, except one: a value that
// lies beyond the end of the file, which libtiff drops with a warning. The file is truncated then,
// and a calibration tag may be what was lost.
int warningHandler(TIFF *, void *userData, const char *, const char *format, va_list args)
{
    auto *file = static_cast<TiffStream *>(userData);
    if (file->error.isEmpty() && std::strstr(format, "IO error") != nullptr) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        file->error = QString::fromLocal8Bit(text);
    }
    return 1;
}

// Our calibration tag, known to every TIFF handle libtiff opens in this process.
TIFFExtendProc g_parentExtender = nullptr;

void tagExtender(TIFF *tiff)
{
    static const TIFFFieldInfo info[] = {
        {ttag_t(kCalibrationTag), TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
         const_cast<char *>("LumaxisCalibration")},
    };
    TIFFMergeFieldInfo(tiff, info, 1);
    if (g_parentExtender)
        g_parentExtender(tiff);
}

void registerCalibrationTag()
{
    static std::once_flag once;
    std::call_once(once, [] { g_parentExtender = TIFFSetTagExtender(tagExtender); });
}

// Opens libtiff on the stream; its error texts go into the stream.
struct TiffHandle
{
    TIFF *tiff = nullptr;
    ~TiffHandle()
    {
        if (tiff)
            TIFFClose(tiff);
    }
};

TIFF *openStream(TiffStream &file, const char *mode)
{
    registerCalibrationTag();
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(imageLimits().maxBytes));
    TIFF *tiff = TIFFClientOpenExt("", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                   mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

QString libtiffReason(const TiffStream &file, const QString &fallback)
{
    // A failed write is the disk's doing; the system says why in words libtiff does not have.
    if (file.writeErrno != 0)
        return platform::systemErrorText(file.writeErrno);
    return file.error.isEmpty() ? fallback : QStringLiteral("%1 (%2)").arg(fallback, file.error);
}

// ---- Calibration text

const char kCalibrationHeader[] = "Lumaxis calibration 1";
// Characters kept of the unit and the magnification; bytes of the tag read at most.
constexpr qsizetype kMaxCalibrationText = 256;
constexpr std::size_t kMaxCalibrationTagBytes = 4096;

// Centimetres per unit, for the resolution tags; 0 for a unit that is no length.
double centimetresPer(const QString &unit)
{
    const QString u = unit.trimmed().toLower();
    if (u == QStringLiteral("µm") || u == QStringLiteral("um") || u == QStringLiteral("micron"))
        return 1e-4;
    if (u == QStringLiteral("mm"))
        return 0.1;
    if (u == QStringLiteral("m"))
        return 100.0;
    if (u == QStringLiteral("inch"))
        return 2.54;
    if (u == QStringLiteral("thou"))
        return 2.54e-3;
    return 0.0;
}

} // namespace

QByteArray calibrationText(const TiffCalibration &c)
{
    QStringList lines;
    lines << QString::fromLatin1(kCalibrationHeader)
          << QStringLiteral("Unit=") + c.unit.left(kMaxCalibrationText)
          << QStringLiteral("PixelSize=") + QString::number(c.pixelSize, 'g', 17)
          << QStringLiteral("XYRatio=") + QString::number(c.xyRatio, 'g', 17)
          << QStringLiteral("ScaleFactor=") + QString::number(c.scaleFactor, 'g', 17)
          << QStringLiteral("Magnification=") + c.magnification.left(kMaxCalibrationText);
    // One line each: line breaks inside a text would end its value early.
    for (QString &line : lines)
        line.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    return lines.join(QLatin1Char('\n')).toUtf8();
}

// The calibration of a tag, or none when any of its numbers lies outside the range a calibration
// may take, alone or as the pixel size the image gets from them. Texts are cut to their cap.
void parseCalibrationText(const char *text, TiffCalibration &c)
{
    // Our own tag is a few hundred bytes; what lies beyond the cap of every line cannot be ours.
    const qsizetype length = qsizetype(strnlen(text, kMaxCalibrationTagBytes));
    const QStringList lines = QString::fromUtf8(text, length).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first() != QLatin1String(kCalibrationHeader))
        return;
    TiffCalibration read;
    read.present = true;
    bool valid = true;
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        bool ok = false;
        const double number = value.toDouble(&ok); // C locale
        const auto take = [&](double &into) {
            valid = valid && ok && Units::IsValidCalibration(number);
            into = number;
        };
        if (key == QLatin1String("Unit"))
            read.unit = value.left(kMaxCalibrationText);
        else if (key == QLatin1String("Magnification"))
            read.magnification = value.left(kMaxCalibrationText);
        else if (key == QLatin1String("PixelSize"))
            take(read.pixelSize);
        else if (key == QLatin1String("XYRatio"))
            take(read.xyRatio);
        else if (key == QLatin1String("ScaleFactor"))
            take(read.scaleFactor);
    }
    const double width = read.pixelSize / read.scaleFactor;
    if (!valid || !Units::IsValidCalibration(width) || !Units::IsValidCalibration(width * read.xyRatio))
        return;
    c = read;
}

namespace {

// ---- Reading

// 8- or 16-bit samples in the file's own layout, as a sample image, to 24 bits: grey becomes three
// equal channels, alpha is dropped, "white is zero" is inverted.
void samplesToBgr(const cv::Mat &source, cv::Mat &target, int sixteenBitMaximum, bool minIsWhite)
{
    cv::Mat eight = source;
    if (source.depth() == CV_16U)
        sixteenToEightBits(source, eight, sixteenBitMaximum);
    switch (eight.channels()) {
    case 1: cv::cvtColor(eight, target, cv::COLOR_GRAY2BGR); break;
    case 2: { // grey and alpha: the grey only
        const int fromTo[] = {0, 0, 0, 1, 0, 2};
        cv::mixChannels(&eight, 1, &target, 1, fromTo, 3);
        break;
    }
    case 3: cv::cvtColor(eight, target, cv::COLOR_RGB2BGR); break;
    default: cv::cvtColor(eight, target, cv::COLOR_RGBA2BGR); break;
    }
    if (minIsWhite)
        cv::bitwise_not(target, target);
}

// 8-bit samples, interleaved, in strips: strip by strip straight into the padded layout.
bool readStrips(TIFF *tiff, TiffStream &file, std::uint32_t width, std::uint32_t height, int samples,
                bool minIsWhite, cv::Mat &pixels, QString *why)
{
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    if (scanline <= 0 || std::uint64_t(scanline) < std::uint64_t(width) * samples)
        return fail(why, libtiffReason(file, QStringLiteral("The TIFF rows are invalid.")));
    std::uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
    if (std::int64_t(scanline) * rowsPerStrip > imageLimits().maxBytes)
        return fail(why, QStringLiteral("The TIFF strips are too large."));

    cv::Mat result = createPaddedPixels(int(width), int(height));
    std::vector<std::uint8_t> strip(std::size_t(scanline) * rowsPerStrip);
    for (std::uint32_t row = 0; row < height; row += rowsPerStrip) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - row);
        const tmsize_t wanted = scanline * rows;
        const tmsize_t got = TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, row, 0), strip.data(), wanted);
        if (got < wanted)
            return fail(why, libtiffReason(file, QStringLiteral("The TIFF pixel data are truncated or damaged.")));
        const cv::Mat source(int(rows), int(width), CV_8UC(samples), strip.data(), std::size_t(scanline));
        cv::Mat target = result.rowRange(int(row), int(row + rows));
        samplesToBgr(source, target, 0, minIsWhite);
    }
    pixels = std::move(result);
    return true;
}

// 8- or 16-bit samples in tiles or strips, interleaved or in separate planes, read block by block
// into one sample image (the part of each block that lies inside the image: tiles at the right and
// bottom edges reach beyond it). Signed samples keep their sign in the sample image's depth.
bool readBlocks(TIFF *tiff, TiffStream &file, std::uint32_t width, std::uint32_t height, int samples, int bits,
                bool separate, bool isSigned, cv::Mat &raw, QString *why)
{
    const int bytes = bits / 8;
    const int perBlock = separate ? 1 : samples; // samples of a pixel in one block
    if (!checkDeclaredSize(width, height, samples * bytes, why))
        return false;
    const bool tiled = TIFFIsTiled(tiff);
    std::uint32_t blockWidth = width;
    std::uint32_t blockHeight = height;
    tmsize_t blockBytes = 0;
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &blockWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &blockHeight);
        blockBytes = TIFFTileSize(tiff);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &blockHeight);
        blockHeight = std::clamp<std::uint32_t>(blockHeight, 1, height);
        const tmsize_t scanline = TIFFScanlineSize(tiff);
        blockBytes = scanline > 0 ? scanline * tmsize_t(blockHeight) : 0;
    }
    const std::int64_t rowBytes = std::int64_t(blockWidth) * perBlock * bytes;
    if (blockWidth == 0 || blockHeight == 0 || blockBytes <= 0 || blockBytes < rowBytes * std::int64_t(blockHeight))
        return fail(why, libtiffReason(file, QStringLiteral("The TIFF tiles or strips are invalid.")));
    if (blockBytes > imageLimits().maxBytes)
        return fail(why, QStringLiteral("The TIFF tiles or strips are too large."));

    const int depth = bits == 16 ? (isSigned ? CV_16S : CV_16U) : (isSigned ? CV_8S : CV_8U);
    raw.create(int(height), int(width), CV_MAKETYPE(depth, samples));
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockBytes));
    // 64-bit steps: a block far wider than the image must not wrap back into it.
    for (int plane = 0; plane < (separate ? samples : 1); ++plane)
        for (std::uint64_t y = 0; y < height; y += blockHeight)
            for (std::uint64_t x = 0; x < width; x += blockWidth) {
                const std::uint32_t rows = std::uint32_t(std::min<std::uint64_t>(blockHeight, height - y));
                const std::uint32_t columns = std::uint32_t(std::min<std::uint64_t>(blockWidth, width - x));
                // A strip at the bottom may be shorter; a tile is always whole.
                const tmsize_t wanted = tiled ? blockBytes : tmsize_t(rowBytes) * tmsize_t(rows);
                const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, std::uint32_t(x), std::uint32_t(y), 0, std::uint16_t(plane)),
                                                                 block.data(), wanted)
                                           : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, std::uint32_t(y), std::uint16_t(plane)),
                                                                  block.data(), wanted);
                if (got < wanted)
                    return fail(why, libtiffReason(file, QStringLiteral("The TIFF pixel data are truncated or damaged.")));
                for (std::uint32_t r = 0; r < rows; ++r) {
                    const std::uint8_t *from = block.data() + std::size_t(rowBytes) * r;
                    std::uint8_t *to = raw.ptr(int(y + r)) + std::size_t(x) * std::size_t(samples * bytes);
                    if (!separate) {
                        std::memcpy(to, from, std::size_t(columns) * samples * bytes);
                        continue;
                    }
                    for (std::uint32_t c = 0; c < columns; ++c)
                        std::memcpy(to + (std::size_t(c) * samples + plane) * bytes, from + std::size_t(c) * bytes,
                                    std::size_t(bytes));
                }
            }
    return true;
}

// Signed samples shifted to unsigned ones: by half the range of the fewest bits, at least 8, that hold
// every colour sample (alpha left out), so 0 becomes the middle grey and the proportions stay, as
// the unsigned rule keeps them. Gives the largest value the result can hold.
int signedToUnsigned(const cv::Mat &raw, int colourChannels, cv::Mat &unsignedSamples)
{
    const int channels = raw.channels();
    const int used = std::clamp(colourChannels, 1, channels);
    int lowest = 0;
    int highest = 0;
    for (int y = 0; y < raw.rows; ++y)
        for (int x = 0; x < raw.cols; ++x)
            for (int c = 0; c < used; ++c) {
                const int v = raw.depth() == CV_16S ? raw.ptr<std::int16_t>(y)[x * channels + c]
                                                    : raw.ptr<std::int8_t>(y)[x * channels + c];
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
    int bits = 8;
    while (bits < 16 && (lowest < -(1 << (bits - 1)) || highest > (1 << (bits - 1)) - 1))
        ++bits;
    raw.convertTo(unsignedSamples, CV_16U, 1.0, double(1 << (bits - 1)));
    return (1 << bits) - 1;
}

// The picture as a viewer shows it: the samples as stored turned and mirrored by the Orientation
// tag (2 mirrored left-right, 3 turned half round, 4 mirrored top-bottom, 5 transposed, 6 turned
// clockwise, 7 transposed and turned half round, 8 turned anticlockwise); 1 is the picture as stored.
cv::Mat oriented(const cv::Mat &stored, int orientation)
{
    if (orientation == ORIENTATION_TOPLEFT)
        return stored;
    const bool across = orientation >= ORIENTATION_LEFTTOP;
    cv::Mat shown = createPaddedPixels(across ? stored.rows : stored.cols, across ? stored.cols : stored.rows);
    switch (orientation) {
    case ORIENTATION_TOPRIGHT: cv::flip(stored, shown, 1); break;
    case ORIENTATION_BOTRIGHT: cv::flip(stored, shown, -1); break;
    case ORIENTATION_BOTLEFT: cv::flip(stored, shown, 0); break;
    case ORIENTATION_LEFTTOP: cv::transpose(stored, shown); break;
    case ORIENTATION_RIGHTTOP: cv::rotate(stored, shown, cv::ROTATE_90_CLOCKWISE); break;
    case ORIENTATION_RIGHTBOT: {
        cv::Mat transposed;
        cv::transpose(stored, transposed);
        cv::flip(transposed, shown, -1);
        break;
    }
    case ORIENTATION_LEFTBOT: cv::rotate(stored, shown, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    }
    return shown;
}

// Any other kind of TIFF that libtiff can render (palette, YCbCr, 1, 2 and 4 bits, ...), in the order
// the file stores its rows: libtiff is asked for the file's own orientation, so that it turns
// nothing (it would mirror orientations 5 to 8 without transposing them).
bool readRgba(TIFF *tiff, TiffStream &file, std::uint32_t width, std::uint32_t height, int orientation,
              cv::Mat &pixels, QString *why)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        return fail(why, QStringLiteral("The TIFF image is of a kind that cannot be read (%1).")
                             .arg(QString::fromLocal8Bit(message)));
    if (!checkDeclaredSize(width, height, 4, why))
        return false;
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), orientation, 1))
        return fail(why, libtiffReason(file, QStringLiteral("The TIFF pixel data are truncated or damaged.")));
    // Each value holds red in its low byte: bytes R, G, B, A in memory on this little-endian machine.
    cv::Mat rgba(int(height), int(width), CV_8UC4, raster.data());
    cv::Mat result = createPaddedPixels(int(width), int(height));
    cv::cvtColor(rgba, result, cv::COLOR_RGBA2BGR);
    pixels = std::move(result);
    return true;
}

} // namespace

bool decodeTiff(const std::uint8_t *data, std::size_t size, cv::Mat &pixels, TiffCalibration &calibration,
                QString *why)
{
    TiffStream file;
    file.data = data;
    file.size = size;
    TiffHandle handle;
    handle.tiff = openStream(file, "r");
    if (!handle.tiff)
        return fail(why, libtiffReason(file, QStringLiteral("The TIFF file is damaged.")));
    TIFF *tiff = handle.tiff;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return fail(why, QStringLiteral("The TIFF file gives no image size."));
    if (!checkDeclaredSize(width, height, 3, why))
        return false;

    std::uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    std::uint16_t orientation = ORIENTATION_TOPLEFT, photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

    const bool grey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)
                      && (samples == 1 || samples == 2);
    const bool rgb = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
    const bool isSigned = format == SAMPLEFORMAT_INT;
    // Grey and RGB samples of 8 and 16 bits, unsigned or signed, are read as they are stored, in
    // strips or tiles; every other kind goes through libtiff's RGBA rendering, which knows the rest
    // but renders 8 unsigned bits. Either way the rows come in the file's order and are turned by
    // the Orientation tag afterwards.
    const bool direct = (planar == PLANARCONFIG_CONTIG || planar == PLANARCONFIG_SEPARATE)
                        && (bits == 8 || bits == 16) && (format == SAMPLEFORMAT_UINT || isSigned)
                        && (grey || rgb);
    if (format == SAMPLEFORMAT_IEEEFP)
        return fail(why, QStringLiteral("The TIFF image holds floating-point samples, which give no grey levels "
                                        "of their own; it cannot be read."));
    if (isSigned && !direct)
        return fail(why, QStringLiteral("The TIFF image holds signed samples of a kind that cannot be read "
                                        "(%1 bits, %2 samples a pixel).").arg(bits).arg(samples));
    const bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    // The largest value the samples use, when the file says so (a 12-bit camera's 4095).
    std::uint16_t declaredMaximum = 0;
    if (!TIFFGetField(tiff, TIFFTAG_MAXSAMPLEVALUE, &declaredMaximum))
        declaredMaximum = 0;

    TiffCalibration found;
    const char *text = nullptr;
    if (TIFFGetField(tiff, ttag_t(kCalibrationTag), &text) && text)
        parseCalibrationText(text, found);

    cv::Mat result;
    try {
        if (!direct) {
            if (!readRgba(tiff, file, width, height, orientation, result, why))
                return false;
        } else if (bits == 8 && !isSigned && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tiff)) {
            if (!readStrips(tiff, file, width, height, samples, minIsWhite, result, why))
                return false;
        } else {
            cv::Mat raw;
            if (!readBlocks(tiff, file, width, height, samples, bits, planar == PLANARCONFIG_SEPARATE, isSigned, raw,
                            why))
                return false;
            const int colourChannels = samples == 2 || samples == 4 ? samples - 1 : samples;
            int maximum = 255;
            if (isSigned) {
                cv::Mat shifted;
                maximum = signedToUnsigned(raw, colourChannels, shifted);
                raw = std::move(shifted);
            } else if (bits == 16) {
                maximum = sixteenBitMaximum(raw, colourChannels, declaredMaximum);
            }
            result = createPaddedPixels(int(width), int(height));
            samplesToBgr(raw, result, maximum, minIsWhite);
        }
        result = oriented(result, orientation);
    } catch (const cv::Exception &e) {
        if (e.code == cv::Error::StsNoMem)
            throw std::bad_alloc();
        return fail(why, QStringLiteral("The TIFF image cannot be converted."));
    }
    // libtiff carries on past some damage (a tag whose value lies beyond the end of the file is
    // dropped, for one); whatever it called an error makes the file unreadable here.
    if (!file.error.isEmpty())
        return fail(why, libtiffReason(file, QStringLiteral("The TIFF file is damaged.")));
    pixels = std::move(result);
    calibration = found;
    return true;
}

namespace {

// The layout of our TIFF files, and of each strip's own TIFF while it is compressed: 8-bit RGB,
// LZW with the horizontal predictor, `rowsPerStrip` rows to a strip.
void setRgbLzwLayout(TIFF *tiff, std::uint32_t width, std::uint32_t height, std::uint32_t rowsPerStrip)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
}

// One strip as libtiff compresses it (LZW with the horizontal predictor, which starts again on every
// row): each strip is compressed in a TIFF of its own in memory and its bytes taken from there, so
// that several can be compressed at once and the file holds what one libtiff handle would have
// written.
struct EncodedStrip
{
    std::vector<std::uint8_t> file;  // the TIFF in memory, kept for its room
    std::vector<std::uint8_t> rgb;   // the strip's rows in the file's order of samples
    std::vector<std::uint8_t> bytes; // the compressed strip
    QString error; // why it failed, as the save says it
    bool ok = false;
};

void encodeStrip(const cv::Mat &rows, EncodedStrip &strip)
{
    const QString cannotWrite = QStringLiteral("The TIFF file cannot be written.");
    strip.ok = false;
    strip.error.clear();
    strip.file.clear();
    try {
        const std::size_t rowBytes = std::size_t(rows.cols) * 3;
        strip.rgb.resize(rowBytes * std::size_t(rows.rows));
        cv::Mat target(rows.rows, rows.cols, CV_8UC3, strip.rgb.data(), rowBytes);
        cv::cvtColor(rows, target, cv::COLOR_BGR2RGB);

        TiffStream memory;
        memory.memory = &strip.file;
        TiffHandle handle;
        handle.tiff = openStream(memory, "w");
        TIFF *tiff = handle.tiff;
        if (!tiff) {
            strip.error = libtiffReason(memory, cannotWrite);
            return;
        }
        setRgbLzwLayout(tiff, std::uint32_t(rows.cols), std::uint32_t(rows.rows), std::uint32_t(rows.rows));
        std::uint64_t *offsets = nullptr;
        std::uint64_t *sizes = nullptr;
        if (TIFFWriteEncodedStrip(tiff, 0, strip.rgb.data(), tmsize_t(strip.rgb.size())) < 0
            || !TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes)
            || !offsets || !sizes || offsets[0] + sizes[0] > strip.file.size()) {
            strip.error = libtiffReason(memory, cannotWrite);
            return;
        }
        strip.bytes.assign(strip.file.begin() + std::ptrdiff_t(offsets[0]),
                           strip.file.begin() + std::ptrdiff_t(offsets[0] + sizes[0]));
        strip.ok = true;
    } catch (const std::bad_alloc &) {
        strip.error = cannotWrite + QStringLiteral(" (not enough memory)");
    }
}

} // namespace

bool writeTiff(const cv::Mat &pixels, const TiffCalibration &calibration, int fd, QString *why)
{
    if (pixels.empty() || pixels.type() != CV_8UC3)
        return fail(why, QStringLiteral("There is no image to save."));
    TiffStream file;
    file.fd = fd;
    TiffHandle handle;
    handle.tiff = openStream(file, "w");
    if (!handle.tiff)
        return fail(why, libtiffReason(file, QStringLiteral("The TIFF file cannot be written.")));
    TIFF *tiff = handle.tiff;

    const std::uint32_t width = std::uint32_t(pixels.cols);
    const std::uint32_t height = std::uint32_t(pixels.rows);
    const std::size_t rowBytes = std::size_t(width) * 3;
    // Strips of about 64 KiB: small enough to stream, large enough for LZW to find its patterns.
    const std::uint32_t rowsPerStrip = std::clamp<std::uint32_t>(std::uint32_t((64 * 1024) / rowBytes), 1, height);
    setRgbLzwLayout(tiff, width, height, rowsPerStrip);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_SOFTWARE, "Lumaxis");

    // Calibrated units per image pixel, as other programs read them from the resolution tags.
    const double perCm = centimetresPer(calibration.unit);
    if (perCm > 0.0) {
        const double xCm = calibration.pixelSize / calibration.scaleFactor * perCm;
        const double yCm = xCm * calibration.xyRatio;
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(1.0 / xCm));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(1.0 / yCm));
    }
    const QByteArray text = calibrationText(calibration);
    TIFFSetField(tiff, ttag_t(kCalibrationTag), text.constData());

    // The strips are compressed on all cores, a batch at a time, and written in order as they are.
    const std::uint32_t stripCount = (height + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t batchSize = std::uint32_t(std::max(1, cv::getNumThreads())) * 4;
    std::vector<EncodedStrip> batch(std::min(batchSize, stripCount));
    for (std::uint32_t first = 0; first < stripCount; first += batchSize) {
        const std::uint32_t count = std::min(batchSize, stripCount - first);
        cv::parallel_for_(
            cv::Range(0, int(count)),
            [&](const cv::Range &range) {
                for (int i = range.start; i < range.end; ++i) {
                    const std::uint32_t row = (first + std::uint32_t(i)) * rowsPerStrip;
                    const std::uint32_t rows = std::min(rowsPerStrip, height - row);
                    encodeStrip(pixels.rowRange(int(row), int(row + rows)), batch[std::size_t(i)]);
                }
            },
            int(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            const EncodedStrip &strip = batch[i];
            if (!strip.ok)
                return fail(why, strip.error);
            if (TIFFWriteRawStrip(tiff, first + i, const_cast<std::uint8_t *>(strip.bytes.data()),
                                  tmsize_t(strip.bytes.size())) < 0)
                return fail(why, libtiffReason(file, QStringLiteral("The TIFF file cannot be written.")));
        }
    }
    if (!TIFFWriteDirectory(tiff))
        return fail(why, libtiffReason(file, QStringLiteral("The TIFF file cannot be written.")));
    TIFFClose(handle.tiff);
    handle.tiff = nullptr;
    if (!file.error.isEmpty() || file.writeErrno != 0)
        return fail(why, libtiffReason(file, QStringLiteral("The TIFF file cannot be written.")));
    return true;
}

} // namespace imaging
