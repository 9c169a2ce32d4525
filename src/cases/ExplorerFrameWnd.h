#pragma once

#include <QWidget>

class CFilePreviewView;
class CShellTreeView;
class QSplitter;

// The image explorer pane: the folder tree on the left, the file preview of the chosen folder on
// the right, in two columns the operator can size. The main frame makes it once, with itself as
// parent, and docks it; the preview passes opened images on to that frame.
class CExplorerFrameWnd : public QWidget
{
public:
    CExplorerFrameWnd();
    ~CExplorerFrameWnd() override;

    // Creates the two views in the parent and shows the last folder at once. The parent, when it
    // is a message target, is the window that receives "OpenImage". False when a view cannot be
    // made.
    virtual bool CreatePane(QWidget *parent);

    // Room for the folder tree and two columns of thumbnails of the default size when the pane is
    // first docked; afterwards the saved layout decides.
    QSize sizeHint() const override { return {600, 500}; }

    CShellTreeView *GetLeftView() const { return m_left; }
    CFilePreviewView *GetRightView() const { return m_right; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSplitter *m_splitter = nullptr;
    CShellTreeView *m_left = nullptr;
    CFilePreviewView *m_right = nullptr;
};
