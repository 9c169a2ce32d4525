// The calibration commands of the input-device menu: each hands over to the measurement document,
// which checks the operator, the image and the device before a calibration starts.
#include "app/Mainfrm.h"

#include "app/Accessors.h"
#include "measure/Measdoc.h"
#include "platform/CommandMap.h"

namespace {

constexpr int kCommandMagnification = 45002;
constexpr int kCommandXYRatio = 45007;
constexpr int kCommandOpticalZoom = 45106;

} // namespace

void CMainFrame::SetupCalibrationCommands(platform::CommandMap &map)
{
    const auto whileDevice = [](platform::CommandUpdate &update) { update.enabled = GetCurrentInputDevice() != nullptr; };
    const auto onDocument = [&map](int id, void (CMeasureDoc::*start)()) {
        map.addCommand(id, [start] {
            if (CMeasureDoc *document = GetActiveMeasureDoc())
                (document->*start)();
        });
    };
    onDocument(kCommandMagnification, &CMeasureDoc::StartMagnificationCalibration);
    onDocument(kCommandXYRatio, &CMeasureDoc::StartXYRatioCalibration);
    onDocument(kCommandOpticalZoom, &CMeasureDoc::StartOpticalZoomCalibration);
    for (int id : {kCommandMagnification, kCommandXYRatio, kCommandOpticalZoom})
        map.addUpdate(id, whileDevice);
}
