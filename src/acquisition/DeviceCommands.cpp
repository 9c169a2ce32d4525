/*
 * Connects menu commands, popup entries and keys to the device sequencer and the active machine.
 * Register maps ranges of ids, where the distance from a range's first id tells which device,
 * operation, objective or zoom is meant, and its update handlers read the enabled and checked
 * states afresh from the machine and the sequencer. PanePopup builds its entries with ids from
 * those same ranges. OnKeyDown and OnKeyUp start and end focus and jog motions and share the set
 * of held arrow keys.
 */
#include "acquisition/DeviceCommands.h"

#include "acquisition/InputDeviceSequencer.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/util/ConfigFile.h"
#include "measure/Measdoc.h"
#include "platform/CommandMap.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"

namespace {

namespace dc = devicecommands;

// Ranges are registered by their first and last id, so the last one lies RangeSize - 1 above the
// first.
constexpr int kLast = dc::RangeSize - 1;

// A device setting that cannot be saved lasts only until the program ends; the operator decides.
bool continueWithConfiguration()
{
    if (IsFileWritable(GetConfigFilePath()))
        return true;
    const QString text = platform::formatString(IDS_CONFIG_NOT_WRITABLE_CONTINUE, qUtf8Printable(GetCommonAppDataFolder()));
    // Only Yes continues; after another answer the callers drop the command.
    return platform::Prompts::current().messageBox(text, platform::Prompts::Buttons::YesNo,
                                                   platform::Prompts::Icon::Warning)
        == platform::Prompts::Button::Yes;
}

bool isFocusKey(int key, bool keypad)
{
    // The digits 8 and 9 count only with the keypad modifier, so the same digits in the main row
    // start no motion. Page Up and Page Down count from either place.
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || (keypad && (key == Qt::Key_8 || key == Qt::Key_9));
}

// Page Up and numeric-pad 9 drive the focus up, Page Down and numeric-pad 8 down.
int focusDirection(int key)
{
    // Expects a key that isFocusKey has accepted, since everything except Page Up and 9 comes out
    // as down.
    return key == Qt::Key_PageUp || key == Qt::Key_9 ? 1 : -1;
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

CDeviceCommands::CDeviceCommands(CInputDeviceSequencer &sequencer, IDeviceSequencerHost &host)
    : m_sequencer(sequencer)
    , m_host(host)
{
}

// Looked up through the host on each call instead of being stored, so a change of the active
// machine is seen at once. The result is null without a list or an active machine, and callers
// must test it.
CExternalMachine *CDeviceCommands::device() const
{
    CMachineList *list = m_host.GetDeviceList();
    return list ? list->GetActiveMachine() : nullptr;
}

// The handlers capture this, so the object must live as long as the map can call them. The local
// helpers are captured by value because they are gone when Register returns; onDocument may hold
// the map by reference, as it runs only within this call.
void CDeviceCommands::Register(platform::CommandMap &map)
{
    using platform::CommandUpdate;
    // Both ends are included, so the states of one job, from its claim to its releasing, must stay
    // consecutive in the sequencer's enumeration with no state of another job between them.
    const auto inStates = [this](int first, int last) {
        return m_sequencer.GetState() >= first && m_sequencer.GetState() <= last;
    };
    // The three helpers grow stricter: a device exists, it is also not busy, and it is also ready.
    const auto whileDevice = [this](CommandUpdate &update) { update.enabled = device() != nullptr; };
    const auto whileFree = [this](CommandUpdate &update) {
        CExternalMachine *current = device();
        update.enabled = current && !current->IsBusy();
    };
    const auto whileReady = [this](CommandUpdate &update) {
        CExternalMachine *current = device();
        update.enabled = current && !current->IsBusy() && current->IsReady();
    };

    // Device selection: only between jobs.
    map.addCommandRange(ID_FIRST_INPUT_DEVICE, ID_FIRST_INPUT_DEVICE + kLast, [this](int id) {
        // The update handler of this range leaves the entries enabled at all times, so the idle
        // test has to be made here.
        if (!m_sequencer.IsIdle())
            return;
        m_host.DiscardOverlays();
        m_host.CancelTool();
        m_sequencer.SelectInputDevice(id - ID_FIRST_INPUT_DEVICE);
    });
    map.addUpdateRange(ID_FIRST_INPUT_DEVICE, ID_FIRST_INPUT_DEVICE + kLast, [this](int id, CommandUpdate &update) {
        CMachineList *list = m_host.GetDeviceList();
        update.enabled = true;
        // The active machine is tested before its number, so without one no entry is checked,
        // whatever number the list gives.
        update.checked = list && list->GetActiveMachine() && list->GetActiveMachineNr() == id - ID_FIRST_INPUT_DEVICE;
    });

    map.addCommand(ID_INPUT_DEVICES, [this] { m_sequencer.OnInputDevices(); });
    map.addUpdate(ID_INPUT_DEVICES, [this](CommandUpdate &update) { update.enabled = m_sequencer.IsIdle(); });

    for (int command : {dc::FirstUnitSettings, dc::SecondUnitSettings}) {
        map.addCommand(command, [this, command] { editUnitSettings(command); });
        map.addUpdate(command, whileFree);
    }

    // The calibrations of the device hand over to the document, which checks the operator, the image
    // and the device before a calibration starts.
    const auto onDocument = [&map](int id, void (CMeasureDoc::*start)(), bool checkConfiguration) {
        // The configuration question comes before the document lookup, and without an active
        // document nothing starts. The member pointer and the flag are copied into the handler,
        // since the parameters end with this call.
        map.addCommand(id, [start, checkConfiguration] {
            if (checkConfiguration && !continueWithConfiguration())
                return;
            if (CMeasureDoc *document = GetActiveMeasureDoc())
                (document->*start)();
        });
    };
    onDocument(dc::MagnificationCalibration, &CMeasureDoc::StartMagnificationCalibration, true);
    onDocument(dc::XYRatioCalibration, &CMeasureDoc::StartXYRatioCalibration, true);
    onDocument(dc::OpticalZoomCalibration, &CMeasureDoc::StartOpticalZoomCalibration, false);
    for (int id : {dc::MagnificationCalibration, dc::XYRatioCalibration, dc::OpticalZoomCalibration})
        map.addUpdate(id, whileDevice);

    map.addCommand(dc::CalibrateObjective, [this] { m_sequencer.RequestObjectiveCalibration(); });
    // checked is set apart from enabled, so the entry can stay checked during its own calibration
    // while a busy device disables it.
    map.addUpdate(dc::CalibrateObjective, [=](CommandUpdate &update) {
        whileReady(update);
        update.checked = inStates(CInputDeviceSequencer::CalibrationClaim, CInputDeviceSequencer::CalibrationReleasing);
    });

    map.addCommand(dc::Autofocus, [this] { m_sequencer.OnAutofocus({}); });
    map.addUpdate(dc::Autofocus, [=, this](CommandUpdate &update) {
        whileReady(update);
        // enabled is true here only if whileReady found a device, so the && also guards the
        // dereference.
        update.enabled = update.enabled && device()->HasAutofocus();
        update.checked = inStates(CInputDeviceSequencer::AutofocusClaim, CInputDeviceSequencer::AutofocusReleasing);
    });

    map.addCommand(dc::RestartDevices, [this] { m_sequencer.RestartDevices(); });
    map.addUpdate(dc::RestartDevices, whileDevice);

    map.addCommand(dc::Switch, [this] {
        // Toggles the switch: a nonzero state becomes 0, and 0 becomes 1.
        if (CExternalMachine *current = device())
            current->SetSwitch(current->GetSwitch() ? 0 : 1);
    });
    map.addUpdate(dc::Switch, [this](CommandUpdate &update) {
        CExternalMachine *current = device();
        CDeviceUnit *unit = current ? current->GetFirstUnit() : nullptr;
        update.enabled = current != nullptr;
        // The check mark follows the first unit's switch state, not the machine's GetSwitch, and
        // is off when there is no unit.
        update.checked = unit && unit->GetSwitchState();
    });

    map.addCommandRange(dc::FirstOperation, dc::FirstOperation + kLast, [this](int id) {
        // Operation numbers start at FirstOperationNumber, whereas objectives and zooms count from
        // zero. If it were 1, the id FirstOperation + 2 would request operation 3.
        m_sequencer.RequestOperation(id - dc::FirstOperation + dc::FirstOperationNumber);
    });
    map.addUpdateRange(dc::FirstOperation, dc::FirstOperation + kLast, [=, this](int id, CommandUpdate &update) {
        whileReady(update);
        update.checked = device() && device()->GetCurrentOperation() == id - dc::FirstOperation + dc::FirstOperationNumber;
    });

    map.addCommandRange(dc::FirstObjective, dc::FirstObjective + kLast,
                        [this](int id) { m_sequencer.RequestObjective(id - dc::FirstObjective); });
    map.addUpdateRange(dc::FirstObjective, dc::FirstObjective + kLast, [=, this](int id, CommandUpdate &update) {
        // An objective needs a free device but not a ready one, unlike an operation.
        whileFree(update);
        update.checked = device() && device()->GetCurrentObjective() == id - dc::FirstObjective;
    });

    map.addCommandRange(dc::FirstCameraZoom, dc::FirstCameraZoom + kLast, [this](int id) {
        CExternalMachine *current = device();
        // Without camera zooms the command leaves the live state and the overlays alone. The
        // selection goes straight to the machine, not through the sequencer as objectives and zoom
        // positions do.
        if (!current || current->GetCameraZoomCount() <= 0)
            return;
        m_host.GoLive();
        m_host.DiscardOverlays();
        current->SelectCameraZoom(id - dc::FirstCameraZoom);
    });
    map.addUpdateRange(dc::FirstCameraZoom, dc::FirstCameraZoom + kLast, [this](int id, CommandUpdate &update) {
        CExternalMachine *current = device();
        update.enabled = current && current->GetCameraZoomCount() > 0;
        // enabled implies a machine, so current can be dereferenced after it.
        update.checked = update.enabled && current->GetCurrentCameraZoom() == id - dc::FirstCameraZoom;
    });

    map.addCommandRange(dc::FirstZoomPosition, dc::FirstZoomPosition + kLast,
                        [this](int id) { m_sequencer.RequestZoomPosition(id - dc::FirstZoomPosition); });
    map.addUpdateRange(dc::FirstZoomPosition, dc::FirstZoomPosition + kLast, [=, this](int id, CommandUpdate &update) {
        whileFree(update);
        update.checked = device() && device()->GetCurrentZoomPosition() == id - dc::FirstZoomPosition;
    });

    map.addCommand(ID_STAGE_NEXT_POSITION, [this] { m_sequencer.OnNextPatternPosition({}); });
    map.addUpdate(ID_STAGE_NEXT_POSITION, [this](CommandUpdate &update) {
        update.enabled = m_sequencer.IsStartMarked() && m_host.GetCurrentStagePattern().has_value();
    });
    map.addCommand(ID_STAGE_SET_START_POSITION, [this] { m_sequencer.OnSetStartPosition({}); });
    map.addCommand(ID_STAGE_GO_TO_START_POSITION, [this] { m_sequencer.OnGoToStartPosition({}); });

    map.addCommand(ID_INCREASE_MAGNIFICATION, [this] { m_sequencer.IncreaseMagnification(); });
    map.addCommand(ID_DECREASE_MAGNIFICATION, [this] { m_sequencer.DecreaseMagnification(); });
}

// Passes three gates in turn, a device, the configuration question and the admin password, before
// the settings open. A gate that fails leaves everything as it was.
void CDeviceCommands::editUnitSettings(int command)
{
    CExternalMachine *current = device();
    if (!current)
        return;
    if (!continueWithConfiguration())
        return;
    if (!m_host.CheckAdminPassword()) {
        platform::Prompts::current().messageBox(IDS_WRONG_PASSWORD, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return;
    }
    // A command other than FirstUnitSettings means the second unit; Register passes only these
    // two.
    CDeviceUnit *unit = command == devicecommands::FirstUnitSettings ? current->GetFirstUnit() : current->GetSecondUnit();
    // A missing unit or a false result from EditSettings ends here, with nothing saved and no
    // restart.
    if (!unit || !unit->EditSettings(0))
        return;
    CMachineList *list = m_host.GetDeviceList();
    // A missing list is treated like a failed save: the operator is warned and the restart still
    // follows.
    if (!list || !list->Save())
        platform::Prompts::current().messageBox(IDS_FAILED_TO_SAVE_INPUT_DEVICES, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Warning);
    // The devices start again with the new settings, saved or not.
    m_sequencer.RestartDevices();
}

// The list is empty without a device or a device list, while the device is busy, and for other
// panes. Each loop stops at RangeSize because later ids would fall outside the ranges that
// Register maps: with a RangeSize of 20, a device with 25 objectives would show the first 20.
QList<CDeviceCommands::PopupItem> CDeviceCommands::PanePopup(int paneId) const
{
    QList<PopupItem> items;
    CExternalMachine *current = device();
    CMachineList *list = m_host.GetDeviceList();
    if (!current || current->IsBusy() || !list)
        return items;
    switch (paneId) {
    case ID_INDICATOR_DEVICE:
        for (int i = 0; i < std::min(list->GetNrOfMachines(), dc::RangeSize); ++i)
            items.append(
                {ID_FIRST_INPUT_DEVICE + i, list->GetMachine(i)->GetName(), i == list->GetActiveMachineNr(), {}, {}});
        break;
    case ID_INDICATOR_MAGNIFICATION:
        for (int i = 0; i < std::min(current->GetObjectiveCount(), dc::RangeSize); ++i) {
            PopupItem item;
            item.id = dc::FirstObjective + i;
            current->GetObjectiveName(item.text, i);
            const CExternalMachine::ObjectiveInfo info = current->GetObjectiveInfo(i);
            // Exactly -1.0 is the marker for a missing calibration, so it is compared for
            // equality.
            if (info.calibration == -1.0)
                item.text += QStringLiteral("  (Uncalibrated)");
            item.image = info.image;
            item.checkedImage = info.checkedImage;
            items.append(item);
        }
        break;
    case ID_INDICATOR_OPTICAL_ZOOM:
        for (int i = 0; i < std::min(current->GetZoomPositionCount(), dc::RangeSize); ++i) {
            PopupItem item;
            item.id = dc::FirstZoomPosition + i;
            item.text = current->GetZoomPositionName(i);
            if (current->GetZoomCalibration(i) == -1.0)
                item.text += QLatin1Char(' ') + platform::loadString(IDS_UNCALIBRATED);
            // A position can carry both notes, the uncalibrated one first. The default position
            // and the current one, which gets the check mark, may differ.
            if (i == current->GetDefaultZoomPosition())
                item.text += QStringLiteral(" (%1)").arg(platform::loadString(IDS_DEFAULT));
            item.checked = i == current->GetCurrentZoomPosition();
            items.append(item);
        }
        break;
    default:
        break;
    }
    return items;
}

// Returns true for every key while the multifocus pane is open, and for Space when there is a
// device. The focus, arrow, Delete and magnification keys do their work and still return false.
bool CDeviceCommands::OnKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // While the multifocus pane is open its Space is the only key.
    if (m_host.IsMultifocusPaneOpen()) {
        // Repeats of a held Space are swallowed without effect, so one press adds one frame.
        if (key == Qt::Key_Space && !autoRepeat)
            m_host.AddFrameToMultifocus();
        return true;
    }
    if (device()) {
        if (key == Qt::Key_Space) {
            if (!autoRepeat)
                m_host.RunSpaceBarAction();
            return true;
        }
        // A held key repeats; the motion it started goes on until it is let go.
        if (isFocusKey(key, keypad)) {
            if (!autoRepeat)
                m_sequencer.KeyFocusStarted(focusDirection(key));
        } else if (isArrow(key)) {
            // The new key goes in first so that it counts in the direction, which is worked out
            // from all held arrows. Right and then Up gives dx 1 and dy -1, a diagonal; Left and
            // Right together cancel to dx 0. Down is positive.
            m_heldArrows.insert(key);
            if (!autoRepeat) {
                const int dx = int(m_heldArrows.contains(Qt::Key_Right)) - int(m_heldArrows.contains(Qt::Key_Left));
                const int dy = int(m_heldArrows.contains(Qt::Key_Down)) - int(m_heldArrows.contains(Qt::Key_Up));
                m_sequencer.KeyJogStarted(dx, dy);
            }
        }
    }
    // These keys work without a device too. Delete has no repeat test, so holding it goes on
    // deleting measures, while the magnification keys step once for each press.
    if (key == Qt::Key_Delete) {
        m_host.DeleteLastMeasure();
    } else if (keypad && key == Qt::Key_Plus && !autoRepeat) {
        m_sequencer.IncreaseMagnification();
    } else if (keypad && key == Qt::Key_Minus && !autoRepeat) {
        m_sequencer.DecreaseMagnification();
    }
    return false;
}

void CDeviceCommands::OnKeyUp(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    // The repeats of a held key come with releases of their own; only the real one counts.
    if (autoRepeat || !device())
        return;
    // The same test as in OnKeyDown, so that the release of a key is matched to the kind of motion
    // its press started.
    if (isFocusKey(key, modifiers.testFlag(Qt::KeypadModifier))) {
        m_sequencer.KeyFocusEnded();
    } else if (isArrow(key)) {
        // The released key must leave the set, or it would still count at the next press. After
        // Right and Up, letting Up go leaves Right, and pressing Down then gives dx 1 and dy 1.
        m_heldArrows.remove(key);
        m_sequencer.KeyJogEnded();
    }
}
