#include "libs/devices/MachineList.h"

#include "libs/devices/ExternalMachine.h"

#include <algorithm>

CMachineList::CMachineList() = default;

CMachineList::~CMachineList()
{
    m_active = nullptr;
}

CExternalMachine *CMachineList::Add(std::unique_ptr<CExternalMachine> machine)
{
    if (!machine)
        return nullptr;
    m_machines.push_back(std::move(machine));
    CExternalMachine *added = m_machines.back().get();
    if (!m_active)
        m_active = added;
    return added;
}

CExternalMachine *CMachineList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_machines[static_cast<size_t>(index)].get();
}

bool CMachineList::SetActiveMachine(CExternalMachine *machine)
{
    if (!machine) {
        m_active = nullptr;
        return true;
    }
    const bool known = std::any_of(m_machines.begin(), m_machines.end(),
                                   [machine](const auto &m) { return m.get() == machine; });
    if (!known)
        return false;
    m_active = machine;
    return true;
}
