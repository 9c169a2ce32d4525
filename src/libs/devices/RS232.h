#pragma once

#include "platform/MessageHub.h"
#include "platform/WindowHandle.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QSerialPort;

// A serial port of the machine, addressed as COM1..COM6. Each number maps to a device path of the
// configuration file ([Serial] "Port1".."Port6", default /dev/ttyS0../dev/ttyS5). Setup takes the
// line settings, Open opens the device with them, Write sends bytes and waits until they are out.
// Operations answer 1 on success and 0 on failure; GetLastError says why.
//
// While the port is open, arriving bytes are announced to the notification window by posting the
// notification message (wParam: the number of bytes waiting); the bytes stay in the port.
class CRS232
{
public:
    // Highest port number (COM6).
    static constexpr int PortCount = 6;

    CRS232();
    ~CRS232();
    CRS232(const CRS232 &) = delete;
    CRS232 &operator=(const CRS232 &) = delete;

    // The device path of COM<port>; empty for a number outside 1..PortCount.
    static QString GetDevicePath(int port);

    // Takes the line settings in the values of RS232_Setup (stop bits 0 = 1, 1 = 1.5, 2 = 2; parity
    // 0 none, 1 odd, 2 even, 3 mark, 4 space; flow control 0 software, 1 hardware). Answers 0, with
    // the reason in GetLastError, for a port, speed or value the platform cannot do (4 data bits,
    // 1.5 stop bits among them). A port that is open is closed first.
    int Setup(int port, int baudRate, int dataBits, int stopBits, int parity, int flowControl,
              platform::WindowHandle notifyWindow, platform::MessageId notifyMessage);
    // Opens the port set up; 0 when it was not set up or the device cannot be opened (missing, in
    // use, no permission).
    int Open();
    // Sends the bytes and waits until the device took them all; 0 when the port is not open or the
    // bytes cannot be written within 5 seconds in all (what is left then is dropped).
    int Write(const char *data, int length);
    int Write(const QByteArray &bytes) { return Write(bytes.constData(), int(bytes.size())); }
    void Close();

    bool IsOpen() const;
    // The device path set up; empty before Setup.
    QString GetDevicePath() const { return m_devicePath; }
    QString GetLastError() const { return m_lastError; }

private:
    int fail(const QString &reason);

    std::unique_ptr<QSerialPort> m_port;
    QString m_devicePath;
    platform::WindowHandle m_notifyWindow;
    platform::MessageId m_notifyMessage = 0;
    QString m_lastError;
};
