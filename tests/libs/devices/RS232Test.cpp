/*
 * Tests CRS232 from the choice of device path to bytes on the line. Port numbers become paths
 * through the configuration file, Setup checks and stores the settings, and only Open touches the
 * device. The fixture points COM1 at a pseudo-terminal, so what the port writes can be read at the
 * far end and bytes can be sent back. Failed calls return 0, and GetLastError() gives the reason.
 */
#include "PseudoTerminal.h"

#include "libs/devices/RS232.h"
#include "libs/util/ConfigFile.h"
#include "platform/MessageHub.h"

#include <gtest/gtest.h>

#include <QList>
#include <QTest>

namespace {

const QString kSerial = QStringLiteral("Serial");
// Handed to Setup and expected back as the id of the message that announces arriving bytes.
constexpr platform::MessageId kNotify = 11139;

// COM1 is the slave of a fresh pseudo-terminal.
class RS232Test : public ::testing::Test
{
protected:
    // The path has to be stored before a test calls Setup, which looks up COM1 there. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(line.isValid());
        ASSERT_TRUE(WriteStringToConfigFile(kSerial, QStringLiteral("Port1"), line.slavePath()));
    }

    // The zeros are the codes for one stop bit, no parity and no flow control. Without an argument
    // no window is notified.
    int setupCom1(platform::WindowHandle notify = {})
    {
        return port.Setup(1, 9600, 8, 0, 0, 0, notify, kNotify);
    }

    // Declared before the port and so destroyed after it: the terminal is still there when the
    // port goes.
    PseudoTerminal line;
    CRS232 port;
};

// Receives the notification of arriving bytes.
class NotifyWindow : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        received << std::pair(message.id, message.wParam.toInteger());
        return 0;
    }
    QList<std::pair<platform::MessageId, qint64>> received;
};

TEST(RS232Ports, DevicePathsComeFromTheConfigurationFile)
{
    // The default path counts from 0, so COM1 is /dev/ttyS0 and COM6 is /dev/ttyS5. This holds
    // only while no Port entry is stored.
    for (int port = 1; port <= 6; ++port)
        EXPECT_EQ(CRS232::GetDevicePath(port), QStringLiteral("/dev/ttyS%1").arg(port - 1)) << port;
    EXPECT_TRUE(CRS232::GetDevicePath(0).isEmpty());
    EXPECT_TRUE(CRS232::GetDevicePath(7).isEmpty());

    ASSERT_TRUE(WriteStringToConfigFile(kSerial, QStringLiteral("Port3"), QStringLiteral("/dev/ttyUSB0")));
    EXPECT_EQ(CRS232::GetDevicePath(3), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(CRS232::GetDevicePath(2), QStringLiteral("/dev/ttyS1"));
}

TEST(RS232Ports, SetupRefusesWhatThePlatformCannotDo)
{
    // Stop bits, parity and flow are codes, not amounts: stop-bit code 1 means 1.5 bits and 2
    // means two. The second row therefore reads 7 data bits, two stop bits (2), even parity (2),
    // hardware flow (1).
    const struct
    {
        const char *what;
        int port, baud, dataBits, stopBits, parity, flow;
        int expected;
        const char *reason; // part of the message of a refusal
    } cases[] = {
        {"usual 9600 8N1", 1, 9600, 8, 0, 0, 0, 1, ""},
        {"7 bits, even parity, 2 stop bits, hardware flow", 6, 38400, 7, 2, 2, 1, 1, ""},
        {"5 data bits, mark parity", 2, 110, 5, 0, 3, 0, 1, ""},
        {"space parity", 2, 300, 6, 0, 4, 0, 1, ""},
        {"4 data bits", 1, 9600, 4, 0, 0, 0, 0, "4 data bits"},
        {"9 data bits", 1, 9600, 9, 0, 0, 0, 0, "9 data bits"},
        {"1.5 stop bits", 1, 9600, 8, 1, 0, 0, 0, "1.5 stop bits"},
        {"unknown stop bits", 1, 9600, 8, 3, 0, 0, 0, "stop-bit"},
        {"unknown parity", 1, 9600, 8, 0, 5, 0, 0, "parity"},
        {"unknown flow control", 1, 9600, 8, 0, 0, 2, 0, "flow-control"},
        {"port 0", 0, 9600, 8, 0, 0, 0, 0, "COM0"},
        {"port 7", 7, 9600, 8, 0, 0, 0, 0, "COM7"},
        {"speed 0", 1, 0, 8, 0, 0, 0, 0, "speed"},
    };
    for (const auto &c : cases) {
        // A new port for each case, so that no path or error text is left over from the one
        // before.
        CRS232 port;
        EXPECT_EQ(port.Setup(c.port, c.baud, c.dataBits, c.stopBits, c.parity, c.flow, {}, kNotify), c.expected)
            << c.what;
        if (c.expected) {
            EXPECT_TRUE(port.GetLastError().isEmpty()) << c.what;
            EXPECT_EQ(port.GetDevicePath(), CRS232::GetDevicePath(c.port)) << c.what;
        } else {
            EXPECT_TRUE(port.GetLastError().contains(QLatin1String(c.reason))) << c.what << ": "
                                                                               << port.GetLastError().toStdString();
            EXPECT_TRUE(port.GetDevicePath().isEmpty()) << c.what;
            EXPECT_EQ(port.Open(), 0) << c.what; // a refused set-up cannot be opened
        }
    }
}

TEST_F(RS232Test, WrittenBytesArriveAtTheFarEnd)
{
    ASSERT_EQ(setupCom1(), 1);
    ASSERT_EQ(port.Open(), 1);
    EXPECT_TRUE(port.IsOpen());
    // In Latin-1 the micro sign is the single byte 0xB5, which makes 11 bytes in all; UTF-8 would
    // send two bytes for it.
    const QByteArray text = QStringLiteral("D1 50.00 \u00B5m").toLatin1();
    ASSERT_EQ(port.Write(text), 1);
    EXPECT_EQ(line.read(int(text.size())), text); // no terminator added
    ASSERT_EQ(port.Write("AB", 2), 1);
    ASSERT_EQ(port.Write("C", 1), 1);
    // A terminator that came too late for the first read would show up here, in front of or
    // between these letters.
    EXPECT_EQ(line.read(3), QByteArray("ABC"));
}

TEST_F(RS232Test, ClosedPortWritesNothingAndOpensAgain)
{
    ASSERT_EQ(setupCom1(), 1);
    ASSERT_EQ(port.Open(), 1);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Write("lost", 4), 0);
    EXPECT_FALSE(port.GetLastError().isEmpty());
    ASSERT_EQ(port.Open(), 1);
    ASSERT_EQ(port.Write("kept", 4), 1);
    // Had the refused write reached the line, "lost" would come out ahead of "kept".
    EXPECT_EQ(line.read(4), QByteArray("kept"));
}

TEST_F(RS232Test, OpenFailsForAMissingDeviceOrWithoutSetup)
{
    EXPECT_EQ(port.Open(), 0);
    EXPECT_FALSE(port.GetLastError().isEmpty());

    // Replaces the path from SetUp, and has to come before Setup, which is what picks it up.
    ASSERT_TRUE(WriteStringToConfigFile(kSerial, QStringLiteral("Port1"), QStringLiteral("/dev/lumaxis-no-such-port")));
    ASSERT_EQ(setupCom1(), 1); // set-up does not touch the device
    EXPECT_EQ(port.Open(), 0);
    EXPECT_TRUE(port.GetLastError().contains(QStringLiteral("/dev/lumaxis-no-such-port")));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Write("x", 1), 0);
}

TEST_F(RS232Test, SetupAgainClosesTheOpenPort)
{
    ASSERT_EQ(setupCom1(), 1);
    ASSERT_EQ(port.Open(), 1);
    // New settings on an open port: it is closed and stays closed until Open is called again, now
    // with the new settings.
    ASSERT_EQ(port.Setup(1, 4800, 7, 2, 1, 0, {}, kNotify), 1);
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(port.Open(), 1);
    ASSERT_EQ(port.Write("z", 1), 1);
    EXPECT_EQ(line.read(1), QByteArray("z"));
}

TEST_F(RS232Test, ArrivingBytesAreAnnouncedToTheNotificationWindow)
{
    NotifyWindow window;
    ASSERT_EQ(setupCom1(window.handle()), 1);
    ASSERT_EQ(port.Open(), 1);
    ASSERT_TRUE(line.sendFromFarEnd("OK"));
    // The port learns of arriving bytes from the event loop; the posted notice is then delivered.
    const bool announced = QTest::qWaitFor([&window] {
        platform::MessageHub::instance().runUntilIdle(10);
        return !window.received.isEmpty();
    }, 10000);
    ASSERT_TRUE(announced);
    // Only the first notice is checked, since the two bytes may be announced together or one by
    // one.
    EXPECT_EQ(window.received.front().first, kNotify);
    EXPECT_GE(window.received.front().second, 1);
}

} // namespace
