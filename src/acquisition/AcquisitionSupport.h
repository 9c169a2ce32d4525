#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CImageInfo;
class ImageViewModel;
class QMimeData;

// What the montage and multifocus windows share: the image view they take images from, image
// conversions for painting and drag and drop, and file-dialog filters.
namespace acquisition {

// The image view the windows grab from; the program's active image view unless a test set another.
using ViewProvider = std::function<ImageViewModel *()>;
ViewProvider DefaultViewProvider();

// A QImage over the image's pixels (no copy; valid while the image is unchanged).
QImage ToQImage(const CImageInfo &image);
// The image of dragged or pasted data, or null when the data hold none.
std::unique_ptr<CImageInfo> ImageFromMimeData(const QMimeData *data);
// The local files of dragged data, in order.
QStringList FilesFromMimeData(const QMimeData *data);
// Drag data carrying the image.
QMimeData *MimeDataForImage(const CImageInfo &image);

// A filter of the form "Text|*.a;*.b|Text|*.c||" as a Qt file-dialog filter.
QString QtFilter(const QString &pipeFilter);

// The JPEG quality of the system settings (90 without them).
int JpegQuality();
// The configuration's installation folder with the sample subfolder appended (no separator added),
// or empty when no installation folder is configured.
QString SampleFolder(const QString &subfolder);

} // namespace acquisition
