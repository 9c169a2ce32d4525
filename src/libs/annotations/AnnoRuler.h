#pragma once

#include "libs/annotations/AnnoObject.h"
#include "libs/annotations/RulerProperties.h"

#include <QPoint>
#include <QRect>
#include <QString>

class CImageInfo;
class QPainter;

// A scale bar: a bar of a round calibrated length (1, 2 or 5 times a power of ten, near a fifth of the
// image's width) with its length written above it. Its top-left corner is at the anchor point, in image
// pixels.
class CAnnoRuler : public CAnnoObject
{
    LUMAXIS_SERIAL(CAnnoRuler)
public:
    // An empty bar, for reading one from an archive.
    CAnnoRuler();
    // The calibration is the pixel width and height and the divisor of the image (calibrated units per
    // pixel are pixel width / divisor); a divisor or pixel width of zero or less gives a bar in pixels.
    CAnnoRuler(const QPoint &anchor, double pixelWidth, double pixelHeight, double scaleFactor,
               int imageWidth, int imageHeight, const QString &unit, const QString &magnification,
               const CRulerProperties &properties);

    // A bar for the image at the anchor, with the settings of "Ruler" for the image's magnification.
    static std::unique_ptr<CAnnoRuler> CreateForImage(const CImageInfo &image, const QPoint &anchor);

    std::unique_ptr<CAnnotation> clone() const override;
    void serialize(platform::Archive &archive) override;

    // The settings are those of "Ruler" for the bar's magnification.
    void SaveProperties() const override;
    void LoadProperties() override;
    bool EditProperties(QWidget *parent) override;

    // The bar and its text in client pixels of a view scrolled to (scrollX, scrollY) image pixels at
    // the zoom; at (0, 0, 1.0) in image pixels. The text is centred over the bar; where it is wider
    // than the bar, the bounds reach as far as the text does. `flag` is accepted for the callers,
    // which pass 1.
    QRect GetBoundsRect(int scrollX, int scrollY, double zoom, int flag) const override;
    void Move(int dx, int dy) override;
    bool TestObject(const QPoint &image) const override;
    std::vector<QPointF> GetAdornerPoints() const override;
    void MoveAdorner(int adorner, const QPointF &image) override;
    void Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const override;

    QPoint GetAnchor() const { return m_anchor; }
    double GetBarLength() const { return m_dBarLength; } // calibrated
    int GetBarPixels() const { return m_nBarPixels; }
    QString GetText() const;
    const CRulerProperties &GetProperties() const { return m_properties; }

    // How the bar was placed: 2 when the program placed it at an anchor.
    int m_nMode = 0;

protected:
    int BeginCreation(const QPointF &image) override;

private:
    // The bar's length from the calibration.
    void measure();
    // The width the text takes at the bar's text size, image pixels, with a pixel of room each side.
    int textWidth() const;

    QPoint m_anchor;
    double m_pixelWidth = 0.0;
    double m_pixelHeight = 0.0;
    double m_scaleFactor = 0.0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    QString m_unit;
    QString m_magnification;
    CRulerProperties m_properties;
    double m_dBarLength = 0.0;
    int m_nBarPixels = 0;
};
