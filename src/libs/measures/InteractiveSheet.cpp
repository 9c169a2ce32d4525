/*
 * Keeps a sparse sheet of numbers and texts, keyed by row and column from zero, and moves it to
 * and from CSV and xlsx files, choosing the format by the file suffix. Loading parses into a
 * separate set of cells and swaps it in only on success, which also resets the cursor and the
 * modified flag. Saving clears that flag only once the file has been written completely, so a
 * failed save still counts as unsaved work. Failures come back as false with a text in the
 * optional error string.
 */
#include "libs/measures/InteractiveSheet.h"

#include "libs/measures/XlsxReader.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Templates larger than this are refused: a template is a small layout.
constexpr qint64 kMaxTemplateBytes = 64 * 1024 * 1024;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// True when the file ends with the end record of a zip archive whose directory lies right before
// it: a workbook cut short by a failed write lacks it.
bool completeZip(int fd)
{
    // A failed seek gives -1, which the signed comparison below treats as too short. The 22 bytes
    // are an end record without a trailing comment, so an archive with a comment does not pass.
    const off_t size = lseek(fd, 0, SEEK_END);
    unsigned char end[22];
    if (size < off_t(sizeof end) || pread(fd, end, sizeof end, size - off_t(sizeof end)) != off_t(sizeof end))
        return false;
    // Assembles the value byte by byte, since zip fields are little-endian whatever the host's
    // byte order.
    const auto le32 = [&end](int at) {
        return quint32(end[at]) | quint32(end[at + 1]) << 8 | quint32(end[at + 2]) << 16 | quint32(end[at + 3]) << 24;
    };
    const quint32 directorySize = le32(12);
    const quint32 directoryStart = le32(16);
    // The directory must end exactly where the end record begins: in a file of 10000 bytes, a
    // directory of 478 bytes starting at 9500 ends at 9978 and passes. The sum is made in 64 bits
    // so that it cannot wrap.
    return le32(0) == 0x06054b50 && qint64(directoryStart) + directorySize == qint64(size) - qint64(sizeof end);
}

QByteArray csvField(const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (value.typeId() == QMetaType::Double)
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest); // reads back the same
    QByteArray text = value.toString().toUtf8();
    // Fields with separators, quotes or line breaks are wrapped in quotes and inner quotes are
    // doubled, so a"b becomes "a""b", which parseCsv turns back into a"b.
    if (text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r'))
        text = '"' + text.replace("\"", "\"\"") + '"';
    return text;
}

// The cell a CSV field gives: a number when the whole text is one, else the text; nothing when empty.
void putCsvCell(CInteractiveSheet::Cells &cells, int row, int column, const QByteArray &field)
{
    if (field.isEmpty())
        return;
    bool number = false;
    // Quotes are already gone here, so a quoted "12" becomes a number as well. Words such as "inf"
    // and "nan" convert too, and the finiteness test keeps them as text.
    const double value = field.toDouble(&number); // C locale
    if (number && std::isfinite(value))
        cells[{row, column}] = value;
    else
        cells[{row, column}] = QString::fromUtf8(field);
}

// The cells of CSV text (UTF-8; quoted fields may hold commas, quotes and line breaks). Fields
// beyond the sheet's last row or column are passed over while reading, so that memory follows the
// cells kept, never the fields in the file; false once more cells than a template may hold are found.
bool parseCsv(const QByteArray &bytes, CInteractiveSheet::Cells &cells, QString *why)
{
    int row = 0;
    int column = 0;
    QByteArray field;
    bool quoted = false;
    bool lineHasContent = false;
    // Closes the current field and returns false once the cell limit is passed. The column counter
    // stops at the sheet's width, so an endless line cannot overflow it, and the surplus fields
    // are dropped.
    const auto endField = [&] {
        if (row < CInteractiveSheet::MaxRows && column < CInteractiveSheet::MaxColumns)
            putCsvCell(cells, row, column, field);
        field.clear();
        if (column < CInteractiveSheet::MaxColumns)
            ++column;
        return cells.size() <= std::size_t(CInteractiveSheet::MaxTemplateCells);
    };
    const auto tooMany = [why] {
        if (why)
            *why = QStringLiteral("it holds more than %1 cells").arg(CInteractiveSheet::MaxTemplateCells);
        return false;
    };
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    // Stops at the sheet's last row; whatever follows is left unread and is no error.
    while (p < end && row < CInteractiveSheet::MaxRows) {
        const char c = *p++;
        // Text of a column beyond the sheet is not kept.
        const bool wanted = column < CInteractiveSheet::MaxColumns;
        if (quoted) {
            // A doubled quote inside a quoted part stands for one quote character, and the second
            // is skipped so that it does not close the part.
            if (c == '"' && p < end && *p == '"') {
                if (wanted)
                    field += '"';
                ++p;
            } else if (c == '"') {
                quoted = false;
            } else if (wanted) {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted part anywhere in a field, not just at its start.
        if (c == '"') {
            quoted = true;
            lineHasContent = true;
        } else if (c == ',') {
            lineHasContent = true;
            if (!endField())
                return tooMany();
        } else if (c == '\n' || c == '\r') {
            // A CR LF pair counts as one line break; a lone CR or a lone LF ends the line too.
            if (c == '\r' && p < end && *p == '\n')
                ++p;
            if (!endField())
                return tooMany();
            ++row;
            column = 0;
            lineHasContent = false;
        } else {
            lineHasContent = true;
            if (wanted)
                field += c;
        }
    }
    // Takes in a last line that has no line break. A quote left open ends with the text, and what
    // was gathered is kept as that field.
    if ((lineHasContent || !field.isEmpty()) && row < CInteractiveSheet::MaxRows && !endField())
        return tooMany();
    return true;
}

} // namespace

bool CInteractiveSheet::ReadCells(const QByteArray &contents, bool workbook, Cells &cells, QString *reason)
{
    // Read into a local set first, so the caller's cells are untouched when reading fails.
    Cells read;
    const bool ok = workbook ? xlsxreader::readFirstWorksheet(contents, read, reason) : parseCsv(contents, read, reason);
    if (ok)
        cells = std::move(read);
    return ok;
}

bool CInteractiveSheet::Load(const QString &path, QString *error)
{
    const QString suffix = QFileInfo(path).suffix();
    const bool workbook = suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    if (!workbook && suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0) {
        setError(error, QStringLiteral("%1: only .xlsx and .csv files can be read.").arg(path));
        return false;
    }
    QFile file(path);
    QString reason;
    Cells cells;
    if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else if (file.size() > kMaxTemplateBytes)
        reason = QStringLiteral("it is too large");
    else
        ReadCells(file.readAll(), workbook, cells, &reason);
    // Success is judged by the empty reason, not by the result of ReadCells, so a reader that
    // fails has to fill in its reason. The size was checked before reading, which keeps an
    // oversized file out of memory.
    if (!reason.isEmpty()) {
        setError(error, QStringLiteral("%1 cannot be read: %2").arg(path, reason));
        return false;
    }
    m_cells = std::move(cells);
    m_cursorRow = 0;
    m_cursorColumn = 0;
    m_bModified = false;
    return true;
}

QString CInteractiveSheet::MakeWorksheetName(const QString &wanted)
{
    QString name;
    for (const QChar c : wanted) {
        // Characters that Excel does not allow in sheet names become underscores: "a/b" turns into
        // "a_b".
        const bool forbidden = c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'['
                            || c == u']' || c.category() == QChar::Other_Control;
        name += forbidden ? QChar(u'_') : c;
    }
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    name.truncate(MaxNameLength);
    // Has to follow the truncation, because cutting the name may leave an apostrophe at its new
    // end.
    while (name.endsWith(u'\''))
        name.chop(1);
    // Excel reserves the name "History", so it is replaced just as a blank name is.
    if (name.trimmed().isEmpty() || name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Sheet1");
    return name;
}

QString CInteractiveSheet::ColumnName(int column)
{
    QString name;
    // Letters count from 1 with no zero digit, hence the n - 1 in both places. Column 25 gives
    // "Z"; column 27 starts with n = 28, yields "B", goes on with n = 1, yields "A", and ends as
    // "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QVariant CInteractiveSheet::GetCell(int row, int column) const
{
    // Uses find because the index operator would insert an empty cell for each position looked at.
    const auto found = m_cells.find({row, column});
    return found == m_cells.end() ? QVariant() : found->second;
}

void CInteractiveSheet::SetCell(int row, int column, const QVariant &value)
{
    // Positions outside the sheet are ignored and do not mark it as modified.
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns)
        return;
    // Invalid values, empty texts and non-finite numbers clear the cell. Of the rest, only a
    // double stays a number; an int 5 is stored as the text "5".
    const bool empty = !value.isValid() || (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble()))
                    || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    if (empty)
        m_cells.erase({row, column});
    else if (value.typeId() == QMetaType::Double)
        m_cells[{row, column}] = value;
    else
        m_cells[{row, column}] = value.toString();
    m_bModified = true;
}

int CInteractiveSheet::GetUsedRows() const
{
    // Relies on the cells being sorted by row first, so that the last key holds the highest row.
    // Columns have no such shortcut and need the full scan in GetUsedColumns.
    return m_cells.empty() ? 0 : m_cells.rbegin()->first.first + 1;
}

int CInteractiveSheet::GetUsedColumns() const
{
    int columns = 0;
    for (const auto &[key, value] : m_cells)
        columns = std::max(columns, key.second + 1);
    return columns;
}

void CInteractiveSheet::SetCursor(int row, int column)
{
    // Unlike SetCell, which ignores positions outside the sheet, this moves them to the nearest
    // edge.
    m_cursorRow = std::clamp(row, 0, MaxRows - 1);
    m_cursorColumn = std::clamp(column, 0, MaxColumns - 1);
}

QByteArray CInteractiveSheet::ToCsv() const
{
    QByteArray csv;
    const int rows = GetUsedRows();
    const int columns = GetUsedColumns();
    // Writes the full rectangle of used rows and columns, with gaps as empty fields: cells at (0,
    // 0) and (1, 2) give two lines of three fields each.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                csv += ',';
            csv += csvField(GetCell(row, column));
        }
        csv += "\r\n";
    }
    return csv;
}

bool CInteractiveSheet::Save(const QString &path, QString *error)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return SaveAsXlsx(path, error);
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return SaveAsCsv(path, error);
    setError(error, QStringLiteral("%1: only .xlsx and .csv files can be saved.").arg(path));
    return false;
}

bool CInteractiveSheet::SaveAsCsv(const QString &path, QString *error)
{
    QString reason;
    if (!platform::writeFileAtomically(path, ToCsv(), &reason)) {
        setError(error, QStringLiteral("%1 could not be saved: %2").arg(path, reason));
        return false;
    }
    m_bModified = false;
    return true;
}

bool CInteractiveSheet::SaveAsXlsx(const QString &path, QString *error)
{
    const auto failed = [&](const QString &reason) {
        setError(error, QStringLiteral("%1 could not be saved: %2").arg(path, reason));
        return false;
    };
    // The workbook library writes the temporary by its name; the file keeps it until it is complete.
    platform::AtomicFile file(path);
    if (!file.open())
        return failed(file.errorString());
    // Held in a variable so that the bytes outlive the pointer handed to the library.
    const QByteArray nativeTemporary = QFile::encodeName(file.temporaryPath());
    lxw_workbook *workbook = workbook_new(nativeTemporary.constData());
    if (!workbook)
        return failed(QStringLiteral("the workbook could not be made (%1).").arg(platform::systemErrorText(errno)));
    const QByteArray name = m_name.toUtf8();
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook, name.constData());
    // A missing worksheet is recorded as an error instead of returning at once, because the
    // workbook still has to be closed below to be freed.
    lxw_error failure = worksheet ? LXW_NO_ERROR : LXW_ERROR_SHEETNAME_ALREADY_USED;
    for (auto it = m_cells.begin(); worksheet && failure == LXW_NO_ERROR && it != m_cells.end(); ++it) {
        const auto row = lxw_row_t(it->first.first);
        const auto column = lxw_col_t(it->first.second);
        if (it->second.typeId() == QMetaType::Double)
            failure = worksheet_write_number(worksheet, row, column, it->second.toDouble(), nullptr);
        else
            failure = worksheet_write_string(worksheet, row, column, it->second.toString().toUtf8().constData(), nullptr);
    }
    // Cleared so that a value found after closing does not stem from an earlier call, then saved
    // at once, before other calls can change it.
    errno = 0;
    const lxw_error closed = workbook_close(workbook); // frees the workbook in every case
    const int closeErrno = errno;
    // An earlier failure takes precedence over the result of closing, as it is nearer the cause.
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        // The library's own text is vague about the disk; the system's reason says it plainly.
        const bool fileFailure = (failure >= LXW_ERROR_CREATING_XLSX_FILE && failure <= LXW_ERROR_READING_TMPFILE)
                              || (failure >= LXW_ERROR_ZIP_FILE_OPERATION && failure <= LXW_ERROR_ZIP_CLOSE);
        QString reason = QString::fromUtf8(lxw_strerror(failure));
        if (fileFailure && closeErrno != 0)
            reason = platform::systemErrorText(closeErrno);
        return failed(reason);
    }
    // Checked only after closing, which is when the library assembles the archive, and before the
    // commit, so that an incomplete workbook never takes the target's place.
    if (!completeZip(file.handle()))
        return failed(closeErrno != 0 ? platform::systemErrorText(closeErrno)
                                      : QStringLiteral("the workbook was not written completely."));
    if (!file.commit())
        return failed(file.errorString());
    m_bModified = false;
    return true;
}
