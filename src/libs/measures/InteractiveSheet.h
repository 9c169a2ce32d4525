#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <utility>

// The worksheet of the interactive spreadsheet mode, without a window: cells holding a text or a
// number, the cell cursor where the next result goes, and saving as an .xlsx workbook or as CSV.
// Rows and columns count from 0 (cell A1 is 0, 0).
class CInteractiveSheet
{
public:
    // The limits of a worksheet of the .xlsx format.
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    static constexpr int MaxNameLength = 31;
    // The most cells a template (a CSV file or a workbook) may hold: a template is a small layout,
    // and this keeps the memory a hostile file can take to a small multiple of its size.
    static constexpr int MaxTemplateCells = 1000000;

    // A worksheet name the format accepts, made from a wanted one: the characters : \ / ? * [ ] and
    // control characters become '_', apostrophes at either end are dropped, the name is cut to 31
    // characters, and an empty result (or the reserved "History") gives "Sheet1".
    static QString MakeWorksheetName(const QString &wanted);
    // "A", "B", ..., "Z", "AA", ...
    static QString ColumnName(int column);

    QString GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = MakeWorksheetName(name); }

    // An invalid QVariant for an empty cell, else a QString or a double.
    QVariant GetCell(int row, int column) const;
    // Stores a text or a number; an empty text, a NaN or an invalid value empties the cell. Cells
    // outside the sheet are ignored.
    void SetCell(int row, int column, const QVariant &value);
    void ClearCells() { m_cells.clear(); m_bModified = true; }
    // The cells that hold something, by (row, column).
    const std::map<std::pair<int, int>, QVariant> &GetCells() const { return m_cells; }
    // One past the last used row and column; 0 for an empty sheet.
    int GetUsedRows() const;
    int GetUsedColumns() const;

    int GetCursorRow() const { return m_cursorRow; }
    int GetCursorColumn() const { return m_cursorColumn; }
    // Clamped into the sheet.
    void SetCursor(int row, int column);

    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified) { m_bModified = modified; }

    // Replaces the cells with those of a workbook's first worksheet (.xlsx) or of a CSV file, by the
    // path's extension; the cursor goes to A1. Cells beyond the sheet's last row or column are left
    // out. False, with the sheet unchanged, when the file cannot be read, is larger than 64 MB, or
    // holds more than MaxTemplateCells cells.
    bool Load(const QString &path, QString *error = nullptr);
    using Cells = std::map<std::pair<int, int>, QVariant>;
    // The reader behind Load, on a file's contents in memory (the fuzz harness calls it directly):
    // the cells of a workbook (`workbook`) or of CSV text. False, with the reason and `cells`
    // unchanged, when they cannot be read.
    static bool ReadCells(const QByteArray &contents, bool workbook, Cells &cells, QString *reason);

    // The used area as CSV: comma-separated, lines ending in CRLF, texts quoted when they hold a
    // comma, a quote or a line break, numbers in the C locale with up to 15 significant digits.
    QByteArray ToCsv() const;
    // Saves by the path's extension (.xlsx or .csv, compared without case) through
    // platform::AtomicFile, so a failed save (a full disk) leaves the old file intact, says why, and
    // leaves the sheet modified. After a save that succeeded the sheet counts as saved.
    bool Save(const QString &path, QString *error = nullptr);
    bool SaveAsXlsx(const QString &path, QString *error = nullptr);
    bool SaveAsCsv(const QString &path, QString *error = nullptr);

private:
    using Key = std::pair<int, int>; // row, column
    std::map<Key, QVariant> m_cells;
    QString m_name = QStringLiteral("Sheet1");
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_bModified = false;
};
