/*
 * Hands the parent to the base frame; destruction is defaulted.
 */
#include "app/VideoMeasureFrameWnd.h"

CVideoMeasureFrameWnd::CVideoMeasureFrameWnd(QWidget *parent)
    : CMeasureFrameWnd(parent)
{
}

CVideoMeasureFrameWnd::~CVideoMeasureFrameWnd() = default;
