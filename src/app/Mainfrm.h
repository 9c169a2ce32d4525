#pragma once

#include "app/VideoMeasureFrameWnd.h"

// The program's main window: the image view in its centre, panes, menus and toolbars around it.
class CMainFrame : public CVideoMeasureFrameWnd
{
    Q_OBJECT
public:
    explicit CMainFrame(QWidget *parent = nullptr);
    ~CMainFrame() override;

    int OnCreate() override;
};
