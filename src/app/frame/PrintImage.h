#pragma once

#include <QRect>
#include <QString>

class CImageInfo;
class QImage;
class QPrinter;

// The image's pixels as a QImage (a copy); a null image for an empty one.
QImage ImageToQImage(const CImageInfo &image);

// The part of `area` the image is printed in: as large as fits, from the area's top left corner,
// in the image's true aspect (its width in pixel widths to its height in pixel heights, so pixels
// that are not square print as tall as they are). Empty for an empty image.
QRect PrintedImageRect(const CImageInfo &image, const QRect &area);

// Prints the image on one page: the header text on top, the image below it scaled to the page
// inside a margin of marginMm millimetres, in its true aspect. False, with error filled, when the
// image is empty or the printer cannot be started.
bool PrintImageOnPrinter(const CImageInfo &image, const QString &header, int marginMm, QPrinter &printer,
                         QString *error);
