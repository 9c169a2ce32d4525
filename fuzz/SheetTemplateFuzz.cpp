// Feeds arbitrary bytes to the worksheet template readers, as CSV text and as an .xlsx workbook.
// Any crash or sanitizer report is a finding, and so is a sheet beyond the caps or a CSV that does
// not read back the same once written.

#include "libs/measures/InteractiveSheet.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace {

void checkCaps(const CInteractiveSheet::Cells &cells)
{
    if (cells.size() > std::size_t(CInteractiveSheet::MaxTemplateCells))
        std::abort();
    for (const auto &[at, value] : cells) {
        if (at.first < 0 || at.first >= CInteractiveSheet::MaxRows || at.second < 0
            || at.second >= CInteractiveSheet::MaxColumns || !value.isValid())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool workbook : {false, true}) {
        CInteractiveSheet::Cells cells;
        QString reason;
        if (!CInteractiveSheet::ReadCells(bytes, workbook, cells, &reason)) {
            if (reason.isEmpty() || !cells.empty())
                std::abort(); // a refusal says why and gives nothing
            continue;
        }
        checkCaps(cells);
        if (workbook)
            continue;
        // The cells written as CSV read back as the same cells.
        CInteractiveSheet sheet;
        for (const auto &[at, value] : cells)
            sheet.SetCell(at.first, at.second, value);
        CInteractiveSheet::Cells again;
        if (!CInteractiveSheet::ReadCells(sheet.ToCsv(), false, again, &reason) || again != sheet.GetCells())
            std::abort();
    }
    return 0;
}
