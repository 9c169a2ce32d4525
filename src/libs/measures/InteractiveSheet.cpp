#include "libs/measures/InteractiveSheet.h"

#include "libs/measures/XlsxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// CSV files larger than this are refused, as workbooks are: a template is a small layout.
constexpr qint64 kMaxCsvBytes = 64 * 1024 * 1024;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QByteArray csvField(const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (value.typeId() == QMetaType::Double)
        return QByteArray::number(value.toDouble(), 'g', 15);
    QByteArray text = value.toString().toUtf8();
    if (text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r'))
        text = '"' + text.replace("\"", "\"\"") + '"';
    return text;
}

// The fields of CSV text, line by line; quoted fields may hold commas, quotes and line breaks.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> lines;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                field += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            fields << field;
            lines << fields;
            fields.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !fields.isEmpty()) {
        fields << field;
        lines << fields;
    }
    return lines;
}

} // namespace

bool CInteractiveSheet::Load(const QString &path, QString *error)
{
    std::map<Key, QVariant> cells;
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
        if (!xlsxreader::readFirstWorksheet(path, cells, error))
            return false;
    } else if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            setError(error, QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
            return false;
        }
        if (file.size() > kMaxCsvBytes) {
            setError(error, QStringLiteral("%1 cannot be read: it is too large").arg(path));
            return false;
        }
        const QList<QStringList> lines = parseCsv(QString::fromUtf8(file.readAll()));
        for (int row = 0; row < lines.size() && row < MaxRows; ++row) {
            for (int column = 0; column < lines[row].size() && column < MaxColumns; ++column) {
                const QString &text = lines[row][column];
                bool number = false;
                const double value = text.toDouble(&number);
                if (number && std::isfinite(value))
                    cells[{row, column}] = value;
                else if (!text.isEmpty())
                    cells[{row, column}] = text;
            }
        }
    } else {
        setError(error, QStringLiteral("%1: only .xlsx and .csv files can be read.").arg(path));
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
        const bool forbidden = c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'['
                            || c == u']' || c.category() == QChar::Other_Control;
        name += forbidden ? QChar(u'_') : c;
    }
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    name.truncate(MaxNameLength);
    while (name.endsWith(u'\''))
        name.chop(1);
    if (name.trimmed().isEmpty() || name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Sheet1");
    return name;
}

QString CInteractiveSheet::ColumnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QVariant CInteractiveSheet::GetCell(int row, int column) const
{
    const auto found = m_cells.find({row, column});
    return found == m_cells.end() ? QVariant() : found->second;
}

void CInteractiveSheet::SetCell(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns)
        return;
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
    m_cursorRow = std::clamp(row, 0, MaxRows - 1);
    m_cursorColumn = std::clamp(column, 0, MaxColumns - 1);
}

QByteArray CInteractiveSheet::ToCsv() const
{
    QByteArray csv;
    const int rows = GetUsedRows();
    const int columns = GetUsedColumns();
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ToCsv()) < 0 || !file.commit()) {
        setError(error, QStringLiteral("%1 could not be saved: %2").arg(path, file.errorString()));
        return false;
    }
    m_bModified = false;
    return true;
}

bool CInteractiveSheet::SaveAsXlsx(const QString &path, QString *error)
{
    const QFileInfo target(path);
    // The temporary file sits beside the target, so the final rename stays on one file system.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporary.open()) {
        setError(error, QStringLiteral("%1 could not be saved: %2").arg(path, temporary.errorString()));
        return false;
    }
    const QString temporaryPath = temporary.fileName();
    temporary.close();

    const QByteArray nativeTemporary = QFile::encodeName(temporaryPath);
    lxw_workbook *workbook = workbook_new(nativeTemporary.constData());
    if (!workbook) {
        setError(error, QStringLiteral("%1 could not be saved: the workbook could not be made.").arg(path));
        return false;
    }
    const QByteArray name = m_name.toUtf8();
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook, name.constData());
    lxw_error failure = worksheet ? LXW_NO_ERROR : LXW_ERROR_SHEETNAME_ALREADY_USED;
    for (auto it = m_cells.begin(); worksheet && failure == LXW_NO_ERROR && it != m_cells.end(); ++it) {
        const auto row = lxw_row_t(it->first.first);
        const auto column = lxw_col_t(it->first.second);
        if (it->second.typeId() == QMetaType::Double)
            failure = worksheet_write_number(worksheet, row, column, it->second.toDouble(), nullptr);
        else
            failure = worksheet_write_string(worksheet, row, column, it->second.toString().toUtf8().constData(), nullptr);
    }
    const lxw_error closed = workbook_close(workbook); // frees the workbook in every case
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        setError(error, QStringLiteral("%1 could not be saved: %2").arg(path, QString::fromUtf8(lxw_strerror(failure))));
        return false;
    }

    // Keep the permissions of the file replaced; a new file gets the usual ones.
    const QFile::Permissions permissions = target.exists()
        ? QFile::permissions(path)
        : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(temporaryPath, permissions);
    if (std::rename(nativeTemporary.constData(), QFile::encodeName(path).constData()) != 0) {
        setError(error, QStringLiteral("%1 could not be saved: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false; // the temporary file goes with `temporary`
    }
    temporary.setAutoRemove(false);
    m_bModified = false;
    return true;
}
