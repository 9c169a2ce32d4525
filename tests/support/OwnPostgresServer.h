#pragma once

#include "PostgresTestServer.h"

#include <QString>

// A PostgreSQL server of the test's own, which the test stops and starts again on the same port (a
// server restarted under a running program), unlike the shared one of scripts/test that other tests
// use at the same time. Made with initdb in a scratch folder on a free loopback port; as root it runs
// as the postgres user, as scripts/test does. Stopped and removed when the object goes.
namespace pgtestserver {

class OwnServer
{
public:
    OwnServer() = default;
    ~OwnServer();
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    // Makes the server's files and starts it. With a password, every log-on (over the network and
    // the socket) must give it; the superuser "postgres" has it. False with the reason in error.
    bool create(QString *error, const QString &password = {});
    // Fast shutdown (the sessions are ended) and start again on the same port.
    bool stop(QString *error = nullptr);
    bool start(QString *error = nullptr);

    // For the connection: host, port, the superuser and its password.
    Server server() const;

private:
    bool run(const QString &program, const QStringList &arguments, QString *error);

    QString m_bin;     // the server's programs
    QString m_root;    // scratch folder: data, log, socket
    bool m_asPostgres = false;
    QString m_password;
    int m_port = 0;
    bool m_running = false;
};

} // namespace pgtestserver
