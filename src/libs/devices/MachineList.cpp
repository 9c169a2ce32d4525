/*
 * Owns the input devices and tracks the current one through an index and a separate selected flag,
 * so the index can survive a deselection. Init and SetConfiguration have to come before Load,
 * which refuses to run on an uninitialised list or without a section and data key. Load and Save
 * share one scheme: a value with the device kinds joined by semicolons, plus one calibration value
 * per position. Changes to the list keep the index at -1 exactly while the list is empty.
 */
#include "libs/devices/MachineList.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/util/ConfigFile.h"
#include "platform/IniFile.h"

namespace {

constexpr QChar kKindSeparator = QLatin1Char(';');

} // namespace

CMachineList::CMachineList() = default;

CMachineList::~CMachineList() = default;

int CMachineList::Init()
{
    m_machines.clear();
    m_machines.push_back(CreateDefaultMachine());
    m_activeIndex = 0;
    m_selected = false;
    m_initialized = true;
    return 1;
}

void CMachineList::Free()
{
    // The configuration and the video set-up stay, so after another Init a Load uses the same
    // section and key.
    m_machines.clear();
    m_activeIndex = -1;
    m_selected = false;
    m_initialized = false;
}

void CMachineList::SetConfiguration(const MachineConfigType &config)
{
    m_config = config;
}

std::unique_ptr<CExternalMachine> CMachineList::CreateMachine(const QString &kind)
{
    // Upper and lower case in the stored kind do not matter; an unknown kind gives null, which
    // makes Load fail.
    if (kind.compare(QLatin1String(CSimulatedMicroscope::Kind), Qt::CaseInsensitive) == 0)
        return std::make_unique<CSimulatedMicroscope>();
    return nullptr;
}

QString CMachineList::CalibrationKey(int index) const
{
    return QStringLiteral("%1Calibration%2").arg(m_config.dataKey).arg(index);
}

int CMachineList::Load()
{
    if (!m_initialized || m_config.section.isEmpty() || m_config.dataKey.isEmpty())
        return 0;
    platform::IniFile config;
    if (!config.load(GetConfigFilePath()))
        return 0;
    // A key that is present but holds nothing is an empty list; a missing key keeps the default.
    if (!config.contains(m_config.section, m_config.dataKey))
        return 1;
    const QString stored = config.value(m_config.section, m_config.dataKey);

    // Devices gather in a local list that replaces m_machines only after everything was read, so a
    // failure return leaves the present devices alone.
    std::vector<std::unique_ptr<CExternalMachine>> loaded;
    for (const QString &part : stored.split(kKindSeparator, Qt::SkipEmptyParts)) {
        const QString kind = part.trimmed();
        if (kind.isEmpty())
            continue;
        auto machine = CreateMachine(kind);
        if (!machine || int(loaded.size()) >= MaxMachines)
            return 0;
        // The size before the push is the position this device will get, which is the index Save
        // puts in the key; blank parts do not count. With the data key "Devices" the first device
        // uses "DevicesCalibration0".
        const QString calibrationKey = CalibrationKey(int(loaded.size()));
        if (config.contains(m_config.section, calibrationKey)
            && !machine->RestoreCalibration(config.value(m_config.section, calibrationKey)))
            return 0;
        loaded.push_back(std::move(machine));
    }
    m_machines = std::move(loaded);
    m_activeIndex = m_machines.empty() ? -1 : 0;
    m_selected = false;
    return 1;
}

int CMachineList::Save() const
{
    if (m_config.section.isEmpty() || m_config.dataKey.isEmpty())
        return 0;
    QStringList kinds;
    for (std::size_t i = 0; i < m_machines.size(); ++i) {
        kinds << m_machines[i]->GetKind();
        if (!WriteStringToConfigFile(m_config.section, CalibrationKey(int(i)), m_machines[i]->SaveCalibration()))
            return 0;
    }
    return WriteStringToConfigFile(m_config.section, m_config.dataKey, kinds.join(kKindSeparator)) ? 1 : 0;
}

CExternalMachine *CMachineList::Add(std::unique_ptr<CExternalMachine> machine)
{
    // A device refused because the list is full is destroyed when the parameter goes out of scope.
    if (!machine || GetNrOfMachines() >= MaxMachines)
        return nullptr;
    // Growing the vector moves only the owning pointers, so device pointers handed out earlier
    // stay valid until their device is removed or the list is replaced.
    m_machines.push_back(std::move(machine));
    if (m_activeIndex < 0)
        m_activeIndex = 0;
    return m_machines.back().get();
}

bool CMachineList::Remove(int index)
{
    if (!GetMachine(index))
        return false;
    m_machines.erase(m_machines.begin() + index);
    if (m_machines.empty()) {
        m_activeIndex = -1;
        m_selected = false;
    } else if (index == m_activeIndex) {
        // The first device takes over the index but does not become current; that needs a
        // SetActiveMachine call.
        m_activeIndex = 0;
        m_selected = false;
    } else if (index < m_activeIndex) {
        // The devices behind the removed one move down: with index 2 active, removing index 0
        // makes the same device index 1, and it stays selected.
        --m_activeIndex;
    }
    return true;
}

std::unique_ptr<CExternalMachine> CMachineList::CreateDefaultMachine()
{
    return std::make_unique<CSimulatedMicroscope>();
}

CExternalMachine *CMachineList::GetMachine(int index) const
{
    if (index < 0 || index >= GetNrOfMachines())
        return nullptr;
    return m_machines[static_cast<size_t>(index)].get();
}

int CMachineList::SetActiveMachine(int index, bool &changed)
{
    changed = false;
    if (!GetMachine(index))
        return 0;
    // While deselected there is no current device, so selecting the same index again still counts
    // as a change.
    changed = !m_selected || index != m_activeIndex;
    m_activeIndex = index;
    m_selected = true;
    return 1;
}

CExternalMachine *CMachineList::GetActiveMachine() const
{
    return m_selected ? GetMachine(m_activeIndex) : nullptr;
}

void CMachineList::Deselect()
{
    m_selected = false;
}

void CMachineList::InitVideoInputUnits(QWidget *display, QWidget *owner, LiveOverlay overlay)
{
    // The two QPointer members turn null when their widget is destroyed, so the getters do not
    // return a dangling pointer.
    m_videoDisplay = display;
    m_videoOwner = owner;
    m_liveOverlay = std::move(overlay);
}

void CMachineList::DrawLiveOverlay(QPainter &painter, int originX, int originY, double zoom, int width,
                                   int height) const
{
    // Calling an empty std::function would throw.
    if (m_liveOverlay)
        m_liveOverlay(painter, originX, originY, zoom, width, height);
}
