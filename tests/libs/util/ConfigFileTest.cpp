/*
 * Reads and writes the configuration file, and checks where it is looked for and whether a path
 * counts as writable. The functions work on real files below the folder named by LUMAXIS_DATA_DIR,
 * so the environment and the disk are the state they share. Files are compared byte for byte,
 * which also covers line ends, blank lines and the spelling of names. The writability tests use
 * scratch folders and compare them before and after.
 */
#include "FileBytes.h"
#include "libs/util/ConfigFile.h"
#include "platform/IniFile.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using testenv::readBytes;
using testenv::writeBytes;

// Every file and folder below root, so a test can show that nothing was left behind.
QStringList treeOf(const QString &root)
{
    QStringList entries;
    // Hidden entries are listed so that a leftover dot file is seen too. Without NoDotAndDotDot
    // the recursion would enter "." again and again.
    const QFileInfoList infos = QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos) {
        entries.append(info.filePath());
        if (info.isDir())
            entries += treeOf(info.filePath());
    }
    return entries;
}

} // namespace

TEST(ConfigFile, FoldersFollowTheDataFolderSetting)
{
    // The variable belongs to the whole process, so it is put back before the results of the two
    // changed states are compared.
    const QByteArray saved = qgetenv("LUMAXIS_DATA_DIR");
    EXPECT_EQ(GetCommonAppDataFolder(), testenv::dataDir());
    EXPECT_EQ(GetConfigFilePath(), testenv::dataDir() + QStringLiteral("/Config/Config.ini"));

    qunsetenv("LUMAXIS_DATA_DIR");
    const QString unset = GetCommonAppDataFolder();
    // Set but empty is a state of its own for the environment, yet it has to give the same folder
    // as an unset variable.
    qputenv("LUMAXIS_DATA_DIR", QByteArray());
    const QString empty = GetCommonAppDataFolder();
    qputenv("LUMAXIS_DATA_DIR", saved);

    EXPECT_EQ(unset, QDir::homePath() + QStringLiteral("/.local/share/Lumaxis"));
    EXPECT_EQ(empty, unset);
}

TEST(ConfigFile, MissingFileGivesDefaultsAndWritesMakeIt)
{
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("CrashManager"), QStringLiteral("ApplicationState"), 0), 0);
    EXPECT_EQ(GetStringFromConfigFile(QStringLiteral("Logging"), QStringLiteral("LogFile"), QStringLiteral("x")),
              QStringLiteral("x"));
    // Needs a data folder without a configuration file at the start, and shows that reading with
    // defaults does not make one.
    EXPECT_FALSE(QFileInfo::exists(GetConfigFilePath()));

    EXPECT_TRUE(WriteIntToConfigFile(QStringLiteral("CrashManager"), QStringLiteral("ApplicationState"), 1));
    EXPECT_TRUE(WriteStringToConfigFile(QStringLiteral("Logging"), QStringLiteral("LogFile"),
                                        QStringLiteral("C:\\ProgramData\\Lumaxis\\LogFile.txt")));
    // Section and key are matched without regard to case: this replaces the 1 written above, and
    // the file keeps the spelling of the first write.
    EXPECT_TRUE(WriteIntToConfigFile(QStringLiteral("crashmanager"), QStringLiteral("applicationstate"), 2));

    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("CRASHMANAGER"), QStringLiteral("ApplicationState"), 0), 2);
    EXPECT_EQ(GetStringFromConfigFile(QStringLiteral("Logging"), QStringLiteral("LogFile"), QString()),
              QStringLiteral("C:\\ProgramData\\Lumaxis\\LogFile.txt"));
    // The doubled backslashes are C++ escapes; the file holds single ones, unescaped. A new
    // section is set off by a blank line.
    EXPECT_EQ(readBytes(GetConfigFilePath()),
              QByteArray("[CrashManager]\nApplicationState=2\n\n[Logging]\nLogFile=C:\\ProgramData\\Lumaxis\\LogFile.txt\n"));
}

TEST(ConfigFile, WritesKeepWhatOthersWroteAndRefuseLineBreaks)
{
    const QByteArray original("; installed by the set-up\r\n[General]\r\nPassword=\r\n[JPEG]\r\nFILECOMPRESSION=85\r\n");
    writeBytes(GetConfigFilePath(), original);

    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("jpeg"), QStringLiteral("FileCompression"), 90), 85);
    // A key that is present with nothing after the equals sign gives the empty string, not the
    // default "d".
    EXPECT_EQ(GetStringFromConfigFile(QStringLiteral("General"), QStringLiteral("Password"), QStringLiteral("d")),
              QString());

    // Written as it stands, this value would end the Password line and start a Logging section
    // with its own LogMode, so it is refused and the file stays untouched.
    EXPECT_FALSE(WriteStringToConfigFile(QStringLiteral("General"), QStringLiteral("Password"),
                                         QStringLiteral("x\r\n[Logging]\r\nLogMode=2")));
    EXPECT_EQ(readBytes(GetConfigFilePath()), original);

    EXPECT_TRUE(WriteIntToConfigFile(QStringLiteral("Logging"), QStringLiteral("LogMode"), 2));
    // The added section takes over the \r\n line ends the file already uses, and the bytes before
    // it do not change.
    EXPECT_EQ(readBytes(GetConfigFilePath()), original + QByteArray("\r\n[Logging]\r\nLogMode=2\r\n"));
}

TEST(ConfigFile, WritabilityIsTestedWithoutLeavingAnythingBehind)
{
    const QString root = testenv::scratchDir();
    const QString existing = QDir(root).filePath(QStringLiteral("Config.ini"));
    writeBytes(existing, QByteArray("[S]\nA=1\n"));
    // Content alone would not show a probe that rewrote the same bytes; the time of change does.
    const QDateTime modified = QFileInfo(existing).lastModified();
    const QString blocker = QDir(root).filePath(QStringLiteral("plain"));
    writeBytes(blocker, QByteArray("x"));
    // Taken after the set-up, so the files made above belong to the expected state.
    const QStringList before = treeOf(root);

    const struct
    {
        const char *name;
        QString path;
        bool writable;
    } cases[] = {
        {"existing file", existing, true},
        {"missing file in a writable folder", QDir(root).filePath(QStringLiteral("New.ini")), true},
        {"missing file in missing folders", QDir(root).filePath(QStringLiteral("Config/Deeper/Config.ini")), true},
        {"a folder", root, false},
        {"below a plain file", blocker + QStringLiteral("/Config/Config.ini"), false},
        {"empty path", QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFileWritable(c.path), c.writable);
    }
    EXPECT_EQ(treeOf(root), before);
    EXPECT_EQ(readBytes(existing), QByteArray("[S]\nA=1\n"));
    EXPECT_EQ(QFileInfo(existing).lastModified(), modified);
}

TEST(ConfigFile, AWriteProtectedFileOrANewFileInALockedFolderIsNotWritable)
{
    const QString root = testenv::scratchDir();
    const QString lockedFile = QDir(root).filePath(QStringLiteral("Locked.ini"));
    writeBytes(lockedFile, QByteArray("[S]\n"));
    // The file loses its write permission here, while its folder stays writable.
    QFile::setPermissions(lockedFile, QFileDevice::ReadOwner);
    const QString lockedFolder = QDir(root).filePath(QStringLiteral("Locked"));
    QDir().mkpath(lockedFolder);
    const QString inLockedFolder = QDir(lockedFolder).filePath(QStringLiteral("Config.ini"));
    writeBytes(inLockedFolder, QByteArray("[S]\n"));
    // The folder can still be listed and entered, but no entry can be made, renamed or removed in
    // it. The file inside has to be written before this.
    QFile::setPermissions(lockedFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    // A user such as root is not held back by permission bits, and then the expectations below do
    // not apply. Append mode keeps the probe from emptying the file.
    QFile probe(lockedFile);
    if (probe.open(QIODevice::WriteOnly | QIODevice::Append))
        GTEST_SKIP() << "this user writes into write-protected files";

    EXPECT_FALSE(IsFileWritable(lockedFile));
    EXPECT_TRUE(IsFileWritable(inLockedFolder)) << "a writable file is saved in place";
    // Saving through a new file and a rename would fail in this folder, so the write has to go
    // into the existing file.
    EXPECT_TRUE(platform::IniFile::writeInt(inLockedFolder, QStringLiteral("S"), QStringLiteral("A"), 1));
    EXPECT_EQ(readBytes(inLockedFolder), QByteArray("[S]\nA=1\n"));
    EXPECT_FALSE(IsFileWritable(QDir(lockedFolder).filePath(QStringLiteral("New.ini"))));
    // Without the write permission the file inside could not be deleted later.
    QFile::setPermissions(lockedFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
