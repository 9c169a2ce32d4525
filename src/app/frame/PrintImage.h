#pragma once

#include <QString>

class CImageInfo;
class QImage;
class QPrinter;

// The image's pixels as a QImage (a copy); a null image for an empty one.
QImage ImageToQImage(const CImageInfo &image);

// Prints the image on one page: the header text on top, the image below it scaled to the page
// inside a margin of marginMm millimetres, keeping its aspect. False, with error filled, when the
// image is empty or the printer cannot be started.
bool PrintImageOnPrinter(const CImageInfo &image, const QString &header, int marginMm, QPrinter &printer,
                         QString *error);
