#pragma once

#include "view/VideoMeasureView.h"

// The program's image view: the one view of the main frame.
class CLumaxisView : public CVideoMeasureView
{
    Q_OBJECT
public:
    explicit CLumaxisView(QWidget *parent = nullptr);
    ~CLumaxisView() override;
};
