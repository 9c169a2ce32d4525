// Loading and saving of CImageInfo: BMP, PNG, JPEG and TIFF.

#include "libs/imaging/ImageInfo.h"

#include "libs/imaging/DibCodec.h"
#include "libs/imaging/ImageFileDecoder.h"
#include "libs/imaging/ImagingDetail.h"
#include "libs/imaging/OpenCvCodecs.h"
#include "libs/imaging/PngWriter.h"
#include "libs/imaging/TiffIo.h"
#include "libs/util/RetCode.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/core.hpp>

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

enum class FileFormat { None, Bmp, Png, Jpeg, Tiff };

FileFormat formatOfName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp") || suffix == QLatin1String("dib"))
        return FileFormat::Bmp;
    if (suffix == QLatin1String("png"))
        return FileFormat::Png;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpe"))
        return FileFormat::Jpeg;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return FileFormat::Tiff;
    return FileFormat::None;
}

QString cannotLoad(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot load \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

// Reads the rows of an uncompressed 24-bit BMP straight into the padded layout, whose rows are
// laid out as the file's: one vectored read per batch of rows, no copy in between.
bool readBmpRows(QFile &file, const imaging::BmpRowsInFile &rows, cv::Mat &pixels, QString *why)
{
    cv::Mat result = imaging::createPaddedPixels(rows.width, rows.height);
    const std::size_t stride = std::size_t(imaging::paddedStride(rows.width));
    const int fd = file.handle();
    std::vector<iovec> batch;
    std::uint64_t offset = rows.offset;
    for (int stored = 0; stored < rows.height;) {
        const int count = std::min(rows.height - stored, IOV_MAX);
        batch.clear();
        for (int i = 0; i < count; ++i) {
            const int y = rows.topDown ? stored + i : rows.height - 1 - (stored + i);
            batch.push_back(iovec{result.ptr(y), stride});
        }
        // A regular file gives the whole batch at once; carry on row by row after a short read.
        std::size_t done = 0;
        const ssize_t got = preadv(fd, batch.data(), count, off_t(offset));
        if (got > 0)
            done = std::size_t(got);
        for (std::size_t at = done; at < std::size_t(count) * stride;) {
            const std::size_t row = at / stride;
            const std::size_t within = at % stride;
            const ssize_t n = pread(fd, static_cast<char *>(batch[row].iov_base) + within, stride - within,
                                    off_t(offset + at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (why)
                    *why = n == 0 ? QStringLiteral("The bitmap is truncated.") : QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            at += std::size_t(n);
        }
        offset += std::uint64_t(count) * stride;
        stored += count;
    }
    // The file's row padding may hold anything; the layout keeps it zero.
    const std::size_t used = std::size_t(rows.width) * 3;
    for (int y = 0; stride != used && y < rows.height; ++y)
        std::memset(result.ptr(y) + used, 0, stride - used);
    pixels = std::move(result);
    return true;
}

// The whole file mapped read-only. Pages are read as the decoder reaches them; readAhead() reads them
// all in at once (one request to the kernel instead of a fault per page), for files whose size
// fits the image their header declares.
class MappedFile
{
public:
    MappedFile(int fd, std::size_t size)
        : m_size(size)
    {
        void *address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        m_data = address == MAP_FAILED ? nullptr : static_cast<const std::uint8_t *>(address);
    }
    ~MappedFile()
    {
        if (m_data)
            munmap(const_cast<std::uint8_t *>(m_data), m_size);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const std::uint8_t *data() const { return m_data; }

    void readAhead() const
    {
        void *address = const_cast<std::uint8_t *>(m_data);
        if (m_data && madvise(address, m_size, MADV_POPULATE_READ) != 0)
            madvise(address, m_size, MADV_WILLNEED); // kernels before 5.14
    }

private:
    const std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace

bool CImageInfo::SupportsLoadingFileFormat(const QString &path)
{
    return formatOfName(path) != FileFormat::None;
}

bool CImageInfo::SupportsSavingFileFormat(const QString &path)
{
    return formatOfName(path) != FileFormat::None;
}

int CImageInfo::LoadImage(const QString &path, QString *error)
{
    auto failed = [&](const QString &reason) {
        if (error)
            *error = cannotLoad(path, reason);
        return 0;
    };

    const QFileInfo info(path);
    if (!info.exists())
        return failed(QStringLiteral("The file does not exist."));
    if (info.isDir())
        return failed(QStringLiteral("It is a folder, not a file."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    const qint64 size = file.size();
    if (size == 0)
        return failed(QStringLiteral("The file is empty."));
    // Nothing is mapped or read of a file larger than any image the decoders take.
    if (std::uint64_t(size) > imaging::kMaxImageFileBytes)
        return failed(QStringLiteral("The file is too large."));

    imaging::DecodedImage decoded;
    QString reason;
    try {
        // Uncompressed 24-bit bitmaps are read straight into place; every other file is decoded
        // from memory: mapped, or read when it cannot be mapped.
        const QByteArray head = file.read(2048);
        imaging::BmpRowsInFile rows;
        imaging::BmpReading bmp = imaging::BmpReading::Decode;
        if (head.startsWith("BM")) {
            bmp = imaging::bmpReading(reinterpret_cast<const std::uint8_t *>(head.constData()),
                                      std::size_t(head.size()), std::uint64_t(size), rows, &reason);
            if (bmp == imaging::BmpReading::Invalid)
                return failed(reason);
        }
        if (bmp == imaging::BmpReading::Direct) {
            if (!readBmpRows(file, rows, decoded.pixels, &reason))
                return failed(reason);
        } else {
            QByteArray contents;
            const MappedFile mapped(file.handle(), std::size_t(size));
            const std::uint8_t *data = mapped.data();
            if (data) {
                // Read ahead only what the image can need: a file far larger than the pixels its
                // header declares is read as far as the decoder goes, not in full.
                const std::int64_t declared = imaging::declaredPixelBytes(data, std::size_t(size));
                if (declared >= 0 && size <= 2 * declared + (std::int64_t(1) << 20))
                    mapped.readAhead();
            } else {
                file.seek(0);
                contents = file.readAll();
                if (contents.size() != size)
                    return failed(file.errorString());
                data = reinterpret_cast<const std::uint8_t *>(contents.constData());
            }
            if (!imaging::decodeImageFile(data, std::size_t(size), decoded, &reason))
                return failed(reason);
        }
    } catch (const std::bad_alloc &) {
        return failed(QStringLiteral("There is not enough memory for the image."));
    }

    // Everything is in hand: only now does this image change.
    CImageInfo loaded;
    loaded.mat() = std::move(decoded.pixels);
    if (decoded.calibration.present) {
        loaded.SetUnit(decoded.calibration.unit);
        loaded.SetMagnification(decoded.calibration.magnification);
        loaded.SetPixelSize(decoded.calibration.pixelSize);
        loaded.SetXYRatio(decoded.calibration.xyRatio);
        loaded.SetScaleFactor(decoded.calibration.scaleFactor);
    }
    loaded.SetTitle(info.fileName());
    *this = std::move(loaded);
    return 1;
}

CRetCode CImageInfo::SaveImage(const QString &path, int quality, int /*flag*/) const
{
    const QString shown = QDir::toNativeSeparators(path);
    const FileFormat format = formatOfName(path);
    if (format == FileFormat::None)
        return CRetCode::Failure(QStringLiteral("\"%1\" has no image file extension that can be saved "
                                                "(.bmp, .png, .jpg, .tif).").arg(shown));
    if (IsEmpty())
        return CRetCode::Failure(QStringLiteral("There is no image to save as \"%1\".").arg(shown));

    // Replaced whole, and on the disk when the save says so: a micrograph is often the only copy.
    platform::AtomicFile file(path);
    if (!file.open())
        return CRetCode::Failure(QStringLiteral("Cannot write \"%1\": %2").arg(shown, file.errorString()));

    QString reason;
    bool written = false;
    try {
        switch (format) {
        case FileFormat::Bmp:
            errno = 0;
            written = imaging::writeBmp(mat(), file.handle());
            if (!written)
                reason = errno != 0 ? platform::systemErrorText(errno)
                                    : QStringLiteral("The image is too large for a BMP file.");
            break;
        case FileFormat::Tiff: {
            imaging::TiffCalibration calibration;
            calibration.present = true;
            calibration.unit = m_unit;
            calibration.magnification = GetMagnification();
            calibration.pixelSize = m_pixelSize;
            calibration.xyRatio = m_xyRatio;
            calibration.scaleFactor = m_scaleFactor;
            written = imaging::writeTiff(mat(), calibration, file.handle(), &reason);
            break;
        }
        case FileFormat::Png:
            written = imaging::writePng(mat(), file.handle(), &reason);
            break;
        case FileFormat::Jpeg:
        case FileFormat::None: {
            // Encoded in memory, so that every byte reaches the file through the checked writes.
            std::vector<uchar> encoded;
            written = opencvcodecs::imencode(".jpg", mat(), encoded,
                                             std::vector<int>{cv::IMWRITE_JPEG_QUALITY, std::clamp(quality, 1, 100)});
            if (!written)
                reason = QStringLiteral("The image cannot be encoded.");
            else if (!file.write(QByteArrayView(reinterpret_cast<const char *>(encoded.data()), qsizetype(encoded.size()))))
                written = false;
            break;
        }
        }
    } catch (const std::bad_alloc &) {
        reason = QStringLiteral("There is not enough memory to encode the image.");
        written = false;
    } catch (const cv::Exception &e) {
        reason = QString::fromStdString(e.msg);
        written = false;
    }
    if (!written) {
        if (reason.isEmpty())
            reason = file.errorString();
        return CRetCode::Failure(QStringLiteral("Cannot write \"%1\": %2").arg(shown, reason));
    }
    if (!file.commit())
        return CRetCode::Failure(QStringLiteral("Cannot write \"%1\": %2").arg(shown, file.errorString()));
    return CRetCode::Success();
}
