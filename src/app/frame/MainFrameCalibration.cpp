// The calibration commands of the input-device menu: each hands over to the measurement document,
// which checks the operator, the image and the device before a calibration starts.
#include "app/frame/Mainfrm.h"

#include "libs/util/ConfigFile.h"
#include "measure/Measdoc.h"
#include "platform/CommandMap.h"
#include "platform/Prompts.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"

namespace {

constexpr int kCommandMagnification = 45002;
constexpr int kCommandXYRatio = 45007;
constexpr int kCommandOpticalZoom = 45106;
constexpr int IDS_CONFIG_NOT_WRITABLE_CONTINUE = 60423;

// A device calibration that cannot be saved lasts only until the program ends; the operator decides.
bool continueWithConfiguration()
{
    if (IsFileWritable(GetConfigFilePath()))
        return true;
    const QString text = platform::formatString(IDS_CONFIG_NOT_WRITABLE_CONTINUE, qUtf8Printable(GetCommonAppDataFolder()));
    return platform::Prompts::current().messageBox(text, platform::Prompts::Buttons::YesNo, platform::Prompts::Icon::Warning)
        == platform::Prompts::Button::Yes;
}

} // namespace

void CMainFrame::SetupCalibrationCommands(platform::CommandMap &map)
{
    const auto whileDevice = [](platform::CommandUpdate &update) { update.enabled = GetCurrentInputDevice() != nullptr; };
    const auto onDocument = [&map](int id, void (CMeasureDoc::*start)(), bool checkConfiguration) {
        map.addCommand(id, [start, checkConfiguration] {
            if (checkConfiguration && !continueWithConfiguration())
                return;
            if (CMeasureDoc *document = GetActiveMeasureDoc())
                (document->*start)();
        });
    };
    onDocument(kCommandMagnification, &CMeasureDoc::StartMagnificationCalibration, true);
    onDocument(kCommandXYRatio, &CMeasureDoc::StartXYRatioCalibration, true);
    onDocument(kCommandOpticalZoom, &CMeasureDoc::StartOpticalZoomCalibration, false);
    for (int id : {kCommandMagnification, kCommandXYRatio, kCommandOpticalZoom})
        map.addUpdate(id, whileDevice);
}
