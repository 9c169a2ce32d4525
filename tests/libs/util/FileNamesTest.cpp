/*
 * Checks the file name helpers on real files in a scratch folder: which texts count as the name of
 * one entry, that renaming and creating refuse a name already taken, and which numbered image name
 * comes next. The tests write files with known bytes first and read them back after a refused
 * call, so a refusal that still changed the disk would show. Renaming and creating answer with an
 * errno value, 0 meaning success.
 */
#include "FileBytes.h"
#include "libs/util/FileNames.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>

namespace {

using testenv::readBytes;
using testenv::writeBytes;

} // namespace

TEST(FileNames, OneEntryNameStaysInItsFolder)
{
    const struct
    {
        // Three dots are an ordinary name, while one or two dots stand for folders. A backslash is
        // refused as well as a slash, and so is a null character, at which a C string would end.
        QString name;
        bool single;
    } cases[] = {
        {QStringLiteral("Samples"), true},
        {QStringLiteral("Weld 12 (etched)"), true},
        {QStringLiteral(".hidden"), true},
        {QStringLiteral("..."), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("../Elsewhere"), false},
        {QStringLiteral("/tmp"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsSingleEntryName(c.name), c.single) << qPrintable(c.name);
}

TEST(FileNames, RenameNeverReplacesWhatExists)
{
    const QDir dir(testenv::scratchDir());
    writeBytes(dir.filePath("a.jpg"), "first");
    writeBytes(dir.filePath("b.jpg"), "second");
    ASSERT_TRUE(dir.mkdir("Old"));
    writeBytes(dir.filePath("Old/inside.tif"), "kept");
    // An empty folder is what rename(2) would silently replace.
    ASSERT_TRUE(dir.mkdir("Empty"));

    EXPECT_EQ(RenameWithoutReplacing(dir.filePath("a.jpg"), dir.filePath("b.jpg")), EEXIST);
    EXPECT_EQ(readBytes(dir.filePath("a.jpg")), "first");
    EXPECT_EQ(readBytes(dir.filePath("b.jpg")), "second");

    // Besides the error, the source must still hold its file and the target must still be empty.
    EXPECT_EQ(RenameWithoutReplacing(dir.filePath("Old"), dir.filePath("Empty")), EEXIST);
    EXPECT_TRUE(QFile::exists(dir.filePath("Old/inside.tif")));
    EXPECT_TRUE(QDir(dir.filePath("Empty")).isEmpty());

    // The same folder moves, contents included, once the target name is free.
    EXPECT_EQ(RenameWithoutReplacing(dir.filePath("Old"), dir.filePath("New")), 0);
    EXPECT_EQ(readBytes(dir.filePath("New/inside.tif")), "kept");
    EXPECT_FALSE(QFile::exists(dir.filePath("Old")));

    EXPECT_EQ(RenameWithoutReplacing(dir.filePath("missing"), dir.filePath("other")), ENOENT);
}

TEST(FileNames, NewEmptyFileReservesAFreeNameOnly)
{
    const QDir dir(testenv::scratchDir());
    writeBytes(dir.filePath("Image0001.jpg"), "picture");

    EXPECT_EQ(CreateNewEmptyFile(dir.filePath("Image0001.jpg")), EEXIST);
    EXPECT_EQ(readBytes(dir.filePath("Image0001.jpg")), "picture");

    EXPECT_EQ(CreateNewEmptyFile(dir.filePath("Image0002.jpg")), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("Image0002.jpg")));
    EXPECT_EQ(QFileInfo(dir.filePath("Image0002.jpg")).size(), 0);

    // The missing folder is reported, not created on the way.
    EXPECT_EQ(CreateNewEmptyFile(dir.filePath("NoSuchFolder/Image0001.jpg")), ENOENT);
}

TEST(FileNames, NextImageNameFollowsTheHighestNumber)
{
    const QDir dir(testenv::scratchDir());
    EXPECT_EQ(GetNextImageFileName(dir.path()), "Image0001.jpg");

    writeBytes(dir.filePath("Image0001.jpg"), "x");
    writeBytes(dir.filePath("image0007.JPG"), "x");
    writeBytes(dir.filePath("IMAGE12.tif"), "x");
    writeBytes(dir.filePath("Image0099"), "x");  // no extension: not an image name
    writeBytes(dir.filePath("MyImage0500.jpg"), "x");
    // The names that count give 1, 7 and 12, whatever their case or extension, so 13 comes next.
    // MyImage0500.jpg does not count, as its name only contains the pattern further in.
    EXPECT_EQ(GetNextImageFileName(dir.path()), "Image0013.jpg");
    EXPECT_EQ(GetNextImageFileName(dir.path(), QStringLiteral("tif")), "Image0013.tif");

    // A folder holds the name as much as a file does.
    ASSERT_TRUE(dir.mkdir("Image0800.jpg"));
    EXPECT_EQ(GetNextImageFileName(dir.path()), "Image0801.jpg");

    // Four digits are the least width, not a limit: 123456 is followed by 123457.
    writeBytes(dir.filePath("Image123456.jpg"), "x");
    EXPECT_EQ(GetNextImageFileName(dir.path()), "Image123457.jpg");

    EXPECT_EQ(GetNextImageFileName(dir.filePath("missing")), QString());
}
