#pragma once

#include <memory>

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

protected:
    CAnnotation(const CAnnotation &) = default;
    CAnnotation &operator=(const CAnnotation &) = default;
};
