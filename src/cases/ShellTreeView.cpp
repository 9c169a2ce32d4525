/*
 * Wraps the folder tree in a margin-free layout and passes the preview and the last-folder calls
 * on to it.
 */
#include "cases/ShellTreeView.h"

#include "cases/MyShellTreeCtrl.h"

#include <QVBoxLayout>

CShellTreeView::CShellTreeView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ShellTreeView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new CMyShellTreeCtrl(this);
    layout->addWidget(m_tree);
}

CShellTreeView::~CShellTreeView()
{
    // The tree is a child widget, deleted later by the QWidget destructor, so it still exists
    // here.
    m_tree->SaveLastFolder();
}

void CShellTreeView::SetPreview(CFilePreviewView *preview)
{
    m_preview = preview;
    m_tree->SetPreview(preview);
}

void CShellTreeView::RestoreLastFolder()
{
    m_tree->RestoreLastFolder();
}
