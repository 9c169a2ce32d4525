/*
 * Packs images for the clipboard or a drag and reads them back. For the program's own windows,
 * Keep stores a copy, SetReference writes its token as text under a private format, and the static
 * readers turn that text back into live objects. For pictures from elsewhere, two conversions lead
 * between QImage and the program's image type.
 */
#include "libs/imaging/OleImageDataSource.h"

#include "libs/imaging/ImageFileDecoder.h"

#include <QImage>

#include <opencv2/core.hpp>

namespace {

QString privateFormat(const char *name)
{
    // Qt on Windows maps a MIME type of this form to the native clipboard format named in the
    // quotes.
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QString::fromLatin1(name));
}

} // namespace

namespace imageformats {

QString DibReferenceWithMeasures()
{
    return privateFormat("CF_POINTER_TO_DIB_REFERENCE_WITH_MEASURES");
}

QString DibReference()
{
    return privateFormat("CF_POINTER_TO_DIB_REFERENCE");
}

QString OriginalDibReference()
{
    return privateFormat("CF_POINTER_TO_ORIGINALDIB_REFERENCE");
}

bool ImageFromPicture(const QImage &picture, CImageInfo &image)
{
    if (picture.isNull())
        return false;
    // Checked in 64 bits, where the product cannot wrap, and before the conversion allocates
    // memory.
    if (std::uint64_t(CImageInfo::StrideForWidth(picture.width())) * std::uint64_t(picture.height())
        > imaging::kMaxImageFileBytes)
        return false;
    const QImage pixels = picture.convertToFormat(QImage::Format_BGR888);
    if (pixels.isNull())
        return false;
    // The view borrows the memory of `pixels`, which must live until SetPixels returns. BGR888 has
    // the byte order of an OpenCV colour image.
    const cv::Mat view(pixels.height(), pixels.width(), CV_8UC3, const_cast<uchar *>(pixels.constBits()),
                       std::size_t(pixels.bytesPerLine()));
    CImageInfo taken;
    if (!taken.SetPixels(view))
        return false;
    image = std::move(taken);
    return true;
}

QImage PictureFromImage(const CImageInfo &image)
{
    if (image.IsEmpty())
        return {};
    const cv::Mat &pixels = image.mat();
    // The inner QImage only borrows the matrix's memory; copy() gives the result its own. The row
    // step is passed since rows may be padded.
    return QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888).copy();
}

} // namespace imageformats

COleImageDataSource::COleImageDataSource() = default;
COleImageDataSource::~COleImageDataSource() = default;

const CTransferImage *COleImageDataSource::Keep(const CImageInfo &image)
{
    // Each image has its own allocation, so pointers handed out earlier survive growth of the
    // vector.
    m_images.push_back(std::make_unique<CTransferImage>(image));
    return m_images.back().get();
}

void COleImageDataSource::SetReference(const QString &format, const CTransferImage *image,
                                       platform::WindowHandle mainWindow, const QList<const platform::Trackable *> &more)
{
    QByteArray data = platform::ObjectRef(image).toTokenText() + '\n' + QByteArray::number(mainWindow.value());
    for (const platform::Trackable *object : more)
        data += '\n' + platform::ObjectRef(object).toTokenText();
    setData(format, data);
}

const CImageInfo *COleImageDataSource::ReferencedImage(const QMimeData *data, const QString &format)
{
    if (!data || !data->hasFormat(format))
        return nullptr;
    const QByteArray bytes = data->data(format);
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0)
        return nullptr;
    const platform::ObjectRef image = platform::ObjectRef::fromTokenText(QByteArrayView(bytes).first(lineEnd));
    return image.as<CTransferImage>();
}

QList<platform::ObjectRef> COleImageDataSource::ReferencedObjects(const QMimeData *data, const QString &format)
{
    QList<platform::ObjectRef> objects;
    if (!data || !data->hasFormat(format))
        return objects;
    const QList<QByteArray> lines = data->data(format).split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const platform::ObjectRef object = platform::ObjectRef::fromTokenText(lines[i]);
        if (object.get())
            objects.append(object);
    }
    return objects;
}
