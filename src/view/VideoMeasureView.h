#pragma once

#include "view/MeasureView.h"

// The image view level that handles live video and the frozen working image.
class CVideoMeasureView : public CMeasureView
{
    Q_OBJECT
public:
    explicit CVideoMeasureView(QWidget *parent = nullptr);
    ~CVideoMeasureView() override;
};
