#include "app/frame/MeasureFrameWnd.h"

#include "app/frame/InfoWnd.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/start/measapp.h"
#include "measure/Measdoc.h"
#include "platform/RegisteredMessages.h"
#include "view/LumaxisView.h"

#include <QTimer>

namespace {
constexpr int kStatusRefreshMs = 1000;
}

CMeasureFrameWnd::CMeasureFrameWnd(QWidget *parent)
    : QMainWindow(parent)
{
}

CMeasureFrameWnd::~CMeasureFrameWnd()
{
    if (m_statusTimer)
        m_statusTimer->stop();
    // Nothing reaches the main window's services while it is half destroyed.
    if (CMeasureApp *app = CMeasureApp::instance(); app && app->GetMainWnd() == this)
        app->SetMainWnd(nullptr);
}

int CMeasureFrameWnd::OnCreate()
{
    // The first frame is the main window at once, so code that runs during the rest of the
    // frame's creation can already reach it.
    if (CMeasureApp *app = CMeasureApp::instance(); app && !app->GetMainWnd())
        app->SetMainWnd(this);

    auto *statusBar = new CLumaxisStatusBar(this);
    setStatusBar(statusBar);
    m_statusBar = statusBar;

    auto *timer = new QTimer(statusBar);
    timer->setInterval(kStatusRefreshMs);
    connect(timer, &QTimer::timeout, statusBar, &CLumaxisStatusBar::RefreshIndicators);
    timer->start();
    m_statusTimer = timer;
    return 0;
}

bool CMeasureFrameWnd::DestroyWindow()
{
    if (m_statusTimer)
        m_statusTimer->stop();
    if (m_statusBar) {
        setStatusBar(nullptr); // deletes the bar and, with it, its timer
        m_statusBar = nullptr;
    }
    return close();
}

void CMeasureFrameWnd::ClearMeasurements()
{
}

bool CMeasureFrameWnd::IsStatusTimerActive() const
{
    return m_statusTimer && m_statusTimer->isActive();
}

void CMeasureFrameWnd::RefreshStatusPanes()
{
    if (m_statusBar)
        m_statusBar->UpdateIndicators();
}

void CMeasureFrameWnd::SetActiveView(QWidget *view)
{
    m_activeView = view;
}

void CMeasureFrameWnd::SetActiveDocument(CMeasureDoc *document)
{
    m_document = document;
}

CLumaxisView *CMeasureFrameWnd::GetActiveLumaxisView() const
{
    return qobject_cast<CLumaxisView *>(m_activeView.data());
}

void CMeasureFrameWnd::ShowInfoWindow(const QString &text, int bitmapId, int displayTimeMs, QWidget *parent, int x,
                                      int y)
{
    // The popup deletes itself when it closes.
    new CInfoWnd(text, bitmapId, displayTimeMs, parent, x, y);
}

qint64 CMeasureFrameWnd::handleMessage(const platform::Message &message)
{
    if (message.id == platform::messages::ShowStatusText) {
        if (m_statusBar)
            m_statusBar->SetMessageText(message.lParam.toText());
        return 0;
    }
    return 0;
}
