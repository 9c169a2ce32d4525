#include "app/frame/Mainfrm.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "platform/Prompts.h"
#include "routine/editor/StagePatterns.h"
#include "services/Accessors.h"

namespace {

constexpr int IDS_FAILED_TO_LOAD_INPUT_DEVICE_SETTINGS = 11168;

MachineConfigType startConfiguration()
{
    MachineConfigType config;
    config.version = 1;
    config.section = QStringLiteral("Settings");
    config.dataKey = QStringLiteral("Data90");
    config.dataLists = {QStringLiteral("Data")};
    return config;
}

} // namespace

CMainFrame::CMainFrame(QWidget *parent)
    : CVideoMeasureFrameWnd(parent)
    , m_stagePatterns(std::make_unique<CStagePatterns>())
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("Lumaxis"));
    m_stagePatterns->Load();
}

CStagePatterns &CMainFrame::GetStagePatterns() const
{
    return *m_stagePatterns;
}

std::optional<services::StagePattern> CMainFrame::GetCurrentStagePattern() const
{
    return m_stagePatterns->GetCurrentStagePattern();
}

CMainFrame::~CMainFrame()
{
    CloseDatabaseWithFrame();
}

int CMainFrame::OnCreate()
{
    if (CVideoMeasureFrameWnd::OnCreate() != 0)
        return -1;
    resize(1280, 800);
    // Menus, toolbars and panes, with the saved layout and window position.
    if (CreateFrameParts() != 0)
        return -1;
    return 0;
}

int CMainFrame::InitInputDevices()
{
    CMachineList *machines = GetMachineList();
    if (!machines)
        return 1;
    machines->SetConfiguration(startConfiguration());
    if (!machines->Load()) {
        platform::Prompts::current().messageBox(IDS_FAILED_TO_LOAD_INPUT_DEVICE_SETTINGS,
                                                platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Warning);
    }
    if (machines->GetNrOfMachines() > 0) {
        m_deviceState = DeviceStateInitialising;
        m_deviceIndex = 0;
        machines->GetMachine(0)->InitDevice(handle());
    }
    return 1;
}

void CMainFrame::OnInputDeviceInitialized()
{
    CMachineList *machines = GetMachineList();
    if (m_deviceState != DeviceStateInitialising || !machines)
        return;
    ++m_deviceIndex;
    if (CExternalMachine *next = machines->GetMachine(m_deviceIndex)) {
        next->InitDevice(handle());
        return;
    }
    m_deviceState = DeviceStateIdle;
    if (machines->GetNrOfMachines() > 0) {
        SelectInputDevice(machines->GetActiveMachineNr());
        setFocus();
    }
}

int CMainFrame::SelectInputDevice(int index)
{
    CMachineList *machines = GetMachineList();
    if (!machines)
        return 0;
    bool changed = false;
    return machines->SetActiveMachine(index, changed);
}

qint64 CMainFrame::handleMessage(const platform::Message &message)
{
    if (message.id == devicemessages::DeviceInitialized) {
        OnInputDeviceInitialized();
        return 0;
    }
    bool handled = false;
    const qint64 result = HandleMainFrameMessage(message, handled);
    if (handled)
        return result;
    return CVideoMeasureFrameWnd::handleMessage(message);
}
