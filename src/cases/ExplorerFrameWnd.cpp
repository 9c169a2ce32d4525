#include "cases/ExplorerFrameWnd.h"

#include "cases/FilePreviewView.h"
#include "cases/ShellTreeView.h"
#include "platform/MessageHub.h"

#include <QEvent>
#include <QSplitter>
#include <QVBoxLayout>

CExplorerFrameWnd::CExplorerFrameWnd() = default;

CExplorerFrameWnd::~CExplorerFrameWnd() = default;

bool CExplorerFrameWnd::CreatePane(QWidget *parent)
{
    if (m_splitter)
        return false;
    setParent(parent);
    setObjectName(QStringLiteral("ImageExplorerFrameWnd"));
    setWindowTitle(QStringLiteral("ImageExplorerFrameWnd"));
    setFocusPolicy(Qt::TabFocus);
    setGeometry(0, 0, 10, 10);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_left = new CShellTreeView(m_splitter);
    m_right = new CFilePreviewView(m_splitter);
    m_splitter->addWidget(m_left);
    m_splitter->addWidget(m_right);
    // Both columns keep their share, 250 to 600, when the pane is sized.
    m_splitter->setStretchFactor(0, 250);
    m_splitter->setStretchFactor(1, 600);
    m_splitter->setSizes({250, 600});
    m_right->setMinimumWidth(100);
    layout->addWidget(m_splitter);

    if (const auto *frame = dynamic_cast<const platform::MessageTarget *>(parent))
        m_right->SetMainWindow(frame->handle());
    m_left->SetPreview(m_right);
    m_left->RestoreLastFolder();
    // Until a folder is chosen the preview has nothing to show: the folder tree fills the pane, and
    // the preview takes its column when the first folder comes.
    if (m_right->GetFolder().isEmpty()) {
        m_right->hide();
        m_right->installEventFilter(this);
    }
    return true;
}

bool CExplorerFrameWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_right && event->type() == QEvent::ShowToParent) {
        m_right->removeEventFilter(this);
        const int width = m_splitter->width();
        m_splitter->setSizes({width * 250 / 850, width - width * 250 / 850});
    }
    return QWidget::eventFilter(watched, event);
}
