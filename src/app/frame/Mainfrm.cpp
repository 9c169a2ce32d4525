/*
 * Sets up the main window with the parts it owns, closes the database when it goes, and passes
 * device calls on to the sequencer. Messages enter through handleMessage, which offers them to the
 * sequencer first, then to the handlers of this frame, and leaves the rest to the base class. The
 * sequencer holds the device state and index, so the getters here ask it and keep no copy.
 */
#include "app/frame/Mainfrm.h"

#include "acquisition/DeviceCommands.h"
#include "acquisition/InputDeviceSequencer.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "routine/editor/StagePatterns.h"

// The device commands take a reference to the sequencer, so it is built first. The header declares
// the two in the same order, which also destroys the commands before the sequencer they refer to.
CMainFrame::CMainFrame(QWidget *parent)
    : CVideoMeasureFrameWnd(parent)
    , m_sequencer(std::make_unique<CInputDeviceSequencer>(*this))
    , m_deviceCommands(std::make_unique<CDeviceCommands>(*m_sequencer, *this))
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
    // Taken whenever the pattern is used, so that a change of objective, zoom, calibration or camera
    // since it was chosen is followed.
    return m_stagePatterns->GetCurrentStagePattern(GetFieldOfView());
}

CMainFrame::~CMainFrame()
{
    CloseDatabaseWithFrame();
}

int CMainFrame::OnCreate()
{
    if (CVideoMeasureFrameWnd::OnCreate() != 0)
        return -1;
    // Only a starting size: it is set before CreateFrameParts so that a saved window position can
    // replace it.
    resize(1280, 800);
    // Menus, toolbars and panes, with the saved layout and window position.
    if (CreateFrameParts() != 0)
        return -1;
    return 0;
}

int CMainFrame::InitInputDevices()
{
    return m_sequencer->InitInputDevices();
}

void CMainFrame::IncreaseMagnification()
{
    m_sequencer->IncreaseMagnification();
}

void CMainFrame::DecreaseMagnification()
{
    m_sequencer->DecreaseMagnification();
}

void CMainFrame::OnInputDeviceClosed()
{
    m_sequencer->OnInputDeviceClosed();
}

void CMainFrame::OnInputDeviceInitialized()
{
    m_sequencer->OnInputDeviceInitialized();
}

int CMainFrame::SelectInputDevice(int index)
{
    return m_sequencer->SelectInputDevice(index);
}

void CMainFrame::ReselectInputDevice()
{
    m_sequencer->ReselectInputDevice();
}

int CMainFrame::GetInputDeviceState() const
{
    return m_sequencer->GetState();
}

int CMainFrame::GetInputDeviceIndex() const
{
    return m_sequencer->GetDeviceIndex();
}

qint64 CMainFrame::handleMessage(const platform::Message &message)
{
    // The devices' answers and the routines' stage messages belong to the sequencer.
    if (m_sequencer->HandleMessage(message))
        return 0;
    if (message.id == ID_INDICATOR_DEVICE || message.id == ID_INDICATOR_OPTICAL_ZOOM
        || message.id == ID_INDICATOR_MAGNIFICATION) {
        ShowDevicePopup(int(message.id));
        return 0;
    }
    // Registered by name on the first call that gets this far; the static keeps the id for later
    // messages.
    static const platform::MessageId removeMachine =
        platform::MessageHub::instance().registerMessage(QString::fromLatin1(platform::messages::mainFrame::RemoveMachine));
    if (message.id == removeMachine) {
        UpdateToolbars();
        RebuildMenus();
        return 0;
    }
    // The flag decides whether the search ends, not the result, because 0 is also a valid answer.
    bool handled = false;
    qint64 result = HandleSwitchMessage(message, handled);
    if (handled)
        return result;
    result = HandleMainFrameMessage(message, handled);
    if (handled)
        return result;
    return CVideoMeasureFrameWnd::handleMessage(message);
}
