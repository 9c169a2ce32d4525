/*
 * Builds the main window; OnCreate sets the size only after the base class's creation returned 0.
 */
#include "app/Mainfrm.h"

CMainFrame::CMainFrame(QWidget *parent)
    : CVideoMeasureFrameWnd(parent)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("Lumaxis"));
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate()
{
    if (CVideoMeasureFrameWnd::OnCreate() != 0)
        return -1;
    resize(1280, 800);
    return 0;
}
