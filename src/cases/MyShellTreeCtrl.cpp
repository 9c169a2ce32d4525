/*
 * Shows the file system's folders as a tree and carries out the folder commands on its current
 * item. A change of the current item, whether by the user or through SelectPath, passes through
 * currentChanged to the preview. Menu actions enter at OnCommand, whose create and delete handlers
 * change the disk directly and then move the current item with SelectPath. A rename takes two
 * stages: edit opens the label editor, then the delegate queues the typed text for OnEndLabelEdit,
 * which renames on disk. The last folder is written and read back through a settings file that
 * both calls open anew.
 */
#include "cases/MyShellTreeCtrl.h"

#include "cases/FilePreviewView.h"
#include "cases/FolderPropertiesDlg.h"
#include "libs/util/ErrorMessage.h"
#include "libs/util/FileNames.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLastFolderSection = QStringLiteral("Settings");
const QString kLastFolderKey = QStringLiteral("LastFolder");

// The system's own profile strings, which the explorer keeps its last folder in: a file of the
// user's, apart from the program's profile. Opened for each use, so it always reads the disk.
QString systemProfilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Dravkin/win.ini");
}

// Folders only, and each label editable: the tree renames through its own handler, never the
// model's (which would replace an existing folder and report nothing).
class FolderModel : public QFileSystemModel
{
public:
    using QFileSystemModel::QFileSystemModel;

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QFileSystemModel::flags(index);
        // A read-only QFileSystemModel does not report its items as editable, so the flag is put
        // back here; without it edit() would open no editor.
        if (index.isValid())
            flags |= Qt::ItemIsEditable;
        return flags;
    }
};

// Hands the edited label to the tree instead of writing it into the model. The tree acts once the
// editor has closed: a message box or a new current item while it is open would end the edit a
// second time.
class FolderNameDelegate : public QStyledItemDelegate
{
public:
    explicit FolderNameDelegate(CMyShellTreeCtrl *tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line)
            return;
        // The call runs later from the event loop, when rows may have moved or gone. A persistent
        // index follows its row, or turns invalid, which OnEndLabelEdit refuses; the text is
        // copied because the editor may be gone by then.
        const QPersistentModelIndex item(index);
        const QString text = line->text();
        // The tree is also the context object, so a call still waiting when the tree is destroyed
        // is dropped.
        QMetaObject::invokeMethod(
            m_tree, [tree = m_tree, item, text] { tree->OnEndLabelEdit(item, text); }, Qt::QueuedConnection);
    }

private:
    CMyShellTreeCtrl *m_tree;
};

// Turns an errno value into the text shown after a failed rename. A missing source outranks the
// code: ENOENT gives the source message if the old folder is gone, but "One or both paths were not
// found." if it is still there.
QString renameFailure(int error, bool sourceExists)
{
    if (!sourceExists)
        return QStringLiteral("The source file was not found.");
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("One or both paths were not found.");
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
        return QStringLiteral("Access denied. Lack of permissions or file is in use.");
    case EINVAL:
    case ENAMETOOLONG:
    case EILSEQ:
        return QStringLiteral("Invalid name.");
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("This folder name already exists.");
    default:
        return QStringLiteral("Rename failed with error code : %1").arg(error);
    }
}

void showError(const QString &text)
{
    platform::Prompts::current().messageBox(text, platform::Prompts::Buttons::Ok);
}

} // namespace

CMyShellTreeCtrl::CMyShellTreeCtrl(QWidget *parent)
    : QTreeView(parent)
    , m_model(new FolderModel(this))
{
    setObjectName(QStringLiteral("ShellTree"));
    // Files are left out, and hidden folders too, since QDir::Hidden is not in the filter.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setReadOnly(true);
    m_model->setRootPath(QDir::rootPath());
    setModel(m_model);
    // Column 0 holds the name; the model's further columns are of no use in a tree of folders.
    for (int column = 1; column < m_model->columnCount(); ++column)
        hideColumn(column);
    header()->hide();
    // A view does not take ownership of its delegate; the delegate's constructor makes the tree
    // its parent, which frees it.
    setItemDelegate(new FolderNameDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on the folder already selected, or the platform's edit key, starts a rename; a
    // double click is left for expanding.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setRootIsDecorated(true);
    // The selected folder keeps its highlight when the tree loses the focus.
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
}

CMyShellTreeCtrl::~CMyShellTreeCtrl() = default;

void CMyShellTreeCtrl::SetPreview(CFilePreviewView *preview)
{
    m_preview = preview;
}

QString CMyShellTreeCtrl::PathOf(const QModelIndex &index) const
{
    return index.isValid() ? m_model->filePath(index) : QString();
}

QString CMyShellTreeCtrl::GetSelectedPath() const
{
    return PathOf(currentIndex());
}

bool CMyShellTreeCtrl::SelectPath(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    // The model is asked with an absolute, normalised path: "/home/a/../b/" is looked up as
    // "/home/b".
    const QModelIndex index = m_model->index(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!index.isValid())
        return false;
    // This triggers currentChanged when the item differs, so the preview follows without a call of
    // its own.
    setCurrentIndex(index);
    scrollTo(index);
    // scrollTo may shift the view sideways for a deeply nested folder; the left edge is brought
    // back into view.
    if (horizontalScrollBar()->value() != 0)
        horizontalScrollBar()->setValue(0);
    return true;
}

void CMyShellTreeCtrl::SaveLastFolder()
{
    platform::ProfileStore(systemProfilePath()).writeString(kLastFolderSection, kLastFolderKey, GetSelectedPath());
}

void CMyShellTreeCtrl::RestoreLastFolder()
{
    const QString folder = platform::ProfileStore(systemProfilePath()).readString(kLastFolderSection, kLastFolderKey);
    // A folder that no longer exists is refused by SelectPath, and the current item stays as it
    // was.
    if (!folder.isEmpty())
        SelectPath(folder);
}

void CMyShellTreeCtrl::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // The preview keeps its last folder when there is no current item. The guarded pointer is null
    // before SetPreview and again once the view is destroyed.
    if (!current.isValid() || !m_preview)
        return;
    const QString path = PathOf(current);
    if (!path.isEmpty())
        m_preview->ShowFolder(path);
}

void CMyShellTreeCtrl::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void CMyShellTreeCtrl::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

QMenu *CMyShellTreeCtrl::CreateContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Add folder"), parent);
    const auto add = [&](int command, const QString &text) {
        // The inner function copies the command because it runs long after this one has returned;
        // the tree as context ends the connection when it is destroyed.
        QAction *action = menu->addAction(text, this, [this, command] { OnCommand(command); });
        action->setData(command);
    };
    add(ID_FOLDER_CREATE, QStringLiteral("Create folder"));
    add(ID_FOLDER_DELETE, QStringLiteral("Delete folder"));
    menu->addSeparator();
    add(ID_FOLDER_RENAME, QStringLiteral("Rename folder"));
    menu->addSeparator();
    add(ID_FOLDER_OPEN_IN_FILE_BROWSER, QStringLiteral("Open Folder in File Explorer"));
    menu->addSeparator();
    add(ID_FOLDER_PROPERTIES, QStringLiteral("Properties"));
    return menu;
}

void CMyShellTreeCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = CreateContextMenu(this);
    // popup returns at once, so the menu has to free itself when it closes. The event's position
    // only places it: the commands act on the current item.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CMyShellTreeCtrl::OnCommand(int command)
{
    switch (command) {
    case ID_FOLDER_CREATE:
        onCreateFolder();
        break;
    case ID_FOLDER_DELETE:
        onDeleteFolder();
        break;
    case ID_FOLDER_RENAME:
        // Only opens the editor; the disk is touched later, in OnEndLabelEdit.
        if (currentIndex().isValid())
            edit(currentIndex());
        break;
    case ID_FOLDER_OPEN_IN_FILE_BROWSER:
        onOpenInFileBrowser();
        break;
    case ID_FOLDER_PROPERTIES:
        onProperties();
        break;
    default:
        break;
    }
}

void CMyShellTreeCtrl::onCreateFolder()
{
    const QString folder = GetSelectedPath();
    // Without a caret folder there is no place to create one in.
    if (folder.isEmpty())
        return;
    // The name is fixed, so a second folder cannot be created here until the first "NewFolder" is
    // renamed; mkdir then fails with EEXIST and the user is told.
    const QString path = QDir(folder).filePath(QStringLiteral("NewFolder"));
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
        // Saved at once, since the calls that build the message may overwrite errno.
        const int error = errno;
        showError(QStringLiteral("Failed to create folder in location %1\nCause: %2")
                      .arg(QDir::toNativeSeparators(path), GetFormatedErrorMessage(error)));
        return;
    }
    // The new folder opens for editing straight away so that the user can name it; a cancelled
    // edit leaves it as "NewFolder".
    if (SelectPath(path))
        edit(currentIndex());
}

void CMyShellTreeCtrl::onDeleteFolder()
{
    const QModelIndex index = currentIndex();
    const QString path = PathOf(index);
    // Both paths are taken as strings before the prompt and the deletion, after which the index
    // may no longer be valid.
    const QString parentPath = PathOf(index.parent());
    // A top-level item has no parent index and so an empty parent path, which keeps the file
    // system root from being deleted.
    if (path.isEmpty() || parentPath.isEmpty()) {
        showError(QStringLiteral("Error1"));
        return;
    }
    if (platform::Prompts::current().messageBox(
            QStringLiteral("Do you want to delete the folder '%1'?").arg(QDir::toNativeSeparators(path)),
            platform::Prompts::Buttons::YesNo, platform::Prompts::Icon::Question)
        != platform::Prompts::Button::Yes)
        return;
    // Only an empty folder goes: what is inside is never deleted with it.
    if (::rmdir(QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        showError(QStringLiteral("Failed to DELETE folder in location %1\nCause: %2")
                      .arg(QDir::toNativeSeparators(path), GetFormatedErrorMessage(error)));
        return;
    }
    // The parent becomes the current item, so the preview moves off the deleted folder.
    SelectPath(parentPath);
}

bool CMyShellTreeCtrl::OnEndLabelEdit(const QModelIndex &index, const QString &text)
{
    // The index is invalid when the folder's row vanished while the queued call was waiting.
    if (text.isNull() || !index.isValid())
        return false;
    const QString oldPath = PathOf(index);
    const QModelIndex parentIndex = index.parent();
    const QString parentPath = PathOf(parentIndex);
    // An unchanged label counts as accepted without touching the disk.
    if (text == QFileInfo(oldPath).fileName())
        return true;
    const QString failed = QStringLiteral("Failed to rename folder.");
    if (oldPath.isEmpty() || parentPath.isEmpty() || !IsSingleEntryName(text)) {
        showError(failed + QStringLiteral("Invalid name."));
        return false;
    }
    // Joins parent and label: "/home/a" and "Scans" give "/home/a/Scans". The name check must come
    // first, because QDir::filePath returns an absolute name unchanged and ".." would lead out of
    // the parent.
    const QString newPath = QDir(parentPath).filePath(text);
    // Zero means success; any other value is the error code that picks the message.
    if (const int error = RenameWithoutReplacing(oldPath, newPath)) {
        struct stat source;
        // lstat does not follow links, so a link whose target is missing still counts as an
        // existing source.
        const bool sourceExists = ::lstat(QFile::encodeName(oldPath).constData(), &source) == 0;
        showError(failed + renameFailure(error, sourceExists));
        return false;
    }
    // The parent lists its folders anew.
    collapse(parentIndex);
    expand(parentIndex);
    // Looked up by the new path, as the old index stood for the former name; this also hands the
    // renamed folder to the preview.
    SelectPath(newPath);
    return true;
}

void CMyShellTreeCtrl::onOpenInFileBrowser()
{
    const QString path = GetSelectedPath();
    // An empty path skips openUrl, and the message below tests it again to name the right cause.
    // fromLocalFile escapes characters such as '#' that would otherwise cut the path short.
    if (path.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        showError(QStringLiteral("Failed to open File Explorer\nCause: %1")
                      .arg(path.isEmpty() ? QStringLiteral("No folder is selected.")
                                          : QStringLiteral("No program to show folders is set up.")));
}

void CMyShellTreeCtrl::onProperties()
{
    const QString path = GetSelectedPath();
    // The folder may have been removed from disk since it was selected, so it is checked again
    // here.
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        platform::Prompts::current().messageBox(QStringLiteral("Failed to open properties dialog."),
                                                platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return;
    }
    // The dialog lives on the stack and ends with this function, so runDialog must not return
    // before it is closed.
    CFolderPropertiesDlg dialog(path, this);
    platform::Prompts::current().runDialog(dialog);
}
