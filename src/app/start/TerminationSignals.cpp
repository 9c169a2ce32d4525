/*
 * Turns SIGTERM and SIGINT into the Qt signal Requested. The handler writes a byte to a socket
 * pair, and a notifier on the other end calls Receive from the event loop, where ordinary code may
 * run. The pair is global, so only one object at a time can be active.
 */
#include "app/start/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write to a descriptor; the event loop reads the other end.
int g_signalPipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT};

void onSignal(int)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

CTerminationSignals::CTerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (g_signalPipe[0] >= 0)
        return;
    // Non-blocking ends keep the handler from hanging on a full buffer and let the loop in Receive
    // end once it is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CTerminationSignals::Receive);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

CTerminationSignals::~CTerminationSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The default actions return before the descriptors close, so the handler cannot write to a
    // closed or reused one.
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void CTerminationSignals::Receive()
{
    char bytes[16];
    // Signals that arrived together are drained here and cause one Requested.
    while (::read(g_signalPipe[1], bytes, sizeof bytes) > 0) {
    }
    m_requested = true;
    Q_EMIT Requested();
}
