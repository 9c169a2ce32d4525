/*
 * Publishes the application object through a file-local pointer and holds the main window and
 * properties that callers set on it.
 */
#include "app/measapp.h"

#include "app/LumaxisProperties.h"
#include "app/MeasureFrameWnd.h"

namespace {
CMeasureApp *g_app = nullptr;
}

CMeasureApp::CMeasureApp()
{
    g_app = this;
}

CMeasureApp::~CMeasureApp()
{
    // Destroying an object must not clear the pointer if another one has registered since.
    if (g_app == this)
        g_app = nullptr;
}

CMeasureApp *CMeasureApp::instance()
{
    return g_app;
}

void CMeasureApp::SetMainWnd(CMeasureFrameWnd *frame)
{
    m_pMainWnd = frame;
}

void CMeasureApp::SetProperties(std::unique_ptr<CLumaxisProperties> properties)
{
    m_properties = std::move(properties);
}

CVideoMeasureApp::CVideoMeasureApp() = default;

CVideoMeasureApp::~CVideoMeasureApp() = default;
