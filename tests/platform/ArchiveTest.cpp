/*
 * Checks the binary archive through its public calls: what bytes it writes, what it reads back,
 * and which kind of exception or message a bad input gives. A few small serializable classes
 * supply the records, and text scripts parsed into Op lists drive the same items through writeOps
 * and readOps, so that written bytes, read values and rewritten bytes can be compared with fixture
 * files. Tests on objects, strings, counts and limits build their streams in code, some by hand
 * where the writer could not produce them. The last groups go through the file and memory helpers,
 * which turn exceptions into a false result with an error text, and through the class registry
 * that reading by name depends on.
 */
#include "FileBytes.h"
#include "HexFixtures.h"
#include "platform/Archive.h"

#include "platform/AtomicFile.h"

#include "FileLimits.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

using platform::Archive;
using platform::ArchiveException;
using platform::ClassInfo;
using platform::ClassRegistry;
using platform::Serializable;

namespace {

using testenv::readBytes;
using testenv::writeBytes;

// --- test classes ----------------------------------------------------------------------------------

// Record: one LONG.
class TestBase : public Serializable
{
    LUMAXIS_SERIAL(TestBase)
public:
    qint32 value = 0;

    void serialize(Archive &archive) override
    {
        // One function serves both directions, so a field added here must be written and read in
        // the same place of the record, or the fields after it shift.
        if (archive.isStoring())
            archive.writeLong(value);
        else
            value = archive.readLong();
    }
};
// Ties the class name to its base class and schema number. makeObject and the archive reader find
// a class by that name, so a class used in a script has to be registered like this.
LUMAXIS_IMPLEMENT_SERIAL(TestBase, Serializable, 0)

class A : public TestBase
{
    LUMAXIS_SERIAL(A)
};
LUMAXIS_IMPLEMENT_SERIAL(A, TestBase, 0)

class B : public TestBase
{
    LUMAXIS_SERIAL(B)
};
LUMAXIS_IMPLEMENT_SERIAL(B, TestBase, 0)

// Versionable, schema 2: remembers the schema it was read with.
class V : public TestBase
{
    LUMAXIS_SERIAL(V)
public:
    // Starts as noSchema so that an object that was never loaded can be told from one loaded with
    // schema 0.
    quint32 loadedSchema = Archive::noSchema;

    void serialize(Archive &archive) override
    {
        TestBase::serialize(archive);
        // The schema is asked for inside serialize because the archive reports noSchema before and
        // after the object is read.
        if (archive.isLoading())
            loadedSchema = archive.getObjectSchema();
    }
};
LUMAXIS_IMPLEMENT_SERIAL_VERSIONABLE(V, TestBase, 2)

// A record that owns another object: base record, version word, a label, the child.
class Holder : public TestBase
{
    LUMAXIS_SERIAL(Holder)
public:
    QString label;
    std::unique_ptr<TestBase> child;
    // Filled only on loading; a test compares it with this class's own schema 5 to see that
    // reading the child did not leave the child's schema behind.
    quint32 schemaAfterChild = Archive::noSchema;

    void serialize(Archive &archive) override
    {
        TestBase::serialize(archive);
        if (archive.isStoring()) {
            archive.writeWord(1);
            archive.writeString(label);
            archive.writeObject(child.get());
        } else {
            // The version word is not used, but it has to be consumed or the label would be read
            // from its two bytes.
            archive.readWord();
            label = archive.readString();
            // The raw pointer from readObject becomes owned here, so the child in the stream must
            // be a new object or null; a reference to an object owned elsewhere would get a second
            // owner.
            child.reset(archive.readObject<TestBase>());
            // Asked after the child on purpose: with a V inside, a reader that did not restore the
            // outer schema would not give 5 here.
            schemaAfterChild = archive.getObjectSchema();
        }
    }
};
LUMAXIS_IMPLEMENT_SERIAL(Holder, TestBase, 5)

// Registered, but it cannot be made by name (no public default constructor).
class Unmakeable : public TestBase
{
    LUMAXIS_SERIAL(Unmakeable)
public:
    explicit Unmakeable(int v) { value = v; }
};
LUMAXIS_IMPLEMENT_SERIAL(Unmakeable, TestBase, 0)

// --- helpers ---------------------------------------------------------------------------------------

const char *kindName(ArchiveException::Kind kind)
{
    // These names are compared with the text of the error.txt fixtures, so renaming one means
    // changing the fixtures too. Without a default label a compiler can warn when an enumerator is
    // added.
    switch (kind) {
    case ArchiveException::Kind::endOfFile: return "endOfFile";
    case ArchiveException::Kind::badClass: return "badClass";
    case ArchiveException::Kind::badSchema: return "badSchema";
    case ArchiveException::Kind::badIndex: return "badIndex";
    case ArchiveException::Kind::generic: return "generic";
    case ArchiveException::Kind::fileError: return "fileError";
    case ArchiveException::Kind::outOfMemory: return "outOfMemory";
    }
    return "?";
}

// The kind of ArchiveException that `body` throws, or "none".
template <class Body>
std::string thrownKind(Body &&body)
{
    // Only ArchiveException is turned into a name. Anything else, such as the runtime_error for a
    // bad script, passes through and fails the test instead of being taken for an archive result.
    try {
        body();
    } catch (const ArchiveException &e) {
        return kindName(e.kind());
    }
    return "none";
}

QString readText(const QString &path)
{
    QFile file(path);
    // A missing file throws, since an empty text would parse as a script with no items and the
    // case would test nothing.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

using testenv::parseHex;

// One item of a script; what is written, or what was read.
struct Op
{
    // The first word of the script line; it decides which of the fields below is used, while the
    // others keep their defaults.
    QString kind;
    quint64 number = 0; // integers (as bits), an object's value, a reference's position
    double real = 0;
    QString text;
    QByteArray bytes;
    QString className;

    // Compares all fields exactly, so readOps has to fill the same fields as parseScript and leave
    // the rest at their defaults. A NaN in real would never compare equal.
    bool operator==(const Op &) const = default;
};

// GoogleTest finds this by argument lookup when an EXPECT_EQ on Op lists fails. Text is cut to 16
// characters next to its full size, because a script can repeat a string many times.
void PrintTo(const Op &op, std::ostream *os)
{
    *os << op.kind.toStdString() << ' ' << op.number << ' ' << op.real << " text(" << op.text.size()
        << ")=" << op.text.left(16).toStdString() << " bytes(" << op.bytes.size() << ") "
        << op.className.toStdString();
}

QString parseQuoted(const QString &rest, qsizetype *pos)
{
    if (!rest.startsWith(QLatin1Char('"')))
        throw std::runtime_error("string without quotes: " + rest.toStdString());
    QString text;
    qsizetype i = 1;
    for (; i < rest.size() && rest.at(i) != QLatin1Char('"'); ++i) {
        if (rest.at(i) != QLatin1Char('\\')) {
            text += rest.at(i);
            continue;
        }
        ++i;
        if (i < rest.size() && rest.at(i) == QLatin1Char('u')) {
            text += QChar(char16_t(rest.mid(i + 1, 4).toUShort(nullptr, 16)));
            // Stops on the last of the four digits; the loop's own step then moves to the
            // character after them.
            i += 4;
        } else if (i < rest.size()) {
            text += rest.at(i);
        }
    }
    *pos = i + 1;
    return text;
}

// Turns a script into items, one per line: a kind, a space, and an argument whose form depends on
// the kind. Blank lines and lines starting with # are skipped, and a number that does not parse
// throws with the line in the message.
std::vector<Op> parseScript(const QString &script)
{
    std::vector<Op> ops;
    for (QString line : script.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        Op op;
        op.kind = space < 0 ? line : line.left(space);
        const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();
        const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = true;
        if (op.kind == QLatin1String("float")) {
            // Parsed as float before widening, because readOps widens a float in the same way.
            // Parsing 0.1 directly as double would give a value that no stored float can equal.
            op.real = double(rest.toFloat(&ok));
        } else if (op.kind == QLatin1String("double")) {
            op.real = rest.toDouble(&ok);
        } else if (op.kind == QLatin1String("string")) {
            qsizetype end = 0;
            op.text = parseQuoted(rest, &end);
            // An optional repeat after the closing quote: "ab" *3 becomes ababab, which lets a
            // short script line describe a string long enough for the larger length forms.
            const QString repeat = rest.mid(end).trimmed();
            if (repeat.startsWith(QLatin1Char('*')))
                op.text = op.text.repeated(repeat.mid(1).trimmed().toInt(&ok));
        } else if (op.kind == QLatin1String("bytes")) {
            op.bytes = parseHex(rest);
        } else if (op.kind == QLatin1String("object")) {
            ok = args.size() == 2;
            op.className = args.value(0);
            // Goes through a signed type so that -1 becomes 64 one bits, the same pattern readOps
            // makes from a loaded value of -1. Base 0 also accepts 0x numbers.
            op.number = quint64(args.value(1).toLongLong(&ok, 0));
        } else if (op.kind == QLatin1String("null")) {
        } else if (op.kind == QLatin1String("ulonglong")) {
            op.number = rest.toULongLong(&ok, 0);
        } else {
            // Signed is tried first so that negative numbers work; a value above the signed 64-bit
            // range fails there and is parsed again as unsigned. Kinds unknown to this parser also
            // land here and are refused later by writeOps.
            const qint64 signedValue = rest.toLongLong(&ok, 0);
            op.number = ok ? quint64(signedValue) : rest.toULongLong(&ok, 0);
        }
        if (!ok)
            throw std::runtime_error("bad script line: " + line.toStdString());
        ops.push_back(op);
    }
    return ops;
}

// Makes an object through the registry, as the archive does when loading. A class that is unknown
// or has no factory throws. The cast is valid because the classes named in scripts derive from
// TestBase.
std::unique_ptr<TestBase> makeObject(const QString &className, qint32 value)
{
    const ClassInfo *info = ClassRegistry::find(className.toLatin1().constData());
    if (!info || !info->create)
        throw std::runtime_error("no test class " + className.toStdString());
    std::unique_ptr<TestBase> object(static_cast<TestBase *>(info->create().release()));
    object->value = value;
    return object;
}

void writeOps(Archive &archive, const std::vector<Op> &ops)
{
    // Keeps the objects alive until the last item is written. A ref item needs the same pointer
    // again, and the address of a freed object could be given to a new one, which would then look
    // like one already written.
    std::vector<std::unique_ptr<TestBase>> objects;
    for (const Op &op : ops) {
        // The casts keep only the low bits, so a script value has to fit its kind to compare equal
        // after reading: word 70000 would come back as 4464. For bool only 0 and 1 compare equal.
        if (op.kind == QLatin1String("byte"))
            archive.writeByte(quint8(op.number));
        else if (op.kind == QLatin1String("word"))
            archive.writeWord(quint16(op.number));
        else if (op.kind == QLatin1String("long"))
            archive.writeLong(qint32(op.number));
        else if (op.kind == QLatin1String("dword"))
            archive.writeDword(quint32(op.number));
        else if (op.kind == QLatin1String("bool"))
            archive.writeBool(op.number != 0);
        else if (op.kind == QLatin1String("longlong"))
            archive.writeLongLong(qint64(op.number));
        else if (op.kind == QLatin1String("ulonglong"))
            archive.writeULongLong(op.number);
        else if (op.kind == QLatin1String("float"))
            archive.writeFloat(float(op.real));
        else if (op.kind == QLatin1String("double"))
            archive.writeDouble(op.real);
        else if (op.kind == QLatin1String("count"))
            archive.writeCount(op.number);
        else if (op.kind == QLatin1String("string"))
            archive.writeString(op.text);
        else if (op.kind == QLatin1String("bytes"))
            archive.writeBytes(op.bytes);
        else if (op.kind == QLatin1String("object")) {
            // The position in this list is what a ref item names, counted from 1 over the object
            // items only: ref 1 is the first object, whatever else was written between.
            objects.push_back(makeObject(op.className, qint32(op.number)));
            archive.writeObject(objects.back().get());
        } else if (op.kind == QLatin1String("ref"))
            archive.writeObject(objects.at(size_t(op.number - 1)).get());
        else if (op.kind == QLatin1String("null"))
            archive.writeObject(nullptr);
        else
            throw std::runtime_error("unknown script item " + op.kind.toStdString());
    }
}

QByteArray writeOps(const std::vector<Op> &ops)
{
    QByteArray bytes;
    Archive archive(&bytes);
    writeOps(archive, ops);
    return bytes;
}

// Reads what `ops` describe and gives back what was actually read, in the same form.
std::vector<Op> readOps(Archive &archive, const std::vector<Op> &ops)
{
    // The owner of objects read for the first time; it frees them also when a later item throws,
    // as happens in the error and truncation cases.
    std::vector<std::unique_ptr<Serializable>> owned;
    // The same objects in reading order, used to recognise a pointer that comes back a second time
    // and to find its position.
    std::vector<Serializable *> seen;
    std::vector<Op> result;
    for (const Op &op : ops) {
        Op r;
        r.kind = op.kind;
        // The signed kinds are widened through a signed 64-bit value, so a long of -1 gets the
        // same 64 one bits that parseScript made from the text.
        if (op.kind == QLatin1String("byte"))
            r.number = archive.readByte();
        else if (op.kind == QLatin1String("word"))
            r.number = archive.readWord();
        else if (op.kind == QLatin1String("long"))
            r.number = quint64(qint64(archive.readLong()));
        else if (op.kind == QLatin1String("dword"))
            r.number = archive.readDword();
        else if (op.kind == QLatin1String("bool"))
            r.number = archive.readBool() ? 1 : 0;
        else if (op.kind == QLatin1String("longlong"))
            r.number = quint64(archive.readLongLong());
        else if (op.kind == QLatin1String("ulonglong"))
            r.number = archive.readULongLong();
        else if (op.kind == QLatin1String("float"))
            r.real = double(archive.readFloat());
        else if (op.kind == QLatin1String("double"))
            r.real = archive.readDouble();
        else if (op.kind == QLatin1String("count"))
            r.number = archive.readCount();
        else if (op.kind == QLatin1String("string"))
            r.text = archive.readString();
        else if (op.kind == QLatin1String("bytes"))
            r.bytes = archive.readBytes(op.bytes.size());
        else {
            // Stays null for ref and null items, which name no class in the script. For an object
            // item the registered class is passed on, so that the archive can check what it finds
            // against it.
            const ClassInfo *required = nullptr;
            if (op.kind == QLatin1String("object"))
                required = ClassRegistry::find(op.className.toLatin1().constData());
            // What was read decides the kind of the result, not what the script expected: a
            // pointer is null, one seen before, or new. A wrong kind therefore shows up as a
            // difference between the lists.
            Serializable *object = archive.readObject(required);
            const auto known = std::find(seen.begin(), seen.end(), object);
            if (!object) {
                r.kind = QStringLiteral("null");
            } else if (known != seen.end()) {
                r.kind = QStringLiteral("ref");
                // Positions count from 1 in scripts, so the object at index 0 is reported as ref
                // 1.
                r.number = quint64(known - seen.begin()) + 1;
            } else {
                // Only a pointer met for the first time is taken over; owning it again for a
                // reference would delete it twice.
                owned.emplace_back(object);
                seen.push_back(object);
                r.kind = QStringLiteral("object");
                r.className = QLatin1String(object->classInfo().name);
                r.number = quint64(qint64(static_cast<TestBase *>(object)->value));
            }
        }
        result.push_back(r);
    }
    return result;
}

struct GoldenCase
{
    QString name;
    QString folder;
    std::vector<Op> ops;
};

// Collects the fixture folders that contain the given marker file, sorted by name. Where
// expected.hex is present the script must succeed, and where error.txt is present reading must
// fail. A chosen folder without script.txt throws.
std::vector<GoldenCase> goldenCases(const QString &fileThatMarksTheKind)
{
    const QDir root(testenv::fixture(QStringLiteral("platform/archive")));
    std::vector<GoldenCase> cases;
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir folder(root.filePath(name));
        if (!folder.exists(fileThatMarksTheKind))
            continue;
        cases.push_back({name, folder.path(), parseScript(readText(folder.filePath(QStringLiteral("script.txt"))))});
    }
    return cases;
}

// --- golden files ----------------------------------------------------------------------------------

TEST(ArchiveGolden, EveryCaseFolderWritesReadsOrFailsAsExpected)
{
    const std::vector<GoldenCase> writeCases = goldenCases(QStringLiteral("expected.hex"));
    const std::vector<GoldenCase> errorCases = goldenCases(QStringLiteral("error.txt"));
    // Without these checks a missing fixture directory would leave the loops below empty and the
    // test would pass without testing anything.
    ASSERT_FALSE(writeCases.empty());
    ASSERT_FALSE(errorCases.empty());

    for (const GoldenCase &c : writeCases) {
        SCOPED_TRACE(c.name.toStdString());
        const QByteArray expected = parseHex(readText(c.folder + QStringLiteral("/expected.hex")));

        const QByteArray written = writeOps(c.ops);
        EXPECT_EQ(written.toHex(' '), expected.toHex(' '));

        // Through a device as well as into memory.
        QByteArray deviceBytes;
        {
            // The archive is declared after the buffer, so it is destroyed first, while its device
            // is still open. The bytes are compared once both are gone.
            QBuffer buffer(&deviceBytes);
            ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
            Archive archive(&buffer, Archive::Mode::store);
            writeOps(archive, c.ops);
        }
        EXPECT_EQ(deviceBytes, expected);

        // write -> read -> write gives the same bytes.
        Archive loader(expected);
        const std::vector<Op> read = readOps(loader, c.ops);
        EXPECT_EQ(read, c.ops);
        // Equal items are not enough: bytes left over would mean that the script and the file do
        // not describe the same record.
        EXPECT_TRUE(loader.atEnd());
        // Writes from the items that were read, not from the script, so a value lost in reading
        // changes the bytes here.
        EXPECT_EQ(writeOps(read), expected);

        // QBuffer needs an array it may modify, so it gets a copy of the const expected bytes.
        QByteArray deviceInput = expected;
        QBuffer input(&deviceInput);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        Archive deviceLoader(&input, Archive::Mode::load);
        EXPECT_EQ(readOps(deviceLoader, c.ops), c.ops);
        EXPECT_TRUE(deviceLoader.atEnd());
    }

    for (const GoldenCase &c : errorCases) {
        SCOPED_TRACE(c.name.toStdString());
        const QByteArray input = parseHex(readText(c.folder + QStringLiteral("/input.hex")));
        // Trimmed because a text file usually ends with a line break, which kindName does not
        // return.
        const std::string expectedKind = readText(c.folder + QStringLiteral("/error.txt")).trimmed().toStdString();
        // The archive is built inside the lambda so that an exception from its constructor would
        // be counted as well.
        EXPECT_EQ(thrownKind([&] {
                      Archive archive(input);
                      readOps(archive, c.ops);
                  }),
                  expectedKind);
    }
}

TEST(ArchiveGolden, EveryTruncatedPrefixEndsWithEndOfFile)
{
    const std::vector<GoldenCase> cases = goldenCases(QStringLiteral("expected.hex"));
    ASSERT_FALSE(cases.empty());
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QByteArray expected = parseHex(readText(c.folder + QStringLiteral("/expected.hex")));
        // The full length is left out, since that input reads without an error. Any shorter prefix
        // has to fail because the scripts use their input to the last byte, which the test above
        // checks with atEnd.
        for (qsizetype length = 0; length < expected.size(); ++length) {
            const std::string kind = thrownKind([&] {
                // fromRawData does not copy, so trying all the lengths stays cheap; expected
                // outlives the archive that points into it.
                Archive archive(QByteArray::fromRawData(expected.constData(), length));
                readOps(archive, c.ops);
            });
            // One report per case is enough, as a fault at one length tends to repeat at the
            // following ones.
            if (kind != "endOfFile") {
                ADD_FAILURE() << "prefix of " << length << " bytes gave " << kind;
                break;
            }
        }
    }
}

// --- objects ---------------------------------------------------------------------------------------

QByteArray versionableRecord(quint16 schema)
{
    // Built by hand because writeObject stores the class's current schema, 2 for V, and the test
    // needs others.
    QByteArray bytes;
    Archive archive(&bytes);
    // The record of a new class: the tag 0xFFFF, the schema, the length of the name, the name
    // itself, and then the object's own data, here the value 9.
    archive.writeWord(0xFFFF);
    archive.writeWord(schema);
    archive.writeWord(1);
    archive.writeBytes("V");
    archive.writeLong(9);
    return bytes;
}

TEST(ArchiveObjects, VersionableClassReadsEveryStoredSchemaAndTellsWhichOne)
{
    // 0 and 1 are older than the 2 that V is registered with, and 7 is newer; a versionable class
    // is handed the record in each case.
    for (const quint16 schema : {quint16(0), quint16(1), quint16(2), quint16(7)}) {
        SCOPED_TRACE(schema);
        Archive archive(versionableRecord(schema));
        // No object is being read yet. The same check after the read shows that the schema does
        // not stay behind for the next caller.
        EXPECT_EQ(archive.getObjectSchema(), Archive::noSchema);
        std::unique_ptr<V> object(archive.readObject<V>());
        ASSERT_TRUE(object);
        EXPECT_EQ(object->value, 9);
        EXPECT_EQ(object->loadedSchema, schema);
        EXPECT_EQ(archive.getObjectSchema(), Archive::noSchema);
    }
}

TEST(ArchiveObjects, NestedObjectsRoundTripAndTheOuterSchemaComesBack)
{
    auto inner = std::make_unique<Holder>();
    inner->value = 2;
    inner->child = std::make_unique<V>();
    inner->child->value = 3;
    Holder outer;
    outer.value = 1;
    // Two characters that Windows-1252 has and one, U+2248, that it does not have, so the label
    // cannot be stored with one byte per character.
    outer.label = QStringLiteral("Gr\u00FC\u00DFe \u2248");
    outer.child = std::move(inner);

    QByteArray bytes;
    {
        Archive archive(&bytes);
        // The first write stores the whole tree. The next two name objects already stored, the
        // second of them one that was written only as a child, so they become references.
        archive.writeObject(&outer);
        archive.writeObject(&outer);
        archive.writeObject(outer.child.get());
    }

    Archive archive(bytes);
    std::unique_ptr<Holder> read(archive.readObject<Holder>());
    ASSERT_TRUE(read);
    // Compared as raw pointers and not wrapped: these reads return objects that read and its child
    // already own.
    EXPECT_EQ(archive.readObject<Holder>(), read.get());
    EXPECT_EQ(archive.readObject<Holder>(), read->child.get());
    EXPECT_TRUE(archive.atEnd());

    EXPECT_EQ(read->label, outer.label);
    // 5 is Holder's schema, seen after a child was read. In the outer holder the child is itself a
    // Holder, so only the inner one, whose V child has schema 2, can tell the two schemas apart.
    EXPECT_EQ(read->schemaAfterChild, 5u);
    auto *readInner = dynamic_cast<Holder *>(read->child.get());
    ASSERT_TRUE(readInner);
    EXPECT_EQ(readInner->value, 2);
    EXPECT_EQ(readInner->schemaAfterChild, 5u);
    auto *readV = dynamic_cast<V *>(readInner->child.get());
    ASSERT_TRUE(readV);
    EXPECT_EQ(readV->value, 3);
    EXPECT_EQ(readV->loadedSchema, 2u);

    // Writing the loaded tree in the same order must give identical bytes, which also shows that
    // the shared objects were not duplicated by loading.
    QByteArray again;
    {
        Archive writer(&again);
        writer.writeObject(read.get());
        writer.writeObject(read.get());
        writer.writeObject(read->child.get());
    }
    EXPECT_EQ(again, bytes);

    // A nested record cut anywhere fails cleanly, whatever it had built so far.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        EXPECT_EQ(thrownKind([&] {
                      Archive cut(QByteArray::fromRawData(bytes.constData(), length));
                      // Owns the tree if the cut falls in one of the two references behind it.
                      // Those two results are dropped because they point into this tree.
                      std::unique_ptr<Serializable> first(cut.readObject());
                      cut.readObject();
                      cut.readObject();
                  }),
                  "endOfFile")
            << length;
    }
}

TEST(ArchiveObjects, RefusingBackReferencesStillAllowsNewAndNullObjects)
{
    A first;
    first.value = 1;
    QByteArray bytes;
    {
        Archive archive(&bytes);
        archive.writeObject(&first);
        archive.writeObject(nullptr);
        archive.writeObject(&first);
    }

    {
        // With the default setting the same bytes read without an error, so the failure below
        // comes from the refusal and not from the data.
        Archive archive(bytes);
        std::unique_ptr<A> read(archive.readObject<A>());
        EXPECT_EQ(archive.readObject<A>(), nullptr);
        EXPECT_EQ(archive.readObject<A>(), read.get());
    }

    Archive archive(bytes);
    archive.setRefuseBackReferences(true);
    std::unique_ptr<A> read(archive.readObject<A>());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, 1);
    // Null is stored as a tag of its own and refers to no object, so it must pass although
    // references are refused.
    EXPECT_EQ(archive.readObject<A>(), nullptr);
    EXPECT_EQ(thrownKind([&] { archive.readObject<A>(); }), "badIndex");
}

TEST(ArchiveObjects, IndexesFromTheBigRangeTakeTheLongTags)
{
    // Class A takes index 1 and its objects 2..0x7FFE; class B then takes 0x7FFF, its object 0x8000.
    std::vector<std::unique_ptr<A>> as;
    // 0x7FFD objects from index 2 on end at 2 + 0x7FFD - 1 = 0x7FFE, the last index that the final
    // check still finds in a single word.
    for (int i = 0; i < 0x7FFD; ++i) {
        as.push_back(std::make_unique<A>());
        as.back()->value = i;
    }
    B b;
    b.value = -1;
    B secondB;
    secondB.value = -2;

    QByteArray bytes;
    {
        Archive archive(&bytes);
        for (const auto &a : as)
            archive.writeObject(a.get());
        archive.writeObject(&b);
        // An archive in memory appends to the array at once, so its size marks where the next
        // three writes begin while the archive is still open.
        const qsizetype tail = bytes.size();
        archive.writeObject(&secondB);
        archive.writeObject(&b);
        archive.writeObject(as.back().get());
        // secondB: the escape word 0x7FFF, then 0x80007FFF, which is class index 0x7FFF with the
        // top bit marking a class, then the value -2. b: the escape and its plain index 0x8000.
        // The last A still fits the short form as 0x7FFE. Numbers are stored low byte first.
        EXPECT_EQ(bytes.mid(tail).toHex(' '),
                  parseHex(QStringLiteral("FF7F FF7F0080 FEFFFFFF  FF7F 00800000  FE7F")).toHex(' '));
    }

    Archive archive(bytes);
    std::vector<std::unique_ptr<Serializable>> owned;
    for (int i = 0; i < 0x7FFD; ++i) {
        owned.emplace_back(archive.readObject<A>());
        ASSERT_EQ(static_cast<A *>(owned.back().get())->value, i);
    }
    std::unique_ptr<B> readB(archive.readObject<B>());
    std::unique_ptr<B> readSecondB(archive.readObject<B>());
    EXPECT_EQ(readSecondB->value, -2);
    EXPECT_EQ(archive.readObject<B>(), readB.get());
    EXPECT_EQ(archive.readObject<A>(), owned.back().get());
    EXPECT_TRUE(archive.atEnd());
}

TEST(ArchiveObjects, ObjectsNestedBeyondTheLimitAreRefusedWithoutExhaustingTheStack)
{
    // Holders each holding the next, the innermost holding nothing.
    const auto nested = [](int depth) {
        // The stream is written level by level in a loop. Building 100000 real holders and writing
        // them would recurse just as deeply in the test itself.
        QByteArray bytes;
        Archive archive(&bytes);
        for (int level = 0; level < depth; ++level) {
            if (level == 0) {
                // Only the outermost record introduces the class, with schema 5 and the six
                // letters of its name, and so gives it index 1.
                archive.writeWord(0xFFFF);
                archive.writeWord(5);
                archive.writeWord(6);
                archive.writeBytes("Holder");
            } else {
                // Class tag 0x8000 combined with index 1: another new Holder, without its name.
                archive.writeWord(0x8001);
            }
            // The fields follow Holder::serialize: value, version word, label. The child comes
            // last, so the next level simply continues the stream and no level needs closing
            // bytes.
            archive.writeLong(level);
            archive.writeWord(1);
            archive.writeString(QString());
        }
        // Ends the chain as the child of the innermost holder.
        archive.writeObject(nullptr);
        return bytes;
    };

    {
        // A depth of exactly maxNestingDepth must still load, so the limit counts the outermost
        // object and is itself allowed.
        Archive archive(nested(Archive::maxNestingDepth));
        std::unique_ptr<Holder> outer(archive.readObject<Holder>());
        ASSERT_TRUE(outer);
        int depth = 0;
        for (const TestBase *level = outer.get(); level; level = static_cast<const Holder *>(level)->child.get())
            ++depth;
        EXPECT_EQ(depth, Archive::maxNestingDepth);
    }
    EXPECT_EQ(thrownKind([&] {
                  Archive archive(nested(100000));
                  std::unique_ptr<Serializable>(archive.readObject());
              }),
              "generic");
}

TEST(ArchiveObjects, ClassesThatCannotBeMadeByNameAreNeitherWrittenNorRead)
{
    // Writing is refused too, because the record could not be loaded again.
    Unmakeable object(4);
    QByteArray bytes;
    EXPECT_EQ(thrownKind([&] {
                  Archive archive(&bytes);
                  archive.writeObject(&object);
              }),
              "badClass");

    // A class whose name another class holds would read back as that other class.
    class Impostor : public TestBase
    {
    public:
        const ClassInfo &classInfo() const override
        {
            // This information has a working factory, the one for A, so the refusal can only come
            // from the name belonging to another registered class.
            static const ClassInfo info{"A", 0, false, &TestBase::staticClassInfo(),
                                        platform::detail::factoryOf<A>()};
            return info;
        }
    };
    Impostor impostor;
    EXPECT_EQ(thrownKind([&] {
                  QByteArray out;
                  Archive archive(&out);
                  archive.writeObject(&impostor);
              }),
              "badClass");

    // A well-formed record: new class, schema 0, a name of 0x000A = 10 letters and the value 4.
    // The schema matches the registered one, so what fails is the missing factory.
    const QByteArray named = parseHex(QStringLiteral("FFFF 0000 0A00 \"Unmakeable\" 04000000"));
    EXPECT_EQ(thrownKind([&] {
                  Archive archive(named);
                  std::unique_ptr<Serializable>(archive.readObject());
              }),
              "badClass");
}

// --- strings and counts ----------------------------------------------------------------------------

TEST(ArchiveStrings, EveryWindows1252ByteSurvivesAReadAndAWrite)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    QByteArray bytes;
    {
        Archive archive(&bytes);
        // A length of 256 does not fit the one-byte form, so the marker 0xFF is followed by the
        // length as a word. The bytes include 0, which must not end the string.
        archive.writeByte(0xFF);
        archive.writeWord(0x0100);
        archive.writeBytes(all);
    }

    Archive archive(bytes);
    const QString text = archive.readString();
    // One character per byte. The samples below include 0x81, to which Windows-1252 assigns no
    // character and which maps to the control character of the same number.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x41), QChar(u'A'));
    EXPECT_EQ(text.at(0x80), QChar(u'\u20AC'));
    EXPECT_EQ(text.at(0x81), QChar(u'\u0081'));
    EXPECT_EQ(text.at(0x8C), QChar(u'\u0152'));
    EXPECT_EQ(text.at(0x9F), QChar(u'\u0178'));
    EXPECT_EQ(text.at(0xA0), QChar(u'\u00A0'));
    EXPECT_EQ(text.at(0xFF), QChar(u'\u00FF'));

    QByteArray again;
    Archive writer(&again);
    // The same bytes come back only if the writer picks the one-byte form again for text that fits
    // Windows-1252, and maps the unassigned bytes back as well.
    writer.writeString(text);
    EXPECT_EQ(again, bytes);
}

TEST(ArchiveCounts, EachTierIsWrittenAsTheFormatSays)
{
    // The values lie on both sides of each border. 0xFFFF and 0xFFFFFFFF announce a wider field,
    // so they cannot stand for themselves: 0xFFFE takes one word, 0xFFFF takes the marker and a
    // dword, and 0xFFFFFFFF takes both markers and eight bytes.
    const struct
    {
        quint64 count;
        const char *hex;
    } cases[] = {
        {0, "0000"},
        {0xFFFE, "FEFF"},
        {0xFFFF, "FFFF FFFF0000"},
        {0x10000, "FFFF 00000100"},
        {0xFFFFFFFE, "FFFF FEFFFFFF"},
        {0xFFFFFFFF, "FFFF FFFFFFFF FFFFFFFF00000000"},
        {0x123456789AULL, "FFFF FFFFFFFF 9A78563412000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        QByteArray bytes;
        Archive archive(&bytes);
        archive.writeCount(c.count);
        EXPECT_EQ(bytes.toHex(' '), parseHex(QString::fromLatin1(c.hex)).toHex(' '));
    }
}

TEST(ArchiveLimits, DeclaredSizesBeyondTheCapsAreRefusedEvenWhenTheBytesAreThere)
{
    const quint64 tooMany = Archive::maxCount + 1;
    QByteArray countBytes;
    {
        Archive archive(&countBytes);
        archive.writeCount(tooMany);
        // As many bytes as declared really follow, so the refusal must come from the cap; without
        // them, running out of data could be the cause.
        archive.writeBytes(QByteArray(qsizetype(tooMany), '\0'));
    }
    EXPECT_EQ(thrownKind([&] {
                  Archive archive(countBytes);
                  archive.readCount();
              }),
              "generic");

    // The cap applies to reading: writing the longer string succeeds and supplies the input for
    // the read that must fail.
    const qsizetype tooLong = Archive::maxStringLength + 1;
    QByteArray stringBytes;
    {
        Archive archive(&stringBytes);
        archive.writeString(QString(tooLong, u'x'));
    }
    EXPECT_EQ(thrownKind([&] {
                  Archive archive(stringBytes);
                  archive.readString();
              }),
              "generic");

    // A size within the caps but larger than the input is an ordinary end of file, a different
    // kind from the two above.
    EXPECT_EQ(thrownKind([&] {
                  Archive archive(QByteArray(4, '\0'));
                  archive.readBytes(5);
              }),
              "endOfFile");
}

// --- use and devices -------------------------------------------------------------------------------

TEST(ArchiveUse, ReadingWhileStoringWritingWhileLoadingAndClosedDevicesAreRefused)
{
    QByteArray bytes;
    EXPECT_EQ(thrownKind([&] {
                  Archive archive(&bytes);
                  archive.readLong();
              }),
              "generic");
    EXPECT_EQ(thrownKind([&] {
                  Archive archive(QByteArray(4, '\0'));
                  archive.writeLong(1);
              }),
              "generic");
    // Here and in the next case the constructor itself has to throw, as nothing is read or written
    // afterwards.
    EXPECT_EQ(thrownKind([&] {
                  QBuffer closed;
                  Archive archive(&closed, Archive::Mode::load);
              }),
              "fileError");
    EXPECT_EQ(thrownKind([&] {
                  QBuffer readOnly(&bytes);
                  // Open, but in the wrong direction for storing.
                  readOnly.open(QIODevice::ReadOnly);
                  Archive archive(&readOnly, Archive::Mode::store);
              }),
              "fileError");
}

// --- edges: files and messages ---------------------------------------------------------------------

TEST(ArchiveFiles, AFailedAtomicWriteLeavesTheOldFileAndNoLeftovers)
{
    const QString dir = testenv::scratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("Routine.script"));
    writeBytes(path, "old contents");

    QString error;
    // The callback throws after part of a record was written, so the old contents survive only if
    // the new bytes stay out of the target until the callback has finished.
    EXPECT_FALSE(platform::writeArchiveFileAtomically(
        path,
        [](Archive &archive) {
            archive.writeString(QStringLiteral("half a record"));
            throw ArchiveException(ArchiveException::Kind::generic, QStringLiteral("step 3"));
        },
        &error));
    EXPECT_EQ(readBytes(path), QByteArray("old contents"));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("step 3"))) << error.toStdString();
    // A temporary file left behind would appear here as a second name.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("Routine.script")});

    // Not an ArchiveException: running out of memory also has to come back as false with a
    // message, without leaving the helper as an exception.
    EXPECT_FALSE(platform::writeArchiveFileAtomically(
        path, [](Archive &) { throw std::bad_alloc(); }, &error));
    EXPECT_EQ(readBytes(path), QByteArray("old contents"));
    EXPECT_TRUE(error.contains(QStringLiteral("memory"))) << error.toStdString();

    EXPECT_TRUE(platform::writeArchiveFileAtomically(
        path, [](Archive &archive) { archive.writeString(QStringLiteral("new")); }, &error));
    // The byte 3 is the string's length. The hex escape ends at n, which is no hex digit; a text
    // beginning with a to f would be swallowed into it.
    EXPECT_EQ(readBytes(path), QByteArray("\x03new"));

    const QString missingFolder = QDir(dir).filePath(QStringLiteral("missing/Routine.script"));
    EXPECT_FALSE(platform::writeArchiveFileAtomically(
        missingFolder, [](Archive &archive) { archive.writeLong(1); }, &error));
    EXPECT_TRUE(error.contains(missingFolder)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(missingFolder));
}

TEST(ArchiveFiles, AShortWriteLeavesTheOldFileAndSaysWhy)
{
    const QString dir = testenv::scratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("Routine.script"));
    writeBytes(path, "old contents");

    QString error;
    bool written = true;
    {
        // 12000 bytes against a limit of 8192 make the write fail part of the way. The limit lasts
        // only for this block, so the checks below run without it.
        const testenv::FileSizeLimit limit(8192);
        ASSERT_TRUE(limit.active());
        written = platform::writeArchiveFileAtomically(
            path, [](Archive &archive) { archive.writeBytes(QByteArray(12000, 'r')); }, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path), QByteArray("old contents"));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // EFBIG is the system error for a file grown past its limit; the message has to carry this
    // cause and not just say that writing failed.
    EXPECT_TRUE(error.contains(platform::systemErrorText(EFBIG))) << error.toStdString();
    // Hidden files are listed too, so a temporary file whose name starts with a dot would be
    // noticed.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Routine.script")});
}

TEST(ArchiveFiles, ReadingAFileGivesItsRecordOrAClearMessage)
{
    const QString dir = testenv::scratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("PatternFile.pat"));
    ASSERT_TRUE(platform::writeArchiveFileAtomically(path, [](Archive &archive) {
        archive.writeString(QStringLiteral("Pattern \u2248"));
        archive.writeDouble(2.5);
    }));

    QString text;
    double number = 0;
    QString error;
    EXPECT_TRUE(platform::readArchiveFile(
        path,
        [&](Archive &archive) {
            text = archive.readString();
            number = archive.readDouble();
            EXPECT_TRUE(archive.atEnd());
        },
        &error));
    EXPECT_EQ(text, QStringLiteral("Pattern \u2248"));
    EXPECT_EQ(number, 2.5);

    // One byte short.
    QByteArray bytes = readBytes(path);
    // The cut takes the last byte of the double, so the string still reads and the failure comes
    // from the second item.
    bytes.chop(1);
    writeBytes(path, bytes);
    EXPECT_FALSE(platform::readArchiveFile(
        path,
        [&](Archive &archive) {
            archive.readString();
            archive.readDouble();
        },
        &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("ends before"))) << error.toStdString();

    const QString missing = QDir(dir).filePath(QStringLiteral("none.pat"));
    // The callback does nothing, so the failure can only come from opening the file.
    EXPECT_FALSE(platform::readArchiveFile(missing, [](Archive &) {}, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
}

TEST(ArchiveFiles, MemoryEdgesKeepTheTargetOnFailureAndNameTheClass)
{
    QByteArray bytes = "untouched";
    QString error;
    EXPECT_FALSE(platform::writeArchiveBytes(
        &bytes,
        [](Archive &archive) {
            // A valid write comes first, so there are bytes that could have reached the target
            // before the wrong call throws. The target must keep its old contents all the same.
            archive.writeLong(1);
            archive.readLong();
        },
        &error));
    EXPECT_EQ(bytes, QByteArray("untouched"));
    EXPECT_FALSE(error.isEmpty());

    // The error argument may be left out. The word is stored low byte first, so 0x1234 becomes 34
    // 12.
    EXPECT_TRUE(platform::writeArchiveBytes(&bytes, [](Archive &archive) { archive.writeWord(0x1234); }));
    EXPECT_EQ(bytes, QByteArray("\x34\x12"));

    // A new-class record with an eight-letter name that is not registered. The message has to name
    // the class, as the reader of the message cannot tell it from the bytes.
    const QByteArray unknown = parseHex(QStringLiteral("FFFF 0000 0800 \"CUnknown\" 01000000"));
    EXPECT_FALSE(platform::readArchiveBytes(
        unknown, [](Archive &archive) { std::unique_ptr<Serializable>(archive.readObject()); }, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("CUnknown"))) << error.toStdString();
}

// --- registry --------------------------------------------------------------------------------------

TEST(ClassRegistryTest, FindsClassesByExactNameAndKnowsTheirAncestry)
{
    // Compares addresses: the registry hands out the class's own information and not a copy.
    EXPECT_EQ(ClassRegistry::find("A"), &A::staticClassInfo());
    EXPECT_EQ(ClassRegistry::find("a"), nullptr);
    EXPECT_EQ(ClassRegistry::find("Serializable"), nullptr);
    EXPECT_EQ(ClassRegistry::find(""), nullptr);

    EXPECT_TRUE(V::staticClassInfo().versionable);
    EXPECT_FALSE(A::staticClassInfo().versionable);
    EXPECT_EQ(Holder::staticClassInfo().schema, 5);
    EXPECT_EQ(Unmakeable::staticClassInfo().create, nullptr);

    EXPECT_TRUE(A::staticClassInfo().isDerivedFrom(TestBase::staticClassInfo()));
    EXPECT_TRUE(A::staticClassInfo().isDerivedFrom(Serializable::staticClassInfo()));
    // A class counts as derived from itself, which lets a read that asks for A accept an A.
    EXPECT_TRUE(A::staticClassInfo().isDerivedFrom(A::staticClassInfo()));
    EXPECT_FALSE(A::staticClassInfo().isDerivedFrom(B::staticClassInfo()));
    EXPECT_FALSE(TestBase::staticClassInfo().isDerivedFrom(A::staticClassInfo()));

    B b;
    EXPECT_TRUE(b.isKindOf(TestBase::staticClassInfo()));
    EXPECT_FALSE(b.isKindOf(A::staticClassInfo()));
}

TEST(ClassRegistryTest, RefusesNamesTheArchiveCannotHoldAndNamesAlreadyTaken)
{
    // These are static because the registry hands back the address it was given, so an entry that
    // it accepts must outlive the test. longName comes first, as tooLong points into its
    // characters.
    static const std::string longName(64, 'X');
    static const ClassInfo tooLong{longName.c_str(), 0, false, &TestBase::staticClassInfo(), nullptr};
    static const ClassInfo withSpace{"Two words", 0, false, &TestBase::staticClassInfo(), nullptr};
    static const ClassInfo otherA{"A", 0, false, &TestBase::staticClassInfo(), nullptr};
    static const ClassInfo fresh{"CFreshForTest", 0, false, &TestBase::staticClassInfo(), nullptr};

    EXPECT_FALSE(ClassRegistry::add(tooLong));
    EXPECT_FALSE(ClassRegistry::add(withSpace));
    EXPECT_FALSE(ClassRegistry::add(otherA));
    // The refused entry must not have replaced the class that held the name.
    EXPECT_EQ(ClassRegistry::find("A"), &A::staticClassInfo());

    EXPECT_TRUE(ClassRegistry::add(fresh));
    // Adding the same object again succeeds; only a different one under a taken name is refused.
    // Nothing here removes the entry, so this name should not be used elsewhere in the test
    // program.
    EXPECT_TRUE(ClassRegistry::add(fresh));
    EXPECT_EQ(ClassRegistry::find("CFreshForTest"), &fresh);
}

} // namespace
