#include "libs/util/ModuleVersion.h"

// The numbers come from the project's version in CMake (LUMAXIS_VERSION_*), product and file
// version alike.
bool CModuleVersion::GetFileVersionInfo()
{
    const quint32 major = LUMAXIS_VERSION_MAJOR;
    const quint32 minor = LUMAXIS_VERSION_MINOR;
    const quint32 patch = LUMAXIS_VERSION_PATCH;
    const quint32 build = LUMAXIS_VERSION_BUILD;
    m_productVersionMS = major << 16 | (minor & 0xFFFF);
    m_productVersionLS = patch << 16 | (build & 0xFFFF);
    m_fileVersionMS = m_productVersionMS;
    m_fileVersionLS = m_productVersionLS;
    return true;
}
