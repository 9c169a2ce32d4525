#pragma once

#include <memory>
#include <vector>

class CExternalMachine;

// The list of input devices the application holds for its lifetime, with the active one.
class CMachineList
{
public:
    CMachineList();
    ~CMachineList();

    CMachineList(const CMachineList &) = delete;
    CMachineList &operator=(const CMachineList &) = delete;

    // Takes ownership; the first device added becomes active when none is.
    CExternalMachine *Add(std::unique_ptr<CExternalMachine> machine);

    int GetCount() const { return static_cast<int>(m_machines.size()); }
    CExternalMachine *GetAt(int index) const;

    // The active device, or null when the list is empty or none is selected.
    CExternalMachine *GetActiveMachine() const { return m_active; }
    // Selects a device of this list; a device that is not in the list is refused.
    bool SetActiveMachine(CExternalMachine *machine);

private:
    std::vector<std::unique_ptr<CExternalMachine>> m_machines;
    CExternalMachine *m_active = nullptr;
};
