#pragma once

#include "platform/Serializable.h"

// The position of the scale bar a routine burns into the image: one of nine places, in the order of
// the scale-bar dialog's buttons (0 top left ... 4 middle ... 8 bottom right). The steps keep one and
// the scale-bar dialog edits a copy.
class CRulerObject : public platform::Serializable
{
    LUMAXIS_SERIAL(CRulerObject)
public:
    CRulerObject() = default;
    CRulerObject(const CRulerObject &other) = default;
    CRulerObject &operator=(const CRulerObject &other);

    // Version word 1, then the position.
    void serialize(platform::Archive &archive) override;

    int position = 8;
};
