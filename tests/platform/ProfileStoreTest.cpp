#include "platform/ProfileStore.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using platform::ProfileStore;

namespace {

QString scratchProfile()
{
    return QDir(testenv::scratchDir()).filePath(QStringLiteral("Profile.ini"));
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ProfileStore, SharedProfileLivesUnderTheUsersConfigFolder)
{
    EXPECT_EQ(ProfileStore::instance().filePath(),
              QDir(testenv::configDir()).filePath(QStringLiteral("Dravkin/Lumaxis.ini")));
    EXPECT_EQ(&ProfileStore::instance(), &ProfileStore::instance());
}

TEST(ProfileStore, ValuesSurviveInTheFile)
{
    const QString path = scratchProfile();
    const QByteArray binary("\x00\x01\xFF\xFE" "text", 8);
    const QString awkward = QStringLiteral(" C:\\Program Files\\x;y=z, \"q\" @at ");
    {
        ProfileStore store(path);
        EXPECT_TRUE(store.writeInt(QStringLiteral("EditBitplaneToolsSettings"), QStringLiteral("PenThickness"), 7));
        EXPECT_TRUE(store.writeInt(QStringLiteral("Units"), QStringLiteral("PreferredUnit"), -1));
        EXPECT_TRUE(store.writeString(QStringLiteral("BitplaneNames"), QStringLiteral("Bitplane0"), awkward));
        EXPECT_TRUE(store.writeString(QStringLiteral("General"), QStringLiteral("Name"), QStringLiteral(u"Grün")));
        EXPECT_TRUE(store.writeBinary(QStringLiteral("CMainFrame"), QStringLiteral("State"), binary));
    }
    ProfileStore reopened(path);
    EXPECT_EQ(reopened.readInt(QStringLiteral("EditBitplaneToolsSettings"), QStringLiteral("PenThickness"), 2), 7);
    EXPECT_EQ(reopened.readInt(QStringLiteral("Units"), QStringLiteral("PreferredUnit"), 5), -1);
    EXPECT_EQ(reopened.readString(QStringLiteral("BitplaneNames"), QStringLiteral("Bitplane0")), awkward);
    EXPECT_EQ(reopened.readString(QStringLiteral("General"), QStringLiteral("Name")), QStringLiteral(u"Grün"));
    EXPECT_EQ(reopened.readBinary(QStringLiteral("CMainFrame"), QStringLiteral("State")), binary);
}

TEST(ProfileStore, MissingValuesGiveTheDefaults)
{
    ProfileStore store(scratchProfile());
    store.writeInt(QStringLiteral("Units"), QStringLiteral("NoOfDecimals"), 3);
    EXPECT_EQ(store.readInt(QStringLiteral("Units"), QStringLiteral("Missing"), 2), 2);
    EXPECT_EQ(store.readInt(QStringLiteral("Missing"), QStringLiteral("NoOfDecimals"), 2), 2);
    EXPECT_EQ(store.readString(QStringLiteral("Units"), QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(store.readBinary(QStringLiteral("Units"), QStringLiteral("Missing"), QByteArray("b")), QByteArray("b"));
    EXPECT_FALSE(store.contains(QStringLiteral("Units"), QStringLiteral("Missing")));
    EXPECT_TRUE(store.contains(QStringLiteral("Units"), QStringLiteral("NoOfDecimals")));
}

TEST(ProfileStore, IntegersReadFromTextTheWayTheConfigFileDoes)
{
    ProfileStore store(scratchProfile());
    const struct
    {
        QString text;
        int expected;
    } cases[] = {{QStringLiteral("12"), 12}, {QStringLiteral("12abc"), 12}, {QStringLiteral("abc"), 0},
                 {QString(), 9}, {QStringLiteral(" -3"), -3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        store.writeString(QStringLiteral("S"), QStringLiteral("K"), c.text);
        EXPECT_EQ(store.readInt(QStringLiteral("S"), QStringLiteral("K"), 9), c.expected);
    }
}

TEST(ProfileStore, NamesAreComparedWithoutCaseAndTheFirstSpellingIsKept)
{
    const QString path = scratchProfile();
    ProfileStore store(path);
    store.writeInt(QStringLiteral("HotKey"), QStringLiteral("SpaceBarAction"), 3);
    store.writeInt(QStringLiteral("HOTKEY"), QStringLiteral("spacebaraction"), 4);
    EXPECT_EQ(store.readInt(QStringLiteral("hotkey"), QStringLiteral("SPACEBARACTION"), 0), 4);
    EXPECT_TRUE(store.contains(QStringLiteral("hOtKeY"), QStringLiteral("SpaceBarAction")));

    const QByteArray bytes = readBytes(path);
    EXPECT_TRUE(bytes.contains("[HotKey]\nSpaceBarAction=4")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("HOTKEY")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("spacebaraction")) << bytes.constData();

    store.writeString(QStringLiteral("Reports/Header"), QStringLiteral("Line1"), QStringLiteral("a"));
    EXPECT_EQ(store.readString(QStringLiteral("REPORTS/header"), QStringLiteral("line1")), QStringLiteral("a"));
}

TEST(ProfileStore, RemovesValuesAndSections)
{
    ProfileStore store(scratchProfile());
    store.writeInt(QStringLiteral("A"), QStringLiteral("One"), 1);
    store.writeInt(QStringLiteral("A"), QStringLiteral("Two"), 2);
    store.writeInt(QStringLiteral("B"), QStringLiteral("One"), 1);

    EXPECT_TRUE(store.remove(QStringLiteral("a"), QStringLiteral("ONE")));
    EXPECT_FALSE(store.contains(QStringLiteral("A"), QStringLiteral("One")));
    EXPECT_TRUE(store.contains(QStringLiteral("A"), QStringLiteral("Two")));

    EXPECT_TRUE(store.removeSection(QStringLiteral("a")));
    EXPECT_FALSE(store.contains(QStringLiteral("A"), QStringLiteral("Two")));
    EXPECT_TRUE(store.contains(QStringLiteral("B"), QStringLiteral("One")));

    EXPECT_FALSE(store.removeSection(QString())) << "an empty name must not wipe the profile";
    EXPECT_TRUE(store.contains(QStringLiteral("B"), QStringLiteral("One")));
}

TEST(ProfileStore, WriteToAnUnwritablePlaceReportsFailure)
{
    const QString folder = testenv::scratchDir();
    QFile blocker(QDir(folder).filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ProfileStore store(blocker.fileName() + QStringLiteral("/Profile.ini"));
    EXPECT_FALSE(store.writeInt(QStringLiteral("S"), QStringLiteral("K"), 1));
    EXPECT_FALSE(store.sync());
}
