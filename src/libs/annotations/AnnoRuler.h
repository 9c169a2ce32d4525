#pragma once

#include "libs/annotations/RulerProperties.h"
#include "libs/imaging/Annotation.h"

#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

// A scale bar: a bar of a round calibrated length (1, 2 or 5 times a power of ten, near a fifth of the
// image's width) with its length written above it. Its top-left corner is at the anchor point, in image
// pixels.
class CAnnoRuler : public CAnnotation
{
public:
    // The calibration is the pixel width and height and the divisor of the image (calibrated units per
    // pixel are pixel width / divisor); a divisor or pixel width of zero or less gives a bar in pixels.
    CAnnoRuler(const QPoint &anchor, double pixelWidth, double pixelHeight, double scaleFactor,
               int imageWidth, int imageHeight, const QString &unit, const QString &magnification,
               const CRulerProperties &properties);

    std::unique_ptr<CAnnotation> clone() const override;

    // The bar and its text in client pixels of a view scrolled to (scrollX, scrollY) image pixels at
    // the zoom; at (0, 0, 1.0) in image pixels. `flag` is accepted for the callers, which pass 1.
    QRect GetBoundsRect(int scrollX, int scrollY, double zoom, int flag) const;
    void Move(int dx, int dy);
    void Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const override;

    QPoint GetAnchor() const { return m_anchor; }
    double GetBarLength() const { return m_dBarLength; } // calibrated
    int GetBarPixels() const { return m_nBarPixels; }
    QString GetText() const;

    // How the bar was placed: 2 when the program placed it at an anchor.
    int m_nMode = 0;

private:
    QPoint m_anchor;
    QString m_unit;
    QString m_magnification;
    CRulerProperties m_properties;
    double m_dBarLength = 0.0;
    int m_nBarPixels = 0;
};
