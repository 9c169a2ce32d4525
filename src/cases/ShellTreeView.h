#pragma once

#include <QWidget>

class CFilePreviewView;
class CMyShellTreeCtrl;

// The left-hand view of the image explorer: it holds the folder tree over its whole area. The tree
// keeps the last folder when the view goes, at the end of the program.
class CShellTreeView : public QWidget
{
public:
    explicit CShellTreeView(QWidget *parent = nullptr);
    ~CShellTreeView() override;

    // Keeps the file preview and hands it to the folder tree.
    void SetPreview(CFilePreviewView *preview);
    virtual void RestoreLastFolder();

    CMyShellTreeCtrl *GetTree() const { return m_tree; }

private:
    CMyShellTreeCtrl *m_tree = nullptr;
    CFilePreviewView *m_preview = nullptr;
};
