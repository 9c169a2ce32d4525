#include "libs/imaging/OleImageDropTarget.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <opencv2/core.hpp>

#include <new>

COleFilenameListDropTarget::~COleFilenameListDropTarget() = default;

bool COleFilenameListDropTarget::Examine(const QMimeData *data)
{
    m_fileNames.clear();
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            m_fileNames.append(url.toLocalFile());
    }
    return !m_fileNames.isEmpty();
}

COleImageDropTarget::COleImageDropTarget() = default;
COleImageDropTarget::~COleImageDropTarget() = default;

bool COleImageDropTarget::Examine(const QMimeData *data)
{
    m_image.reset();
    const bool files = COleFilenameListDropTarget::Examine(data);
    if (!data || !data->hasImage())
        return files;
    const QImage dragged = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_BGR888);
    if (dragged.isNull())
        return files;
    try {
        auto image = std::make_unique<CImageInfo>();
        const cv::Mat pixels(dragged.height(), dragged.width(), CV_8UC3, const_cast<uchar *>(dragged.constBits()),
                             std::size_t(dragged.bytesPerLine()));
        if (!image->SetPixels(pixels))
            return files;
        m_image = std::move(image);
    } catch (const std::bad_alloc &) {
        return files;
    }
    return true;
}
