#pragma once

#include "app/MeasureFrameWnd.h"

// The image frame level of the main window: the hub of the registered messages that the panes,
// the view, the routine windows and the companion libraries send to the image frame.
class CVideoMeasureFrameWnd : public CMeasureFrameWnd
{
    Q_OBJECT
public:
    explicit CVideoMeasureFrameWnd(QWidget *parent = nullptr);
    ~CVideoMeasureFrameWnd() override;
};
