#pragma once

#include <QString>

// The set-up of a serial port as the device library keeps it in the user's profile, in a section the
// caller names. Values are stored as they are (a page that edits them maps values it does not offer);
// a missing or damaged value gives the default.
class RS232_Setup
{
public:
    enum StopBits { OneStopBit = 0, OnePointFiveStopBits = 1, TwoStopBits = 2 };
    enum Parity { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
    enum FlowControl { SoftwareFlowControl = 0, HardwareFlowControl = 1 };

    void Load(const QString &section);
    void Save(const QString &section) const;

    int m_nPort = 1;          // 1..6 for COM1..COM6
    int m_nBaudRate = 9600;
    int m_nDataBits = 8;
    int m_nStopBits = OneStopBit;
    int m_nParity = NoParity;
    int m_nFlowControl = SoftwareFlowControl;

    bool operator==(const RS232_Setup &other) const = default;
};
