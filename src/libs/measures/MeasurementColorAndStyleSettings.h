#pragma once

#include "libs/imaging/ColorRef.h"

// How measurements are drawn: colours, line thicknesses and the result labels. Kept in the user's
// profile; a missing, damaged or out-of-range value gives the default. A value: reading happens at
// construction, writing only in Save.
class CMeasurementColorAndStyleSettings
{
public:
    enum LabelBackground { SolidBackground = 0, TransparentBackground = 1 };

    CMeasurementColorAndStyleSettings();

    void Load();
    void Save() const;

    COLORREF m_MainColor;
    int m_nLineThickness;                 // 1..20
    int m_bShowResultLabels;
    int m_nLabelBackground;
    COLORREF m_FontColor;
    COLORREF m_BackgroundColor;
    int m_nFontSize;                     // 6..48
    int m_bShowLabelLine;
    COLORREF m_LabelLineColor;
    int m_nLabelLineThickness;            // 1..20
    int m_nEndBarLength;                 // 1..400

    bool operator==(const CMeasurementColorAndStyleSettings &other) const = default;
};
