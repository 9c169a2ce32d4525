/*
 * Turns values, strings, counts and graphs of objects into a little-endian byte stream and back.
 * The typed calls all end in the private read() and write(), which choose between a device and a
 * memory buffer; read() also checks the size against the bytes left. Lengths, counts and object
 * tags begin in a short form, where reserved values announce a wider one. Classes and objects draw
 * numbers from one counter as they first appear, so loading has to repeat the order of storing
 * exactly or later references name the wrong thing. Failures travel as ArchiveException through
 * nested serialize() calls until the functions at the end make them a message and false.
 */
#include "platform/Archive.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <new>
#include <vector>

namespace platform {
namespace {

// Tags of the object format.
constexpr quint16 nullTag = 0x0000;
// Equals classTag | 0x7FFF, so the 16-bit form can never carry class index 0x7FFF; the writers
// switch to the 32-bit form from that index on.
constexpr quint16 newClassTag = 0xFFFF;
constexpr quint16 classTag = 0x8000;
constexpr quint16 bigObjectTag = 0x7FFF;
constexpr quint32 bigClassTag = 0x80000000;
// Classes and objects share one index counter; this many fit in the format's index space.
constexpr quint32 maxIndexCount = 0x3FFFFFFE;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. Its five unassigned bytes map to the C1
// control characters of the same number, so that every byte survives a read and a write.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

char16_t fromWindows1252(quint8 byte)
{
    // Only this range needs the table: byte 0x80 gives U+20AC, while 0x7F and 0xA0 are their own
    // code points.
    if (byte >= 0x80 && byte < 0xA0)
        return windows1252High[byte - 0x80];
    return byte;
}

// The Windows-1252 byte of a UTF-16 unit, or -1 when it has none.
int toWindows1252(char16_t unit)
{
    // Units 0x80..0x9F are left to the table search, because only five of them have a byte: U+0081
    // is found at place 1 and gives 0x81, but U+0080 is not in the table, as byte 0x80 is taken by
    // U+20AC.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (int i = 0; i < 32; ++i) {
        if (windows1252High[i] == unit)
            return 0x80 + i;
    }
    return -1;
}

QString reasonText(ArchiveException::Kind kind)
{
    switch (kind) {
    case ArchiveException::Kind::endOfFile:
        return QStringLiteral("the data ends before the record is complete");
    case ArchiveException::Kind::badClass:
        return QStringLiteral("the data holds an object of an unknown or unexpected class");
    case ArchiveException::Kind::badSchema:
        return QStringLiteral("the data holds an object of a version this program cannot read");
    case ArchiveException::Kind::badIndex:
        return QStringLiteral("the data holds a broken object reference");
    case ArchiveException::Kind::generic:
        return QStringLiteral("the data is damaged");
    case ArchiveException::Kind::fileError:
        return QStringLiteral("a file error occurred");
    case ArchiveException::Kind::outOfMemory:
        return QStringLiteral("there is not enough memory");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind lacks a text.
    return QStringLiteral("the data is damaged");
}

// Never returns, so the code after a failed check may rely on the checked condition.
[[noreturn]] void fail(ArchiveException::Kind kind, const QString &detail = {})
{
    throw ArchiveException(kind, detail);
}

} // namespace

// One byte gives exactly one UTF-16 unit, so the text can be sized beforehand and the loop fills
// all of the uninitialized storage.
QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *units = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        units[i] = fromWindows1252(quint8(bytes[i]));
    return text;
}

// --- ArchiveException ------------------------------------------------------------------------------

ArchiveException::ArchiveException(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
    , m_what(message().toUtf8())
{
}

// The constructor calls this to fill m_what, so m_kind and m_detail must stay declared before
// m_what in the class: members are initialized in order of declaration.
QString ArchiveException::message() const
{
    QString text = reasonText(m_kind);
    if (!m_detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(m_detail);
    return text + QLatin1Char('.');
}

// The text was made at construction, so nothing is allocated here; the pointer is good as long as
// the exception lives.
const char *ArchiveException::what() const noexcept
{
    return m_what.constData();
}

// --- Archive ---------------------------------------------------------------------------------------

struct Archive::Private
{
    Mode mode = Mode::load;

    // Exactly one source or sink: a device, bytes to load, or a buffer to append to.
    QIODevice *device = nullptr;
    // Counted here rather than asked of the device at each read. Code that moves the device while
    // the archive is in use would put this count, and so bytesLeft(), out of step.
    qint64 devicePos = 0;
    qint64 deviceEnd = 0;
    QByteArray input;
    qsizetype inputPos = 0;
    QByteArray *output = nullptr;

    bool refuseBackReferences = false;
    int formatNumber = 0;
    quint32 objectSchema = noSchema;
    int nestingDepth = 0;  // objects being read, one inside another's record
    // While loading, this moves together with `loaded`: each takeIndex() is followed by one
    // push_back, so the next index equals loaded.size().
    quint32 nextIndex = 1; // 0 is the null object

    // Storing: what has an index already.
    QHash<const Serializable *, quint32> storedObjects;
    // Both maps go by address. An object must therefore stay alive until storing ends: another one
    // created later at the same address would be written as a reference to the first.
    QHash<const ClassInfo *, quint32> storedClasses;

    // Loading: what each index stands for; exactly one of cls and object is set (index 0: neither).
    struct Entry
    {
        const ClassInfo *cls = nullptr;
        // The schema found in the data with the class definition; later objects of the class carry
        // only the class index and take their schema from here.
        quint16 schema = 0;
        // Not owned. It is handed out again for each later reference, so the caller that received
        // the object has to keep it alive while such references may follow.
        Serializable *object = nullptr;
    };
    // The empty entry at 0 stands for the null object and makes an archive index usable directly
    // as a position in the vector.
    std::vector<Entry> loaded{Entry{}};
};

Archive::Archive(QIODevice *device, Mode mode)
    : d(std::make_unique<Private>())
{
    d->mode = mode;
    const bool usable = device && device->isOpen()
        && (mode == Mode::load ? device->isReadable() : device->isWritable());
    if (!usable)
        fail(ArchiveException::Kind::fileError, QStringLiteral("the file is not open"));
    // Without a dependable size, bytesLeft() could not bound the lengths read from the data.
    if (mode == Mode::load && device->isSequential())
        fail(ArchiveException::Kind::generic, QStringLiteral("the device cannot tell its size"));
    d->device = device;
    if (mode == Mode::load) {
        // Loading begins at the device's current position, while the end is absolute: at position
        // 20 of a 100-byte file, 80 bytes are left.
        d->devicePos = device->pos();
        d->deviceEnd = device->size();
    }
}

Archive::Archive(const QByteArray &bytes)
    : d(std::make_unique<Private>())
{
    d->mode = Mode::load;
    // QByteArray shares its data and copies on write, so later changes to the caller's array do
    // not reach the archive.
    d->input = bytes;
}

// Existing contents of the buffer are kept; the new bytes go after them.
Archive::Archive(QByteArray *buffer)
    : d(std::make_unique<Private>())
{
    Q_ASSERT(buffer);
    d->mode = Mode::store;
    d->output = buffer;
}

// Defined here because unique_ptr needs the complete type Private to delete it, and the header
// only declares that type.
Archive::~Archive() = default;

bool Archive::isStoring() const
{
    return d->mode == Mode::store;
}

bool Archive::isLoading() const
{
    return d->mode == Mode::load;
}

bool Archive::atEnd() const
{
    return isLoading() && bytesLeft() == 0;
}

// Looked up at each reference, so it can be switched between two reads of the same archive.
void Archive::setRefuseBackReferences(bool refuse)
{
    d->refuseBackReferences = refuse;
}

bool Archive::refusesBackReferences() const
{
    return d->refuseBackReferences;
}

void Archive::setFormatNumber(int format)
{
    d->formatNumber = format;
}

int Archive::formatNumber() const
{
    return d->formatNumber;
}

quint32 Archive::getObjectSchema() const
{
    return d->objectSchema;
}

void Archive::requireLoading() const
{
    if (!isLoading())
        fail(ArchiveException::Kind::generic, QStringLiteral("a read from an archive that stores"));
}

void Archive::requireStoring() const
{
    if (!isStoring())
        fail(ArchiveException::Kind::generic, QStringLiteral("a write to an archive that loads"));
}

qsizetype Archive::bytesLeft() const
{
    // The clamp covers a device whose starting position lies beyond its end; the result is then 0
    // rather than negative.
    if (d->device)
        return qsizetype(qMax<qint64>(0, d->deviceEnd - d->devicePos));
    return d->input.size() - d->inputPos;
}

void Archive::read(char *data, qsizetype size)
{
    requireLoading();
    // Tested before any byte is taken, so a read that is too long leaves the position unchanged.
    // Comparing with the bytes left also avoids adding a huge size to the position, which could
    // overflow.
    if (size < 0 || size > bytesLeft())
        fail(ArchiveException::Kind::endOfFile);
    if (d->device) {
        const qint64 got = d->device->read(data, size);
        if (got < 0)
            fail(ArchiveException::Kind::fileError, d->device->errorString());
        // Advanced even after a short read, to stay level with the device. A short read is
        // possible despite the check above, for instance when the file shrank after the archive
        // was made.
        d->devicePos += got;
        if (got != size)
            fail(ArchiveException::Kind::endOfFile);
    } else {
        std::memcpy(data, d->input.constData() + d->inputPos, size_t(size));
        d->inputPos += size;
    }
}

void Archive::write(const char *data, qsizetype size)
{
    requireStoring();
    if (d->device) {
        // A partial write counts as a failure too; the bytes already accepted stay in the device.
        if (d->device->write(data, size) != size)
            fail(ArchiveException::Kind::fileError, d->device->errorString());
    } else {
        d->output->append(data, size);
    }
}

// Each primitive goes through a little-endian byte image of its value.
#define LUMAXIS_ARCHIVE_PRIMITIVE(Name, Type)                                                            \
    void Archive::write##Name(Type value)                                                                \
    {                                                                                                    \
        char bytes[sizeof(Type)];                                                                        \
        qToLittleEndian(value, bytes);                                                                   \
        write(bytes, sizeof bytes);                                                                      \
    }                                                                                                    \
    Type Archive::read##Name()                                                                           \
    {                                                                                                    \
        char bytes[sizeof(Type)];                                                                        \
        read(bytes, sizeof bytes);                                                                       \
        return qFromLittleEndian<Type>(bytes);                                                           \
    }

// Each line makes a writer and reader pair whose stored width is sizeof(Type). The Word pair
// stores 0x1234 as the bytes 34 12, whatever the byte order of the machine.
LUMAXIS_ARCHIVE_PRIMITIVE(Byte, quint8)
LUMAXIS_ARCHIVE_PRIMITIVE(Word, quint16)
LUMAXIS_ARCHIVE_PRIMITIVE(Long, qint32)
LUMAXIS_ARCHIVE_PRIMITIVE(Dword, quint32)
LUMAXIS_ARCHIVE_PRIMITIVE(LongLong, qint64)
LUMAXIS_ARCHIVE_PRIMITIVE(ULongLong, quint64)
LUMAXIS_ARCHIVE_PRIMITIVE(Float, float)
LUMAXIS_ARCHIVE_PRIMITIVE(Double, double)

#undef LUMAXIS_ARCHIVE_PRIMITIVE

void Archive::writeBool(bool value)
{
    writeLong(value ? 1 : 0);
}

bool Archive::readBool()
{
    return readLong() != 0;
}

void Archive::writeBytes(QByteArrayView bytes)
{
    write(bytes.data(), bytes.size());
}

void Archive::readBytes(char *data, qsizetype size)
{
    read(data, size);
}

QByteArray Archive::readBytes(qsizetype size)
{
    requireLoading();
    // read() checks this as well, but only after the allocation below, which must not be sized by
    // an unchecked length.
    if (size < 0 || size > bytesLeft())
        fail(ArchiveException::Kind::endOfFile);
    QByteArray bytes(size, Qt::Uninitialized);
    read(bytes.data(), size);
    return bytes;
}

// --- strings ---------------------------------------------------------------------------------------

void Archive::writeStringLength(quint64 length, bool wide)
{
    // The mark comes out as the bytes FF FE FF, and the real length follows from its first tier: 3
    // wide characters start with FF FE FF 03.
    if (wide) {
        writeByte(0xFF);
        writeWord(0xFFFE);
    }
    if (length < 0xFF) {
        writeByte(quint8(length));
        return;
    }
    writeByte(0xFF);
    // A length of 300 is FF 2C 01. The limit is 0xFFFE and not 0xFFFF because a word of 0xFFFE is
    // the wide mark; a length of 65534 moves on to the 32-bit tier.
    if (length < 0xFFFE) {
        writeWord(quint16(length));
        return;
    }
    writeWord(0xFFFF);
    if (length < 0xFFFFFFFF) {
        writeDword(quint32(length));
        return;
    }
    writeDword(0xFFFFFFFF);
    writeULongLong(length);
}

// Reads the tiers of writeStringLength() in the same order; each tier's highest value means that
// the next tier holds the length.
quint64 Archive::readStringLength(bool *wide)
{
    *wide = false;
    quint8 byteLength = readByte();
    if (byteLength < 0xFF)
        return byteLength;
    quint16 wordLength = readWord();
    if (wordLength == 0xFFFE) {
        // The 16-bit mark: the length follows again from its first tier.
        *wide = true;
        byteLength = readByte();
        if (byteLength < 0xFF)
            return byteLength;
        wordLength = readWord();
    }
    // Both forms meet here. After a wide mark, a second 0xFFFE is no mark any more but the plain
    // length 65534.
    if (wordLength < 0xFFFF)
        return wordLength;
    const quint32 dwordLength = readDword();
    if (dwordLength < 0xFFFFFFFF)
        return dwordLength;
    return readULongLong();
}

void Archive::writeString(const QString &text)
{
    requireStoring();
    // Counted in UTF-16 units, not characters. A character outside the basic plane counts as two
    // units, and as neither has a Windows-1252 byte, it forces the wide form.
    const qsizetype length = text.size();
    QByteArray narrow(length, Qt::Uninitialized);
    bool fits = true;
    // Stops at the first unit without a byte; what `narrow` holds by then is dropped.
    for (qsizetype i = 0; i < length && fits; ++i) {
        const int byte = toWindows1252(text.at(i).unicode());
        fits = byte >= 0;
        narrow[i] = char(byte);
    }
    if (fits) {
        writeStringLength(quint64(length), false);
        write(narrow.constData(), length);
        return;
    }
    // A single misfit makes the whole string wide: U+03A9 followed by "5" is stored as FF FE FF 02
    // A9 03 35 00.
    QByteArray units(length * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.utf16(), length, units.data());
    writeStringLength(quint64(length), true);
    write(units.constData(), units.size());
}

QString Archive::readString()
{
    requireLoading();
    bool wide = false;
    const quint64 length = readStringLength(&wide);
    const quint64 byteCount = wide ? length * 2 : length;
    // Both tests are needed: doubling can wrap around in 64 bits, so a wide length of 2^63 would
    // give a byteCount of 0 and pass the second test alone.
    if (length > quint64(bytesLeft()) || byteCount > quint64(bytesLeft()))
        fail(ArchiveException::Kind::endOfFile);
    if (length > quint64(maxStringLength))
        fail(ArchiveException::Kind::generic, QStringLiteral("a string of %1 characters").arg(length));

    if (!wide)
        return decodeWindows1252(readBytes(qsizetype(length)));
    QString text(qsizetype(length), Qt::Uninitialized);
    char16_t *units = reinterpret_cast<char16_t *>(text.data());
    read(reinterpret_cast<char *>(units), qsizetype(byteCount));
    // Converts in place, from the raw little-endian units to the machine's own byte order.
    qFromLittleEndian<quint16>(units, qsizetype(length), units);
    return text;
}

// --- counts ----------------------------------------------------------------------------------------

void Archive::writeCount(quint64 count)
{
    // 3 is stored as 03 00 and 70000 as FF FF 70 11 01 00. Counts have no wide mark, so unlike a
    // string length, 65534 still fits in the word.
    if (count < 0xFFFF) {
        writeWord(quint16(count));
        return;
    }
    writeWord(0xFFFF);
    if (count < 0xFFFFFFFF) {
        writeDword(quint32(count));
        return;
    }
    writeDword(0xFFFFFFFF);
    writeULongLong(count);
}

quint64 Archive::readCount()
{
    quint64 count = readWord();
    if (count == 0xFFFF) {
        count = readDword();
        if (count == 0xFFFFFFFF)
            count = readULongLong();
    }
    // Every element takes at least one byte, so a count beyond the bytes left cannot be right.
    if (count > quint64(bytesLeft()))
        fail(ArchiveException::Kind::endOfFile);
    // The bytes left are no sufficient limit for a large file, since an element may take far more
    // room in memory than its one byte in the data.
    if (count > maxCount)
        fail(ArchiveException::Kind::generic, QStringLiteral("a list of %1 elements").arg(count));
    return count;
}

// --- objects ---------------------------------------------------------------------------------------

quint32 Archive::takeIndex()
{
    // Keeps every index below bit 31, which the 32-bit tags use to tell a class from an object.
    if (d->nextIndex > maxIndexCount)
        fail(ArchiveException::Kind::badIndex, QStringLiteral("too many objects"));
    return d->nextIndex++;
}

// Writes the full definition for the first object of a class and just its index afterwards. With
// two objects of one class, the class gets index 1 and the first object 2; the second object
// starts with the word 0x8001 and becomes 3.
void Archive::writeClass(const ClassInfo &info)
{
    const auto known = d->storedClasses.constFind(&info);
    if (known != d->storedClasses.constEnd()) {
        const quint32 index = *known;
        // 0x7FFF itself must not go out as a word: it is the escape to the 32-bit form, and joined
        // with classTag it would read as a new class.
        if (index < bigObjectTag) {
            writeWord(quint16(classTag | index));
        } else {
            writeWord(bigObjectTag);
            writeDword(bigClassTag | index);
        }
        return;
    }
    const qsizetype nameLength = qsizetype(std::strlen(info.name));
    writeWord(newClassTag);
    writeWord(info.schema);
    writeWord(quint16(nameLength));
    write(info.name, nameLength);
    d->storedClasses.insert(&info, takeIndex());
}

void Archive::writeObject(const Serializable *object)
{
    requireStoring();
    if (!object) {
        writeWord(nullTag);
        return;
    }
    const auto known = d->storedObjects.constFind(object);
    if (known != d->storedObjects.constEnd()) {
        const quint32 index = *known;
        if (index < bigObjectTag) {
            writeWord(quint16(index));
        } else {
            writeWord(bigObjectTag);
            writeDword(index);
        }
        return;
    }
    const ClassInfo &info = object->classInfo();
    // Only what is found again under its name, and can be made from it, can be read back.
    if (!info.create || ClassRegistry::find(info.name) != &info)
        fail(ArchiveException::Kind::badClass,
             QStringLiteral("class %1 cannot be stored").arg(QLatin1StringView(info.name)));
    // A new class takes its index before the object does. readObject() numbers them in the same
    // order, so swapping these two steps would shift the references.
    writeClass(info);
    // Registered before the record is written, so that a pointer back to this object from within
    // its own record becomes a reference instead of an endless recursion.
    d->storedObjects.insert(object, takeIndex());
    // One serialize() serves both directions; storing does not change the object.
    const_cast<Serializable *>(object)->serialize(*this);
}

Serializable *Archive::readObject(const ClassInfo *required)
{
    requireLoading();
    const quint16 tag = readWord();
    // Brings both forms to one 32-bit layout with the class flag in bit 31: the word 0x8001
    // becomes 0x80000001 and 0x0005 stays 5. A new-class tag also gets bit 31 and is told apart
    // below by the original word.
    const quint32 objectTag = tag == bigObjectTag ? readDword()
                                                  : (quint32(tag & classTag) << 16) | (tag & ~classTag);

    if (!(objectTag & bigClassTag)) {
        // The null object, or a reference to an object read before.
        if (objectTag == 0)
            return nullptr;
        if (d->refuseBackReferences)
            fail(ArchiveException::Kind::badIndex, QStringLiteral("a second reference to one object"));
        // An entry without an object is either a class or an object whose record failed to read;
        // neither can be referred to as an object.
        if (objectTag >= d->loaded.size() || !d->loaded[objectTag].object)
            fail(ArchiveException::Kind::badIndex);
        Serializable *object = d->loaded[objectTag].object;
        // The typed readObject<T>() casts without a check of its own and relies on this test, and
        // on the one for new objects below.
        if (required && !object->isKindOf(*required))
            fail(ArchiveException::Kind::badClass, QLatin1StringView(object->classInfo().name));
        // The caller gets a pointer it may have received already, so it must not treat it as a
        // second object to delete. In a cycle, the object's own record may still be only partly
        // read.
        return object;
    }

    const ClassInfo *info = nullptr;
    quint16 schema = 0;
    if (tag == newClassTag) {
        schema = readWord();
        const quint16 nameLength = readWord();
        // Must precede the read into the fixed array. A name of exactly maxNameLength still leaves
        // the last zero byte as terminator.
        if (nameLength > ClassRegistry::maxNameLength)
            fail(ArchiveException::Kind::badClass, QStringLiteral("a class name of %1 characters").arg(nameLength));
        char name[ClassRegistry::maxNameLength + 1] = {};
        read(name, nameLength);
        info = ClassRegistry::find(name, nameLength);
        if (!info)
            fail(ArchiveException::Kind::badClass, QLatin1StringView(name, nameLength));
        // A versionable class accepts any stored schema and can tell them apart through
        // getObjectSchema(); other classes need an exact match.
        if (schema != info->schema && !info->versionable)
            fail(ArchiveException::Kind::badSchema,
                 QStringLiteral("class %1, schema %2").arg(QLatin1StringView(info->name)).arg(schema));
        // The number is not needed, since it equals the position of the entry added next, but the
        // counter has to advance with the vector.
        takeIndex();
        d->loaded.push_back({info, schema, nullptr});
    } else {
        const quint32 index = objectTag & ~bigClassTag;
        // Index 0 is the null object, and an entry without a class is an object; a class tag may
        // name neither.
        if (index == 0 || index >= d->loaded.size() || !d->loaded[index].cls)
            fail(ArchiveException::Kind::badIndex);
        info = d->loaded[index].cls;
        schema = d->loaded[index].schema;
    }

    // Checked before create(), so an object of an unwanted class is not even constructed.
    if (required && !info->isDerivedFrom(*required))
        fail(ArchiveException::Kind::badClass, QLatin1StringView(info->name));
    if (!info->create)
        fail(ArchiveException::Kind::badClass, QStringLiteral("class %1 cannot be created").arg(QLatin1StringView(info->name)));

    // Nested objects come back here through serialize(), using stack at each level. With the limit
    // at 1000, the 1000th level is still read and the 1001st is refused.
    if (d->nestingDepth >= maxNestingDepth)
        fail(ArchiveException::Kind::generic, QStringLiteral("objects nested too deeply"));

    std::unique_ptr<Serializable> object = info->create();
    // The entry is made before serialize(), as in writeObject(), so the record can refer to its
    // own object. It is kept as a number because nested reads can grow the vector and move its
    // entries.
    const quint32 index = takeIndex();
    d->loaded.push_back({nullptr, 0, object.get()});

    // Records read inside this one set their own schema; putting the outer value back lets the
    // enclosing record go on asking for its own after a nested object.
    const quint32 outerSchema = d->objectSchema;
    d->objectSchema = schema;
    ++d->nestingDepth;
    try {
        object->serialize(*this);
    } catch (...) {
        // The object dies here; nothing read later may refer to it.
        d->loaded[index].object = nullptr;
        // Restored on failure too, so that a caller that catches the exception does not find a
        // stale schema or depth.
        d->objectSchema = outerSchema;
        --d->nestingDepth;
        throw;
    }
    d->objectSchema = outerSchema;
    --d->nestingDepth;
    // Ownership passes to the caller; `loaded` keeps the bare pointer for later references.
    return object.release();
}

// --- edges -----------------------------------------------------------------------------------------

namespace {

// Always false, so that a caller can report and return in one statement.
bool failWith(QString *error, const QString &what, const QString &reason)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(what, reason);
    return false;
}

// Runs body; an archive error or a failed allocation becomes a message and false.
bool guarded(const std::function<void()> &body, const QString &what, QString *error)
{
    // Exceptions of other types pass through to the caller.
    try {
        body();
        return true;
    } catch (const ArchiveException &e) {
        return failWith(error, what, e.message());
    } catch (const std::bad_alloc &) {
        return failWith(error, what, ArchiveException(ArchiveException::Kind::outOfMemory).message());
    }
}

// The exception is built only for its wording and not thrown, so errors from outside an archive
// read like those from within.
QString fileErrorReason(const QString &errorString)
{
    return ArchiveException(ArchiveException::Kind::fileError, errorString).message();
}

} // namespace

bool readArchiveFile(const QString &path, const std::function<void(Archive &)> &serialize, QString *error)
{
    const QString what = QStringLiteral("Cannot read \"%1\"").arg(QDir::toNativeSeparators(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(error, what, fileErrorReason(file.errorString()));
    // Success means that `serialize` did not throw. Bytes left over are no error here; a callback
    // that wants the whole file used up has to test atEnd().
    return guarded(
        [&] {
            Archive archive(&file, Archive::Mode::load);
            serialize(archive);
        },
        what, error);
}

bool writeArchiveFileAtomically(const QString &path, const std::function<void(Archive &)> &serialize,
                                QString *error)
{
    const QString what = QStringLiteral("Cannot save \"%1\"").arg(QDir::toNativeSeparators(path));
    // The records are small: they are made in memory first, so nothing touches the disk unless
    // the whole record could be made.
    QByteArray bytes;
    const bool made = guarded(
        [&] {
            Archive archive(&bytes);
            serialize(archive);
        },
        what, error);
    // guarded() has already filled *error, so there is nothing to add.
    if (!made)
        return false;
    QString reason;
    if (!writeFileAtomically(path, bytes, &reason))
        return failWith(error, what, fileErrorReason(reason));
    return true;
}

bool readArchiveBytes(const QByteArray &bytes, const std::function<void(Archive &)> &serialize, QString *error)
{
    return guarded(
        [&] {
            Archive archive(bytes);
            serialize(archive);
        },
        QStringLiteral("Cannot read the data"), error);
}

bool writeArchiveBytes(QByteArray *bytes, const std::function<void(Archive &)> &serialize, QString *error)
{
    // The archive appends as it goes, so it works on a separate array: a failure halfway leaves no
    // partial record in *bytes, and success replaces the old contents instead of extending them.
    QByteArray written;
    const bool ok = guarded(
        [&] {
            Archive archive(&written);
            serialize(archive);
        },
        QStringLiteral("Cannot store the data"), error);
    if (ok)
        *bytes = written;
    return ok;
}

} // namespace platform
