/*
 * Runs a private PostgreSQL server through the server's own command-line programs. create() finds
 * an installation, makes a scratch folder, fills it with initdb and starts the server on a free
 * loopback port. The programs go through run(), which switches to the postgres user when the test
 * is root. stop() and start() keep the port and data folder, so a client can reconnect with the
 * same details; both rely on what create() has stored.
 */
#include "OwnPostgresServer.h"

#include "TestEnvironment.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace pgtestserver {
namespace {

// The newest installed server's programs (Debian keeps each version in its own folder).
QString serverPrograms()
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares runs of digits as numbers: as plain text "9.6" would sort after "16" and pass for
    // the newest.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), numeric);
    for (auto version = versions.crbegin(); version != versions.crend(); ++version) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*version);
        // A version folder without initdb is passed over for the next older one.
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

// A loopback port nobody listens on now.
int freePort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The address has port 0, so the system picks a free one and getsockname() reads it back. The
    // result stays 0 if either call fails.
    if (::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

bool giveToPostgres(const QString &path)
{
    const passwd *postgres = ::getpwnam("postgres");
    return postgres && ::chown(QFile::encodeName(path).constData(), postgres->pw_uid, postgres->pw_gid) == 0;
}

} // namespace

// The server has to be down before its files are deleted. An immediate stop skips the orderly
// shutdown, which is no loss as the data goes next. m_root is set as soon as the folder exists, so
// a create() that failed later is cleaned up too.
OwnServer::~OwnServer()
{
    if (m_running)
        run(m_bin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), m_root + QStringLiteral("/data"), QStringLiteral("-m"),
                                                QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
            nullptr);
    if (!m_root.isEmpty())
        QDir(m_root).removeRecursively();
}

bool OwnServer::run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    // Merged so that the error text holds what the program wrote to stderr as well as to stdout.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The "--" ends runuser's own options; what follows, such as -D, reaches the program.
    if (m_asPostgres)
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + arguments);
    else
        process.start(program, arguments);
    const bool finished = process.waitForFinished(testenv::kHangGuardMs);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (error)
        *error = QStringLiteral("%1 failed: %2").arg(QFileInfo(program).fileName(), QString::fromLocal8Bit(process.readAll()));
    return false;
}

bool OwnServer::create(QString *error, const QString &password)
{
    m_password = password;
    m_bin = serverPrograms();
    if (m_bin.isEmpty()) {
        *error = QStringLiteral("the PostgreSQL server is not installed (scripts/setup-deps installs it)");
        return false;
    }
    QByteArray root = QFile::encodeName(QDir::tempPath() + QStringLiteral("/lumaxis-pg-XXXXXX"));
    // mkdtemp() writes the chosen name over the X's in place, so it needs a buffer of its own that
    // can be changed.
    if (!::mkdtemp(root.data())) {
        *error = QStringLiteral("no scratch folder for the server");
        return false;
    }
    m_root = QFile::decodeName(root);
    // initdb and the server refuse to run as root.
    m_asPostgres = ::geteuid() == 0;
    // The new folder is open to its owner alone, here root, so initdb running as postgres could
    // not enter it without the change of owner.
    if (m_asPostgres && !giveToPostgres(m_root)) {
        *error = QStringLiteral("there is no postgres user to run the server as");
        return false;
    }
    QStringList arguments{QStringLiteral("-D"), m_root + QStringLiteral("/data"), QStringLiteral("-U"),
                          QStringLiteral("postgres"), QStringLiteral("--no-sync")};
    if (password.isEmpty()) {
        arguments << QStringLiteral("-A") << QStringLiteral("trust");
    } else {
        const QString passwordFile = m_root + QStringLiteral("/superuser-password");
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(password.toUtf8() + '\n') < 0) {
            *error = QStringLiteral("the superuser's password could not be written");
            return false;
        }
        // Closing writes out QFile's buffer, so initdb finds the whole password in the file.
        file.close();
        if (m_asPostgres)
            giveToPostgres(passwordFile);
        arguments << QStringLiteral("-A") << QStringLiteral("scram-sha-256") << QStringLiteral("--pwfile=") + passwordFile;
    }
    if (!run(m_bin + QStringLiteral("/initdb"), arguments, error))
        return false;
    // initdb has read the password by now, so the plain text need not stay on disk. Without a
    // password there is no file and the call does nothing.
    QFile::remove(m_root + QStringLiteral("/superuser-password"));
    // freePort() closes its socket before the server binds the port, so another process can take
    // it in between; a failed start is tried again with a newly picked port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        if (m_port > 0 && start(error))
            return true;
    }
    return false;
}

bool OwnServer::start(QString *error)
{
    // The socket goes into the scratch folder, away from those of other servers. The last three
    // settings give up durability after a machine crash for speed, which suits data that is thrown
    // away.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off "
                                           "-c full_page_writes=off")
                                .arg(m_port)
                                .arg(m_root);
    // pg_ctl takes its time limit in seconds, hence the division, and with -w it returns only when
    // the server accepts connections or the wait is over.
    m_running = run(m_bin + QStringLiteral("/pg_ctl"),
                    {QStringLiteral("-D"), m_root + QStringLiteral("/data"), QStringLiteral("-l"), m_root + QStringLiteral("/server.log"),
                     QStringLiteral("-w"), QStringLiteral("-t"), QString::number(testenv::kHangGuardMs / 1000), QStringLiteral("start"), QStringLiteral("-o"), options},
                    error);
    return m_running;
}

bool OwnServer::stop(QString *error)
{
    if (!run(m_bin + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), m_root + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("fast"),
              QStringLiteral("-w"), QStringLiteral("stop")},
             error))
        return false;
    // Cleared only after a successful stop, so after a failed one the destructor still tries to
    // shut the server down.
    m_running = false;
    return true;
}

Server OwnServer::server() const
{
    Server server;
    server.host = QStringLiteral("127.0.0.1");
    // Valid once create() has picked a port; it stays the same over stop() and start().
    server.port = m_port;
    server.user = QStringLiteral("postgres");
    server.password = m_password;
    return server;
}

} // namespace pgtestserver
