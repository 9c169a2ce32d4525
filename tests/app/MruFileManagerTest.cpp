/*
 * Tests the recent-file lists against the profile store, which settingsstores empties around the
 * tests. A test makes a manager and adds its lists; adding a list also loads its saved entries, so
 * the profile has to be prepared before that call. AddToList offers a path to the lists' filters,
 * and the list that takes it puts it on top and saves at once. Menu commands go the other way: a
 * command id leads to a list and to a position in it. Both the manager's answers and the stored
 * keys are checked.
 */
#include "app/start/MruFileManager.h"

#include "libs/imaging/ImageInfo.h"
#include "platform/CommandRouter.h"
#include "platform/ProfileStore.h"

#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

using settingsstores::kMissing;
using settingsstores::profileText;

const QString kMedia = QStringLiteral("Recent Media Files");
const QString kRoutines = QStringLiteral("Recent Routine Files");
// An entry's command id is its list's base plus its position from 0. With four entries the media
// list owns 40872 to 40875 and the routine list 40893 to 40896; the ranges must not overlap, or an
// id would fit two lists.
constexpr int kMediaBase = 40872;
constexpr int kRoutineBase = 40893;

// The comparison is case-sensitive: "grain.rtn" passes, "grain.RTN" does not. Only the part after
// the last dot counts.
bool isRoutineFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix == QLatin1String("script") || suffix == QLatin1String("rtn") || suffix == QLatin1String("rou");
}

// The two lists of the program, as start-up makes them.
void addProgramLists(CMruFileManager &manager)
{
    // The pattern is filled with the position counted from 1, so id base + 0 is stored under
    // "File1". The 4 is the list's capacity.
    manager.AddList(kMediaBase, kMedia, QStringLiteral("File%d"), &CImageInfo::SupportsLoadingFileFormat, 4);
    manager.AddList(kRoutineBase, kRoutines, QStringLiteral("File%d"), &isRoutineFile, 4);
}

class MruFileManagerTest : public ::testing::Test
{
protected:
    // Entries left in the profile would be loaded by the next test's AddList, so the store is
    // emptied before and after. The managers are locals of the test bodies and are gone before
    // TearDown runs.
    void SetUp() override { settingsstores::clear(); }
    void TearDown() override { settingsstores::clear(); }
};

TEST_F(MruFileManagerTest, PathsGoToTheFirstListThatTakesThem)
{
    struct Case
    {
        const char *path;
        bool taken;
        // Compared by address below, so it has to point at one of the two constants themselves;
        // null means that no list takes the path.
        const QString *section;
    };
    const Case cases[] = {
        {"/data/images/sample.png", true, &kMedia},
        {"/data/images/sample.TIF", true, &kMedia},
        {"/data/images/sample.jpg", true, &kMedia},
        {"/data/images/sample.bmp", true, &kMedia},
        {"/data/routines/grain.rtn", true, &kRoutines},
        {"/data/routines/grain.script", true, &kRoutines},
        {"/data/routines/grain.rou", true, &kRoutines},
        {"/data/report.txt", false, nullptr},
        {"/data/case.xlsx", false, nullptr},
    };
    for (const Case &c : cases) {
        // Without this the new manager would load the previous case's File1 and the check for a
        // missing key would fail.
        settingsstores::clear();
        CMruFileManager manager;
        addProgramLists(manager);
        EXPECT_EQ(manager.AddToList(QString::fromUtf8(c.path)), c.taken) << c.path;
        // Both sections are read in each case, so a path filed in the wrong list, or in both, is
        // noticed.
        EXPECT_EQ(profileText(kMedia, QStringLiteral("File1")),
                  c.section == &kMedia ? QString::fromUtf8(c.path) : kMissing) << c.path;
        EXPECT_EQ(profileText(kRoutines, QStringLiteral("File1")),
                  c.section == &kRoutines ? QString::fromUtf8(c.path) : kMissing) << c.path;
    }
}

TEST_F(MruFileManagerTest, AFifthFilePushesTheOldestOut)
{
    CMruFileManager manager;
    addProgramLists(manager);
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(manager.AddToList(QStringLiteral("/images/%1.png").arg(i)));

    // Newest first: after 1 to 5 have been added to four places, 5, 4, 3, 2 remain and 1 has
    // dropped out.
    const QStringList expected = {QStringLiteral("/images/5.png"), QStringLiteral("/images/4.png"),
                                  QStringLiteral("/images/3.png"), QStringLiteral("/images/2.png")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(manager.GetFileName(kMediaBase + i), expected[i]);
        EXPECT_EQ(profileText(kMedia, QStringLiteral("File%1").arg(i + 1)), expected[i]);
    }
    EXPECT_EQ(profileText(kMedia, QStringLiteral("File5")), kMissing);
}

TEST_F(MruFileManagerTest, ThePathAddedAgainMovesToTheTopOnce)
{
    CMruFileManager manager;
    addProgramLists(manager);
    manager.AddToList(QStringLiteral("/images/a.png"));
    manager.AddToList(QStringLiteral("/images/b.png"));
    manager.AddToList(QStringLiteral("/images/c.png"));
    // The list is c, b, a before this call and a, c, b after it. The next path is the stored b.png
    // once its "./" is resolved, which gives b, a, c with no second entry.
    manager.AddToList(QStringLiteral("/images/a.png"));
    manager.AddToList(QStringLiteral("/images/./b.png"));

    const CRecentFileList2 *media = manager.FindList(kMediaBase);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->GetEntries(), (QStringList{QStringLiteral("/images/b.png"), QStringLiteral("/images/a.png"),
                                                 QStringLiteral("/images/c.png")}));
    // File names on Linux are case-sensitive: these are two files.
    manager.AddToList(QStringLiteral("/images/C.png"));
    EXPECT_EQ(media->GetCount(), 4);
}

TEST_F(MruFileManagerTest, RelativePathsAreStoredAbsolute)
{
    CMruFileManager manager;
    addProgramLists(manager);
    ASSERT_TRUE(manager.AddToList(QStringLiteral("images/../sample.png")));
    // The "images/.." pair cancels out and the working directory is put in front.
    EXPECT_EQ(manager.GetFileName(kMediaBase), QDir::current().absoluteFilePath(QStringLiteral("sample.png")));
}

TEST_F(MruFileManagerTest, CommandIdsFindTheirListAndEntry)
{
    CMruFileManager manager;
    addProgramLists(manager);
    manager.AddToList(QStringLiteral("/images/one.png"));
    manager.AddToList(QStringLiteral("/routines/one.rtn"));

    struct Case
    {
        int id;
        int listBase;  // 0: no list
        const char *fileName;
    };
    // The ids sit on the edges of the ranges. Base + 1 and base + 3 find the list but no entry, so
    // the file name is empty; base - 1 and base + 4 find no list at all.
    const Case cases[] = {
        {kMediaBase - 1, 0, ""},
        {kMediaBase, kMediaBase, "/images/one.png"},
        {kMediaBase + 1, kMediaBase, ""},
        {kMediaBase + 3, kMediaBase, ""},
        {kMediaBase + 4, 0, ""},
        {kRoutineBase, kRoutineBase, "/routines/one.rtn"},
        {kRoutineBase + 3, kRoutineBase, ""},
        {kRoutineBase + 4, 0, ""},
    };
    for (const Case &c : cases) {
        const CRecentFileList2 *list = manager.FindList(c.id);
        EXPECT_EQ(list ? list->GetIdBase() : 0, c.listBase) << c.id;
        EXPECT_EQ(manager.GetFileName(c.id), QString::fromUtf8(c.fileName)) << c.id;
    }
}

TEST_F(MruFileManagerTest, RemoveFileTakesTheEntryOutAndSavesAtOnce)
{
    CMruFileManager manager;
    addProgramLists(manager);
    manager.AddToList(QStringLiteral("/images/old.png"));
    manager.AddToList(QStringLiteral("/images/gone.png"));

    EXPECT_TRUE(manager.RemoveFile(kMediaBase));
    EXPECT_EQ(manager.GetFileName(kMediaBase), QStringLiteral("/images/old.png"));
    EXPECT_EQ(profileText(kMedia, QStringLiteral("File1")), QStringLiteral("/images/old.png"));
    // The remaining entry moved up to File1, so its old key has to go; left behind, it would be
    // read again at the next start.
    EXPECT_EQ(profileText(kMedia, QStringLiteral("File2")), kMissing);

    EXPECT_TRUE(manager.RemoveFile(kMediaBase + 3)) << "a position without an entry belongs to the list";
    // True means that the id lies in a list's range, not that an entry was removed: the count is
    // still 1.
    EXPECT_EQ(manager.FindList(kMediaBase)->GetCount(), 1);
    EXPECT_FALSE(manager.RemoveFile(kMediaBase + 4));
}

TEST_F(MruFileManagerTest, ListsAreKeptInTheProfile)
{
    {
        CMruFileManager manager;
        addProgramLists(manager);
        manager.AddToList(QStringLiteral("/images/first.png"));
        manager.AddToList(QStringLiteral("/images/second.png"));
        manager.AddToList(QStringLiteral("/routines/count.script"));
        // Saved on every change, so a crash now loses nothing.
        EXPECT_EQ(profileText(kMedia, QStringLiteral("File1")), QStringLiteral("/images/second.png"));
        EXPECT_EQ(profileText(kMedia, QStringLiteral("File2")), QStringLiteral("/images/first.png"));
        EXPECT_EQ(profileText(kRoutines, QStringLiteral("File1")), QStringLiteral("/routines/count.script"));
    }
    // The first manager is gone by now, so these entries can come only from the profile, in their
    // saved order.
    CMruFileManager next;
    addProgramLists(next);
    EXPECT_EQ(next.GetFileName(kMediaBase), QStringLiteral("/images/second.png"));
    EXPECT_EQ(next.GetFileName(kMediaBase + 1), QStringLiteral("/images/first.png"));
    EXPECT_EQ(next.GetFileName(kRoutineBase), QStringLiteral("/routines/count.script"));

    // A list made without loading starts empty.
    CMruFileManager unloaded;
    // The last argument turns loading off. The profile still holds second.png under File1, so an
    // empty name shows that it was not read.
    unloaded.AddList(kMediaBase, kMedia, QStringLiteral("File%d"), &CImageInfo::SupportsLoadingFileFormat, 4, true);
    EXPECT_EQ(unloaded.GetFileName(kMediaBase), QString());
}

TEST_F(MruFileManagerTest, DamagedProfileEntriesAreSkipped)
{
    // Written before the manager exists, because AddList does the reading. File2 is empty, File3
    // repeats File1 and File5 lies beyond the capacity of 4. Reading goes on past the bad entries,
    // so b.png from File4 moves up to the second place.
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    profile.writeString(kMedia, QStringLiteral("File1"), QStringLiteral("/images/a.png"));
    profile.writeString(kMedia, QStringLiteral("File2"), QString());
    profile.writeString(kMedia, QStringLiteral("File3"), QStringLiteral("/images/a.png"));
    profile.writeString(kMedia, QStringLiteral("File4"), QStringLiteral("/images/b.png"));
    profile.writeString(kMedia, QStringLiteral("File5"), QStringLiteral("/images/beyond.png"));

    CMruFileManager manager;
    addProgramLists(manager);
    EXPECT_EQ(manager.FindList(kMediaBase)->GetEntries(),
              (QStringList{QStringLiteral("/images/a.png"), QStringLiteral("/images/b.png")}));
}

TEST_F(MruFileManagerTest, AListWithoutFilterTakesNothing)
{
    CMruFileManager manager;
    // An empty filter refuses the path instead of letting it through.
    manager.AddList(41000, QStringLiteral("Recent Test Files"), QStringLiteral("File%d"), {}, 4);
    EXPECT_FALSE(manager.AddToList(QStringLiteral("/images/a.png")));
}

TEST_F(MruFileManagerTest, RemoveListHandsTheListBack)
{
    CMruFileManager manager;
    addProgramLists(manager);
    CRecentFileList2 *media = manager.FindList(kMediaBase);
    // Ownership passes to the caller with the same object. Holding it in "removed" keeps "media" a
    // valid pointer for the calls below.
    std::unique_ptr<CRecentFileList2> removed = manager.RemoveList(media);
    EXPECT_EQ(removed.get(), media);
    EXPECT_EQ(manager.GetListCount(), 1);
    EXPECT_EQ(manager.FindList(kMediaBase), nullptr);
    // The list still there is the routine list, whose filter refuses a .png.
    EXPECT_FALSE(manager.AddToList(QStringLiteral("/images/a.png")));
    // A list no longer held gives null; a second owner of the same object would delete it twice.
    EXPECT_EQ(manager.RemoveList(media), nullptr);
}

TEST_F(MruFileManagerTest, MenuItemsShowNumberedShortenedPaths)
{
    CMruFileManager manager;
    addProgramLists(manager);
    manager.AddToList(QStringLiteral("/home/operator/images/2024/march/polished/sample&co.png"));
    manager.AddToList(QStringLiteral("/short.png"));

    platform::CommandUpdate first;
    EXPECT_EQ(manager.UpdateMenu(kMediaBase, first), manager.FindList(kMediaBase));
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.text, QStringLiteral("&1 /short.png"));

    platform::CommandUpdate second;
    manager.UpdateMenu(kMediaBase + 1, second);
    // The first "&" marks the shortcut digit. The one in the file name is doubled so that the menu
    // shows it as a character.
    EXPECT_EQ(second.text, QStringLiteral("&2 /home/.../sample&&co.png"));

    platform::CommandUpdate empty;
    manager.UpdateMenu(kMediaBase + 2, empty);
    EXPECT_FALSE(empty.enabled);

    // An id outside the lists leaves the update as it was made: enabled, with no text set.
    platform::CommandUpdate noList;
    EXPECT_EQ(manager.UpdateMenu(kRoutineBase + 4, noList), nullptr);
    EXPECT_TRUE(noList.enabled);
    EXPECT_FALSE(noList.textSet);

    const QList<RecentFileList::MenuItem> items = manager.FindList(kMediaBase)->GetMenuItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].id, kMediaBase + 1);
}

TEST(RecentFileListTest, AbbreviatePathKeepsTheFirstFolderAndTheName)
{
    struct Case
    {
        const char *path;
        const char *shown;
    };
    // With a limit of 30, folders after the first are dropped from the left until the text fits:
    // "/home/.../b/c/d/e/f/g/h/i.png" has 29 characters, and keeping "/a" would make 31. If the
    // first folder does not fit either, ".../" and the name remain, again 29 for the fourth case.
    // A name too long even for that is shown whole, over the limit and without its slash.
    const Case cases[] = {
        {"/images/sample.png", "/images/sample.png"},
        {"/home/operator/images/2024/march/polished/sample.png", "/home/.../polished/sample.png"},
        {"/home/operator/a/b/c/d/e/f/g/h/i.png", "/home/.../b/c/d/e/f/g/h/i.png"},
        {"/home/operator/a/a-long-file-name-here.png", ".../a-long-file-name-here.png"},
        {"/home/operator/a/a-file-name-that-is-far-too-long-to-show.png", "a-file-name-that-is-far-too-long-to-show.png"},
        {"/a-root-file-name-that-is-very-long.png", "a-root-file-name-that-is-very-long.png"},
    };
    for (const Case &c : cases) {
        const QString shown = RecentFileList::AbbreviatePath(QString::fromUtf8(c.path), 30);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.path;
    }
}

} // namespace
