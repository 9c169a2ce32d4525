#pragma once

#include "libs/measures/InteractiveMeasurementConfiguration.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <map>

class CInteractiveSheet;
class CInteractiveSheetWnd;
class CMeasure;

// The interactive spreadsheet mode's exporter (CMeasure::m_pExcelTemplateExporter): a worksheet
// window of the library beside the program, into which each finished measurement is written at
// the cell cursor, which then moves on. Values are in the report unit, rounded to the decimals the
// program shows them with; a value that cannot be computed leaves its cell empty.
//
// Template type 0 starts the program's own worksheet, "Measurements": a table under the header of
// resultlines::Header(), the results window's export layout, in which a measurement takes one line
// per value (name, kind, field, step, quantity, value, unit) and the cursor moves down past them.
// Results copied in when the mode starts (the results window's, resultlines) take the same lines.
//
// Any other type starts from a copy of the first worksheet of the template workbook (.xlsx or
// .csv), named after the file (CInteractiveSheet::MakeWorksheetName makes it valid), the cursor in
// the first free row (or column when moving right). The template decides the columns: a measurement
// fills one line of cells from the cursor, its label, then its values; the line runs across the row
// when the cursor moves down after each measurement, and down the column when it moves right. The
// template itself is never written; the operator saves the sheet from its window (.xlsx or .csv).
//
// With automatic move off the cursor stays where the operator put it, and the next result
// overwrites.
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

    // Writes the measurement at the cursor (its lines of the table, or its label and values); non-zero
    // when it was taken (0 before StartApplication).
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
    // The program's own sheet: one table, a line per value.
    bool isResultsTable() const { return m_config.m_nTemplateType == 0; }
    // Whether a measurement's line of cells runs down a column (the cursor moves right); the results
    // table's lines always run across.
    bool linesRunDown() const { return !isResultsTable() && m_config.m_nMoveDirection == 0; }
    // The measurement's lines of cells, as TakeMeasurement writes them.
    QList<QVariantList> linesOf(const CMeasure &measure) const;

    struct Placement
    {
        int row = 0;
        int column = 0;
        int cells = 0;     // along a line
        int lines = 1;
        bool down = false; // the lines ran down the columns (the direction may change later)
    };

    CInteractiveMeasurementConfiguration m_config;
    QPointer<CInteractiveSheetWnd> m_window;
    std::map<QString, Placement> m_placements; // by measurement UUID
    int m_lastLines = 1; // the lines the measurement written last took: the cursor moves past them
    QString m_lastError;
};
