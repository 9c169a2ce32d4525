// A record's field list writes its fields to a storing archive and reads them from a loading one, in
// one order; the bytes are the archive's own forms, worked out by hand below.

#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <gtest/gtest.h>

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
