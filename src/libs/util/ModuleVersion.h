#pragma once

#include <QtGlobal>

// The version of the program file, as the system keeps it for an executable: a product version and a
// file version of four numbers each (major, minor, patch, build), packed two to a double word, the
// first number in the high word.
class CModuleVersion
{
public:
    // Reads the version of the running program; false when there is none to read.
    bool GetFileVersionInfo();

    quint32 m_productVersionMS = 0; // major << 16 | minor
    quint32 m_productVersionLS = 0; // patch << 16 | build
    quint32 m_fileVersionMS = 0;
    quint32 m_fileVersionLS = 0;
};
