/*
 * Examines dragged data for local files and for an image, keeping both results until the next
 * examination or until they are cleared.
 */
#include "libs/imaging/OleImageDropTarget.h"

#include "libs/imaging/OleImageDataSource.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>


#include <new>

COleFilenameListDropTarget::~COleFilenameListDropTarget() = default;

bool COleFilenameListDropTarget::Examine(const QMimeData *data)
{
    m_fileNames.clear();
    if (!data || !data->hasUrls())
        return false;
    // Web addresses and other remote links are skipped, so a drag with nothing else counts as
    // empty.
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
    // Runs first so that the file names are filled in even when an image is found, and so that
    // files alone still make the drag acceptable if no image can be taken.
    const bool files = COleFilenameListDropTarget::Examine(data);
    try {
        // An image of this program comes whole, with its calibration and data; any other picture
        // brings its pixels.
        for (const QString &format : {imageformats::DibReference(), imageformats::DibReferenceWithMeasures(),
                                      imageformats::OriginalDibReference()}) {
            if (const CImageInfo *own = COleImageDataSource::ReferencedImage(data, format)) {
                // A copy is taken because the referenced image belongs to the drag's data and goes
                // away with it.
                m_image = std::make_unique<CImageInfo>(*own);
                return true;
            }
        }
        if (!data || !data->hasImage())
            return files;
        auto image = std::make_unique<CImageInfo>();
        if (!imageformats::ImageFromPicture(qvariant_cast<QImage>(data->imageData()), *image))
            return files;
        m_image = std::move(image);
    } catch (const std::bad_alloc &) {
        m_image.reset();
        return files;
    }
    return true;
}
