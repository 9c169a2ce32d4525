/*
 * Exercises a settings store kept in an INI file, mostly by writing through one ProfileStore and
 * reading through another, so that a value held only in memory cannot pass. Where reading back
 * would hide a difference, the tests look at the raw bytes, at a file stamp that reveals a rewrite
 * with equal contents, or at what QSettings makes of the same file. Failing writes are provoked
 * with a path below a plain file or with a limit on file size, and the store must then keep its
 * values for the next write. Section and key reach the store apart, while serialize() and parse()
 * handle them joined by a slash.
 */
#include "FileBytes.h"
#include "platform/ProfileStore.h"

#include "platform/AtomicFile.h"
#include "platform/FileStamp.h"

#include "FileLimits.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <map>

using platform::ProfileStore;

namespace {

using testenv::readBytes;

// Only builds the path and creates no file. Tests that open several stores keep the result in a
// variable, so that all of them name the same file.
QString scratchProfile()
{
    return QDir(testenv::scratchDir()).filePath(QStringLiteral("Profile.ini"));
}

} // namespace

TEST(ProfileStore, SharedProfileLivesUnderTheUsersConfigFolder)
{
    // The expected path is built from testenv::configDir(), so the shared store has to follow the
    // configuration folder of the test run.
    EXPECT_EQ(ProfileStore::instance().filePath(),
              QDir(testenv::configDir()).filePath(QStringLiteral("Dravkin/Lumaxis.ini")));
    // Both calls must give the same object, since pending values and open batches belong to one
    // store and not to the file.
    EXPECT_EQ(&ProfileStore::instance(), &ProfileStore::instance());
}

TEST(ProfileStore, ValuesSurviveInTheFile)
{
    const QString path = scratchProfile();
    // The length is passed because the data starts with a zero byte, at which a constructor that
    // measures the string would stop. Four escaped bytes and four letters make 8.
    const QByteArray binary("\x00\x01\xFF\xFE" "text", 8);
    // Blanks at both ends and the characters that carry meaning in INI syntax, all in one value.
    const QString awkward = QStringLiteral(" C:\\Program Files\\x;y=z, \"q\" @at ");
    {
        // The block destroys the writing store before the next one is opened, so what is read
        // below can only come from the file.
        ProfileStore store(path);
        EXPECT_TRUE(store.writeInt(QStringLiteral("EditBitplaneToolsSettings"), QStringLiteral("PenThickness"), 7));
        EXPECT_TRUE(store.writeInt(QStringLiteral("Units"), QStringLiteral("PreferredUnit"), -1));
        EXPECT_TRUE(store.writeString(QStringLiteral("BitplaneNames"), QStringLiteral("Bitplane0"), awkward));
        EXPECT_TRUE(store.writeString(QStringLiteral("General"), QStringLiteral("Name"), QStringLiteral(u"Grün")));
        EXPECT_TRUE(store.writeBinary(QStringLiteral("CMainFrame"), QStringLiteral("State"), binary));
    }
    ProfileStore reopened(path);
    // The defaults 2 and 5 differ from the stored 7 and -1, so a failed lookup cannot look like a
    // success.
    EXPECT_EQ(reopened.readInt(QStringLiteral("EditBitplaneToolsSettings"), QStringLiteral("PenThickness"), 2), 7);
    EXPECT_EQ(reopened.readInt(QStringLiteral("Units"), QStringLiteral("PreferredUnit"), 5), -1);
    EXPECT_EQ(reopened.readString(QStringLiteral("BitplaneNames"), QStringLiteral("Bitplane0")), awkward);
    EXPECT_EQ(reopened.readString(QStringLiteral("General"), QStringLiteral("Name")), QStringLiteral(u"Grün"));
    EXPECT_EQ(reopened.readBinary(QStringLiteral("CMainFrame"), QStringLiteral("State")), binary);
}

// Texts that once came back changed: a U+FEFF after an escaped control character or at the start,
// a tab at the end, a character beyond the first plane, half of a surrogate pair.
TEST(ProfileStore, AwkwardTextsComeBackAsWritten)
{
    // The last two texts each hold one half of a surrogate pair, which has no valid UTF-8 form, so
    // writing the file as plain UTF-8 would lose them.
    const QString texts[] = {
        QStringLiteral(u"\u0001\uFEFF"),
        QStringLiteral(u"\uFEFFstart"),
        QStringLiteral("ends in a tab\t"),
        QStringLiteral("\t \t"),
        QStringLiteral(u"smile \U0001F600 \U0001F600"),
        QString(QChar(0xD800)) + QStringLiteral("lone"),
        QStringLiteral("x") + QChar(0xDC00),
    };
    const QString path = scratchProfile();
    {
        ProfileStore store(path);
        // The keys run from T0 to T6. A failed write ends the test, because the comparisons below
        // would then say nothing about the encoding.
        for (int i = 0; i < int(std::size(texts)); ++i)
            ASSERT_TRUE(store.writeString(QStringLiteral("Texts"), QStringLiteral("T%1").arg(i), texts[i]));
    }
    // Each round opens a new store, so every text is parsed from the file again; the index names
    // the one that fails.
    for (int i = 0; i < int(std::size(texts)); ++i)
        EXPECT_EQ(ProfileStore(path).readString(QStringLiteral("Texts"), QStringLiteral("T%1").arg(i)), texts[i]) << i;

    // A file of another writer, read and written again by a change elsewhere, keeps its values.
    testenv::writeBytes(path, "[Texts]\nA=\\x1\xEF\xBB\xBF" "b\nB=tab\\t\nC=\\xd83d\\xde00\nD=\\xdc00\n");
    // A new store per call makes the result show the file as it is at that moment. In the file
    // above, A is an escaped control character followed by the raw UTF-8 bytes of U+FEFF. The C++
    // literal is split before the b, which would otherwise be taken as a further hex digit of
    // \xBF.
    const auto valuesOf = [&path] {
        ProfileStore store(path);
        QStringList values;
        for (const char *key : {"A", "B", "C", "D"})
            values << store.readString(QStringLiteral("Texts"), QString::fromLatin1(key));
        return values;
    };
    // The first reading is checked against fixed texts and then serves as the reference for the
    // reading after the rewrite.
    const QStringList before = valuesOf();
    // The two escapes of C, d83d and de00, join into the single character U+1F600, while the lone
    // dc00 of D stays half a pair.
    EXPECT_EQ(before, (QStringList{QStringLiteral(u"\u0001\uFEFFb"), QStringLiteral("tab\t"),
                                   QStringLiteral(u"\U0001F600"), QString(QChar(0xDC00))}));
    // The new key is in another section, so the four texts pass through parsing and writing
    // without being set by anyone.
    ASSERT_TRUE(ProfileStore(path).writeInt(QStringLiteral("Other"), QStringLiteral("Key"), 1));
    EXPECT_EQ(valuesOf(), before);
}

TEST(ProfileStore, MissingValuesGiveTheDefaults)
{
    ProfileStore store(scratchProfile());
    // One real entry lets the lookups below miss in two ways: a known section with an unknown key,
    // and an unknown section with a known key.
    store.writeInt(QStringLiteral("Units"), QStringLiteral("NoOfDecimals"), 3);
    EXPECT_EQ(store.readInt(QStringLiteral("Units"), QStringLiteral("Missing"), 2), 2);
    EXPECT_EQ(store.readInt(QStringLiteral("Missing"), QStringLiteral("NoOfDecimals"), 2), 2);
    EXPECT_EQ(store.readString(QStringLiteral("Units"), QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(store.readBinary(QStringLiteral("Units"), QStringLiteral("Missing"), QByteArray("b")), QByteArray("b"));
    // contains() tells a missing value from one that happens to equal the default, which the read
    // calls cannot do.
    EXPECT_FALSE(store.contains(QStringLiteral("Units"), QStringLiteral("Missing")));
    EXPECT_TRUE(store.contains(QStringLiteral("Units"), QStringLiteral("NoOfDecimals")));
}

TEST(ProfileStore, IntegersReadFromTextTheWayTheConfigFileDoes)
{
    ProfileStore store(scratchProfile());
    // Leading digits count and the rest is dropped, so "12abc" gives 12. Text without a number
    // gives 0 and not the default, while an empty text gives the default 9.
    const struct
    {
        QString text;
        int expected;
    } cases[] = {{QStringLiteral("12"), 12}, {QStringLiteral("12abc"), 12}, {QStringLiteral("abc"), 0},
                 {QString(), 9}, {QStringLiteral(" -3"), -3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        store.writeString(QStringLiteral("S"), QStringLiteral("K"), c.text);
        // The default 9 is the expected result of the empty text alone, so the other rows would
        // expose a wrong fall back to it.
        EXPECT_EQ(store.readInt(QStringLiteral("S"), QStringLiteral("K"), 9), c.expected);
    }
}

TEST(ProfileStore, NamesAreComparedWithoutCaseAndTheFirstSpellingIsKept)
{
    const QString path = scratchProfile();
    ProfileStore store(path);
    store.writeInt(QStringLiteral("HotKey"), QStringLiteral("SpaceBarAction"), 3);
    // Must change the entry written above and not add a second one.
    store.writeInt(QStringLiteral("HOTKEY"), QStringLiteral("spacebaraction"), 4);
    EXPECT_EQ(store.readInt(QStringLiteral("hotkey"), QStringLiteral("SPACEBARACTION"), 0), 4);
    EXPECT_TRUE(store.contains(QStringLiteral("hOtKeY"), QStringLiteral("SpaceBarAction")));

    // Reads the bytes because lookups ignore case and so would not reveal a second spelling in the
    // file.
    const QByteArray bytes = readBytes(path);
    EXPECT_TRUE(bytes.contains("[HotKey]\nSpaceBarAction=4")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("HOTKEY")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("spacebaraction")) << bytes.constData();

    // The rule also holds for a section name with a slash in it, that is, for a sub-section.
    store.writeString(QStringLiteral("Reports/Header"), QStringLiteral("Line1"), QStringLiteral("a"));
    EXPECT_EQ(store.readString(QStringLiteral("REPORTS/header"), QStringLiteral("line1")), QStringLiteral("a"));
}

TEST(ProfileStore, RemovesValuesAndSections)
{
    ProfileStore store(scratchProfile());
    store.writeInt(QStringLiteral("A"), QStringLiteral("One"), 1);
    store.writeInt(QStringLiteral("A"), QStringLiteral("Two"), 2);
    store.writeInt(QStringLiteral("B"), QStringLiteral("One"), 1);

    // Removal finds its entry without regard to case as well, and must leave the other key of the
    // section alone.
    EXPECT_TRUE(store.remove(QStringLiteral("a"), QStringLiteral("ONE")));
    EXPECT_FALSE(store.contains(QStringLiteral("A"), QStringLiteral("One")));
    EXPECT_TRUE(store.contains(QStringLiteral("A"), QStringLiteral("Two")));

    // Key Two is still in the section here, so this shows that a section goes together with its
    // contents.
    EXPECT_TRUE(store.removeSection(QStringLiteral("a")));
    EXPECT_FALSE(store.contains(QStringLiteral("A"), QStringLiteral("Two")));
    EXPECT_TRUE(store.contains(QStringLiteral("B"), QStringLiteral("One")));

    EXPECT_FALSE(store.removeSection(QString())) << "an empty name must not wipe the profile";
    EXPECT_TRUE(store.contains(QStringLiteral("B"), QStringLiteral("One")));
}

TEST(ProfileStore, WriteToAnUnwritablePlaceReportsFailure)
{
    // A plain file takes the place of the folder. This makes the path impossible for every user,
    // whereas withdrawn permissions would not stop an administrator.
    const QString folder = testenv::scratchDir();
    QFile blocker(QDir(folder).filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ProfileStore store(blocker.fileName() + QStringLiteral("/Profile.ini"));
    EXPECT_FALSE(store.writeInt(QStringLiteral("S"), QStringLiteral("K"), 1));
    // sync() has to report the failure too, as the place is still unwritable.
    EXPECT_FALSE(store.sync());
}

namespace {

// Texts that need every kind of care in the file: quotes, commas, blanks at the ends, a leading '@',
// escapes, control characters, hex digits right after an escape, non-ASCII, line breaks.
const QStringList &awkwardTexts()
{
    // Built on the first call and shared afterwards. "1F" follows the character 1 because an
    // escape \x1 directly before it would read as the longer number 11F. "@ByteArray(x)" and
    // "@Invalid()" are plain texts here that look like the marks QSettings uses for typed values.
    static const QStringList texts{
        QString(), QStringLiteral(" "), QStringLiteral("plain"), QStringLiteral(" lead and trail "),
        QStringLiteral("a,b"), QStringLiteral("a;b=c"), QStringLiteral("\"quoted\""), QStringLiteral("back\\slash\\"),
        QStringLiteral("@at"), QStringLiteral("@@two"), QStringLiteral("@ByteArray(x)"), QStringLiteral("@Invalid()"),
        QStringLiteral("line\nbreak\r\n"), QStringLiteral("tab\there"), QString(QChar(1)) + QStringLiteral("1F"),
        QString(QChar(0)) + QStringLiteral("7"), QStringLiteral(u"Grün µm ² ∑ 漢字"), QStringLiteral("[Section]"),
        QStringLiteral("#hash ;semi"), QStringLiteral("x\\x41"),
    };
    return texts;
}

} // namespace

TEST(ProfileStore, FilesOfQSettingsAndOursReadTheSameBothWays)
{
    // Key names with characters the file must escape, in sections, sub-sections and [General].
    const QStringList paths{QStringLiteral("Units/Pre ferred"), QStringLiteral("General/Name"),
                            QStringLiteral("Reports/Header/Line"), QStringLiteral(u"Grün/ß=;#"),
                            QStringLiteral("Top"), QStringLiteral("A.b-c_d/[x]")};
    // Full path and value, the form that serialize() takes and that the result of parse() is
    // compared in.
    std::vector<std::pair<QString, QVariant>> values;
    // The 20 texts go round the six paths, and the appended number keeps the paths distinct: text
    // 0 becomes "Units/Pre ferred0" and text 6 "Units/Pre ferred6".
    for (qsizetype n = 0; n < awkwardTexts().size(); ++n)
        values.emplace_back(paths[n % paths.size()] + QString::number(n), awkwardTexts()[n]);
    // The 14 bytes are four escaped ones, nine characters and the closing zero of the literal, so
    // the array has a zero byte at both ends.
    values.emplace_back(QStringLiteral("Bin/State"), QByteArray("\x00\x01\xFF\xFE" "a,b=\"c\" 1", 14));
    values.emplace_back(QStringLiteral("Bin/Empty"), QByteArray());

    // Ours, read by QSettings.
    const QString ours = QDir(testenv::scratchDir()).filePath(QStringLiteral("ours.ini"));
    {
        // Closing the file at the end of the block puts all buffered bytes on the disk before
        // QSettings opens it.
        QFile file(ours);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ProfileStore::serialize(values));
    }
    const QSettings qt(ours, QSettings::IniFormat);
    // An equal count shows that no key was lost, split in two or invented, which the lookups by
    // path below would miss.
    EXPECT_EQ(qt.allKeys().size(), qsizetype(values.size()));
    for (const auto &[path, value] : values) {
        SCOPED_TRACE(path.toStdString());
        if (value.typeId() == QMetaType::QByteArray)
            EXPECT_EQ(qt.value(path).toByteArray(), value.toByteArray());
        else
            EXPECT_EQ(qt.value(path).toString(), value.toString());
    }

    // QSettings', read by us.
    const QString theirs = QDir(testenv::scratchDir()).filePath(QStringLiteral("theirs.ini"));
    {
        // QSettings writes pending changes at the latest when it is destroyed, so the block has to
        // end before the store opens the file.
        QSettings writer(theirs, QSettings::IniFormat);
        for (const auto &[path, value] : values)
            writer.setValue(path, value);
    }
    ProfileStore store(theirs);
    for (const auto &[path, value] : values) {
        SCOPED_TRACE(path.toStdString());
        // Only the last slash separates the key: "Reports/Header/Line2" gives section
        // "Reports/Header" and key "Line2". "Top4" has no slash, so the section is empty and
        // mid(0) returns the whole path as the key.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : path.left(slash);
        const QString key = path.mid(slash + 1);
        // The default "missing" keeps an absent value apart from an empty one, which the list
        // contains as text and as binary data.
        if (value.typeId() == QMetaType::QByteArray)
            EXPECT_EQ(store.readBinary(section, key, QByteArray("missing")), value.toByteArray());
        else
            EXPECT_EQ(store.readString(section, key, QStringLiteral("missing")), value.toString());
    }
    // And our own reading of our own file.
    const auto read = ProfileStore::parse(ProfileStore::serialize(values));
    // Maps take the order out of the comparison, since only paths and values have to agree.
    const std::map<QString, QVariant> again(read.begin(), read.end());
    EXPECT_EQ(again, (std::map<QString, QVariant>(values.begin(), values.end())));
}

TEST(ProfileStore, AFailedWriteKeepsTheOldFileAndTheValueForTheNextWrite)
{
    const QString path = scratchProfile();
    ProfileStore store(path);
    ASSERT_TRUE(store.writeString(QStringLiteral("Recent"), QStringLiteral("File1"), QStringLiteral("a.tif")));
    // Taken after a successful write, as the contents that the failed write must leave in place.
    const QByteArray before = readBytes(path);

    // Starts as true, so the check below depends on what the store returned. It is checked after
    // the block, when the limit no longer applies.
    bool written = true;
    {
        // The old contents plus 16 bytes would fit, the 500 letters do not. The write therefore
        // starts and fails on the way, as on a full disk.
        const testenv::FileSizeLimit limit(before.size() + 16);
        ASSERT_TRUE(limit.active());
        written = store.writeString(QStringLiteral("Recent"), QStringLiteral("File2"), QString(500, QLatin1Char('b')));
    }
    EXPECT_FALSE(written);
    // EFBIG is the system's error for a write beyond the permitted file size, so the store must
    // pass on the real cause.
    EXPECT_EQ(store.errorString(), platform::systemErrorText(EFBIG));
    EXPECT_EQ(readBytes(path), before) << "the profile must not be cut short";
    // Hidden files are listed too, so a temporary file left by the failed write would be found.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(path).fileName()});
    // The store goes on answering with the new value although the file lacks it.
    EXPECT_EQ(store.readString(QStringLiteral("Recent"), QStringLiteral("File2")), QString(500, QLatin1Char('b')));

    // The next write that succeeds carries the value that could not be written.
    ASSERT_TRUE(store.writeInt(QStringLiteral("Recent"), QStringLiteral("Count"), 2));
    // A write that succeeds clears the earlier error.
    EXPECT_TRUE(store.errorString().isEmpty());
    ProfileStore reread(path);
    EXPECT_EQ(reread.readString(QStringLiteral("Recent"), QStringLiteral("File2")), QString(500, QLatin1Char('b')));
    EXPECT_EQ(reread.readString(QStringLiteral("Recent"), QStringLiteral("File1")), QStringLiteral("a.tif"));
}

TEST(ProfileStore, ChangesOfAnotherWriterAreReadAndMergedWithOwnChanges)
{
    const QString path = scratchProfile();
    // Both stores are opened before the file has any value, so each must notice later what the
    // other has written.
    ProfileStore first(path);
    ProfileStore second(path);
    ASSERT_TRUE(first.writeInt(QStringLiteral("A"), QStringLiteral("One"), 1));
    ASSERT_TRUE(second.writeInt(QStringLiteral("B"), QStringLiteral("Two"), 2)); // reads first's value before
    ASSERT_TRUE(first.sync());
    // The value of the second store shows up here after sync(), and the next line shows that the
    // second store's own write did not drop the value of the first.
    EXPECT_EQ(first.readInt(QStringLiteral("B"), QStringLiteral("Two"), 0), 2);
    EXPECT_EQ(second.readInt(QStringLiteral("A"), QStringLiteral("One"), 0), 1);
}

// Within a batch the values change at once for every reader of the store, and the file once, when the
// outermost batch ends; a value written again as it is stored changes nothing on the disk.
TEST(ProfileStore, ABatchWritesItsChangesOnceWhenItEnds)
{
    const QString path = scratchProfile();
    ProfileStore store(path);
    ASSERT_TRUE(store.writeInt(QStringLiteral("Units"), QStringLiteral("NoOfDecimals"), 2));
    ASSERT_TRUE(store.writeString(QStringLiteral("Units"), QStringLiteral("Old"), QStringLiteral("gone")));
    const QByteArray before = readBytes(path);
    // The stamp complements the bytes: writing the same contents again would leave the bytes
    // equal, but not go unnoticed here.
    const platform::FileStamp stamp = platform::FileStamp::of(path);

    // The names differ in case and the value is the stored one, so the call succeeds without
    // touching the file.
    EXPECT_TRUE(store.writeInt(QStringLiteral("units"), QStringLiteral("noofdecimals"), 2));
    EXPECT_EQ(platform::FileStamp::of(path), stamp) << "an unchanged value is not written again";
    {
        ProfileStore::Batch batch(store);
        EXPECT_TRUE(store.writeInt(QStringLiteral("Units"), QStringLiteral("NoOfDecimals"), 3));
        EXPECT_TRUE(store.remove(QStringLiteral("Units"), QStringLiteral("Old")));
        {
            // The end of this inner batch must not write, because the outer one is still open; the
            // byte and stamp checks below confirm it.
            ProfileStore::Batch inner(store);
            EXPECT_TRUE(store.writeString(QStringLiteral("BitplaneNames"), QStringLiteral("Bitplane0"), QStringLiteral("Ferrite")));
        }
        EXPECT_EQ(store.readInt(QStringLiteral("Units"), QStringLiteral("NoOfDecimals"), 0), 3);
        EXPECT_FALSE(store.contains(QStringLiteral("Units"), QStringLiteral("Old")));
        EXPECT_EQ(readBytes(path), before) << "nothing is written before the outermost batch ends";
        EXPECT_EQ(platform::FileStamp::of(path), stamp);
    }
    // The outer batch wrote when its block ended. The sections come out in sorted order with a
    // blank line between them, and the removed key is gone.
    EXPECT_EQ(readBytes(path), QByteArray("[BitplaneNames]\nBitplane0=Ferrite\n\n[Units]\nNoOfDecimals=3\n"));
    ProfileStore reread(path);
    EXPECT_EQ(reread.readString(QStringLiteral("BitplaneNames"), QStringLiteral("Bitplane0")), QStringLiteral("Ferrite"));

    // A batch that cannot write says so when it ends, and keeps its values for the next write.
    const QString blocker = QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("plain"));
    testenv::writeBytes(blocker, "x");
    ProfileStore blocked(blocker + QStringLiteral("/Dravkin/Lumaxis.ini"));
    // Declared after its store and therefore destroyed before it. It is ended by hand below,
    // because a destructor could not return the result.
    ProfileStore::Batch batch(blocked);
    // Succeeds although the path is impossible, since inside a batch only the value in memory
    // changes. The failure appears at end().
    EXPECT_TRUE(blocked.writeInt(QStringLiteral("Units"), QStringLiteral("NoOfDecimals"), 4));
    EXPECT_FALSE(batch.end());
    EXPECT_FALSE(blocked.errorString().isEmpty());
    EXPECT_EQ(blocked.readInt(QStringLiteral("Units"), QStringLiteral("NoOfDecimals"), 0), 4);
}
