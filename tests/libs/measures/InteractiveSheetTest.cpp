/*
 * Exercises the sheet by itself, without a mode or a window: cells are set and counted, then
 * written as CSV or workbook and loaded into another sheet for comparison. The files are also
 * checked from outside, by their bytes or with the unzip program, so that a mistake shared by
 * writer and reader would show. Hand-built archives and long repeated patterns supply the
 * oversized templates. The modified flag runs through the tests: setting a cell raises it, a
 * successful save clears it, and a failed save must leave it raised.
 */
#include "FileBytes.h"
#include "FileLimits.h"
#include "TestEnvironment.h"

#include "libs/measures/InteractiveSheet.h"
#include "libs/measures/XlsxReader.h"
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using testenv::readBytes;
using testenv::writeBytes;

// The names in a zip archive's directory, as `unzip -l` lists them; empty when it is no archive.
QStringList zipEntries(const QString &path)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    // A program that cannot start, a wait beyond 60 seconds, a crash and a non-zero exit code all
    // give the empty list, so the caller sees missing entries.
    if (!unzip.waitForFinished(60000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QByteArray zipPart(const QString &path, const QString &part)
{
    QProcess unzip;
    // With -p the part's content goes to standard output without names or messages around it. A
    // part that is absent yields no bytes, so a search for text in it fails.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, part});
    unzip.waitForFinished(60000);
    return unzip.readAllStandardOutput();
}

// A zip archive of deflated entries, as far as the workbook reader needs one.
QByteArray zipOf(const std::vector<std::pair<QByteArray, QByteArray>> &entries)
{
    // Zip fields are little-endian whatever the machine, so the low byte goes first.
    const auto le16 = [](QByteArray &out, quint32 v) { out += char(v & 0xFF); out += char((v >> 8) & 0xFF); };
    // The lower half is written first: 0x04034b50 becomes the bytes 50 4B 03 04, the familiar PK
    // at the start of an archive.
    const auto le32 = [&](QByteArray &out, quint32 v) { le16(out, v & 0xFFFF); le16(out, v >> 16); };
    QByteArray zip;
    QByteArray directory;
    for (const auto &[name, data] : entries) {
        // compressBound() gives the worst case for the packed size, so the whole entry fits in one
        // call and no loop over output blocks is needed.
        QByteArray packed(qsizetype(compressBound(uLong(data.size()))) + 64, Qt::Uninitialized);
        z_stream stream{};
        // Negative window bits produce a raw deflate stream without zlib's header and checksum,
        // which is the form a zip entry holds.
        deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef *>(packed.data());
        stream.avail_out = uInt(packed.size());
        deflate(&stream, Z_FINISH);
        // The buffer was sized for the worst case; it is cut to the bytes produced, because its
        // size goes into the headers and its content into the archive.
        packed.resize(qsizetype(stream.total_out));
        deflateEnd(&stream);
        // The checksum covers the data before packing, as the format requires.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        // Taken before anything of this entry is appended, so it is the position of the entry's
        // local header, which the directory has to state.
        const quint32 offset = quint32(zip.size());
        // The local header and the directory record share most of their fields in the same order,
        // so one loop writes both. The record adds a version in front and, before the name,
        // further fields that end in the offset.
        for (QByteArray *header : {&zip, &directory}) {
            const bool central = header == &directory;
            le32(*header, central ? 0x02014b50 : 0x04034b50);
            if (central)
                le16(*header, 20);
            // Method 8 stands for deflate and has to agree with the stream made above. Flags of 0
            // mean that checksum and sizes are given in the header and do not follow the data.
            le16(*header, 20); le16(*header, 0); le16(*header, 8); le16(*header, 0); le16(*header, 0);
            le32(*header, crc); le32(*header, quint32(packed.size())); le32(*header, quint32(data.size()));
            le16(*header, quint32(name.size())); le16(*header, 0);
            if (central) {
                le16(*header, 0); le16(*header, 0); le16(*header, 0); le32(*header, 0); le32(*header, offset);
            }
            *header += name;
        }
        // The packed data must come directly after the local header and its name, so it is
        // appended once the loop has written both.
        zip += packed;
    }
    // The directory follows the last entry, and its start has to be noted before it is appended.
    const quint32 directoryStart = quint32(zip.size());
    zip += directory;
    le32(zip, 0x06054b50); le16(zip, 0); le16(zip, 0);
    // The number of entries is given twice, once for this disk and once for the whole archive,
    // which are the same here.
    le16(zip, quint32(entries.size())); le16(zip, quint32(entries.size()));
    le32(zip, quint32(directory.size())); le32(zip, directoryStart); le16(zip, 0);
    return zip;
}

// Repeats `piece` up to (not beyond) `bytes` between a head and a tail.
QByteArray filled(const QByteArray &head, const QByteArray &piece, qsizetype bytes, const QByteArray &tail)
{
    QByteArray out = head;
    out.reserve(bytes + tail.size());
    // The tail is counted in, so the result never exceeds the limit unless head and tail alone do.
    // With "<sst>", the 13 bytes of "<si><t/></si>", "</sst>" and a limit of 40, two pieces fit: 5
    // + 26 + 6 = 37.
    while (out.size() + piece.size() <= bytes - tail.size())
        out += piece;
    return out + tail;
}

// A sheet with a header line and two result lines, a text needing quotes and an empty cell.
CInteractiveSheet sampleSheet()
{
    CInteractiveSheet sheet;
    sheet.SetName(QStringLiteral("Results"));
    sheet.SetCell(0, 0, QStringLiteral("Label"));
    sheet.SetCell(0, 1, QStringLiteral("Length, \"µm\""));
    sheet.SetCell(1, 0, QStringLiteral("D1"));
    sheet.SetCell(1, 1, 50.25);
    sheet.SetCell(2, 0, QStringLiteral("D2"));
    // Row 1 lacks its third cell and row 2 its second, so empty fields occur both at the end and
    // in the middle of a line.
    sheet.SetCell(2, 2, 0.1);
    return sheet;
}

TEST(InteractiveSheet, WorksheetNamesTheFormatAccepts)
{
    // Characters the format forbids, and a tab, become underscores; apostrophes go at the ends but
    // stay inside. Names are cut to 31 characters before the ends are cleaned: 30 letters, an
    // apostrophe and y are cut to end in the apostrophe, which is then dropped. A name left empty,
    // and the word history that Excel reserves, become Sheet1.
    const struct
    {
        QString wanted;
        QString expected;
    } cases[] = {
        {QStringLiteral("General"), QStringLiteral("General")},
        {QStringLiteral("a:b\\c/d?e*f[g]h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("'quoted'"), QStringLiteral("quoted")},
        {QStringLiteral("it's"), QStringLiteral("it's")},
        {QStringLiteral("tab\there"), QStringLiteral("tab_here")},
        {QString(40, u'x'), QString(31, u'x')},
        {QString(30, u'x') + QStringLiteral("'y"), QString(30, u'x')}, // cut, then no apostrophe at the end
        {QString(), QStringLiteral("Sheet1")},
        {QStringLiteral("   "), QStringLiteral("Sheet1")},
        {QStringLiteral("''"), QStringLiteral("Sheet1")},
        {QStringLiteral("history"), QStringLiteral("Sheet1")},
        {QStringLiteral("Mätning µm"), QStringLiteral("Mätning µm")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CInteractiveSheet::MakeWorksheetName(c.wanted), c.expected) << c.wanted.toStdString();
}

TEST(InteractiveSheet, ColumnNamesAndCellReferences)
{
    // Column letters count without a zero digit, so the steps lie where a letter is added: Z is 25
    // and AA is 26, ZZ is 701 and AAA is 702. XFD is the last of the format's 16384 columns.
    const struct
    {
        int column;
        const char *name;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto &c : cases) {
        EXPECT_EQ(CInteractiveSheet::ColumnName(c.column), QLatin1String(c.name));
        // Starting at -1 makes an output that the parser left untouched show up as a mismatch.
        int row = -1;
        int column = -1;
        ASSERT_TRUE(xlsxreader::parseCellReference(QString::fromLatin1(c.name) + QStringLiteral("7"), row, column));
        EXPECT_EQ(column, c.column);
        // References count rows from 1 and the sheet counts from 0, so the 7 becomes 6.
        EXPECT_EQ(row, 6);
    }
    int row = 0;
    int column = 0;
    // These lack letters or digits, use a small letter, have the parts reversed or text behind
    // them, or leave the grid: row 0, the column after XFD, and the row after 1048576.
    for (const char *bad : {"", "A", "7", "a1", "A0", "XFE1", "A1048577", "A1x", "1A"})
        EXPECT_FALSE(xlsxreader::parseCellReference(QString::fromLatin1(bad), row, column)) << bad;
}

TEST(InteractiveSheet, CellsHoldTextsAndNumbers)
{
    CInteractiveSheet sheet;
    EXPECT_EQ(sheet.GetUsedRows(), 0);
    EXPECT_EQ(sheet.GetUsedColumns(), 0);
    EXPECT_FALSE(sheet.IsModified());

    sheet.SetCell(3, 1, QStringLiteral("D1"));
    // The two cells lie apart so that each sets one extent: row 3 gives four used rows, column 4
    // gives five used columns.
    sheet.SetCell(0, 4, 2.5);
    EXPECT_TRUE(sheet.IsModified());
    EXPECT_EQ(sheet.GetCell(3, 1), QVariant(QStringLiteral("D1")));
    EXPECT_EQ(sheet.GetCell(0, 4).typeId(), QMetaType::Double);
    EXPECT_EQ(sheet.GetUsedRows(), 4);
    EXPECT_EQ(sheet.GetUsedColumns(), 5);

    // Empty text, NaN and an invalid value empty a cell; cells outside the sheet are ignored.
    sheet.SetCell(3, 1, QString());
    sheet.SetCell(0, 4, std::numeric_limits<double>::quiet_NaN());
    sheet.SetCell(1, 1, 1.0);
    sheet.SetCell(1, 1, QVariant());
    sheet.SetCell(-1, 0, 1.0);
    sheet.SetCell(0, CInteractiveSheet::MaxColumns, 1.0);
    sheet.SetCell(CInteractiveSheet::MaxRows, 0, 1.0);
    // The extents shrink again once the cells that set them are emptied, and the three writes
    // outside the grid have not stretched them.
    EXPECT_EQ(sheet.GetUsedRows(), 0);
    EXPECT_EQ(sheet.GetUsedColumns(), 0);

    // Unlike a write, which is ignored outside the grid, the cursor is moved to the nearest valid
    // place: row -5 becomes 0, and a column past the end becomes the last one.
    sheet.SetCursor(-5, CInteractiveSheet::MaxColumns + 3);
    EXPECT_EQ(sheet.GetCursorRow(), 0);
    EXPECT_EQ(sheet.GetCursorColumn(), CInteractiveSheet::MaxColumns - 1);
}

TEST(InteractiveSheet, CsvOfTheUsedArea)
{
    CInteractiveSheet sheet = sampleSheet();
    // A field with a comma or a quote is put in quotes and its own quotes are doubled. Each line
    // has as many fields as the used area is wide, ends in CR LF, and the text is UTF-8, where µ
    // takes the two bytes C2 B5.
    const QByteArray expected = "Label,\"Length, \"\"\xC2\xB5m\"\"\",\r\n"
                                "D1,50.25,\r\n"
                                "D2,,0.1\r\n";
    EXPECT_EQ(sheet.ToCsv(), expected);

    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("results.csv"));
    ASSERT_TRUE(writeBytes(path, "an older, longer file that the save replaces entirely\n"));
    QString error;
    ASSERT_TRUE(sheet.Save(path, &error)) << error.toStdString();
    EXPECT_EQ(readBytes(path), expected);
    EXPECT_FALSE(sheet.IsModified());

    // Read back: numbers stay numbers, quoted texts come back whole.
    CInteractiveSheet loaded;
    ASSERT_TRUE(loaded.Load(path, &error)) << error.toStdString();
    EXPECT_EQ(loaded.GetCell(0, 1), QVariant(QStringLiteral("Length, \"µm\"")));
    EXPECT_EQ(loaded.GetCell(1, 1), QVariant(50.25));
    EXPECT_EQ(loaded.GetCell(2, 2), QVariant(0.1));
    // An empty field must load as no cell at all rather than as a cell with empty text.
    EXPECT_FALSE(loaded.GetCell(1, 2).isValid());
    EXPECT_EQ(loaded.ToCsv(), expected);
}

// Numbers saved as CSV read back as the same double (with 15 digits 0.1 + 0.2 came back as 0.3, and
// 666666666666666666666 as 6.66666666666667e+20).
TEST(InteractiveSheet, CsvNumbersReadBackExactly)
{
    // The list includes the smallest and the largest positive double, and values that need more
    // than 15 digits to come back unchanged.
    const double values[] = {666666666666666666666.0, 0.1 + 0.2, 1.0 / 3.0, 123456789.12345679,
                             5e-324, 1.7976931348623157e308, -2.5, 0.1};
    CInteractiveSheet sheet;
    for (int row = 0; row < int(std::size(values)); ++row)
        sheet.SetCell(row, 0, values[row]);
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("numbers.csv"));
    QString error;
    ASSERT_TRUE(sheet.Save(path, &error)) << error.toStdString();
    CInteractiveSheet loaded;
    ASSERT_TRUE(loaded.Load(path, &error)) << error.toStdString();
    // One column of plain numbers gives one line per row, so line and row numbers agree. The split
    // leaves the CR at each end, which trimmed() removes.
    const QList<QByteArray> lines = readBytes(path).split('\n');
    for (int row = 0; row < int(std::size(values)); ++row) {
        SCOPED_TRACE(lines.value(row).trimmed().toStdString());
        EXPECT_EQ(loaded.GetCell(row, 0).typeId(), QMetaType::Double);
        // Exact equality is intended; EXPECT_DOUBLE_EQ would accept neighbouring values and miss a
        // lost last digit.
        EXPECT_EQ(loaded.GetCell(row, 0).toDouble(), values[row]);
    }
    EXPECT_EQ(lines.value(7).trimmed(), QByteArray("0.1")) << "and no longer than it needs to be";
}

TEST(InteractiveSheet, XlsxIsAWorkbookWithTheCells)
{
    CInteractiveSheet sheet = sampleSheet();
    const QString folder = testenv::scratchDir();
    const QString path = QDir(folder).filePath(QStringLiteral("results.xlsx"));
    QString error;
    ASSERT_TRUE(sheet.Save(path, &error)) << error.toStdString();
    EXPECT_FALSE(sheet.IsModified());

    const QStringList entries = zipEntries(path);
    EXPECT_TRUE(entries.contains(QStringLiteral("xl/worksheets/sheet1.xml"))) << entries.join(u' ').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("xl/workbook.xml")));
    // The sheet's name ends up as the worksheet's name inside the workbook.
    EXPECT_TRUE(zipPart(path, QStringLiteral("xl/workbook.xml")).contains("name=\"Results\""));

    // Nothing is left beside it, and our reader gets the same cells back.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("results.xlsx")});
    CInteractiveSheet loaded;
    ASSERT_TRUE(loaded.Load(path, &error)) << error.toStdString();
    EXPECT_EQ(loaded.ToCsv(), sheet.ToCsv());
    // The CSV comparison above cannot tell the number 50.25 from the same digits stored as text,
    // so the type is checked separately.
    EXPECT_EQ(loaded.GetCell(1, 1).typeId(), QMetaType::Double);

    // Saving again replaces the workbook.
    sheet.SetCell(5, 0, QStringLiteral("D3"));
    ASSERT_TRUE(sheet.Save(path, &error)) << error.toStdString();
    // This sheet still holds the first reading, so the load has to replace older content.
    ASSERT_TRUE(loaded.Load(path, &error));
    EXPECT_EQ(loaded.GetCell(5, 0), QVariant(QStringLiteral("D3")));
}

TEST(InteractiveSheet, FailedSavesAndLoadsChangeNothing)
{
    CInteractiveSheet sheet = sampleSheet();
    const QString folder = testenv::scratchDir();
    QString error;
    // The first two paths lead into a folder that does not exist, and the third has a suffix for
    // which there is no format.
    for (const QString &path : {QDir(folder).filePath(QStringLiteral("missing/results.xlsx")),
                                QDir(folder).filePath(QStringLiteral("missing/results.csv")),
                                QDir(folder).filePath(QStringLiteral("results.txt"))}) {
        error.clear();
        EXPECT_FALSE(sheet.Save(path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(sheet.IsModified());
    }

    const QString damaged = QDir(folder).filePath(QStringLiteral("damaged.xlsx"));
    // The file opens with the mark of a zip entry, so a look at the first bytes would not be
    // enough to refuse it.
    ASSERT_TRUE(writeBytes(damaged, "PK\x03\x04 not really a workbook"));
    const QString truncated = QDir(folder).filePath(QStringLiteral("truncated.xlsx"));
    ASSERT_TRUE(sampleSheet().Save(truncated));
    const QByteArray whole = readBytes(truncated);
    // The closing record of an archive without a comment has 22 bytes, so losing 30 takes all of
    // it and the end of the directory, while the entries in front stay intact.
    ASSERT_TRUE(writeBytes(truncated, whole.left(whole.size() - 30)));
    // Far too large for a template (a sparse file: it takes no room on the disk).
    const QString huge = QDir(folder).filePath(QStringLiteral("huge.csv"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write("D9,1\n") > 0);
        // One megabyte above the 64 MB limit. The first line is valid CSV, so a reader that
        // ignored the size would find cells to load.
        ASSERT_TRUE(file.resize(qint64(65) * 1024 * 1024));
    }
    for (const QString &path : {damaged, truncated, huge, QDir(folder).filePath(QStringLiteral("none.csv"))}) {
        error.clear();
        EXPECT_FALSE(sheet.Load(path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // A load must succeed as a whole before the sheet takes anything over; a failed one leaves
        // the former cells in place.
        EXPECT_EQ(sheet.GetCell(1, 0), QVariant(QStringLiteral("D1"))); // unchanged
    }
}

TEST(InteractiveSheet, AShortWriteKeepsTheOldFileAndTheSheetUnsaved)
{
    for (const char *suffix : {"csv", "xlsx"}) {
        SCOPED_TRACE(suffix);
        const QString folder = testenv::scratchDir();
        const QString path = QDir(folder).filePath(QStringLiteral("results.") + QLatin1String(suffix));
        ASSERT_TRUE(sampleSheet().Save(path));
        const QByteArray old = readBytes(path);

        CInteractiveSheet sheet = sampleSheet();
        // Enough different text that the workbook, although compressed, also grows past the limit
        // set below.
        for (int row = 0; row < 2000; ++row)
            sheet.SetCell(row, 3, QStringLiteral("result line %1 with some words in it").arg(row));
        QString error;
        bool saved = true;
        {
            // The limit leaves room for a file of the old size but not for the new one: the old
            // CSV is well under 4096 bytes, so 4196 are allowed. It holds just for this block, so
            // the checks and the next pass write without it.
            const testenv::FileSizeLimit limit(qMax<qint64>(old.size(), 4096) + 100);
            ASSERT_TRUE(limit.active());
            saved = sheet.Save(path, &error);
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(sheet.IsModified()) << "a sheet that could not be saved must still ask before closing";
        EXPECT_EQ(readBytes(path), old);
        // The system's own reason, a file too large, has to reach the error text instead of a
        // general failure.
        EXPECT_TRUE(error.contains(platform::systemErrorText(EFBIG))) << error.toStdString();
        // Hidden files are listed too, so a temporary file left behind by the failed save would be
        // noticed.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    }
}

// Templates made to take memory: the caps apply while they are read, so the memory they take stays
// within a small multiple of the largest template (64 MB).
TEST(InteractiveSheet, HostileTemplatesLoadWithinAMemoryBound)
{
    if (!testenv::resetPeakMemory())
        GTEST_SKIP() << "the system cannot reset the peak memory of a process";
    // Slightly below the 64 MB limit, so the plain size check lets these files through and the
    // limits applied during reading are what is tested.
    constexpr qsizetype cap = 64 * 1024 * 1024 - 1024;
    const QString folder = testenv::scratchDir();
    // The one cell refers to shared string 0, so it uses a single string however long the table of
    // strings is.
    const QByteArray sheetOfOneCell = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                      "</sheetData></worksheet>";
    struct Case
    {
        const char *name;
        const char *file;
        QByteArray bytes;
        bool loads;
    };
    std::vector<Case> cases;
    // Separators without text make no cells, so this file and the next one load in spite of their
    // millions of fields or lines.
    cases.push_back({"commas", "commas.csv", QByteArray(cap, ','), true});
    cases.push_back({"line ends", "lines.csv", QByteArray(cap, '\n'), true});
    // A line of 100 one-letter cells takes 200 bytes, which makes about 335,000 lines and over 33
    // million cells.
    cases.push_back({"many cells", "cells.csv", filled({}, QByteArray("a,").repeated(99) + "a\n", cap, {}), false});
    // About five million empty strings for a sheet of one cell. Repeated text packs very well, so
    // the file is small and its size says little about what unpacking it takes.
    cases.push_back({"empty shared strings", "strings.xlsx",
                     zipOf({{"xl/sharedStrings.xml", filled("<sst>", "<si><t/></si>", cap, "</sst>")},
                            {"xl/worksheets/sheet1.xml", sheetOfOneCell}}),
                     false});
    QByteArray cells = "<worksheet><sheetData><row r=\"1\">";
    // Fills the first row up to the last column; the loop after it continues down column A.
    // Stopping 64 bytes short leaves room for one last cell of up to 28 bytes and the 30 bytes of
    // closing tags.
    for (int column = 1; cells.size() < cap - 64 && column <= CInteractiveSheet::MaxColumns; ++column)
        cells += "<c r=\"" + CInteractiveSheet::ColumnName(column - 1).toLatin1() + "1\"><v>1</v></c>";
    for (int row = 2; cells.size() < cap - 64; ++row)
        cells += "<c r=\"A" + QByteArray::number(row) + "\"><v>1</v></c>";
    cells += "</row></sheetData></worksheet>";
    cases.push_back({"many workbook cells", "cells.xlsx", zipOf({{"xl/worksheets/sheet1.xml", cells}}), false});
    // Drops this copy of nearly 64 MB before the measuring starts.
    cells = QByteArray();

    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(folder).filePath(QLatin1String(c.file));
        ASSERT_TRUE(writeBytes(path, c.bytes));
        const qint64 fileSize = c.bytes.size();
        c.bytes = QByteArray(); // only the file holds it now
        // The peak is reset after the file is written and its buffer released, so what is measured
        // from here is the work of Load().
        ASSERT_TRUE(testenv::resetPeakMemory());
        const std::int64_t before = testenv::currentMemory();
        CInteractiveSheet sheet;
        QString error;
        EXPECT_EQ(sheet.Load(path, &error), c.loads) << error.toStdString();
        if (!c.loads) {
            // The refusal must come from the count of cells and not from some other fault in the
            // hand-built file.
            EXPECT_TRUE(error.contains(QStringLiteral("cells"))) << error.toStdString();
        }
        const std::int64_t taken = testenv::peakMemory() - before;
        // The bound is 3 · 64 = 192 MB above the level before loading, the same for each case
        // whatever the size of its file.
        EXPECT_LT(taken, 3 * (std::int64_t(64) << 20)) << "file of " << fileSize << " bytes took " << (taken >> 20) << " MB";
        // The files reach 64 MB each, so each one is removed before the next is written.
        QFile::remove(path);
    }
}

} // namespace
