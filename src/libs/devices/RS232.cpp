/*
 * Drives a serial port through QSerialPort, translating numbered settings into Qt's values. Setup
 * closes the port, checks the settings and records the device path only once they are accepted;
 * Open needs that path, and Write needs an open port. Failures in these three go through one
 * helper that stores and logs the reason and supplies the 0 to return. Received data is not read
 * here: its arrival only posts a message with the number of bytes waiting.
 */
#include "libs/devices/RS232.h"

#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"

#include <QDeadlineTimer>
#include <QSerialPort>

namespace {

const QString kSerialSection = QStringLiteral("Serial");

// How long a write may wait in all for the device to take its bytes (a line held by flow control);
// the caller is the user interface, so the wait has one bound however slowly the bytes trickle out.
constexpr int kWriteTimeoutMs = 5000;

} // namespace

CRS232::CRS232()
    : m_port(std::make_unique<QSerialPort>())
{
    // The window and message are looked up when bytes arrive, so the one connection serves every
    // later Setup; without a window nothing is posted. The port is owned by this object, so the
    // connection ends with it.
    QObject::connect(m_port.get(), &QSerialPort::readyRead, [this] {
        if (!m_notifyWindow.isNull())
            platform::MessageHub::instance().post(m_notifyWindow, m_notifyMessage, qint64(m_port->bytesAvailable()),
                                                  qint64(0));
    });
}

CRS232::~CRS232()
{
    Close();
}

QString CRS232::GetDevicePath(int port)
{
    if (port < 1 || port > PortCount)
        return {};
    // Port numbers start at 1 but the default device names at 0: COM3 reads the key "Port3" and
    // falls back to /dev/ttyS2.
    return GetStringFromConfigFile(kSerialSection, QStringLiteral("Port%1").arg(port),
                                   QStringLiteral("/dev/ttyS%1").arg(port - 1));
}

int CRS232::fail(const QString &reason)
{
    // Only Setup clears this text; a successful Open or Write leaves an earlier reason in place,
    // so it is meaningful right after a 0.
    m_lastError = reason;
    LOG_EVENT(LogFailure, reason, QStringLiteral("CRS232"));
    return 0;
}

int CRS232::Setup(int port, int baudRate, int dataBits, int stopBits, int parity, int flowControl,
                  platform::WindowHandle notifyWindow, platform::MessageId notifyMessage)
{
    Close();
    // The old path goes before any check, so after a failed Setup, Open reports that the port was
    // not set up instead of using earlier settings.
    m_devicePath.clear();
    m_lastError.clear();

    const QString path = GetDevicePath(port);
    if (path.isEmpty())
        return fail(QStringLiteral("There is no serial port COM%1; ports COM1 to COM%2 can be used.").arg(port).arg(PortCount));
    if (baudRate <= 0)
        return fail(QStringLiteral("The speed %1 bits per second cannot be used.").arg(baudRate));

    QSerialPort::DataBits bits;
    switch (dataBits) {
    case 5: bits = QSerialPort::Data5; break;
    case 6: bits = QSerialPort::Data6; break;
    case 7: bits = QSerialPort::Data7; break;
    case 8: bits = QSerialPort::Data8; break;
    default:
        return fail(QStringLiteral("%1 data bits are not supported by the serial ports of this system; use 5 to 8.").arg(dataBits));
    }

    QSerialPort::StopBits stops;
    // These are codes, not counts: 0 stands for one stop bit, and 1 for the 1.5 that is refused
    // below.
    switch (stopBits) {
    case 0: stops = QSerialPort::OneStop; break;
    case 2: stops = QSerialPort::TwoStop; break;
    case 1:
        return fail(QStringLiteral("1.5 stop bits are not supported by the serial ports of this system; use 1 or 2."));
    default:
        return fail(QStringLiteral("The stop-bit setting %1 is not known.").arg(stopBits));
    }

    QSerialPort::Parity parityMode;
    switch (parity) {
    case 0: parityMode = QSerialPort::NoParity; break;
    case 1: parityMode = QSerialPort::OddParity; break;
    case 2: parityMode = QSerialPort::EvenParity; break;
    case 3: parityMode = QSerialPort::MarkParity; break;
    case 4: parityMode = QSerialPort::SpaceParity; break;
    default:
        return fail(QStringLiteral("The parity setting %1 is not known.").arg(parity));
    }

    QSerialPort::FlowControl flow;
    // Both accepted codes turn on a kind of flow control; there is no code for none.
    switch (flowControl) {
    case 0: flow = QSerialPort::SoftwareControl; break;
    case 1: flow = QSerialPort::HardwareControl; break;
    default:
        return fail(QStringLiteral("The flow-control setting %1 is not known.").arg(flowControl));
    }

    // The port is closed at this point; QSerialPort keeps the settings and applies them when it is
    // opened.
    m_port->setPortName(path);
    if (!m_port->setBaudRate(baudRate) || !m_port->setDataBits(bits) || !m_port->setStopBits(stops)
        || !m_port->setParity(parityMode) || !m_port->setFlowControl(flow))
        return fail(QStringLiteral("The settings cannot be used on %1: %2").arg(path, m_port->errorString()));
    m_devicePath = path;
    m_notifyWindow = notifyWindow;
    m_notifyMessage = notifyMessage;
    return 1;
}

int CRS232::Open()
{
    if (m_devicePath.isEmpty())
        return fail(QStringLiteral("The serial port was not set up."));
    // Opening twice is harmless: the port that is already open stays as it is and the call
    // succeeds.
    if (m_port->isOpen())
        return 1;
    if (!m_port->open(QIODevice::ReadWrite))
        return fail(QStringLiteral("%1 cannot be opened: %2").arg(m_devicePath, m_port->errorString()));
    return 1;
}

int CRS232::Write(const char *data, int length)
{
    if (!m_port->isOpen())
        return fail(QStringLiteral("The serial port is not open."));
    if (length < 0 || (length > 0 && !data))
        return fail(QStringLiteral("Nothing valid to write."));
    if (length == 0)
        return 1;
    // This only queues the bytes in QSerialPort's buffer; the loop below waits for them to leave.
    // A result of -1 for an error also differs from length.
    if (m_port->write(data, length) != length)
        return fail(QStringLiteral("Writing to %1 failed: %2").arg(m_devicePath, m_port->errorString()));
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    while (m_port->bytesToWrite() > 0) {
        // Each wait gets only what is left of the one limit: if the first part took 1200 ms, the
        // next wait may last 3800 ms. A fresh timeout per round would let a slow line block the
        // caller far longer.
        if (deadline.hasExpired() || !m_port->waitForBytesWritten(int(deadline.remainingTime()))) {
            // Fetched before the clear, which can set an error of its own and replace the text.
            const QString reason = m_port->errorString();
            m_port->clear(QSerialPort::Output); // what did not go out is dropped, not sent later
            return fail(QStringLiteral("Writing to %1 failed: %2").arg(m_devicePath, reason));
        }
    }
    return 1;
}

void CRS232::Close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool CRS232::IsOpen() const
{
    return m_port->isOpen();
}
