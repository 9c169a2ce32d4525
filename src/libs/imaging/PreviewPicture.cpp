/*
 * Reads an image file whole, has it decoded with the box as the size wanted, shrinks pixels that
 * still exceed the box and copies them into an image that the result owns. Failures return false
 * with a reason, and the result is not touched before decoding and scaling have succeeded.
 */
#include "libs/imaging/PreviewPicture.h"

#include "libs/imaging/ImageFileDecoder.h"
#include "libs/imaging/ImagingDetail.h"

#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace imaging {

bool loadPreviewPicture(const QString &path, const QSize &box, PreviewPicture &result, QString *why)
{
    if (box.width() < 1 || box.height() < 1)
        return fail(why, QStringLiteral("The picture has no size."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(why, file.errorString());
    const qint64 size = file.size();
    if (size <= 0)
        return fail(why, QStringLiteral("The file is empty."));
    if (size > std::numeric_limits<int>::max())
        return fail(why, QStringLiteral("The file is too large."));

    try {
        // Read, not mapped: a folder being browsed may have files cut short by other programs while
        // they are read, and a mapped file cut short ends the program.
        const QByteArray contents = file.read(size);
        // A short read means that the file shrank or could not be read to its end, so the decoder
        // is not given partial contents.
        if (contents.size() != size)
            return fail(why, QStringLiteral("The file changed while it was read."));
        const auto *data = reinterpret_cast<const uchar *>(contents.constData());
        DecodedImage decoded;
        if (!decodeImageFile(data, std::size_t(size), decoded, why, box.width(), box.height()))
            return false;
        const cv::Mat &pixels = decoded.pixels;
        const bool whole = pixels.cols <= box.width() && pixels.rows <= box.height();
        cv::Mat fitted = pixels;
        if (!whole) {
            // The tighter side decides: 4000 x 3000 pixels in a 160 x 160 box give min(0.04,
            // 0.053) = 0.04, hence 160 x 120. A very narrow image could round to 0, so each side
            // is held to at least 1.
            const double scale = std::min(double(box.width()) / pixels.cols, double(box.height()) / pixels.rows);
            const int width = std::max(1, int(std::lround(pixels.cols * scale)));
            const int height = std::max(1, int(std::lround(pixels.rows * scale)));
            cv::resize(pixels, fitted, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        }
        // The view only borrows the pixels, with their row step; the copy must be made before the
        // matrices are released on return.
        const QImage view(fitted.data, fitted.cols, fitted.rows, qsizetype(fitted.step), QImage::Format_BGR888);
        result.picture = view.copy();
        // QImage reports a failed allocation as a null image, which is turned into the exception
        // handled below.
        if (result.picture.isNull())
            throw std::bad_alloc();
        result.box = box;
        result.whole = whole;
        return true;
    } catch (const std::bad_alloc &) {
        return fail(why, QStringLiteral("There is not enough memory for the picture."));
    } catch (const cv::Exception &e) {
        return fail(why, QString::fromStdString(e.msg));
    }
}

} // namespace imaging
