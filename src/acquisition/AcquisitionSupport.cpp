/*
 * Converts images between CImageInfo, QImage and Qt's drag-and-drop data, rewrites pipe-separated
 * file filters in Qt's form, and reads a few settings with fallbacks. ToQImage is the shared step
 * for painting and for outgoing drag data, and ImageFromMimeData goes the opposite way. The
 * functions keep no state of their own.
 */
#include "acquisition/AcquisitionSupport.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/util/ConfigFile.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include <QMimeData>
#include <QUrl>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace acquisition {

ViewProvider DefaultViewProvider()
{
    return []() -> ImageViewModel * { return GetActiveImageView(); };
}

QImage ToQImage(const CImageInfo &image)
{
    if (image.IsEmpty())
        return {};
    const cv::Mat &pixels = image.mat();
    return QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
}

std::unique_ptr<CImageInfo> ImageFromMimeData(const QMimeData *data)
{
    if (!data || !data->hasImage())
        return nullptr;
    const QImage dropped = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_BGR888);
    if (dropped.isNull())
        return nullptr;
    // The Mat borrows the buffer of dropped, so dropped must live until SetPixels returns. The
    // stride is passed along because QImage pads rows to four bytes: 5 pixels hold 15 bytes but
    // take 16.
    const cv::Mat view(dropped.height(), dropped.width(), CV_8UC3, const_cast<uchar *>(dropped.constBits()),
                       dropped.bytesPerLine());
    auto image = std::make_unique<CImageInfo>();
    if (!image->SetPixels(view))
        return nullptr;
    return image;
}

QStringList FilesFromMimeData(const QMimeData *data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

QMimeData *MimeDataForImage(const CImageInfo &image)
{
    auto *data = new QMimeData;
    // ToQImage only borrows the pixels, and the drag data may outlive the image, so a deep copy
    // goes in.
    data->setImageData(ToQImage(image).copy());
    return data;
}

QString QtFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, and the empty text left by the closing bars ends the loop.
    // "Images|*.a;*.b||" splits into "Images", "*.a;*.b", "" and "", which gives "Images (*.a
    // *.b)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
    }
    return filters.join(QStringLiteral(";;"));
}

int JpegQuality()
{
    const CLumaxisProperties *properties = GetAppProperties();
    return properties ? properties->m_SystemSettings.m_nJpegQuality : 90;
}

QString SampleFolder(const QString &subfolder)
{
    const QString installation =
        GetStringFromConfigFile(QStringLiteral("Installation"), QStringLiteral("InstallationFolder"), QString());
    return installation.isEmpty() ? QString() : installation + subfolder;
}

} // namespace acquisition
