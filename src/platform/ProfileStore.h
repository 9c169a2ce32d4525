#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>

class QSettings;
class QVariant;

namespace platform {

// The per-user preferences, the program's "registry profile": one INI file under the user's XDG
// config folder ($XDG_CONFIG_HOME/Dravkin/Lumaxis.ini). Values are read and written by section and
// key; section and key names are compared without case, as the registry compares them, and the
// spelling stored first is kept. A missing value gives the caller's default. Every write is flushed
// to disk at once (atomically, by QSettings), so a crash loses nothing written before it.
// A section may name a sub-section with '/' ("Reports/Header").
class ProfileStore
{
public:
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
    // Remove one value, or a whole section with its sub-sections; true when the store could be written.
    bool remove(const QString &section, const QString &key);
    bool removeSection(const QString &section);

    // Writes pending changes and reads changes made by others; false when the file cannot be written.
    bool sync();

private:
    // The stored spelling of a section or key that matches without case, else the name as given.
    QString storedSection(const QString &section) const;
    QString storedKey(const QString &section, const QString &key) const;
    bool write(const QString &section, const QString &key, const QVariant &value);

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace platform
