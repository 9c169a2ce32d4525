#pragma once

#include "libs/measures/InteractiveMeasurementConfiguration.h"

#include <QPointer>
#include <QString>

#include <map>

class CInteractiveSheet;
class CInteractiveSheetWnd;
class CMeasure;

// The interactive spreadsheet mode's exporter (CMeasure::m_pExcelTemplateExporter): a worksheet
// window of the library beside the program, into which each finished measurement is written at
// the cell cursor, which then moves on.
//
// A measurement fills one line of cells from the cursor: its label, then its values in the report
// unit (an empty cell for a value that cannot be computed). The line runs across the row when the
// cursor moves down after each measurement, and down the column when it moves right, so the results
// form a table. With automatic move off the cursor stays where the operator put it.
//
// Template type 0 starts an empty worksheet; any other type starts from a copy of the first
// worksheet of the template workbook (.xlsx or .csv), the cursor in the first free row (or column
// when moving right). The worksheet is named after the template file, else "Measurements"
// (CInteractiveSheet::MakeWorksheetName makes it valid). The template itself is never written;
// the operator saves the sheet from its window (.xlsx or .csv).
class CExcelManualInteractiveMode
{
public:
    // The largest used area (rows x columns) a template may have: the window holds a grid of it.
    static constexpr qint64 MaxTemplateCells = 4'000'000;

    explicit CExcelManualInteractiveMode(const CInteractiveMeasurementConfiguration &config = {});
    // A sheet holding results not saved stays open on its own, so they are not lost; an empty or
    // saved one closes.
    virtual ~CExcelManualInteractiveMode();
    CExcelManualInteractiveMode(const CExcelManualInteractiveMode &) = delete;
    CExcelManualInteractiveMode &operator=(const CExcelManualInteractiveMode &) = delete;

    const CInteractiveMeasurementConfiguration &GetConfiguration() const { return m_config; }
    void SetConfiguration(const CInteractiveMeasurementConfiguration &config) { m_config = config; }

    // Makes the worksheet (from the template when the type asks for one); non-zero on success, 0 when
    // the template cannot be read or its cells reach further than the window can show
    // (MaxTemplateCells of used area; the reason is shown and kept in GetLastError).
    virtual int StartApplication();
    // Shows the worksheet window; non-zero on success, 0 before StartApplication.
    virtual int ShowApplication();

    // Writes the measurement's label and values at the cursor; non-zero when it was taken (0 before
    // StartApplication).
    virtual int TakeMeasurement(const CMeasure &measure);
    // Moves the cursor on by the configured direction; non-zero when it moved.
    virtual int GoToNextCell();
    // Empties the cells the measurement was last written to and puts the cursor back on its first
    // cell, so the next result takes its place.
    virtual void DeleteMeasurement(const CMeasure &measure);

    // The worksheet and its window; null before StartApplication.
    CInteractiveSheet *GetSheet() const;
    CInteractiveSheetWnd *GetWindow() const;
    QString GetLastError() const { return m_lastError; }

private:
    // Whether a measurement's line of cells runs down a column (the cursor moves right).
    bool linesRunDown() const { return m_config.m_nMoveDirection == 0; }

    struct Placement
    {
        int row = 0;
        int column = 0;
        int cells = 0;
        bool down = false; // the line ran down the column (the direction may change later)
    };

    CInteractiveMeasurementConfiguration m_config;
    QPointer<CInteractiveSheetWnd> m_window;
    std::map<QString, Placement> m_placements; // by measurement UUID
    QString m_lastError;
};
