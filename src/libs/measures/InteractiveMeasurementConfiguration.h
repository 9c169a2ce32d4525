#pragma once

#include <QString>

// Settings of the interactive spreadsheet mode: the template, whether and how the program's windows
// are tiled beside the sheet, and how the cell cursor moves after each result.
struct CInteractiveMeasurementConfiguration
{
    int m_nTemplateType = 0;
    QString m_strTemplateName;
    int m_bTileWindows = 1;
    int m_nTileDirection = 0;
    int m_nWindowSize = 70; // percent
    int m_bAutoMove = 1;
    int m_nMoveDirection = 1;

    friend bool operator==(const CInteractiveMeasurementConfiguration &,
                           const CInteractiveMeasurementConfiguration &) = default;
};
