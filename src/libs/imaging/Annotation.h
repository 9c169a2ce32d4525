#pragma once

#include <memory>

class QPainter;

// Base of the graphic objects that live in an image's annotation list. The image owns them and
// copies them with the image; the annotation library derives the kinds (line, arrow, text, scale
// bar) and adds their drawing and editing.
class CAnnotation
{
public:
    CAnnotation() = default;
    virtual ~CAnnotation() = default;

    // A deep copy of the same kind, for copying the image that holds it.
    virtual std::unique_ptr<CAnnotation> clone() const = 0;
    // Draws the annotation in client pixels of a view scrolled to (scrollX, scrollY) image pixels at
    // the zoom; at (0, 0, 1.0) into the image itself (burn-in). A kind with nothing to show draws
    // nothing.
    virtual void Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const
    {
        (void)painter;
        (void)scrollX;
        (void)scrollY;
        (void)zoom;
    }

protected:
    CAnnotation(const CAnnotation &) = default;
    CAnnotation &operator=(const CAnnotation &) = default;
};
