#pragma once

#include <QPointer>
#include <QTreeView>

class CFilePreviewView;
class QFileSystemModel;
class QMenu;

// The image explorer's folder tree over the file system. The folder with the caret (the current
// item) is shown by the file preview; a context menu creates, deletes, renames, opens and shows
// the properties of that folder; a folder's label is edited in place to rename it. The last folder
// is kept across runs in the system profile ("Settings"/"LastFolder").
class CMyShellTreeCtrl : public QTreeView
{
public:
    // The folder commands are ID_FOLDER_CREATE .. ID_FOLDER_PROPERTIES (resources/CommandIds.h).

    explicit CMyShellTreeCtrl(QWidget *parent = nullptr);
    ~CMyShellTreeCtrl() override;

    // The view shown the folder of the caret item; none until set.
    void SetPreview(CFilePreviewView *preview);

    virtual void RestoreLastFolder();
    virtual void SaveLastFolder();
    // The file-system path of the caret item; empty when there is none.
    virtual QString GetSelectedPath() const;

    // Selects the folder and makes it visible; false when there is no such folder.
    bool SelectPath(const QString &path);
    // The file-system path of an item; empty for none.
    QString PathOf(const QModelIndex &index) const;

    // Runs a folder command on the caret folder.
    void OnCommand(int command);
    // The end of a label edit with the new text (null when the edit was cancelled): renames the
    // folder; true when the new label is accepted.
    bool OnEndLabelEdit(const QModelIndex &index, const QString &text);

    // The context menu (the popup "Add folder" of menu 60443), its commands connected to this tree.
    QMenu *CreateContextMenu(QWidget *parent);

    QFileSystemModel *GetModel() const { return m_model; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onCreateFolder();
    void onDeleteFolder();
    void onOpenInFileBrowser();
    void onProperties();

    QFileSystemModel *m_model = nullptr;
    QPointer<CFilePreviewView> m_preview;
};
