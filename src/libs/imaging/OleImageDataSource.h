#pragma once

#include "libs/imaging/ImageInfo.h"
#include "platform/Trackable.h"
#include "platform/WindowHandle.h"

#include <QList>
#include <QMimeData>

#include <memory>
#include <vector>

class QImage;

// The program's own formats of an image travelling between its windows by copy or drag. Each holds,
// one to a line, the token of the image (ObjectRef::toTokenText, valid only inside this running
// program), the main window's handle and, for the first, the tokens of the document's measurements.
// No address ever travels; other programs get the pixels as an ordinary image.
namespace imageformats {
QString DibReferenceWithMeasures(); // the image for processing, main window, measurements
QString DibReference();             // the image for processing, main window
QString OriginalDibReference();     // the working image, main window

// The image as 24-bit pixels; false (image unchanged) for a null picture or one larger than the
// largest image the program reads.
bool ImageFromPicture(const QImage &picture, CImageInfo &image);
// The pixels as a picture any program can paste.
QImage PictureFromImage(const CImageInfo &image);
} // namespace imageformats

// An image held for a transfer; the program's formats name it by its token.
class CTransferImage : public CImageInfo, public platform::Trackable
{
public:
    explicit CTransferImage(const CImageInfo &image)
        : CImageInfo(image)
    {
    }
};

// The data a copy or a drag hands out. It owns the copies of the images it names, so a reader in
// this program finds them as they were when the data was made, for as long as the data lives (on the
// clipboard, until it is replaced).
class COleImageDataSource : public QMimeData
{
    Q_OBJECT
public:
    COleImageDataSource();
    ~COleImageDataSource() override;

    // Keeps a copy of the image for the transfer; throws std::bad_alloc when memory runs out.
    const CTransferImage *Keep(const CImageInfo &image);
    // Offers the kept image under a format of the program, with the main window and further objects.
    void SetReference(const QString &format, const CTransferImage *image, platform::WindowHandle mainWindow,
                      const QList<const platform::Trackable *> &more = {});

    // The image a format of the program names in the data, or null: no such format, a token of another
    // running program or of an image that is gone, damaged data.
    static const CImageInfo *ReferencedImage(const QMimeData *data, const QString &format);
    // The tokens after the main window (the measurements of the first format).
    static QList<platform::ObjectRef> ReferencedObjects(const QMimeData *data, const QString &format);

private:
    std::vector<std::unique_ptr<CTransferImage>> m_images;
};
