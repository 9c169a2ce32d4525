#include "app/frame/VideoMeasureFrameWnd.h"

#include "libs/casedb/DatabaseUI.h"

CVideoMeasureFrameWnd::CVideoMeasureFrameWnd(QWidget *parent)
    : CMeasureFrameWnd(parent)
{
}

CVideoMeasureFrameWnd::~CVideoMeasureFrameWnd() = default;

int CVideoMeasureFrameWnd::InstallLiveVideoCallback()
{
    return 1;
}

void CVideoMeasureFrameWnd::ClearCaseFieldDefaults()
{
    m_caseFieldDefaults.clear();
}

void CVideoMeasureFrameWnd::SetCaseFieldDefault(const CControlDefaultValue &value)
{
    m_caseFieldDefaults.insert(value.GetFieldName(), value);
}


