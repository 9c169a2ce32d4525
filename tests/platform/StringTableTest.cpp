/*
 * Checks a table of program texts that is parsed from lines of id, TAB and text and then looked up
 * by id. Good text goes through parseClean, which fails the test on any reported problem; bad text
 * is parsed directly, so that the collected problems can be compared. The format tests fill printf
 * placeholders into a text found by its id. The last tests read the built-in table, partly through
 * the free functions hasString, loadString and formatString, so they depend on the exact wording
 * of its entries.
 */
#include "resources/StringTable.h"

#include <gtest/gtest.h>

using platform::StringTable;

namespace {

// A problem is recorded with EXPECT, which lets the function go on and return the table; ASSERT
// cannot be used here, as it needs a function that returns void.
StringTable parseClean(const QByteArray &text)
{
    QStringList problems;
    StringTable table = StringTable::parse(text, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    return table;
}

} // namespace

TEST(StringTableParse, TextsAfterTheTabWithEscapesReplaced)
{
    struct Case
    {
        const char *line;
        QString text;
    };
    // The table text has its own escapes, so the C++ literals double each backslash. Case 5 holds
    // two backslashes and an n: the pair becomes one backslash and the n stays a letter, which
    // fails if line breaks are replaced first. Only the first TAB separates, so case 7 keeps its
    // second one. The literal of case 8 is split after \x9f because the e that follows is a hex
    // digit and would join the escape.
    const Case cases[] = {
        {"1\tplain text", QStringLiteral("plain text")},
        {"2\tfirst\\nsecond", QStringLiteral("first\nsecond")},
        {"3\tname:\\tvalue", QStringLiteral("name:\tvalue")},
        {"4\tC:\\\\Temp\\\\new", QStringLiteral("C:\\Temp\\new")},
        {"5\t\\\\n is not a line break", QStringLiteral("\\n is not a line break")},
        {"6\ttrailing blank \\n", QStringLiteral("trailing blank \n")},
        {"7\ta\ttab inside", QStringLiteral("a\ttab inside")},
        {"8\tGr\xc3\xb6\xc3\x9f" "e \xc2\xb5m", QStringLiteral(u"Größe µm")},
        {"9\t", QString()},
        {"10\t100%% done", QStringLiteral("100%% done")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const StringTable table = parseClean(c.line);
        const int id = QByteArray(c.line).split('\t').first().toInt();
        EXPECT_TRUE(table.contains(id));
        EXPECT_EQ(table.text(id), c.text);
    }
}

TEST(StringTableParse, CommentsBlankLinesAndWindowsLineEndings)
{
    // The commented-out entry has a number and a TAB, so it would pass as entry 5 if the # were
    // not seen. The last line has no line break and must still be read.
    const StringTable table = parseClean("# comment\r\n"
                                         "\r\n"
                                         "   \n"
                                         "# 5\tnot a string\n"
                                         "11\tfirst\r\n"
                                         "12\tsecond");
    EXPECT_EQ(table.size(), 2);
    EXPECT_FALSE(table.contains(5));
    EXPECT_EQ(table.text(11), QStringLiteral("first"));
    EXPECT_EQ(table.text(12), QStringLiteral("second"));
}

TEST(StringTableParse, MalformedLinesAreLeftOutAndReportedWithTheirLine)
{
    struct Case
    {
        // A QByteArray rather than a pointer, because the line is joined to string literals with +
        // further down and two pointers cannot be added.
        QByteArray line;
        const char *problem;
    };
    const Case cases[] = {
        {"20 no tab", "no TAB"},
        {"2x\tletters in the id", "is not a number"},
        {"\tno id", "is not a number"},
        {"-3\tnegative", "is not a number"},
        {"99999999999\ttoo large", "is not a number"},
        {"21\tunknown \\q escape", "unknown escape \\q"},
        {"22\tends in \\", "a backslash ends the line"},
        {"23\tbad \xff byte", "not valid UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QStringList problems;
        const StringTable table =
            StringTable::parse("30\tbefore\n" + c.line + "\n31\tafter\n", &problems);
        // ASSERT, since first() must not be called on an empty list; a failure here also skips the
        // remaining cases.
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems.first().startsWith(QStringLiteral("line 2: ")))
            << problems.first().toStdString();
        EXPECT_TRUE(problems.first().contains(QLatin1String(c.problem)))
            << problems.first().toStdString();
        EXPECT_EQ(table.size(), 2);
        EXPECT_EQ(table.text(31), QStringLiteral("after"));
    }
}

TEST(StringTableParse, RepeatedIdKeepsTheFirstAndIsReported)
{
    QStringList problems;
    const StringTable table = StringTable::parse("40\tfirst\n40\tsecond\n", &problems);
    EXPECT_EQ(table.text(40), QStringLiteral("first"));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.first(), QStringLiteral("line 2: the id 40 is already in the table"));
}

TEST(StringTableParse, UnknownIdGivesAnEmptyText)
{
    const StringTable table = parseClean("50\tknown\n");
    EXPECT_FALSE(table.contains(51));
    EXPECT_EQ(table.text(51), QString());
    EXPECT_TRUE(table.text(51).isEmpty());
    EXPECT_EQ(table.format(51, 7), QString());
}

TEST(StringTableFormat, PrintfPlaceholders)
{
    const StringTable table = parseClean("60\tname '%s' in %s\n"
                                         "61\tline %ld of %d\n"
                                         "62\t%.2f mm, %d%%\n"
                                         "63\t%5d|%-4s|\n");
    const QString name = QStringLiteral(u"Größe №5");
    // The pointer from qUtf8Printable lives only until the end of the full expression, so it is
    // made inside the call. The %s bytes must be read as UTF-8 for the name to come back
    // unchanged.
    EXPECT_EQ(table.format(60, qUtf8Printable(name), "C:\\data"),
              QStringLiteral(u"name 'Größe №5' in C:\\data"));
    // The number is above 2^32, so reading %ld as an int would give other digits.
    EXPECT_EQ(table.format(61, 123456789012L, -4), QStringLiteral("line 123456789012 of -4"));
    EXPECT_EQ(table.format(62, 2.345678, 50), QStringLiteral("2.35 mm, 50%"));
    EXPECT_EQ(table.format(63, 42, "ab"), QStringLiteral("   42|ab  |"));
}

TEST(BuiltInStringTable, ParsesWithoutProblems)
{
    QStringList problems;
    const StringTable table = StringTable::parse(platform::detail::builtInStringTableText(), &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(table.size(), StringTable::builtIn().size());
}

TEST(BuiltInStringTable, HoldsTheProgramsMessages)
{
    struct Case
    {
        int id;
        QString text;
    };
    // The texts are compared whole, with their odd wording and the blank before a line break. The
    // %ld of 10277 stays as it is because loadString fills in nothing.
    const Case cases[] = {
        {10237, QStringLiteral("Unknown")},
        {10277, QStringLiteral("Line number %ld not exist!\nProceeding to next line!")},
        {10585, QStringLiteral("Wrong password!\nAccess to this function is denied!")},
        {10762, QStringLiteral("String too long in to be displayed in the StatusBar.")},
        {11004, QStringLiteral("Lumaxis")},
        {11173, QStringLiteral("Please select a bitplane...")},
        {11489, QStringLiteral("File not found.")},
        {59491, QStringLiteral("You have successfully restored the backup configuration file. \n"
                               "You must restart the application in order to load the restored "
                               "settings!")},
        {59494, QStringLiteral("Failed restoring configuration file!\nError:")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(platform::hasString(c.id));
        EXPECT_EQ(platform::loadString(c.id), c.text);
    }
}

TEST(BuiltInStringTable, UnknownIdAndFormatting)
{
    EXPECT_FALSE(platform::hasString(1));
    EXPECT_EQ(platform::loadString(1), QString());

    // The placeholder is %ld, so the argument has to be a long.
    EXPECT_EQ(platform::formatString(10277, 42L),
              QStringLiteral("Line number 42 not exist!\nProceeding to next line!"));
    const QString path = QStringLiteral(u"/opt/Lumaxis/Handbuch für Ärzte.pdf");
    EXPECT_EQ(platform::formatString(10283, qUtf8Printable(path)),
              QStringLiteral(u"The help file '/opt/Lumaxis/Handbuch für Ärzte.pdf' was not found!"));
    EXPECT_EQ(platform::formatString(10855, "Lumaxis"), QStringLiteral("About Lumaxis"));
}
