/*
 * Checks IniFile at three levels: text handled in memory, the byte form with its encoding and line
 * ends, and one-shot calls that read or write a path directly. The in-memory tests parse with
 * fromText or fromBytes, make a change and compare the complete toText or toBytes result, so a
 * stray edit elsewhere in the text fails too. The file tests work below testenv::scratchDir() and
 * look at bytes, inodes and folder listings besides the return value. Sections and keys are often
 * asked for in a different case than the file has, because lookups must ignore case throughout.
 */
#include "FileBytes.h"
#include "platform/IniFile.h"

#include "FileLimits.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <ctime>

#include <sys/stat.h>
#include <utime.h>

using platform::IniFile;

namespace {

using testenv::readBytes;
using testenv::writeBytes;

// Handed in as the default, so getting it back proves the lookup found nothing. An empty string
// would not do, because a key may be present with an empty value. No sample text may contain this
// as a real value.
const QString missing = QStringLiteral("<default>");

// The text is a plain C string so that a row can hold bytes that are not valid UTF-8. It must
// contain no NUL, where the conversion to QByteArray would stop.
struct ReadCase
{
    const char *name;
    const char *text;
    const char *section;
    const char *key;
    QString expected; // missing = the default was returned
};

} // namespace

TEST(IniFile, ReadsWithTheWindowsProfileRules)
{
    // With "[S] A=1 [T] [s] A=2 B=3", asking for S/B gives the default: the search settles on the
    // first section of that name and does not go on to [s], the only one with B. In the
    // Windows-1252 row the byte FC cannot occur in UTF-8, so the text is read in the older
    // encoding, where 80 is the euro sign. The literals are split before "che" because c is a hex
    // digit and would be taken into the escape in front of it.
    const ReadCase cases[] = {
        {"names without case", "[Logging]\nLogMode=2\n", "LOGGING", "logmode", QStringLiteral("2")},
        {"blanks around name and value", "  [ Spaced Name ]  \n  Key  =   two words   \n", "spaced name", "KEY",
         QStringLiteral("two words")},
        {"backslashes are raw", "[Logging]\nLogFile=C:\\ProgramData\\Lumaxis\\LogFile.txt\n", "Logging", "LogFile",
         QStringLiteral("C:\\ProgramData\\Lumaxis\\LogFile.txt")},
        {"General is an ordinary section", "[General]\nPassword=secret\n", "General", "Password",
         QStringLiteral("secret")},
        {"'=' inside a value", "[S]\nA=b=c\n", "S", "A", QStringLiteral("b=c")},
        {"double quotes around the value dropped", "[S]\nA=\" quoted \"\n", "S", "A", QStringLiteral(" quoted ")},
        {"single quotes around the value dropped", "[S]\nA='x'\n", "S", "A", QStringLiteral("x")},
        {"unbalanced quote kept", "[S]\nA=\"open\n", "S", "A", QStringLiteral("\"open")},
        {"empty value is present", "[S]\nA=\n", "S", "A", QString()},
        {"missing file content", "", "S", "A", missing},
        {"missing section", "[T]\nA=1\n", "S", "A", missing},
        {"missing key", "[S]\nB=1\n", "S", "A", missing},
        {"line without '=' is no key", "[S]\nA\n", "S", "A", missing},
        {"comment line is no key", "[S]\n;A=1\n", "S", "A", missing},
        {"key before the first section belongs to none", "A=1\n[S]\n", "S", "A", missing},
        {"first of duplicate sections wins", "[S]\nA=1\n[T]\n[s]\nA=2\nB=3\n", "S", "A", QStringLiteral("1")},
        {"second duplicate section unseen", "[S]\nA=1\n[T]\n[s]\nA=2\nB=3\n", "S", "B", missing},
        {"first of duplicate keys wins", "[S]\nA=1\na=2\n", "S", "A", QStringLiteral("1")},
        {"CRLF line ends", "[S]\r\nA=1\r\nB=two\r\n", "S", "B", QStringLiteral("two")},
        {"no line end at the end", "[S]\nA=last", "S", "A", QStringLiteral("last")},
        {"UTF-8 text", "[S]\nName=Gr\xC3\xBCnfl\xC3\xA4" "che \xE2\x82\xAC\n", "S", "Name",
         QStringLiteral(u"Grünfläche €")},
        {"Windows-1252 text", "[S]\nName=Gr\xFCnfl\xE4" "che \x80\n", "S", "Name", QStringLiteral(u"Grünfläche €")},
        {"byte-order mark skipped", "\xEF\xBB\xBF[S]\nA=1\n", "S", "A", QStringLiteral("1")},
        {"section name after ']' text", "[S] ; note\nA=1\n", "S", "A", QStringLiteral("1")},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing starts from bytes, not from a QString, so that the choice of encoding and the
        // skipping of the byte-order mark are tested along with the syntax.
        const IniFile file = IniFile::fromBytes(QByteArray(c.text));
        EXPECT_EQ(file.value(QString::fromUtf8(c.section), QString::fromUtf8(c.key), missing), c.expected);
        // contains() must agree with value(): "A=" counts as present although its value is empty,
        // while a line "A" without '=' does not.
        EXPECT_EQ(file.contains(QString::fromUtf8(c.section), QString::fromUtf8(c.key)), c.expected != missing);
    }
}

TEST(IniFile, ReadsTheLeadingIntegerOfAValue)
{
    struct Case
    {
        const char *text; // nullptr: no such key
        int expected;
    };
    // Three outcomes must stay apart: a blank value gives the default 77, text without a leading
    // number gives 0, and a number ends at the first character that does not fit. So "3.9" gives 3
    // and "0x10" gives 0, since reading stops at the x. Numbers outside the int range are clamped:
    // 99999999999 becomes INT_MAX, it does not wrap around.
    const Case cases[] = {
        {"12", 12},           {"12abc", 12},         {"abc", 0},          {"", 77},
        {"   ", 77},          {"  -7  ", -7},        {"+5", 5},           {"-", 0},
        {"0x10", 0},          {"3.9", 3},            {"007", 7},          {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {nullptr, 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no key)");
        // A null text leaves the key line out, whereas "" writes "Value=" with nothing behind it.
        // Both must end in the default, but they reach it by different ways.
        const QString text = c.text ? QStringLiteral("[S]\nValue=") + QString::fromUtf8(c.text) + QStringLiteral("\n")
                                    : QStringLiteral("[S]\n");
        EXPECT_EQ(IniFile::fromText(text).intValue(QStringLiteral("s"), QStringLiteral("value"), 77), c.expected);
        // parseProfileInt is given the value alone and has no notion of an absent key, so the null
        // row is left out here. For the others both entry points must give the same number.
        if (c.text) {
            EXPECT_EQ(platform::parseProfileInt(QString::fromUtf8(c.text), 77), c.expected);
        }
    }
}

TEST(IniFile, WritingChangesOnlyTheLineConcernedAndKeepsTheFirstSpelling)
{
    // Holds what a parse-and-rewrite would easily lose: comments, a key before any section, blanks
    // around '=', an empty line and a line that is no key. All of it has to come through the three
    // changes below untouched.
    const QString original = QStringLiteral("; written by hand\n"
                                            "Orphan=1\n"
                                            "[Logging]\n"
                                            "LogMode = 0\n"
                                            "; the file the crash copy is made of\n"
                                            "LogFile=C:\\Logs\\LogFile.txt\n"
                                            "\n"
                                            "[VIDEO]\n"
                                            "NROFTEMPIMAGES=3\n"
                                            "not a key\n");
    IniFile file = IniFile::fromText(original);

    // The caller's "logmode" finds the line but does not rename it. The line is built anew from
    // the file's own spelling, which drops the blanks around '=': "LogMode = 0" becomes
    // "LogMode=2".
    ASSERT_TRUE(file.setValue(QStringLiteral("LOGGING"), QStringLiteral("logmode"), QStringLiteral("2")));
    QString expected = original;
    expected.replace(QStringLiteral("LogMode = 0"), QStringLiteral("LogMode=2"));
    EXPECT_EQ(file.toText(), expected);

    // A new key goes after the section's last key, before the blank line that ends it.
    ASSERT_TRUE(file.setIntValue(QStringLiteral("logging"), QStringLiteral("Extra"), -4));
    expected.replace(QStringLiteral("LogFile.txt\n\n"), QStringLiteral("LogFile.txt\nExtra=-4\n\n"));
    EXPECT_EQ(file.toText(), expected);

    // A new section goes at the end, after a blank line.
    ASSERT_TRUE(file.setValue(QStringLiteral("General"), QStringLiteral("Path"), QStringLiteral("D:\\a b\\c")));
    expected += QStringLiteral("\n[General]\nPath=D:\\a b\\c\n");
    EXPECT_EQ(file.toText(), expected);

    // Names come back in file order and in the file's spelling. Orphan stands before the first
    // section and so makes no entry here, and keys() passes over the comment lines.
    EXPECT_EQ(file.sections(), (QStringList{QStringLiteral("Logging"), QStringLiteral("VIDEO"), QStringLiteral("General")}));
    EXPECT_EQ(file.keys(QStringLiteral("LOGGING")),
              (QStringList{QStringLiteral("LogMode"), QStringLiteral("LogFile"), QStringLiteral("Extra")}));
}

TEST(IniFile, WritingToAnEmptySectionAndToDuplicates)
{
    // Holds two kinds of duplicate at once: A twice within [S], and a second section [s] that
    // differs only in case. Both writes below may touch no more than the first match.
    IniFile file = IniFile::fromText(QStringLiteral("[Empty]\n[S]\nA=1\nA=2\n[T]\n[s]\nA=3\n"));
    ASSERT_TRUE(file.setValue(QStringLiteral("empty"), QStringLiteral("K"), QStringLiteral("v")));
    ASSERT_TRUE(file.setValue(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("9")));
    // A=1 became A=9 while the shadowed A=2 stayed. K went directly under its header, as there was
    // no earlier key to follow.
    EXPECT_EQ(file.toText(), QStringLiteral("[Empty]\nK=v\n[S]\nA=9\nA=2\n[T]\n[s]\nA=3\n"));

    // Removing a key removes all its lines in the section that counts, so no older value shows again.
    EXPECT_TRUE(file.removeKey(QStringLiteral("s"), QStringLiteral("A")));
    EXPECT_EQ(file.value(QStringLiteral("S"), QStringLiteral("A"), missing), missing);
    // False means there was nothing to remove. The A=3 under [s] is still in the text at this
    // point, but it lies in the duplicate section that lookups do not reach.
    EXPECT_FALSE(file.removeKey(QStringLiteral("S"), QStringLiteral("A")));

    // Removing a section removes every section of that name.
    EXPECT_TRUE(file.removeSection(QStringLiteral("S")));
    EXPECT_EQ(file.toText(), QStringLiteral("[Empty]\nK=v\n[T]\n"));
    EXPECT_FALSE(file.removeSection(QStringLiteral("S")));
}

TEST(IniFile, RefusesTextThatWouldChangeOtherEntries)
{
    struct Case
    {
        const char *name;
        QString section, key, value;
    };
    // Each row would be read back as something other than the one entry asked for. The value
    // "1\n[Other]\nB=2", for instance, would open a new section, and the key "A=B" would come back
    // as key A with a value starting with B. The key of two blanks counts as empty, because blanks
    // around names do not belong to them.
    const Case cases[] = {
        {"line break in value", QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1\n[Other]\nB=2")},
        {"carriage return in value", QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1\rB=2")},
        {"line break in key", QStringLiteral("S"), QStringLiteral("A\nB"), QStringLiteral("1")},
        {"'=' in key", QStringLiteral("S"), QStringLiteral("A=B"), QStringLiteral("1")},
        {"key that reads as a section", QStringLiteral("S"), QStringLiteral("[X]"), QStringLiteral("1")},
        {"key that reads as a comment", QStringLiteral("S"), QStringLiteral(";A"), QStringLiteral("1")},
        {"']' in section", QStringLiteral("S]x"), QStringLiteral("A"), QStringLiteral("1")},
        {"empty key", QStringLiteral("S"), QStringLiteral("  "), QStringLiteral("1")},
        {"empty section", QString(), QStringLiteral("A"), QStringLiteral("1")},
    };
    const QString original = QStringLiteral("[S]\nA=0\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row keeps one wrongly accepted write from spoiling the comparison
        // in the rows after it.
        IniFile file = IniFile::fromText(original);
        EXPECT_FALSE(file.setValue(c.section, c.key, c.value));
        EXPECT_EQ(file.toText(), original);
    }
}

TEST(IniFile, KeepsLineEndsAndByteOrderMarkAndWritesUtf8)
{
    // The added line must take over the CRLF of the lines already there; a bare \n would leave the
    // file with mixed line ends.
    IniFile crlf = IniFile::fromBytes(QByteArray("[S]\r\nA=1\r\n"));
    ASSERT_TRUE(crlf.setValue(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2")));
    EXPECT_EQ(crlf.toBytes(), QByteArray("[S]\r\nA=1\r\nB=2\r\n"));

    IniFile legacy = IniFile::fromBytes(QByteArray("\xEF\xBB\xBF[S]\nName=Gr\xC3\xBCn\n"));
    ASSERT_TRUE(legacy.setValue(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_EQ(legacy.toBytes(), QByteArray("\xEF\xBB\xBF[S]\nName=Gr\xC3\xBCn\nA=1\n"));

    // Nothing is set here, so the conversion comes from reading and writing alone: the single byte
    // FC goes in and the UTF-8 pair C3 BC comes out.
    IniFile windows1252 = IniFile::fromBytes(QByteArray("[S]\nName=Gr\xFCn\n"));
    EXPECT_EQ(windows1252.toBytes(), QByteArray("[S]\nName=Gr\xC3\xBCn\n"));

    // An object that never read anything falls back to \n line ends and no byte-order mark, and
    // the first section gets no blank line in front of it.
    IniFile fresh;
    ASSERT_TRUE(fresh.setValue(QStringLiteral("General"), QStringLiteral("Folder"), QStringLiteral("C:\\a\\b")));
    EXPECT_EQ(fresh.toBytes(), QByteArray("[General]\nFolder=C:\\a\\b\n"));
}

TEST(IniFile, FilesReadAfreshAndWrittenWithFoldersMade)
{
    // The test makes neither Config nor Sub, so the first write has to create both.
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("Config/Sub/Config.ini"));

    IniFile empty;
    // A file that does not exist loads successfully as an empty one. Callers therefore cannot use
    // the result of load() to find out whether the file is there.
    EXPECT_TRUE(empty.load(path));
    EXPECT_TRUE(empty.sections().isEmpty());
    EXPECT_EQ(IniFile::readString(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(IniFile::readInt(path, QStringLiteral("S"), QStringLiteral("A"), 5), 5);
    EXPECT_FALSE(QFileInfo::exists(path)) << "reading makes no file";

    ASSERT_TRUE(IniFile::writeInt(path, QStringLiteral("CrashManager"), QStringLiteral("ApplicationState"), 1));
    ASSERT_TRUE(IniFile::writeString(path, QStringLiteral("Logging"), QStringLiteral("LogFile"),
                                     QStringLiteral("/var/log/x.txt")));
    EXPECT_EQ(readBytes(path), QByteArray("[CrashManager]\nApplicationState=1\n\n[Logging]\nLogFile=/var/log/x.txt\n"));

    // A change made by someone else is seen by the next read.
    writeBytes(path, QByteArray("[crashmanager]\napplicationstate=2\n"));
    EXPECT_EQ(IniFile::readInt(path, QStringLiteral("CrashManager"), QStringLiteral("ApplicationState"), 0), 2);

    // The refusal has to come before the file is touched, which is why the bytes are compared
    // again afterwards.
    EXPECT_FALSE(IniFile::writeString(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("a\nb")));
    EXPECT_EQ(readBytes(path), QByteArray("[crashmanager]\napplicationstate=2\n"));
}

// The one-shot functions keep the file parsed while it stays the same (a start reads hundreds of
// values from it), and still see every change others make: a replaced file, a file edited in place,
// also one edited within the same tick of the file clock when it was read just before.
TEST(IniFile, OneShotReadsSeeEveryChangeOfOthers)
{
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("Config.ini"));
    const auto value = [&] { return IniFile::readInt(path, QStringLiteral("S"), QStringLiteral("A"), -1); };
    // Sets the modification time back so that the file looks long unchanged. The ASSERT inside
    // leaves only this lambda, not the test, and it compiles because the lambda returns nothing.
    const auto setTime = [&](int secondsAgo) {
        const time_t then = std::time(nullptr) - secondsAgo;
        const utimbuf times{then, then};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    };

    writeBytes(path, "[S]\nA=1\n");
    EXPECT_EQ(value(), 1);
    writeBytes(path, "[S]\nA=2\n"); // in place, same size, at once
    EXPECT_EQ(value(), 2);

    setTime(3600); // a settled file is parsed once and then known by its stamp
    EXPECT_EQ(value(), 2);
    // "A=44" makes the file 9 bytes long instead of 8. As setTime gives it about the same age as
    // before, the size is what clearly tells the two apart.
    writeBytes(path, "[S]\nA=44\n");
    setTime(3600);
    EXPECT_EQ(value(), 44) << "another size";

    // "A=55" is as long as "A=44" and gets about the same time, so neither size nor time need
    // differ. The rename puts another inode under the old name, and that has to be noticed.
    const QString other = path + QStringLiteral(".new");
    writeBytes(other, "[S]\nA=55\n");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    setTime(3600);
    EXPECT_EQ(value(), 55) << "a replaced file is another file";

    // With the file gone, the 55 parsed before must not be served again; the default -1 shows that
    // it is not.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(value(), -1);
}

// Settings save every value as they go, mostly unchanged: a value already there is not written again.
TEST(IniFile, AValueAlreadyThereIsNotWrittenAgain)
{
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("Config.ini"));
    // Tells whether a save replaced the file: a new file moved over the old one has another inode,
    // because both exist for a moment. A failed stat gives 0.
    const auto inode = [&] {
        struct stat info{};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    ASSERT_TRUE(IniFile::writeString(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
    const ino_t first = inode();
    EXPECT_TRUE(IniFile::writeString(path, QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(inode(), first) << "the file was replaced for nothing";
    // What would not read back as it is written still is (the file keeps what the caller gave).
    for (const char *text : {" 1", "\"1\"", "2"}) {
        SCOPED_TRACE(text);
        // Taken anew in each round, since the round before has already replaced the file. A value
        // such as \"1\" reads back as a plain 1, so comparing only what is read would wrongly skip
        // the write.
        const ino_t before = inode();
        EXPECT_TRUE(IniFile::writeString(path, QStringLiteral("S"), QStringLiteral("A"), QLatin1String(text)));
        EXPECT_NE(inode(), before);
    }
    EXPECT_EQ(readBytes(path), QByteArray("[S]\nA=2\n"));
}

// (A file this user may write is saved in place there: AtomicFile's tests.)
TEST(IniFile, FailedWriteOfAReadOnlyFileInAReadOnlyFolderLeavesTheOldFile)
{
    const QString folder = testenv::scratchDir();
    const QString path = QDir(folder).filePath(QStringLiteral("Config.ini"));
    const QByteArray old("[S]\nA=1\n");
    writeBytes(path, old);
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    // Without write permission on the folder no new file can be made beside the old one, and the
    // file itself is read-only, so neither way of saving is open.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Some users, root above all, are not held back by permission bits. For them the write below
    // would succeed, so trying it out first decides whether the test means anything.
    QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
    const bool permissionsIgnored = probe.open(QIODevice::WriteOnly);
    probe.remove();
    if (permissionsIgnored) {
        // GTEST_SKIP leaves the test at once, so the folder must get its write permission back
        // before it.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "this user writes into read-only folders; the file-size test covers the failure";
    }

    // The new value must differ from the stored 1. An equal one would count as already there and
    // return true without any write being tried.
    EXPECT_FALSE(IniFile::writeInt(path, QStringLiteral("S"), QStringLiteral("A"), 2));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readBytes(path), old);
    // Hidden files are listed too, so that a temporary file left behind under a dotted name is
    // noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Config.ini")});
}

TEST(IniFile, FailedWriteInTheMiddleLeavesTheOldFile)
{
    // A file-size limit makes the write fail after it started, whoever runs the test.
    const QString folder = testenv::scratchDir();
    const QString path = QDir(folder).filePath(QStringLiteral("Config.ini"));
    const QByteArray old("[S]\nA=1\n");
    writeBytes(path, old);

    // Starts as true, so that only the call itself can turn it into the expected false.
    bool written = true;
    {
        // The inner block ends the limit's lifetime before the checks, which should not run under
        // it.
        const testenv::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        // The result would be 214 bytes: 8 of old text, 5 for "Long=", 200 for the value and 1
        // line end. That is well past 64, while the old content alone would fit.
        written = IniFile::writeString(path, QStringLiteral("S"), QStringLiteral("Long"), QString(200, QLatin1Char('x')));
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Config.ini")});
}

TEST(IniFile, WriteFailsWhereNoFolderCanBeMade)
{
    const QString folder = testenv::scratchDir();
    // A plain file stands where the path needs a folder. Creating Config below it fails for every
    // user, so this case needs no permission bits.
    const QString blocker = QDir(folder).filePath(QStringLiteral("file"));
    writeBytes(blocker, QByteArray("x"));
    EXPECT_FALSE(IniFile::writeInt(blocker + QStringLiteral("/Config/Config.ini"), QStringLiteral("S"),
                                   QStringLiteral("A"), 1));
    EXPECT_EQ(readBytes(blocker), QByteArray("x"));
}
