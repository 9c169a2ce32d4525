/*
 * Builds a sheet, puts it into a window and writes measurements into it at the cell cursor.
 * StartApplication has to succeed first, because showing, writing, moving and deleting all do
 * nothing without a window. A usual round is TakeMeasurement, which fills cells and remembers
 * their place under the measurement's UUID, then GoToNextCell, which steps past the lines just
 * written. DeleteMeasurement uses the remembered place to empty those cells and take the cursor
 * back.
 */
#include "libs/measures/ExcelManualInteractiveMode.h"

#include "libs/measures/InteractiveSheet.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/measures/Measure.h"
#include "libs/measures/ResultLines.h"
#include "platform/Prompts.h"

#include <QFileInfo>

#include <algorithm>

CExcelManualInteractiveMode::CExcelManualInteractiveMode(const CInteractiveMeasurementConfiguration &config)
    : m_config(config)
{
}

CExcelManualInteractiveMode::~CExcelManualInteractiveMode()
{
    if (!m_window)
        return;
    if (m_window->GetSheet().IsModified()) {
        m_window->Release();
        // StartApplication does not show the window, so one with unsaved results may still be
        // hidden here and has to be made visible to the operator.
        m_window->show();
    } else {
        delete m_window.data();
    }
}

CInteractiveSheetWnd *CExcelManualInteractiveMode::GetWindow() const
{
    return m_window.data();
}

CInteractiveSheet *CExcelManualInteractiveMode::GetSheet() const
{
    return m_window ? &m_window->GetSheet() : nullptr;
}

int CExcelManualInteractiveMode::StartApplication()
{
    m_lastError.clear();
    // The sheet is prepared in a local object and replaces the current one only at the end, so a
    // template that fails leaves the existing window and its placements untouched.
    CInteractiveSheet sheet;
    const bool fromTemplate = m_config.m_nTemplateType != 0;
    if (fromTemplate) {
        if (!sheet.Load(m_config.m_strTemplateName, &m_lastError)) {
            platform::Prompts::current().messageBox(m_lastError, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Error);
            return 0;
        }
        // A stray cell far out (XFD1048576) would make the window's grid too large to allocate.
        if (qint64(sheet.GetUsedRows()) * sheet.GetUsedColumns() > MaxTemplateCells) {
            // A sheet reaching XFD1048576 gives 1048576 * 16384 = 17179869184, more than 32 bits
            // hold, hence the qint64 product. The message names the last used column and row.
            m_lastError = QStringLiteral("%1 cannot be used as a template: its cells reach %2%3, further than the "
                                         "worksheet window can show.")
                              .arg(m_config.m_strTemplateName, CInteractiveSheet::ColumnName(sheet.GetUsedColumns() - 1))
                              .arg(sheet.GetUsedRows());
            platform::Prompts::current().messageBox(m_lastError, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Error);
            return 0;
        }
        // Only the folder and the last suffix go: "plan.v2.xlsx" gives "plan.v2".
        sheet.SetName(QFileInfo(m_config.m_strTemplateName).completeBaseName());
        // Results go after what the template holds.
        if (linesRunDown())
            sheet.SetCursor(0, sheet.GetUsedColumns());
        else
            sheet.SetCursor(sheet.GetUsedRows(), 0);
    } else {
        sheet.SetName(QStringLiteral("Measurements"));
        const QVariantList header = resultlines::Header();
        for (int column = 0; column < header.size(); ++column)
            sheet.SetCell(0, column, header.at(column));
        // Row 0 holds the header, so results begin at row 1.
        sheet.SetCursor(1, 0);
    }
    // Header and template cells are not results. With the flag cleared, the destructor closes a
    // window nothing was written to.
    sheet.SetModified(false);

    delete m_window.data();
    m_window = new CInteractiveSheetWnd;
    m_window->GetSheet() = sheet;
    m_window->Refresh();
    // Old placements point into the former sheet; kept, they would let DeleteMeasurement empty
    // unrelated cells of the new one.
    m_placements.clear();
    m_lastLines = 1;
    return 1;
}

int CExcelManualInteractiveMode::ShowApplication()
{
    if (!m_window)
        return 0;
    m_window->show();
    m_window->raise();
    return 1;
}

// Leaves the cursor where it is; GoToNextCell moves it. In the results table, two lines of seven
// values taken at row 1, column 0 fill rows 1 and 2, columns 0 to 6, and the next move goes to row
// 3.
int CExcelManualInteractiveMode::TakeMeasurement(const CMeasure &measure)
{
    CInteractiveSheet *sheet = GetSheet();
    if (!sheet)
        return 0;
    const QList<QVariantList> lines = linesOf(measure);
    const int row = sheet->GetCursorRow();
    const int column = sheet->GetCursorColumn();
    const bool down = linesRunDown();
    // A measurement written again at another place (the operator moved the cursor) leaves its
    // earlier cells as they are; deleting it empties the last place.
    int cells = 0;
    for (int line = 0; line < lines.size(); ++line) {
        const QVariantList &values = lines.at(line);
        // The longest line sets the size of the block that DeleteMeasurement empties later.
        cells = std::max(cells, int(values.size()));
        for (int i = 0; i < values.size(); ++i) {
            if (down)
                sheet->SetCell(row + i, column + line, values.at(i));
            else
                sheet->SetCell(row + line, column + i, values.at(i));
        }
    }
    m_lastLines = std::max(1, int(lines.size()));
    m_placements[measure.GetUUID()] = Placement{row, column, cells, m_lastLines, down};
    m_window->Refresh();
    return 1;
}

QList<QVariantList> CExcelManualInteractiveMode::linesOf(const CMeasure &measure) const
{
    if (isResultsTable()) {
        QList<QVariantList> lines = resultlines::Lines(measure, true);
        // A measurement without values still takes its line, by its name.
        if (lines.isEmpty())
            lines.append({measure.GetName(), measure.GetMeasureType(), double(measure.m_nFieldNumber)});
        return lines;
    }
    // With a template there is one line: the label and a cell per value type, so four types take
    // five cells.
    QVariantList cells{measure.GetName()};
    for (int type : measure.GetValueTypes())
        cells << QVariant(resultlines::ShownValue(measure, type));
    return {cells};
}

int CExcelManualInteractiveMode::GoToNextCell()
{
    CInteractiveSheet *sheet = GetSheet();
    if (!sheet || !m_config.m_bAutoMove)
        return 0;
    const int row = sheet->GetCursorRow();
    const int column = sheet->GetCursorColumn();
    if (linesRunDown())
        sheet->SetCursor(row, column + m_lastLines);
    else
        sheet->SetCursor(row + m_lastLines, column);
    // A further call without a new measurement then moves by a single line, not by the size of the
    // last block.
    m_lastLines = 1;
    m_window->Refresh();
    // The result comes from the cursor the sheet reports afterwards, so a move it did not carry
    // out returns 0.
    return sheet->GetCursorRow() != row || sheet->GetCursorColumn() != column ? 1 : 0;
}

void CExcelManualInteractiveMode::DeleteMeasurement(const CMeasure &measure)
{
    CInteractiveSheet *sheet = GetSheet();
    const auto found = m_placements.find(measure.GetUUID());
    if (!sheet || found == m_placements.end())
        return;
    // Copied first, because erasing the entry invalidates the iterator.
    const Placement place = found->second;
    m_placements.erase(found);
    // Empties the whole lines-by-cells block, in the direction stored when it was written, even if
    // the configuration has changed since.
    for (int line = 0; line < place.lines; ++line) {
        for (int i = 0; i < place.cells; ++i) {
            if (place.down)
                sheet->SetCell(place.row + i, place.column + line, QVariant());
            else
                sheet->SetCell(place.row + line, place.column + i, QVariant());
        }
    }
    // The cursor returns to the block's start, so the deleted measurement's line count must not
    // carry over into the next move.
    m_lastLines = 1;
    sheet->SetCursor(place.row, place.column);
    m_window->Refresh();
}
