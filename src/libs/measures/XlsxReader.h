#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <utility>

// Reads the cell values of the first worksheet of an .xlsx workbook: texts as QString, numbers
// (and booleans, as 0 and 1) as double; formulas give their stored result. Styles, merged cells and
// everything else are not read. Sizes in the file are checked before anything is allocated; a file
// that is not such a workbook gives false and a reason.
namespace xlsxreader {

using Cells = std::map<std::pair<int, int>, QVariant>; // (row, column) from 0

// `workbook` holds the file's contents; the reason in `error` does not name the file.
bool readFirstWorksheet(const QByteArray &workbook, Cells &cells, QString *error);

// "B3" -> row 2, column 1; false for anything else.
bool parseCellReference(QStringView reference, int &row, int &column);

} // namespace xlsxreader
