/*
 * Stores stage patterns, converts their distances between millimetres and the display unit, and
 * keeps them in an owning list that is read from and written to a file. Loading goes through
 * temporaries at both levels, record and list, and replaces the old contents only when everything
 * was read, so an exception part way leaves them intact. The pointers handed out by the list are
 * borrowed: they end when their pattern is removed or the list is cleared or loaded again.
 */
#include "routine/editor/PatternObject.h"

#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <QDir>

#include <climits>
#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL_VERSIONABLE(CPatternObject, platform::Serializable, 1)

namespace {

// Rejects infinities as well as NaN; the exception ends the whole record, not just the field.
void refuseDistance(double value)
{
    if (!std::isfinite(value))
        throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                         QStringLiteral("a pattern distance that is no number"));
}

} // namespace

void CPatternObject::serialize(platform::Archive &archive)
{
    // A record is read whole into a copy before it replaces the pattern.
    CPatternObject read;
    CPatternObject &record = archive.isStoring() ? *this : read;
    qint32 version = RecordVersion; // a reader passes over whatever is stored
    // The same chain serves reading and writing, so the order of the fields is the file format:
    // moving, adding or dropping one makes existing records unreadable or misread.
    platform::RecordFields(archive)
        .field(version)
        .field(record.m_strName)
        .field(record.m_nFieldsAcross)
        .field(record.m_nFieldsDown)
        .field(record.m_nDistanceMode)
        .field(record.m_dDistanceX, refuseDistance)
        .field(record.m_dDistanceY, refuseDistance)
        .field(record.m_strDistanceUnit)
        .field(record.m_nSpareInt)
        .field(record.m_dSpareDistance)
        .field(record.m_strSpareUnit);
    if (archive.isStoring())
        return;
    // A stored count of 0 or -3 becomes 1, so a pattern that was read has at least one position.
    // There is no upper limit here; GetPositionCount deals with large counts.
    read.m_nFieldsAcross = std::max(read.m_nFieldsAcross, 1);
    read.m_nFieldsDown = std::max(read.m_nFieldsDown, 1);
    *this = read;
}

QStringList CPatternObject::Dump() const
{
    // 17 significant digits are enough to tell any two doubles apart, so 0.1 is printed as
    // 0.10000000000000001.
    const auto number = [](double value) { return QString::number(value, 'g', 17); };
    return {
        QStringLiteral("name=%1").arg(m_strName),
        QStringLiteral("fieldsAcross=%1").arg(m_nFieldsAcross),
        QStringLiteral("fieldsDown=%1").arg(m_nFieldsDown),
        QStringLiteral("distanceMode=%1").arg(m_nDistanceMode),
        QStringLiteral("distanceX=%1").arg(number(m_dDistanceX)),
        QStringLiteral("distanceY=%1").arg(number(m_dDistanceY)),
        QStringLiteral("distanceUnit=%1").arg(m_strDistanceUnit),
        QStringLiteral("spareInt=%1").arg(m_nSpareInt),
        QStringLiteral("spareDistance=%1").arg(number(m_dSpareDistance)),
        QStringLiteral("spareUnit=%1").arg(m_strSpareUnit),
    };
}

int CPatternObject::GetPositionCount() const
{
    if (m_nFieldsAcross <= 0 || m_nFieldsDown <= 0)
        return 0;
    // Multiplied in 64 bits, since two int counts can overflow an int: 100000 by 100000 gives
    // 10000000000, which is returned as INT_MAX.
    const qint64 product = qint64(m_nFieldsAcross) * qint64(m_nFieldsDown);
    return product > qint64(INT_MAX) ? INT_MAX : int(product);
}

// Positions count from 0 along each row. With 4 fields across, position 9 is row 9 / 4 = 2 and
// column 9 % 4 = 1, as GetColumnOfPosition gives it. A count of 0 across yields 0 instead of a
// division by zero.
int CPatternObject::GetRowOfPosition(int position) const
{
    return m_nFieldsAcross > 0 ? position / m_nFieldsAcross : 0;
}

int CPatternObject::GetColumnOfPosition(int position) const
{
    return m_nFieldsAcross > 0 ? position % m_nFieldsAcross : 0;
}

double CPatternObject::ToDisplayUnit(double millimetres, const QString &unit)
{
    return unit == QLatin1String("thou") ? millimetres / MillimetresPerThou : millimetres;
}

// The inverse of ToDisplayUnit; both must treat the same unit names alike, or a distance would
// change each time it is shown and stored.
double CPatternObject::FromDisplayUnit(double value, const QString &unit)
{
    return unit == QLatin1String("thou") ? value * MillimetresPerThou : value;
}

CPatternObjectList::CPatternObjectList() = default;
CPatternObjectList::~CPatternObjectList() = default;

QString CPatternObjectList::DefaultPath()
{
    return QDir(GetCommonAppDataFolder()).filePath(QStringLiteral("PatternFile.pat"));
}

int CPatternObjectList::LoadPatternFile()
{
    return LoadPatternFile(DefaultPath());
}

int CPatternObjectList::LoadPatternFile(const QString &path)
{
    CPatternObjectList read;
    QString error;
    if (!platform::readArchiveFile(path, [&read](platform::Archive &archive) { read.serialize(archive); }, &error)) {
        // On failure the present patterns stay and 0 is returned. Both texts go into one arg()
        // call, so a "%2" inside the path is not taken for a placeholder.
        LOG_EVENT(2, QStringLiteral("Pattern file '%1' not read: %2").arg(path, error),
                  QStringLiteral("CPatternObjectList::LoadPatternFile"));
        return 0;
    }
    m_patterns = std::move(read.m_patterns);
    return 1;
}

int CPatternObjectList::SavePatternFile() const
{
    return SavePatternFile(DefaultPath());
}

int CPatternObjectList::SavePatternFile(const QString &path, QString *error) const
{
    QString reason;
    // Saving uses store() because serialize() can also load and so is not const. The reason for a
    // failure is logged in any case and handed to the caller only if error is given.
    const bool written = platform::writeArchiveFileAtomically(
        path, [this](platform::Archive &archive) { store(archive); }, &reason);
    if (!written) {
        LOG_EVENT(1, QStringLiteral("Pattern file '%1' not saved: %2").arg(path, reason),
                  QStringLiteral("CPatternObjectList::SavePatternFile"));
        if (error)
            *error = reason;
        return 0;
    }
    return 1;
}

void CPatternObjectList::serialize(platform::Archive &archive)
{
    if (archive.isStoring()) {
        store(archive);
        return;
    }
    // Each pattern has one owner: a reference to a pattern read before is damage.
    archive.setRefuseBackReferences(true);
    const quint64 count = archive.readCount();
    // Grows with the entries really read; the count from the file reserves no memory. If an entry
    // throws, the patterns read so far are freed.
    std::vector<std::unique_ptr<CPatternObject>> read;
    for (quint64 i = 0; i < count; ++i) {
        std::unique_ptr<CPatternObject> pattern(archive.readObject<CPatternObject>());
        if (!pattern)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("an empty pattern entry"));
        read.push_back(std::move(pattern));
    }
    m_patterns = std::move(read);
}

void CPatternObjectList::store(platform::Archive &archive) const
{
    archive.writeCount(m_patterns.size());
    for (const auto &pattern : m_patterns)
        archive.writeObject(pattern.get());
}

CPatternObject *CPatternObjectList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_patterns[std::size_t(index)].get() : nullptr;
}

// Compares addresses, not contents, so patterns with equal names are told apart.
int CPatternObjectList::IndexOf(const CPatternObject *pattern) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_patterns[std::size_t(i)].get() == pattern)
            return i;
    }
    return -1;
}

CPatternObject *CPatternObjectList::AddTail(std::unique_ptr<CPatternObject> pattern)
{
    m_patterns.push_back(std::move(pattern));
    return m_patterns.back().get();
}

bool CPatternObjectList::Remove(const CPatternObject *pattern)
{
    const int index = IndexOf(pattern);
    if (index < 0)
        return false;
    // Erasing the entry deletes the pattern, so the caller's pointer is dead after a true result,
    // and the later patterns move down by one index.
    m_patterns.erase(m_patterns.begin() + index);
    return true;
}

void CPatternObjectList::RemoveAll()
{
    m_patterns.clear();
}

// Goes backwards through the list in its own order, with regard to case: with "A" at 0 and 3, the
// one at 3 is returned.
CPatternObject *CPatternObjectList::FindLastByName(const QString &name) const
{
    for (auto it = m_patterns.rbegin(); it != m_patterns.rend(); ++it) {
        if ((*it)->m_strName == name)
            return it->get();
    }
    return nullptr;
}
