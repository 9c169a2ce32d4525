// A record's field list writes its fields to a storing archive and reads them from a loading one, in
// one order; the bytes are the archive's own forms, worked out by hand below.

#include "platform/Archive.h"
#include "platform/FieldDump.h"
#include "platform/RecordFields.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct FieldListRecord
{
    qint32 count = 0;
    double scale = 0.0;
    QString caption;

    void serialize(platform::Archive &archive, quint16 *storedVersion = nullptr)
    {
        platform::RecordFields(archive).version(2, storedVersion).field(count).field(scale).field(caption);
    }
};

} // namespace

TEST(RecordFields, WritesAndReadsTheFieldsInTheirOrder)
{
    FieldListRecord written{-2, 2.5, QStringLiteral("ab")};
    QByteArray bytes;
    {
        platform::Archive archive(&bytes);
        written.serialize(archive);
    }
    // WORD 2; LONG -2; double 2.5; the 8-bit string: its length byte, then its bytes.
    EXPECT_EQ(bytes.toHex(' '), QByteArray("02 00 fe ff ff ff 00 00 00 00 00 00 04 40 02 61 62"));

    FieldListRecord read;
    quint16 version = 0;
    platform::Archive archive(bytes);
    read.serialize(archive, &version);
    EXPECT_TRUE(archive.atEnd());
    EXPECT_EQ(version, 2);
    EXPECT_EQ(read.count, -2);
    EXPECT_EQ(read.scale, 2.5);
    EXPECT_EQ(read.caption, QStringLiteral("ab"));
}

TEST(RecordFields, AnOlderVersionIsReadAndAShortRecordFails)
{
    // A record written by version 1 of the level reads the same fields and says which version it was.
    const QByteArray older = QByteArray::fromHex("010007000000000000000000f03f0178");
    FieldListRecord read;
    quint16 version = 0;
    platform::Archive archive(older);
    read.serialize(archive, &version);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(read.count, 7);
    EXPECT_EQ(read.scale, 1.0);
    EXPECT_EQ(read.caption, QStringLiteral("x"));

    for (qsizetype length = 0; length < older.size(); ++length) {
        SCOPED_TRACE(length);
        platform::Archive truncated(older.left(length));
        FieldListRecord partial;
        try {
            partial.serialize(truncated);
            ADD_FAILURE() << "a short record was read";
        } catch (const platform::ArchiveException &error) {
            EXPECT_EQ(error.kind(), platform::ArchiveException::Kind::endOfFile);
        }
    }
}

namespace {

// One field of every form, in the order the bytes below are worked out in.
struct EveryFormRecord
{
    quint8 byte = 0;
    quint16 word = 0;
    quint32 dword = 0;
    bool flag = false;
    qint64 wide = 0;
    float single = 0.0f;
    std::array<qint32, 2> pair{};
    int kind = 0; // an enumeration's value, stored as a WORD
    std::vector<qint32> list;

    void serialize(platform::Archive &archive)
    {
        platform::RecordFields(archive)
            .field(byte)
            .field(word)
            .field(dword)
            .field(flag)
            .field(wide)
            .field(single)
            .field(pair)
            .as<quint16>(kind)
            .list(list, [](platform::RecordFields &each, qint32 &value) { each.field(value); });
    }
};

QByteArray storeRecord(EveryFormRecord record)
{
    QByteArray bytes;
    platform::Archive archive(&bytes);
    record.serialize(archive);
    return bytes;
}

} // namespace

TEST(RecordFields, EachTypeHasTheArchiveFormOfItsKind)
{
    const QByteArray bytes = storeRecord({0xAB, 0x1234, 0x89ABCDEF, true, -2, 1.5f, {{3, -1}}, 7, {5, 6}});
    // BYTE; WORD; DWORD; BOOL as a LONG 1; 64-bit -2; float 1.5 (3FC00000); two LONGs; the WORD 7; the
    // list's count as a WORD, then its LONGs.
    EXPECT_EQ(bytes.toHex(' '), QByteArray("ab 34 12 ef cd ab 89 01 00 00 00 fe ff ff ff ff ff ff ff 00 00 c0 3f "
                                           "03 00 00 00 ff ff ff ff 07 00 02 00 05 00 00 00 06 00 00 00"));

    // Any non-zero BOOL reads as true.
    QByteArray stored = bytes;
    stored[7] = char(0x40);
    EveryFormRecord read;
    read.list = {9, 9, 9};
    platform::Archive archive(stored);
    read.serialize(archive);
    EXPECT_TRUE(archive.atEnd());
    EXPECT_EQ(read.byte, 0xAB);
    EXPECT_EQ(read.word, 0x1234);
    EXPECT_EQ(read.dword, 0x89ABCDEFu);
    EXPECT_TRUE(read.flag);
    EXPECT_EQ(read.wide, -2);
    EXPECT_EQ(read.single, 1.5f);
    EXPECT_EQ(read.pair, (std::array<qint32, 2>{3, -1}));
    EXPECT_EQ(read.kind, 7);
    EXPECT_EQ(read.list, (std::vector<qint32>{5, 6}));
    EXPECT_EQ(storeRecord(read), bytes);
}

TEST(RecordFields, AFieldRefusedByItsCheckIsNotTaken)
{
    const auto positive = [](qint32 value) {
        if (value <= 0)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic, QStringLiteral("not positive"));
    };
    for (const qint32 stored : {-4, 0, 6}) {
        SCOPED_TRACE(stored);
        QByteArray bytes;
        {
            platform::Archive archive(&bytes);
            qint32 value = stored;
            // Storing writes the value as it is: the check guards what is read.
            platform::RecordFields(archive).field(value, positive);
        }
        ASSERT_EQ(bytes.size(), 4);
        qint32 member = 1;
        platform::Archive archive(bytes);
        if (stored > 0) {
            platform::RecordFields(archive).field(member, positive);
            EXPECT_EQ(member, stored);
        } else {
            EXPECT_THROW(platform::RecordFields(archive).field(member, positive), platform::ArchiveException);
            EXPECT_EQ(member, 1);
        }
    }
}

TEST(RecordFields, FieldsOfALaterVersionAreReadOnlyFromRecordsThatHoldThem)
{
    // Version 2 added the second field; a version 1 record keeps its default.
    struct Record
    {
        qint32 first = 0;
        qint32 added = -1;
        void serialize(platform::Archive &archive)
        {
            platform::RecordFields fields(archive);
            fields.version(2).field(first);
            if (fields.since(2))
                fields.field(added);
        }
    };
    Record current{4, 5};
    QByteArray bytes;
    {
        platform::Archive archive(&bytes);
        current.serialize(archive);
    }
    EXPECT_EQ(bytes.toHex(' '), QByteArray("02 00 04 00 00 00 05 00 00 00"));
    Record readCurrent;
    platform::Archive currentArchive(bytes);
    readCurrent.serialize(currentArchive);
    EXPECT_EQ(readCurrent.added, 5);

    Record readOlder;
    platform::Archive olderArchive(QByteArray::fromHex("010004000000"));
    readOlder.serialize(olderArchive);
    EXPECT_TRUE(olderArchive.atEnd());
    EXPECT_EQ(readOlder.first, 4);
    EXPECT_EQ(readOlder.added, -1);

    // A version outside what the level reads is refused by the version's check.
    const auto oneOrTwo = [](quint16 stored) {
        if (stored != 1 && stored != 2)
            throw platform::ArchiveException(platform::ArchiveException::Kind::badSchema);
    };
    platform::Archive newer(QByteArray::fromHex("0300"));
    try {
        platform::RecordFields(newer).version(2, oneOrTwo);
        ADD_FAILURE() << "version 3 was read";
    } catch (const platform::ArchiveException &error) {
        EXPECT_EQ(error.kind(), platform::ArchiveException::Kind::badSchema);
    }
}

namespace {

// A parameter struct whose labelled field list is its record and its dump.
struct LabelledRecord
{
    qint32 count = 0;
    double scale = 0.0;
    QString caption;
    bool shown = false;

    template <class Fields>
    void fields(Fields &f)
    {
        f.field("count", count).field("scale", scale).field("caption", caption).field("shown", shown);
    }
};

} // namespace

// A label names the field in the dump only: the record's bytes are the plain fields' (worked out by
// hand as above), and the dump shows each field once, in record order, with its label.
TEST(RecordFields, LabelledFieldsStoreThePlainFormAndDumpWithTheirLabels)
{
    LabelledRecord written{-2, 2.5, QStringLiteral("ab"), true};
    QByteArray bytes;
    {
        platform::Archive archive(&bytes);
        platform::RecordFields fields(archive);
        written.fields(fields.version(2));
    }
    EXPECT_EQ(bytes.toHex(' '), QByteArray("02 00 fe ff ff ff 00 00 00 00 00 00 04 40 02 61 62 01 00 00 00"));

    LabelledRecord read;
    platform::Archive archive(bytes);
    platform::RecordFields fields(archive);
    read.fields(fields.version(2));
    EXPECT_TRUE(archive.atEnd());
    EXPECT_EQ(platform::DumpFields(read),
              QStringList({QStringLiteral("count=-2"), QStringLiteral("scale=2.5"), QStringLiteral("caption=ab"),
                           QStringLiteral("shown=1")}));
}

TEST(RecordFields, AVersionStoredAsALongGatesLaterFieldsAlike)
{
    // Version 3 added the second field; the version is a LONG, as some records have it.
    struct Record
    {
        qint32 first = 0;
        qint32 added = -1;
        void serialize(platform::Archive &archive)
        {
            platform::RecordFields fields(archive);
            fields.longVersion(3).field(first);
            if (fields.since(3))
                fields.field(added);
        }
    };
    Record current{4, 5};
    QByteArray bytes;
    {
        platform::Archive archive(&bytes);
        current.serialize(archive);
    }
    EXPECT_EQ(bytes.toHex(' '), QByteArray("03 00 00 00 04 00 00 00 05 00 00 00"));
    const struct
    {
        const char *hex;
        qint32 added;
    } cases[] = {{"030000000400000005000000", 5}, {"0700000004000000ffffffff", -1}, {"0200000004000000", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        Record read;
        platform::Archive archive(QByteArray::fromHex(c.hex));
        read.serialize(archive);
        EXPECT_TRUE(archive.atEnd());
        EXPECT_EQ(read.first, 4);
        EXPECT_EQ(read.added, c.added);
    }
}

TEST(RecordFields, AMemberInAnotherFormIsCheckedAsStored)
{
    // A long stored as a LONG; the check sees the stored value, and a refused one is not taken.
    const auto small = [](qint32 stored) {
        if (stored > 31)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic, QStringLiteral("too big"));
    };
    long member = 7;
    platform::Archive fits(QByteArray::fromHex("1f000000"));
    platform::RecordFields(fits).as<qint32>(member, small);
    EXPECT_EQ(member, 31);
    platform::Archive tooBig(QByteArray::fromHex("20000000"));
    EXPECT_THROW(platform::RecordFields(tooBig).as<qint32>(member, small), platform::ArchiveException);
    EXPECT_EQ(member, 31);
    QByteArray bytes;
    {
        platform::Archive archive(&bytes);
        long stored = 40; // storing writes the member as it is
        platform::RecordFields(archive).as<qint32>(stored, small);
    }
    EXPECT_EQ(bytes.toHex(), QByteArray("28000000"));
}
