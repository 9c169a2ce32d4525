#pragma once

#include "platform/Serializable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QIODevice;

namespace platform {

// A failure inside an archive: damaged or truncated data, a file error, or too little memory. It is
// thrown inside the code that reads and writes records and becomes a message and a failure result at
// that code's edge (see readArchiveFile and its siblings below).
class ArchiveException : public std::exception
{
public:
    enum class Kind {
        endOfFile,   // the data ends before the record does
        badClass,    // unknown class name, a name too long, or a class other than the one required
        badSchema,   // a stored schema the class does not read
        badIndex,    // an object or class reference that names nothing read before
        generic,     // other damage, or a use the archive does not allow
        fileError,   // the file or device failed to read or write
        outOfMemory, // an allocation failed
    };

    explicit ArchiveException(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    // What exactly went wrong, for the log and the message: a class name, the device's error text.
    const QString &detail() const { return m_detail; }

    // A sentence for the operator: what went wrong, with the detail when there is one.
    QString message() const;

    const char *what() const noexcept override;

private:
    Kind m_kind;
    QString m_detail;
    QByteArray m_what;
};

// Windows-1252 bytes as text, as the archive reads its 8-bit strings (the five unassigned bytes become
// the C1 control characters of the same number).
QString decodeWindows1252(QByteArrayView bytes);

// Reads or writes the binary archive format of routine files, step records, parameter objects, grids
// and patterns, byte for byte, over a file (any open random-access device) or a memory buffer. One
// archive works in one direction; a record's serialize() asks isStoring() / isLoading().
//
// Every length and count read is checked against the bytes left before anything is allocated, so a
// damaged or hostile file ends in an ArchiveException, never in a crash or a huge allocation.
class Archive
{
public:
    enum class Mode { load, store };

    // The schema getObjectSchema() gives outside of an object being read.
    static constexpr quint32 noSchema = 0xFFFFFFFF;
    // Limits on what a record may declare, whatever the size of the data.
    static constexpr qsizetype maxStringLength = 16 * 1024 * 1024;
    static constexpr quint64 maxCount = 16 * 1024 * 1024;
    // How deep objects read may hold objects read inside their records; deeper data is refused
    // rather than allowed to exhaust the stack.
    static constexpr int maxNestingDepth = 1000;

    // Over an open device. Loading needs a random-access device (a file, a buffer): its size bounds
    // every length read. Throws ArchiveException (fileError) when the device is not open as needed.
    Archive(QIODevice *device, Mode mode);
    // Loads from these bytes.
    explicit Archive(const QByteArray &bytes);
    // Stores by appending to *buffer, which must outlive the archive.
    explicit Archive(QByteArray *buffer);
    ~Archive();

    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool isStoring() const;
    bool isLoading() const;

    // When loading: true once every byte is read.
    bool atEnd() const;

    // Loading only: refuse a reference to an object read before (two owners of one object), as when
    // reading the steps of a routine; the null object is still allowed.
    void setRefuseBackReferences(bool refuse);
    bool refusesBackReferences() const;

    // The format number that records may read by, as the archives of older versions had one: the
    // routine reader reads with 18 and, when that fails, once more with 19. 0 unless set.
    void setFormatNumber(int format);
    int formatNumber() const;

    // Primitives, little-endian, no padding. A BOOL is a 32-bit int.
    void writeByte(quint8 value);
    void writeWord(quint16 value);
    void writeLong(qint32 value);
    void writeDword(quint32 value);
    void writeBool(bool value);
    void writeLongLong(qint64 value);
    void writeULongLong(quint64 value);
    void writeFloat(float value);
    void writeDouble(double value);

    quint8 readByte();
    quint16 readWord();
    qint32 readLong();
    quint32 readDword();
    bool readBool(); // any non-zero value is true
    qint64 readLongLong();
    quint64 readULongLong();
    float readFloat();
    double readDouble();

    // Raw byte blocks, as they are.
    void writeBytes(QByteArrayView bytes);
    void readBytes(char *data, qsizetype size);
    QByteArray readBytes(qsizetype size);

    // Strings: Windows-1252 when every character fits, else the 16-bit form. Both forms read.
    void writeString(const QString &text);
    QString readString();

    // Element counts of lists. A count read is at most the bytes left and at most maxCount.
    void writeCount(quint64 count);
    quint64 readCount();

    // Writes the null object, a reference to an object already written, or a new object: its class tag,
    // then its record (serialize()). The object's class must be one that can be created by name.
    void writeObject(const Serializable *object);

    // Reads what writeObject wrote. The object must be of class `required` or derived from it (any
    // class when null). Gives null for the null object. A new object belongs to the caller; a reference
    // gives the object read before again.
    Serializable *readObject(const ClassInfo *required = nullptr);
    template <class T>
    T *readObject()
    {
        return static_cast<T *>(readObject(&T::staticClassInfo()));
    }

    // While a versionable class reads its record: the schema stored for it. noSchema elsewhere.
    quint32 getObjectSchema() const;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void read(char *data, qsizetype size);
    void write(const char *data, qsizetype size);
    qsizetype bytesLeft() const;
    void requireLoading() const;
    void requireStoring() const;
    void writeStringLength(quint64 length, bool wide);
    quint64 readStringLength(bool *wide);
    void writeClass(const ClassInfo &info);
    quint32 takeIndex();
};

// The edges of archive code: each runs `serialize` over an archive, turns an ArchiveException or an
// allocation failure into a message in *error (when error is given) and gives false; true on success.

// Loads from a file.
bool readArchiveFile(const QString &path, const std::function<void(Archive &)> &serialize,
                     QString *error = nullptr);
// Stores into a file atomically: the file is replaced only when everything was written, so a failure
// leaves the file as it was.
bool writeArchiveFileAtomically(const QString &path, const std::function<void(Archive &)> &serialize,
                                QString *error = nullptr);
// Loads from bytes.
bool readArchiveBytes(const QByteArray &bytes, const std::function<void(Archive &)> &serialize,
                      QString *error = nullptr);
// Stores into *bytes, which is replaced only on success.
bool writeArchiveBytes(QByteArray *bytes, const std::function<void(Archive &)> &serialize,
                       QString *error = nullptr);

} // namespace platform
