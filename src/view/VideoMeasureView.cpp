#include "view/VideoMeasureView.h"

CVideoMeasureView::CVideoMeasureView(QWidget *parent)
    : CMeasureView(parent)
{
}

CVideoMeasureView::~CVideoMeasureView() = default;
