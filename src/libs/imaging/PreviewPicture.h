#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace imaging {

// A small picture of an image file, for thumbnails.
struct PreviewPicture
{
    QImage picture;  // fits the box it was made for, proportions kept; never larger than the image
    QSize box;       // that box
    bool whole = false; // the image was no larger than the box, so the picture is the whole image

    // Whether the picture is good enough for a box: made for one at least as large, or whole.
    bool covers(const QSize &other) const
    {
        return !picture.isNull() && (whole || (other.width() <= box.width() && other.height() <= box.height()));
    }
};

// Reads the image file at path (BMP, PNG, JPEG, TIFF, recognised by content as the image loads
// them, with the same checks) into a picture that fits box. A JPEG is decoded at a reduced size
// when that still covers the box. False with the reason in `why` when the file cannot be read.
// Safe to call on any thread.
bool loadPreviewPicture(const QString &path, const QSize &box, PreviewPicture &result, QString *why = nullptr);

} // namespace imaging
