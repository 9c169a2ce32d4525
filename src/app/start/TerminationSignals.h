#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the termination signals (SIGTERM, SIGINT) into a request to close the program
// normally, delivered from the event loop: a service manager or a script ends the program the way
// the operator's close would, and the clean end is recorded. One per process.
class CTerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit CTerminationSignals(QObject *parent = nullptr);
    ~CTerminationSignals() override;

    bool IsInstalled() const { return m_notifier != nullptr; }
    // Whether a signal has arrived since the program started.
    bool IsRequested() const { return m_requested; }

Q_SIGNALS:
    void Requested();

private:
    void Receive();

    QSocketNotifier *m_notifier = nullptr;
    bool m_requested = false;
};
