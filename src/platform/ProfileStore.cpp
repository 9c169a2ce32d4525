#include "platform/ProfileStore.h"

#include "platform/IniFile.h"

#include <QSettings>

namespace platform {
namespace {

QString findName(const QStringList &names, const QString &name)
{
    for (const QString &candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return name;
}

QString joinKey(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

ProfileStore::ProfileStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Dravkin"), QStringLiteral("Lumaxis")))
{
    // The profile is the user's own; no system-wide or company-wide file stands in for missing values.
    m_settings->setFallbacksEnabled(false);
}

ProfileStore::ProfileStore(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

ProfileStore::~ProfileStore() = default;

ProfileStore &ProfileStore::instance()
{
    static ProfileStore store;
    return store;
}

QString ProfileStore::filePath() const
{
    return m_settings->fileName();
}

QString ProfileStore::storedSection(const QString &section) const
{
    QString stored;
    const QStringList parts = section.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        m_settings->beginGroup(stored);
        const QStringList groups = m_settings->childGroups();
        m_settings->endGroup();
        stored = stored.isEmpty() ? findName(groups, part) : joinKey(stored, findName(groups, part));
    }
    return stored;
}

QString ProfileStore::storedKey(const QString &section, const QString &key) const
{
    m_settings->beginGroup(section);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return joinKey(section, findName(keys, key));
}

int ProfileStore::readInt(const QString &section, const QString &key, int defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(storedKey(storedSection(section), key));
    return value.isValid() ? parseProfileInt(value.toString(), defaultValue) : defaultValue;
}

bool ProfileStore::writeInt(const QString &section, const QString &key, int value)
{
    return write(section, key, QString::number(value));
}

QString ProfileStore::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(storedKey(storedSection(section), key));
    return value.isValid() ? value.toString() : defaultValue;
}

bool ProfileStore::writeString(const QString &section, const QString &key, const QString &value)
{
    return write(section, key, value);
}

QByteArray ProfileStore::readBinary(const QString &section, const QString &key,
                                    const QByteArray &defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(storedKey(storedSection(section), key));
    return value.isValid() ? value.toByteArray() : defaultValue;
}

bool ProfileStore::writeBinary(const QString &section, const QString &key, const QByteArray &value)
{
    return write(section, key, value);
}

bool ProfileStore::contains(const QString &section, const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(storedKey(storedSection(section), key));
}

bool ProfileStore::write(const QString &section, const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    m_settings->setValue(storedKey(storedSection(section), key), value);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool ProfileStore::remove(const QString &section, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_settings->remove(storedKey(storedSection(section), key));
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool ProfileStore::removeSection(const QString &section)
{
    QMutexLocker lock(&m_mutex);
    const QString stored = storedSection(section);
    if (stored.isEmpty())
        return false; // an empty name would remove the whole profile
    m_settings->remove(stored);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool ProfileStore::sync()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

} // namespace platform
