#pragma once

class CMeasure;

// The interactive spreadsheet mode's exporter (CMeasure::m_pExcelTemplateExporter): the program's
// spreadsheet window implements it; the library and the document only hand measurements to it.
class CExcelManualInteractiveMode
{
public:
    virtual ~CExcelManualInteractiveMode() = default;

    // Non-zero when the exporter took the measurement into its current cell.
    virtual int TakeMeasurement(const CMeasure &measure) = 0;
    // Moves on to the next cell; non-zero on success.
    virtual int GoToNextCell() = 0;
    // Takes a measurement out of the sheet again.
    virtual void DeleteMeasurement(const CMeasure &measure) = 0;
};
