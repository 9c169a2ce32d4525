/*
 * Works the folder tree through its context menu and its inline label editor, on real folders in a
 * scratch directory, and then compares disk and selection. Messages and dialogs are answered by a
 * scripted guard, which has to be set up before the command that raises them. A rename is spread
 * over queued calls, which the fixture delivers by hand and in order. Further tests cover the last
 * folder, kept in a profile apart from the program's own, and the preview that follows the
 * selection.
 */
#include "cases/FilePreviewView.h"
#include "cases/FolderPropertiesDlg.h"
#include "cases/MyShellTreeCtrl.h"
#include "cases/ShellTreeView.h"
#include "resources/CommandIds.h"

#include "libs/imaging/ThumbnailLoader.h"
#include "platform/ProfileStore.h"

#include "ExplorerTestSupport.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace explorertest;

namespace {

// Takes the URLs the program asks the desktop to open.
class UrlOpener : public QObject
{
    Q_OBJECT
public:
    // Holds each request in order of arrival, so a folder opened twice would fail the comparison.
    QList<QUrl> opened;
public slots:
    // Called by its name: setUrlHandler receives the text "open", so this has to remain a slot of
    // that name taking a QUrl. A rename would still compile.
    void open(const QUrl &url) { opened << url; }
};

QString systemProfile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Dravkin/win.ini";
}

class ShellTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = QDir(testenv::scratchDir());
        tree = std::make_unique<CMyShellTreeCtrl>();
        tree->resize(400, 600);
        tree->show();
    }

    // Runs a command as the context menu does: through its action.
    void runFromMenu(int command)
    {
        // The menu is created without a parent, so it is owned here. It stays alive until
        // trigger() has returned, and with it the action whose command is running.
        std::unique_ptr<QMenu> menu(tree->CreateContextMenu(nullptr));
        for (QAction *action : menu->actions()) {
            if (action->data().toInt() == command) {
                action->trigger();
                return;
            }
        }
        // Marks the test as failed but lets it go on, so a later check may fail as a consequence
        // of this one.
        ADD_FAILURE() << "no menu command " << command;
    }

    // Null while no label is being edited. Qt's item views make their editors children of the
    // viewport, so the search starts there.
    QLineEdit *labelEditor() const { return tree->viewport()->findChild<QLineEdit *>(); }

    // Types the new label into the open editor and ends the edit with Return.
    void typeLabel(const QString &text)
    {
        QLineEdit *editor = labelEditor();
        // Returns from this helper only, not from the calling test; it keeps setText from being
        // called on a null editor.
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        pressInEditor(Qt::Key_Return);
    }

    // The editor closes on a call queued to the delegate, and the tree renames on one queued from
    // there: only these two run, not the file-system model's own updates, which come from its
    // background thread whenever they come.
    void pressInEditor(Qt::Key key)
    {
        QTest::keyClick(labelEditor(), key);
        // The order counts. Return or Escape queues a call to the delegate, and only when that has
        // run is the tree's rename queued. With the two lines swapped, the rename would still be
        // waiting when the test looks at the disk.
        QCoreApplication::sendPostedEvents(tree->itemDelegate(), QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(tree.get(), QEvent::MetaCall);
        // A closed editor is only marked for later deletion. Without this step it would still be
        // found under the viewport, and the next edit could pick up the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(labelEditor(), nullptr);
    }

    // Takes the user's whole path: select, open the editor from the menu, type, press Return.
    // Success is not checked here, because the callers expect refusals as well as renames.
    void renameTo(const QString &folder, const QString &text)
    {
        ASSERT_TRUE(tree->SelectPath(folder));
        runFromMenu(ID_FOLDER_RENAME);
        typeLabel(text);
    }

    QDir root;
    std::unique_ptr<CMyShellTreeCtrl> tree;
};

} // namespace

TEST_F(ShellTreeTest, ContextMenuHoldsTheFolderCommandsInOrder)
{
    std::unique_ptr<QMenu> menu(tree->CreateContextMenu(nullptr));
    // Puts number, wording and separators into one list, so a single comparison covers them and
    // their order. The expected numbers are written out, not taken from the constants, so a
    // changed command id shows up here.
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : QStringLiteral("%1 %2").arg(action->data().toInt()).arg(action->text()));
    EXPECT_EQ(entries, (QStringList{"41082 Create folder", "41084 Delete folder", "-", "41086 Rename folder", "-",
                                    "41088 Open Folder in File Explorer", "-", "41091 Properties"}));
}

TEST_F(ShellTreeTest, CreatedFolderIsSelectedAndNamedAtOnce)
{
    ASSERT_TRUE(tree->SelectPath(root.path()));
    ScriptedPromptsGuard prompts;
    runFromMenu(ID_FOLDER_CREATE);
    EXPECT_TRUE(QFileInfo(root.filePath("NewFolder")).isDir());
    EXPECT_EQ(tree->GetSelectedPath(), root.filePath("NewFolder"));
    // The create command has opened the editor itself; no rename command was run.
    ASSERT_NE(labelEditor(), nullptr);

    typeLabel("Etched samples");
    EXPECT_TRUE(QFileInfo(root.filePath("Etched samples")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("NewFolder")));
    // The selection follows the folder to its new name.
    EXPECT_EQ(tree->GetSelectedPath(), root.filePath("Etched samples"));
}

TEST_F(ShellTreeTest, CreatingTwiceInOnePlaceFails)
{
    ASSERT_TRUE(tree->SelectPath(root.path()));
    runFromMenu(ID_FOLDER_CREATE);
    pressInEditor(Qt::Key_Escape); // keeps the name NewFolder
    EXPECT_TRUE(QFileInfo(root.filePath("NewFolder")).isDir());

    // Creating has moved the selection to NewFolder. Without going back to the parent, the second
    // folder would be made inside the first and would not collide with it.
    ASSERT_TRUE(tree->SelectPath(root.path()));
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("Failed to create folder in location %1\nCause: File exists")
                              .arg(root.filePath("NewFolder")));
    runFromMenu(ID_FOLDER_CREATE);
    // After the failure the selection stays on the parent and does not jump to the folder that was
    // already there.
    EXPECT_EQ(tree->GetSelectedPath(), root.path());
}

TEST_F(ShellTreeTest, RenameRefusesNamesThatLeaveTheFolderOrReplaceAnother)
{
    // The folder to be renamed has contents, so the checks can tell that it stayed whole after a
    // refusal and moved whole after a success.
    ASSERT_TRUE(root.mkpath("Old/inner"));
    ASSERT_TRUE(root.mkdir("Taken")); // empty: rename(2) would replace it without a word
    ASSERT_TRUE(writeImage(root.filePath("Old/specimen.jpg")));
    ASSERT_TRUE(writeBytes(root.filePath("file.txt"), "a file"));

    const struct
    {
        QString name;
        QString reason;
    } refused[] = {
        {"Taken", "This folder name already exists."},
        {"file.txt", "This folder name already exists."},
        {"", "Invalid name."},
        {".", "Invalid name."},
        {"..", "Invalid name."},
        {"../Escaped", "Invalid name."},
        {"a/b", "Invalid name."},
        {"a\\b", "Invalid name."},
    };
    // The same folder is tried with each name in turn, which works only because every refusal
    // leaves it in place. The three checks in the loop cover the source and both possible victims.
    for (const auto &c : refused) {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage("Failed to rename folder." + c.reason);
        renameTo(root.filePath("Old"), c.name);
        EXPECT_TRUE(QFileInfo::exists(root.filePath("Old/specimen.jpg"))) << qPrintable(c.name);
        EXPECT_TRUE(QDir(root.filePath("Taken")).isEmpty());
        EXPECT_EQ(readBytes(root.filePath("file.txt")), "a file");
    }
    // "../Escaped" would have landed beside the root, which a listing of the root cannot show.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(root.path()).dir().filePath("Escaped")));
    // QDir sorts by name and ignores case unless told otherwise, hence file.txt before Old.
    EXPECT_EQ(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"file.txt", "Old", "Taken"}));

    {
        // Cancelled: nothing happens.
        ScriptedPromptsGuard prompts;
        ASSERT_TRUE(tree->SelectPath(root.filePath("Old")));
        runFromMenu(ID_FOLDER_RENAME);
        // A different name is in the editor when Escape is pressed, so it is the key that prevents
        // the rename and not an unchanged text.
        labelEditor()->setText("Other");
        pressInEditor(Qt::Key_Escape);
        EXPECT_TRUE(QFileInfo::exists(root.filePath("Old")));
    }
    {
        ScriptedPromptsGuard prompts;
        renameTo(root.filePath("Old"), "Weld 12");
    }
    EXPECT_TRUE(QFileInfo::exists(root.filePath("Weld 12/specimen.jpg")));
    EXPECT_TRUE(QFileInfo(root.filePath("Weld 12/inner")).isDir());
    EXPECT_EQ(tree->GetSelectedPath(), root.filePath("Weld 12"));
}

TEST_F(ShellTreeTest, RenameOfAFolderThatWentAwayNamesTheMissingSource)
{
    ASSERT_TRUE(root.mkdir("Vanishing"));
    ASSERT_TRUE(tree->SelectPath(root.filePath("Vanishing")));
    runFromMenu(ID_FOLDER_RENAME);
    // Removed while the editor is open, after the rename command and before Return. The missing
    // source can therefore only be noticed when the new name is committed.
    ASSERT_TRUE(root.rmdir("Vanishing"));
    ScriptedPromptsGuard prompts;
    prompts.expectMessage("Failed to rename folder.The source file was not found.");
    typeLabel("Renamed");
    EXPECT_FALSE(QFileInfo::exists(root.filePath("Renamed")));
}

TEST_F(ShellTreeTest, DeleteAsksAndRemovesOnlyAnEmptyFolder)
{
    ASSERT_TRUE(root.mkpath("Full/sub"));
    ASSERT_TRUE(writeImage(root.filePath("Full/a.jpg")));
    ASSERT_TRUE(root.mkdir("Empty"));

    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage("Empty", platform::Prompts::Button::No).withButtons(platform::Prompts::Buttons::YesNo);
        ASSERT_TRUE(tree->SelectPath(root.filePath("Empty")));
        runFromMenu(ID_FOLDER_DELETE);
    }
    EXPECT_TRUE(QFileInfo(root.filePath("Empty")).isDir());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage("Empty", platform::Prompts::Button::Yes);
        // Works without selecting again, because answering No has left the selection on Empty.
        runFromMenu(ID_FOLDER_DELETE);
    }
    EXPECT_FALSE(QFileInfo::exists(root.filePath("Empty")));
    // With its folder gone, the selection moves to the parent.
    EXPECT_EQ(tree->GetSelectedPath(), root.path());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage("Full", platform::Prompts::Button::Yes);
        // Two prompts in a row: the question, answered with Yes, and then the failure. Deleting
        // does not reach into a folder, so the image and the subfolder have to survive.
        prompts.expectMessage(QStringLiteral("Failed to DELETE folder in location %1\nCause: Directory not empty")
                                  .arg(root.filePath("Full")));
        ASSERT_TRUE(tree->SelectPath(root.filePath("Full")));
        runFromMenu(ID_FOLDER_DELETE);
    }
    EXPECT_TRUE(QFileInfo::exists(root.filePath("Full/a.jpg")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("Full/sub")));
    {
        // The top of the tree has no parent folder to return to.
        ScriptedPromptsGuard prompts;
        // Only this message is scripted and no question: at the top of the tree the command ends
        // before it asks for confirmation.
        prompts.expectMessage("Error1");
        ASSERT_TRUE(tree->SelectPath("/"));
        runFromMenu(ID_FOLDER_DELETE);
    }
}

TEST_F(ShellTreeTest, OpenInFileBrowserHandsTheFolderToTheDesktop)
{
    UrlOpener opener;
    // The handler holds for the whole process. From here on file URLs go to opener instead of a
    // real file browser, until unsetUrlHandler brings back the default for later tests.
    QDesktopServices::setUrlHandler("file", &opener, "open");
    ASSERT_TRUE(tree->SelectPath(root.path()));
    runFromMenu(ID_FOLDER_OPEN_IN_FILE_BROWSER);
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl::fromLocalFile(root.path())}));
}

TEST_F(ShellTreeTest, PropertiesShowWhatTheFolderHolds)
{
    ASSERT_TRUE(root.mkpath("Specimens/a"));
    ASSERT_TRUE(root.mkpath("Specimens/b"));
    ASSERT_TRUE(writeImage(root.filePath("Specimens/x.jpg")));
    ASSERT_TRUE(tree->SelectPath(root.filePath("Specimens")));

    ScriptedPromptsGuard prompts;
    QString name, location, contains;
    // The callback runs while the dialog is open. It copies the texts out, because they are
    // compared after runFromMenu has returned.
    prompts.expectDialog("FolderPropertiesDlg", QDialog::Rejected, [&](QDialog &dialog) {
        // The cast is unchecked and relies on the dialog of this name being a
        // CFolderPropertiesDlg.
        auto &properties = static_cast<CFolderPropertiesDlg &>(dialog);
        name = properties.GetValue("Name");
        location = properties.GetValue("Location");
        contains = properties.GetValue("Contains");
    });
    runFromMenu(ID_FOLDER_PROPERTIES);
    EXPECT_EQ(name, "Specimens");
    // The location is the folder that holds Specimens, not the path of Specimens itself.
    EXPECT_EQ(location, root.path());
    // Counts x.jpg and the folders a and b. The wording has no singular form, hence "1 files".
    EXPECT_EQ(contains, "1 files, 2 folders");
}

TEST_F(ShellTreeTest, PropertiesOfAFolderThatWentAwayCannotBeShown)
{
    ASSERT_TRUE(root.mkdir("Gone"));
    ASSERT_TRUE(tree->SelectPath(root.filePath("Gone")));
    // Gone from the disk after it was selected, so the command starts from a path that no longer
    // leads anywhere.
    ASSERT_TRUE(root.rmdir("Gone"));
    ScriptedPromptsGuard prompts;
    prompts.expectMessage("Failed to open properties dialog.").withIcon(platform::Prompts::Icon::Error);
    runFromMenu(ID_FOLDER_PROPERTIES);
}

TEST_F(ShellTreeTest, LastFolderIsKeptInTheSystemProfileAcrossRuns)
{
    ASSERT_TRUE(root.mkpath("Cases/2024"));
    {
        // Lives in a scope of its own, since the folder is read back only after the view has been
        // destroyed.
        CShellTreeView view;
        ASSERT_TRUE(view.GetTree()->SelectPath(root.filePath("Cases/2024")));
    } // the view goes at the end of the program and keeps the folder
    EXPECT_EQ(platform::ProfileStore(systemProfile()).readString("Settings", "LastFolder"), root.filePath("Cases/2024"));
    // Not in the program's own profile.
    EXPECT_FALSE(platform::ProfileStore::instance().contains("Settings", "LastFolder"));

    // Plays the next run of the program: a new view that has only the profile to go by, with the
    // folder coming from the explicit RestoreLastFolder call.
    CShellTreeView again;
    again.RestoreLastFolder();
    EXPECT_EQ(again.GetTree()->GetSelectedPath(), root.filePath("Cases/2024"));
}

TEST_F(ShellTreeTest, LastFolderThatNoLongerExistsIsNotSelected)
{
    platform::ProfileStore(systemProfile()).writeString("Settings", "LastFolder", root.filePath("Removed"));
    ScriptedPromptsGuard prompts; // and nothing is asked
    CShellTreeView view;
    view.RestoreLastFolder();
    // An empty path stands for no selection: the tree does not fall back to the parent of the
    // missing folder.
    EXPECT_EQ(view.GetTree()->GetSelectedPath(), QString());
}

TEST_F(ShellTreeTest, SelectedFolderIsShownInTheFilePreview)
{
    ASSERT_TRUE(root.mkdir("Images"));
    for (const char *name : {"a.jpg", "b.tif"})
        ASSERT_TRUE(writeImage(root.filePath(QStringLiteral("Images/") + name)));
    CFilePreviewView preview;
    tree->SetPreview(&preview);

    ASSERT_TRUE(tree->SelectPath(root.filePath("Images")));
    EXPECT_EQ(preview.GetFolder(), root.filePath("Images"));
    EXPECT_EQ(preview.GetThumbnails().size(), 2u);

    // A path the tree cannot show leaves the preview as it was.
    EXPECT_FALSE(tree->SelectPath(root.filePath("Images/a.jpg")));
    // A file that exists is refused in the same way as a path that does not, since the tree
    // selects folders only.
    EXPECT_FALSE(tree->SelectPath(root.filePath("Nowhere")));
    EXPECT_EQ(preview.GetFolder(), root.filePath("Images"));
    // Lets the loading that the selection started come to an end while the preview still exists.
    imaging::ThumbnailLoader::instance().waitForIdle();
}

#include "ShellTreeCtrlTest.moc"
