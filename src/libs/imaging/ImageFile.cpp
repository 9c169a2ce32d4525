// Loading and saving of CImageInfo: BMP, PNG, JPEG and TIFF.

#include "libs/imaging/ImageInfo.h"

#include "libs/imaging/DibCodec.h"
#include "libs/imaging/ImageFileDecoder.h"
#include "libs/imaging/ImagingDetail.h"
#include "libs/imaging/TiffIo.h"
#include "libs/util/RetCode.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <new>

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

    // Decode straight from the mapped file; read it when it cannot be mapped.
    QByteArray contents;
    const std::uint8_t *data = file.map(0, size);
    if (!data) {
        contents = file.readAll();
        if (contents.size() != size)
            return failed(file.errorString());
        data = reinterpret_cast<const std::uint8_t *>(contents.constData());
    }

    imaging::DecodedImage decoded;
    QString reason;
    try {
        if (!imaging::decodeImageFile(data, std::size_t(size), decoded, &reason))
            return failed(reason);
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

    // Written to a temporary file beside the target and renamed over it at the end, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return CRetCode::Failure(QStringLiteral("Cannot write \"%1\": %2").arg(shown, file.errorString()));

    QString reason;
    bool written = false;
    try {
        if (format == FileFormat::Bmp) {
            written = imaging::writeBmp(mat(), file);
        } else {
            std::vector<std::uint8_t> encoded;
            if (format == FileFormat::Tiff) {
                imaging::TiffCalibration calibration;
                calibration.present = true;
                calibration.unit = m_unit;
                calibration.magnification = GetMagnification();
                calibration.pixelSize = m_pixelSize;
                calibration.xyRatio = m_xyRatio;
                calibration.scaleFactor = m_scaleFactor;
                written = imaging::encodeTiff(mat(), calibration, encoded, &reason);
            } else if (format == FileFormat::Jpeg) {
                const std::vector<int> parameters{cv::IMWRITE_JPEG_QUALITY, std::clamp(quality, 1, 100)};
                written = cv::imencode(".jpg", mat(), encoded, parameters);
            } else {
                written = cv::imencode(".png", mat(), encoded);
            }
            written = written
                      && file.write(reinterpret_cast<const char *>(encoded.data()), qint64(encoded.size()))
                             == qint64(encoded.size());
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
        file.cancelWriting();
        return CRetCode::Failure(QStringLiteral("Cannot write \"%1\": %2").arg(shown, reason));
    }
    if (!file.commit())
        return CRetCode::Failure(QStringLiteral("Cannot write \"%1\": %2").arg(shown, file.errorString()));
    return CRetCode::Success();
}
