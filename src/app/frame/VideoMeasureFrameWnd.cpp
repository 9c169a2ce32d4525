/*
 * Connects the image view's live drawing to the device list and keeps the default values for the
 * fields of new cases. The defaults live in a map keyed by field name, which the frame's database
 * code reads later, when it builds the start-up search or fills the open database's own list.
 */
#include "app/frame/VideoMeasureFrameWnd.h"

#include "libs/casedb/DatabaseUI.h"
#include "libs/devices/MachineList.h"
#include "services/Accessors.h"
#include "view/LumaxisView.h"

#include <QPointer>

CVideoMeasureFrameWnd::CVideoMeasureFrameWnd(QWidget *parent)
    : CMeasureFrameWnd(parent)
{
}

CVideoMeasureFrameWnd::~CVideoMeasureFrameWnd() = default;

int CVideoMeasureFrameWnd::InstallLiveVideoCallback()
{
    CLumaxisView *view = GetActiveLumaxisView();
    CMachineList *list = GetMachineList();
    if (!list)
        return 1;
    // The device list draws the view's overlay over every live frame; the view may go first.
    QPointer<CLumaxisView> target = view;
    list->InitVideoInputUnits(view, view, [target](QPainter &painter, int x, int y, double zoom, int width, int height) {
        if (target)
            target->DrawLiveOverlay(painter, x, y, zoom, width, height);
    });
    return 1;
}

void CVideoMeasureFrameWnd::ClearCaseFieldDefaults()
{
    m_caseFieldDefaults.clear();
}

void CVideoMeasureFrameWnd::SetCaseFieldDefault(const CControlDefaultValue &value)
{
    // QString keys compare case-sensitively, so two names that differ only in case stay two
    // separate defaults.
    m_caseFieldDefaults.insert(value.GetFieldName(), value);
}


