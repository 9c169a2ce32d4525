/*
 * Checks database connections and moves a list of them between memory and numbered keys in the
 * config file. Load passes each entry to Validate: a valid one goes to Put, any other is set aside
 * in m_leftOut with its texts and the reason. Save merges both groups again, so an entry that
 * cannot be used is still kept in the file. Resolve turns a name into a connection from a freshly
 * loaded list. Find, Put and Resolve compare names without regard to case.
 */
#include "libs/casedb/DatabaseConnection.h"

#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QDir>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

const QString kSection = QStringLiteral("DatabaseConnections");

// libpq options that may travel in the connection; anything else (a password above all) is refused.
const QSet<QString> &allowedOptions()
{
    static const QSet<QString> keys{QStringLiteral("sslmode"),          QStringLiteral("sslrootcert"),
                                    QStringLiteral("sslcert"),          QStringLiteral("sslkey"),
                                    QStringLiteral("sslcrl"),           QStringLiteral("connect_timeout"),
                                    QStringLiteral("application_name"), QStringLiteral("target_session_attrs"),
                                    QStringLiteral("requiressl"),       QStringLiteral("sslcompression")};
    return keys;
}

// Entries are numbered from 1, so the host of the second one is stored under "Host2".
QString key(const char *name, int index)
{
    return QString::fromLatin1(name) + QString::number(index);
}

// The keys of an entry, numbered by its place, with the text a missing key stands for.
constexpr const char *kConnectionKeys[] = {"Name", "Driver", "File", "Host", "Port", "Database", "User", "Options"};
// Both arrays are read with the same index, and the texts of a left-out entry follow their order.
// A new key therefore needs its default at the same place.
constexpr const char *kConnectionDefaults[] = {"", CDatabaseConnection::SQLite, "", "", "", "", "", ""};

// What libpq reads as one value after "key=": a word without blanks, quotes or backslashes, or a text
// in single quotes with \' and \\ inside. Anything after the closing quote would be read as another
// option (a password, say) behind an allowed key.
bool isOneLibpqValue(const QString &value)
{
    // An unquoted value may also be empty: the loop then finds nothing to refuse.
    if (!value.startsWith(QLatin1Char('\''))) {
        for (const QChar c : value) {
            if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\'))
                return false;
        }
        return true;
    }
    // Starts behind the opening quote. The value 'a b' has five characters and closes at index 4,
    // its last one, so it passes; in 'a' x the quote at index 2 is followed by more text, and the
    // value is refused.
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\')) {
            // A backslash must be followed by a quote or a second backslash. The pair is then
            // skipped as a whole, so an escaped quote is not taken for the closing one.
            if (i + 1 == value.size() || (value.at(i + 1) != QLatin1Char('\'') && value.at(i + 1) != QLatin1Char('\\')))
                return false;
            ++i;
        } else if (c == QLatin1Char('\'')) {
            return i + 1 == value.size();
        }
    }
    return false; // no closing quote
}

} // namespace

// Returns the first problem found as a message, or an empty text when there is none. The order
// counts: an SQLite entry returns before the server checks, so its host, port and options are not
// looked at.
QString CDatabaseConnection::Validate() const
{
    if (m_strName.trimmed().isEmpty())
        return QStringLiteral("The connection has no name.");
    if (m_strName.contains(QLatin1Char('\n')) || m_strName.contains(QLatin1Char('\r')))
        return QStringLiteral("A connection name cannot hold a line break.");
    if (IsSQLite()) {
        if (m_strFile.isEmpty() || !QDir::isAbsolutePath(m_strFile))
            return QStringLiteral("An SQLite database needs the full path of its file.");
        return {};
    }
    if (!IsPostgreSQL())
        return QStringLiteral("Unknown database kind '%1'.").arg(m_strDriver);
    if (m_strHost.isEmpty() || m_strDatabase.isEmpty())
        return QStringLiteral("A PostgreSQL database needs a server and a database name.");
    if (m_nPort <= 0 || m_nPort > 65535)
        return QStringLiteral("The port must lie between 1 and 65535.");
    // The split takes no notice of quotes, so a semicolon inside a quoted value ends the option
    // there. The first half then lacks its closing quote and is refused. Empty parts, as after a
    // trailing semicolon, are skipped.
    for (const QString &option : m_strOptions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // (an entry without "=" might be a password pasted in: it is not repeated in the message)
        if (!option.contains(QLatin1Char('=')))
            return QStringLiteral("A connection option must read key=value.");
        // Only the first "=" separates name and value: "application_name=a=b" has the value "a=b".
        // Case and outer blanks of the name do not matter for the lookup.
        const QString name = option.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        if (!allowedOptions().contains(name))
            return QStringLiteral("The connection option '%1' is not allowed here (passwords belong in ~/.pgpass).")
                .arg(name);
        // The options are handed on as libpq's "key=value key=value".
        if (!isOneLibpqValue(option.section(QLatin1Char('='), 1).trimmed()))
            return platform::formatString(IDS_CONNECTION_OPTION_QUOTING, qUtf8Printable(name));
    }
    return {};
}

QString CDatabaseConnection::DefaultLocalName()
{
    return QStringLiteral("Local");
}

CDatabaseConnection CDatabaseConnection::DefaultLocal()
{
    CDatabaseConnection connection;
    connection.m_strName = DefaultLocalName();
    connection.m_strDriver = QString::fromLatin1(SQLite);
    connection.m_strFile = GetCommonAppDataFolder() + QStringLiteral("/Database/Lumaxis.sqlite");
    return connection;
}

void CDatabaseConnectionsArray::Load()
{
    // Both lists start empty, so Load can be called again. m_leftOut must match the file just
    // read, because Save decides by its indexes what needs writing.
    clear();
    m_leftOut.clear();
    // A negative count is read as 0 and a count above 1000 as 1000, which bounds the loop whatever
    // the file holds.
    const int count = qBound(0, GetIntFromConfigFile(kSection, QStringLiteral("Count"), 0), 1000);
    for (int i = 1; i <= count; ++i) {
        CDatabaseConnection connection;
        connection.m_strName = GetStringFromConfigFile(kSection, key("Name", i), {});
        connection.m_strDriver = GetStringFromConfigFile(kSection, key("Driver", i), QString::fromLatin1(CDatabaseConnection::SQLite));
        connection.m_strFile = GetStringFromConfigFile(kSection, key("File", i), {});
        connection.m_strHost = GetStringFromConfigFile(kSection, key("Host", i), {});
        connection.m_nPort = GetIntFromConfigFile(kSection, key("Port", i), 5432);
        connection.m_strDatabase = GetStringFromConfigFile(kSection, key("Database", i), {});
        connection.m_strUser = GetStringFromConfigFile(kSection, key("User", i), {});
        connection.m_strOptions = GetStringFromConfigFile(kSection, key("Options", i), {});
        const QString problem = connection.Validate();
        if (!problem.isEmpty()) {
            LOG_EVENT(LogFailure, QStringLiteral("Database connection %1 left out: %2").arg(i).arg(problem),
                      QStringLiteral("CDatabaseConnectionsArray::Load"));
            // The texts are read again as plain strings, so a port that is not a number is kept as
            // it stands. The index remembers the entry's place in the file for Save.
            CLeftOutConnection leftOut{i, problem, {}};
            for (std::size_t k = 0; k < std::size(kConnectionKeys); ++k)
                leftOut.texts << GetStringFromConfigFile(kSection, key(kConnectionKeys[k], i), QString::fromLatin1(kConnectionDefaults[k]));
            m_leftOut << leftOut;
            continue;
        }
        // Of two entries whose names differ only in case, the later one replaces the earlier and
        // takes its place in the list.
        Put(connection);
    }
}

bool CDatabaseConnectionsArray::Save()
{
    // Every connection is checked before the first write, so an invalid one leaves the file
    // untouched.
    for (const CDatabaseConnection &connection : *this) {
        if (!connection.IsValid())
            return false;
    }
    // Each entry left out keeps its place unless the list became too short for it; then the places
    // at the end are theirs, in their order.
    const int total = int(size() + m_leftOut.size());
    // Indexed by place from 1 to total, with slot 0 unused; -1 marks a place for a regular
    // connection.
    std::vector<int> leftOutAt(std::size_t(total) + 1, -1);
    for (int j = 0; j < m_leftOut.size(); ++j) {
        // With one connection and entries left out at 2 and 5, total is 3: the first gets min(2,
        // 2) = 2 and the second min(5, 3) = 3, which leaves place 1 to the connection. As the
        // indexes ascend, no two entries get the same place.
        const int place = std::min(m_leftOut[j].index, total - int(m_leftOut.size()) + 1 + j);
        leftOutAt[std::size_t(place)] = j;
    }
    bool ok = WriteIntToConfigFile(kSection, QStringLiteral("Count"), total);
    qsizetype next = 0;
    for (int i = 1; ok && i <= total; ++i) {
        if (const int j = leftOutAt[std::size_t(i)]; j >= 0) {
            CLeftOutConnection &leftOut = m_leftOut[j];
            // An entry that keeps its place is already in the file and needs no write. A moved one
            // is written in full, and its index changes only after that succeeded, so a later Save
            // tries again after a failure.
            if (leftOut.index != i) {
                for (qsizetype k = 0; ok && k < leftOut.texts.size(); ++k)
                    ok = WriteStringToConfigFile(kSection, key(kConnectionKeys[std::size_t(k)], i), leftOut.texts[k]);
                if (ok)
                    leftOut.index = i;
            }
            continue;
        }
        // next advances only at places not taken by a left-out entry, so the connections fill the
        // gaps in list order.
        const CDatabaseConnection &connection = at(next++);
        // The chain stops at the first failed write, and ok then ends the loop as well.
        ok = WriteStringToConfigFile(kSection, key("Name", i), connection.m_strName)
             && WriteStringToConfigFile(kSection, key("Driver", i), connection.m_strDriver)
             && WriteStringToConfigFile(kSection, key("File", i), connection.m_strFile)
             && WriteStringToConfigFile(kSection, key("Host", i), connection.m_strHost)
             && WriteIntToConfigFile(kSection, key("Port", i), connection.m_nPort)
             && WriteStringToConfigFile(kSection, key("Database", i), connection.m_strDatabase)
             && WriteStringToConfigFile(kSection, key("User", i), connection.m_strUser)
             && WriteStringToConfigFile(kSection, key("Options", i), connection.m_strOptions);
    }
    return ok;
}

QString CDatabaseConnectionsArray::LeftOutText() const
{
    if (m_leftOut.isEmpty())
        return {};
    QStringList lines{platform::loadString(IDS_CONNECTIONS_LEFT_OUT)};
    for (const CLeftOutConnection &leftOut : m_leftOut)
        lines << platform::formatString(IDS_CONNECTION_LEFT_OUT, leftOut.index, qUtf8Printable(leftOut.Name()),
                                        qUtf8Printable(leftOut.reason));
    return lines.join(QLatin1Char('\n'));
}

const CDatabaseConnection *CDatabaseConnectionsArray::Find(const QString &name) const
{
    for (const CDatabaseConnection &connection : *this) {
        if (connection.m_strName.compare(name, Qt::CaseInsensitive) == 0)
            return &connection;
    }
    return nullptr;
}

// A connection with the same name is replaced as a whole, including the spelling of its name, and
// keeps its position; a new name goes to the end.
void CDatabaseConnectionsArray::Put(const CDatabaseConnection &connection)
{
    for (CDatabaseConnection &existing : *this) {
        if (existing.m_strName.compare(connection.m_strName, Qt::CaseInsensitive) == 0) {
            existing = connection;
            return;
        }
    }
    append(connection);
}

bool CDatabaseConnectionsArray::Resolve(const QString &name, CDatabaseConnection &connection)
{
    CDatabaseConnectionsArray configured;
    configured.Load();
    // A configured entry comes first, so one named "Local" overrides the built-in connection. It
    // is copied out because the list it points into ends with this call.
    if (const CDatabaseConnection *found = configured.Find(name)) {
        connection = *found;
        return true;
    }
    if (name.compare(CDatabaseConnection::DefaultLocalName(), Qt::CaseInsensitive) == 0) {
        connection = CDatabaseConnection::DefaultLocal();
        return true;
    }
    // The caller's connection is left unchanged when the name is unknown.
    return false;
}
