#pragma once

#include "libs/imaging/ColorRef.h"

#include <QString>

// Settings of the scale bar: where it is placed on its own (automatic placement at one of nine
// anchors: 0..2 top left, centre, right; 3..5 middle; 6..8 bottom), its colour, thickness and text
// size. Kept in the user's profile under a name ("Ruler"), with values of one magnification in the
// sub-section "<name>/<magnification>" taking precedence.
class CRulerProperties
{
public:
    CRulerProperties() = default;

    // Reads the values; missing or unusable ones keep the defaults.
    void LoadProperties(const QString &name, const QString &magnification);
    // Writes the values for every magnification, and for this one's own section when it has one.
    void SaveProperties(const QString &name, const QString &magnification) const;

    int m_bAutoPlacement = 0;
    int m_nAnchor = 8;         // 0..8
    COLORREF m_Color = RGB(255, 255, 255);
    int m_nThickness = 4;      // image pixels, 1..100
    int m_nFontSize = 16;      // text height in image pixels, 6..200
};
