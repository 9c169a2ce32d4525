#include "libs/measures/ExcelManualInteractiveMode.h"

#include "libs/measures/InteractiveSheet.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/measures/Measure.h"
#include "platform/Prompts.h"

#include <QFileInfo>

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
            m_lastError = QStringLiteral("%1 cannot be used as a template: its cells reach %2%3, further than the "
                                         "worksheet window can show.")
                              .arg(m_config.m_strTemplateName, CInteractiveSheet::ColumnName(sheet.GetUsedColumns() - 1))
                              .arg(sheet.GetUsedRows());
            platform::Prompts::current().messageBox(m_lastError, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Error);
            return 0;
        }
        sheet.SetName(QFileInfo(m_config.m_strTemplateName).completeBaseName());
        // Results go after what the template holds.
        if (linesRunDown())
            sheet.SetCursor(0, sheet.GetUsedColumns());
        else
            sheet.SetCursor(sheet.GetUsedRows(), 0);
    } else {
        sheet.SetName(QStringLiteral("Measurements"));
    }
    sheet.SetModified(false);

    delete m_window.data();
    m_window = new CInteractiveSheetWnd;
    m_window->GetSheet() = sheet;
    m_window->Refresh();
    m_placements.clear();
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

int CExcelManualInteractiveMode::TakeMeasurement(const CMeasure &measure)
{
    CInteractiveSheet *sheet = GetSheet();
    if (!sheet)
        return 0;
    QVariantList cells{measure.GetName()};
    for (int type : measure.GetValueTypes())
        cells << QVariant(measure.GetValueInReportUnit(type));

    const int row = sheet->GetCursorRow();
    const int column = sheet->GetCursorColumn();
    // A measurement written again at another place (the operator moved the cursor) leaves its
    // earlier cells as they are; deleting it empties the last place.
    for (int i = 0; i < cells.size(); ++i) {
        if (linesRunDown())
            sheet->SetCell(row + i, column, cells[i]);
        else
            sheet->SetCell(row, column + i, cells[i]);
    }
    m_placements[measure.GetUUID()] = Placement{row, column, int(cells.size()), linesRunDown()};
    m_window->Refresh();
    return 1;
}

int CExcelManualInteractiveMode::GoToNextCell()
{
    CInteractiveSheet *sheet = GetSheet();
    if (!sheet || !m_config.m_bAutoMove)
        return 0;
    const int row = sheet->GetCursorRow();
    const int column = sheet->GetCursorColumn();
    if (linesRunDown())
        sheet->SetCursor(row, column + 1);
    else
        sheet->SetCursor(row + 1, column);
    m_window->Refresh();
    return sheet->GetCursorRow() != row || sheet->GetCursorColumn() != column ? 1 : 0;
}

void CExcelManualInteractiveMode::DeleteMeasurement(const CMeasure &measure)
{
    CInteractiveSheet *sheet = GetSheet();
    const auto found = m_placements.find(measure.GetUUID());
    if (!sheet || found == m_placements.end())
        return;
    const Placement place = found->second;
    m_placements.erase(found);
    for (int i = 0; i < place.cells; ++i) {
        if (place.down)
            sheet->SetCell(place.row + i, place.column, QVariant());
        else
            sheet->SetCell(place.row, place.column + i, QVariant());
    }
    sheet->SetCursor(place.row, place.column);
    m_window->Refresh();
}
