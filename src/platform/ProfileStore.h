#pragma once

#include "platform/FileStamp.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// The per-user preferences, the program's "registry profile": one INI file under the user's XDG
// config folder ($XDG_CONFIG_HOME/Dravkin/Lumaxis.ini), in the INI dialect of QSettings (files
// QSettings wrote read the same, and QSettings reads ours). Values are read and written by section and key; section and key names are compared
// without case, as the registry compares them, and the spelling stored first is kept. A missing
// value gives the caller's default. Every write replaces the file at once through AtomicFile, so a
// crash loses nothing written before it and a failed write (a full disk) leaves the old file whole;
// the change is then kept in memory and written with the next write that succeeds.
// Writes made while a Batch is open are kept in memory (every read sees them at once) and go into the
// file together, with one save, when the outermost batch ends: a settings object's save, the
// program's start and its close each replace the file once instead of once for every value.
// A section may name a sub-section with '/' ("Reports/Header").
class ProfileStore
{
public:
    // Holds the writes to a store until it ends (batches nest; the outermost writes them). The
    // writes return true at once; whether the file could be written is what end() returns.
    class Batch
    {
    public:
        explicit Batch(ProfileStore &store = ProfileStore::instance());
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        // Ends the batch now: false when the outermost end could not write the file (its changes
        // then stay in memory, as a failed write's do).
        bool end();

    private:
        ProfileStore *m_store;
    };

    // The user's profile of company "Dravkin", program "Lumaxis".
    ProfileStore();
    // A profile kept in the given file.
    explicit ProfileStore(const QString &filePath);
    ~ProfileStore();

    ProfileStore(const ProfileStore &) = delete;
    ProfileStore &operator=(const ProfileStore &) = delete;

    // The profile the whole program shares; made on first use.
    static ProfileStore &instance();

    QString filePath() const;

    // Integers are stored as decimal text; a text holding no number reads as 0, an empty one as the
    // default.
    int readInt(const QString &section, const QString &key, int defaultValue) const;
    bool writeInt(const QString &section, const QString &key, int value);

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool writeString(const QString &section, const QString &key, const QString &value);

    QByteArray readBinary(const QString &section, const QString &key,
                          const QByteArray &defaultValue = {}) const;
    bool writeBinary(const QString &section, const QString &key, const QByteArray &value);

    bool contains(const QString &section, const QString &key) const;
    // The keys of a section's own values (not of its sub-sections), as spelled.
    QStringList keys(const QString &section) const;
    // Remove one value, or a whole section with its sub-sections; true when the store could be written.
    bool remove(const QString &section, const QString &key);
    bool removeSection(const QString &section);

    // Writes pending changes and reads changes made by others; false when the file cannot be written.
    bool sync();

    // Why the last write failed ("No space left on device"); empty after a write that succeeded.
    QString errorString() const;

    // The file's text for these values, by key path ('/' between section, sub-sections and key):
    // QSettings reads the same values back from it.
    static QByteArray serialize(const std::vector<std::pair<QString, QVariant>> &values);
    // The values of such a file (also of one QSettings wrote), in file order.
    static std::vector<std::pair<QString, QVariant>> parse(const QByteArray &bytes);

private:
    struct Entry
    {
        QString path; // as first spelled: "Section/Sub/Key"
        QVariant value; // QString or QByteArray (or what an edited file held)
    };
    using Entries = std::map<QString, Entry>; // by the folded path

    // The path under which a value is stored: the spelling already used for the section, its
    // sub-sections and the key, else the names as given.
    QString spelledPath(const QString &section, const QString &key) const;
    static QString folded(const QString &path);
    static QString joinPath(const QString &section, const QString &key);

    // Reads the file again when another writer changed it, keeping the changes not yet written.
    void reloadIfChanged();
    void reload();
    using Changes = std::map<QString, std::optional<Entry>>; // by the folded path; nullopt removes
    // Puts changes into the values and the pending changes, then writes.
    bool change(const Changes &changes);
    bool writeFile();

    mutable QMutex m_mutex;
    QString m_filePath;
    Entries m_entries;
    Changes m_pending; // changes not yet in the file
    FileStamp m_stamp;
    QString m_error;
    int m_batches = 0; // batches open
};

} // namespace platform
