#pragma once

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

// A pseudo-terminal pair standing in for a serial line: the program opens the slave's path as its
// port, the test reads on the master what arrived. The test keeps the slave open itself, so the
// line does not hang up when the program closes its port.
//
// The kernel hands bytes from one end to the other on its own schedule, so a read waits for the
// bytes it expects (with a generous upper bound for a broken line). To show that nothing was sent,
// send something known afterwards and read exactly that.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        const char *slaveName = ptsname(m_master);
        if (!slaveName)
            return;
        m_slavePath = QString::fromLocal8Bit(slaveName);
        m_slave = ::open(slaveName, O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return m_master >= 0 && m_slave >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Waits until at least `expected` bytes arrived at the master, then takes them and whatever
    // else is already there. Fewer bytes come back only when the line stays silent far too long.
    QByteArray read(int expected)
    {
        QByteArray bytes;
        char buffer[256];
        pollfd fd{m_master, POLLIN, 0};
        while (true) {
            const int waitMs = bytes.size() < expected ? kBrokenLineMs : 0;
            if (::poll(&fd, 1, waitMs) <= 0 || !(fd.revents & POLLIN))
                break;
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            bytes.append(buffer, qsizetype(got));
        }
        return bytes;
    }

    // Sends bytes from the master, as the far end of the line would.
    bool sendFromFarEnd(const QByteArray &bytes)
    {
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    }

private:
    static constexpr int kBrokenLineMs = 10000;

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};
