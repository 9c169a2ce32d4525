/*
 * Checks the stored form of a multifield setup, whose one serialize method both writes and reads:
 * an archive made on a pointer to bytes collects them, one made from bytes is read. Bytes come
 * from written(), from olderRecord(), which lays a record out by hand and so does not depend on
 * the writer, or from a golden hex file. previousSetup() supplies a setup that is already filled
 * in, so a test can tell a field the read left alone from one it reset. The tests go from the
 * exact bytes of a default setup through the older versions and a round trip to cut records and
 * the golden file.
 */
#include "HexFixtures.h"
#include "platform/Archive.h"
#include "routine/editor/RoutineMultifieldSetup.h"

#include <gtest/gtest.h>

using platform::Archive;

namespace {

// The cast is needed because serialize also reads into the object and so is not const; with an
// archive that writes, the callers here rely on the setup staying as it was.
QByteArray written(const CRoutineMultifieldSetup &setup)
{
    QByteArray bytes;
    Archive archive(&bytes);
    const_cast<CRoutineMultifieldSetup &>(setup).serialize(archive);
    return bytes;
}

// A record of the given version as that version wrote it, field by field, with values unlike the
// defaults so each read field shows.
QByteArray olderRecord(qint32 version, qint32 legacyMode = 0, qint32 mode = 2)
{
    QByteArray bytes;
    Archive a(&bytes);
    a.writeLong(version);
    a.writeLong(4);      // count X
    a.writeLong(3);      // count Y
    a.writeLong(1);      // distance mode
    a.writeDouble(2.5);  // distance X
    a.writeDouble(3.5);  // distance Y
    a.writeDouble(0.0);  // reserved
    a.writeLong(1);
    a.writeLong(1);
    a.writeLong(2);      // stepping kind
    a.writeDouble(0.75); // custom distance
    a.writeLong(1);
    a.writeBool(true);   // validate
    // Each version only adds to the end of the one before, so the checks use >= and add up: a
    // version 3 record has the common part, the one word of version 2 and the three words of
    // version 3.
    if (version >= 2)
        a.writeLong(1);
    if (version >= 3) {
        a.writeLong(1);
        a.writeLong(0);
        a.writeLong(0);
    }
    if (version >= 4) {
        a.writeString(QStringLiteral("thou"));
        a.writeString(QStringLiteral("thou"));
    }
    if (version >= 5) {
        // Versions 5 and 6 take the mode from this word. Version 7 still carries it, but the word
        // at the very end decides: legacy 1 with a last word of 2 reads as mode 2, not 0.
        a.writeLong(legacyMode);
        a.writeLong(0);
        a.writeBool(true); // custom counts
        a.writeLong(12);   // fixed number
        a.writeLong(6);    // custom X
        a.writeLong(2);    // custom Y
    }
    if (version >= 6) {
        a.writeLong(3); // start
        a.writeLong(8); // end
    }
    if (version >= 7)
        a.writeLong(mode);
    return bytes;
}

// What the step list's setup held before the file was read.
CRoutineMultifieldSetup previousSetup()
{
    // The values differ from those olderRecord writes (99 against 12 fixed fields, steps 1 and 2
    // against 3 and 8), so a result shows whether it came from the record or was kept.
    CRoutineMultifieldSetup setup;
    setup.m_nMode = CRoutineMultifieldSetup::ModePattern;
    setup.m_bUseCustomFieldCounts = false;
    setup.m_nFixedNumberOfFields = 99;
    setup.m_nCustomFieldCountX = 9;
    setup.m_nCustomFieldCountY = 8;
    setup.m_nStartStep = 1;
    setup.m_nEndStep = 2;
    setup.m_strDistanceUnit = QStringLiteral("mm");
    return setup;
}

} // namespace

TEST(RoutineMultifieldSetupTest, WritesVersionSevenWithDefaultsByteForByte)
{
    // Compared as hex text, so a failure shows which bytes differ. A change to the order, the
    // width or the default of a stored field breaks this test, and with it the records already
    // saved.
    const QByteArray expected = QByteArray::fromHex(
        "07000000" "01000000" "01000000" "00000000"
        "000000000000f03f" "000000000000f03f" "0000000000000000"
        "01000000" "01000000" "00000000" "0000000000000000" "01000000" "00000000"
        "01000000" "01000000" "00000000" "00000000"
        "026d6d" "026d6d"
        "00000000" "00000000" "00000000" "01000000" "01000000" "01000000"
        "ffffffff" "ffffffff" "00000000");
    EXPECT_EQ(written(CRoutineMultifieldSetup()).toHex(), expected.toHex());
}

TEST(RoutineMultifieldSetupTest, ReadsEveryVersionKeepingWhatTheVersionDoesNotCarry)
{
    struct Case
    {
        qint32 version;
        qint32 legacyMode;
        QString distanceUnit;
        int mode;
        bool customCounts;
        int fixed;
        int start;
        int end;
    };
    const CRoutineMultifieldSetup before = previousSetup();
    const Case cases[] = {
        // Versions before 5: units are "mm" (version 4 reads its strings and drops them); the rest kept.
        {1, 0, "mm", 2, false, 99, 1, 2},
        {2, 0, "mm", 2, false, 99, 1, 2},
        {3, 0, "mm", 2, false, 99, 1, 2},
        {4, 0, "mm", 2, false, 99, 1, 2},
        // Versions 5 and 6: the legacy word 1 gives mode 0, any other value mode 1.
        {5, 1, "thou", 0, true, 12, 1, 2},
        {5, 0, "thou", 1, true, 12, 1, 2},
        {6, 1, "thou", 0, true, 12, 3, 8},
        {6, 7, "thou", 1, true, 12, 3, 8},
        // Version 7: the mode word at the end decides.
        {7, 1, "thou", 2, true, 12, 3, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " legacy " << c.legacyMode);
        // Each case starts from a new copy, so nothing read by one version can pass for a value
        // kept by the next.
        CRoutineMultifieldSetup setup = before;
        Archive archive(olderRecord(c.version, c.legacyMode));
        setup.serialize(archive);
        // A value the reader drops must still be consumed; a reader that skipped the strings of
        // version 4 would stop short of the end here.
        EXPECT_TRUE(archive.atEnd());
        EXPECT_EQ(setup.m_nFieldCountX, 4);
        EXPECT_EQ(setup.m_nFieldCountY, 3);
        EXPECT_EQ(setup.m_dDistanceX, 2.5);
        EXPECT_EQ(setup.m_dCustomDistance, 0.75);
        EXPECT_TRUE(setup.m_bValidateEachField);
        EXPECT_EQ(setup.m_strDistanceUnit, c.distanceUnit);
        EXPECT_EQ(setup.m_strCustomDistanceUnit, c.distanceUnit);
        EXPECT_EQ(setup.m_nMode, c.mode);
        EXPECT_EQ(setup.m_bUseCustomFieldCounts, c.customCounts);
        EXPECT_EQ(setup.m_nFixedNumberOfFields, c.fixed);
        EXPECT_EQ(setup.m_nStartStep, c.start);
        EXPECT_EQ(setup.m_nEndStep, c.end);
    }
}

TEST(RoutineMultifieldSetupTest, RoundTripKeepsEveryFieldAndPatternMode)
{
    CRoutineMultifieldSetup setup;
    setup.m_nFieldCountX = 5;
    setup.m_nFieldCountY = 7;
    setup.m_dDistanceX = 0.125;
    setup.m_bValidateEachField = true;
    setup.m_strCustomDistanceUnit = QStringLiteral("thou");
    setup.m_nStartStep = 2;
    setup.m_nEndStep = 4;
    setup.m_nMode = CRoutineMultifieldSetup::ModePattern;
    const QByteArray bytes = written(setup);

    CRoutineMultifieldSetup read;
    Archive archive(bytes);
    read.serialize(archive);
    EXPECT_TRUE(archive.atEnd());
    EXPECT_EQ(read.Dump(), setup.Dump());
    EXPECT_EQ(read.m_nMode, CRoutineMultifieldSetup::ModePattern);
    // Writing the setup that was read must give the first bytes again, a check that does not
    // depend on what Dump lists.
    EXPECT_EQ(written(read), bytes);

    // A copy is the whole record.
    CRoutineMultifieldSetup copy;
    copy = setup;
    EXPECT_EQ(written(copy), bytes);
}

TEST(RoutineMultifieldSetupTest, RecordCutShortFailsAndChangesNothing)
{
    const QByteArray bytes = olderRecord(7);
    const CRoutineMultifieldSetup before = previousSetup();
    // The lengths run from 0, the empty record, to one byte less than the whole, so the read fails
    // at every possible cut. The setup must come out unchanged even when only the last word is
    // missing, so serialize may not leave a half-read record behind.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        CRoutineMultifieldSetup setup = before;
        Archive archive(bytes.left(length));
        EXPECT_THROW(setup.serialize(archive), platform::ArchiveException) << length;
        EXPECT_EQ(setup.Dump(), before.Dump()) << length;
    }
}

// Every field apart from its neighbours, so that no two fields can trade places unseen
// (tests/data/records/README.md): written, the golden bytes; read back, every field.
TEST(RoutineMultifieldSetupTest, GoldenRecordWithEveryFieldItsOwnValue)
{
    // The numbers are the fields' positions in the record, where the version is 1: count X is 2,
    // the end step 27. Position 20 is the legacy mode word, which has no field set here, and the
    // two flags at 13 and 22 can only be true.
    CRoutineMultifieldSetup setup;
    setup.m_nFieldCountX = 2;
    setup.m_nFieldCountY = 3;
    setup.m_nDistanceMode = 4;
    setup.m_dDistanceX = 5.5;
    setup.m_dDistanceY = 6.5;
    setup.m_dReservedDistance = 7.5;
    setup.m_nReserved8 = 8;
    setup.m_nReserved9 = 9;
    setup.m_nSteppingKind = 10;
    setup.m_dCustomDistance = 11.5;
    setup.m_nReserved12 = 12;
    setup.m_bValidateEachField = true;
    setup.m_nReserved14 = 14;
    setup.m_nReserved15 = 15;
    setup.m_nReserved16 = 16;
    setup.m_nReserved17 = 17;
    setup.m_strCustomDistanceUnit = QStringLiteral("thou");
    setup.m_strDistanceUnit = QStringLiteral("um");
    setup.m_nReserved21 = 21;
    setup.m_bUseCustomFieldCounts = true;
    setup.m_nFixedNumberOfFields = 23;
    setup.m_nCustomFieldCountX = 24;
    setup.m_nCustomFieldCountY = 25;
    setup.m_nStartStep = 26;
    setup.m_nEndStep = 27;
    setup.m_nMode = CRoutineMultifieldSetup::ModePattern;
    const QByteArray golden = testenv::hexFixture(QStringLiteral("records/multifieldsetup.hex"));
    EXPECT_EQ(written(setup).toHex(' ').toStdString(), golden.toHex(' ').toStdString());

    // Read from the golden bytes rather than from those just written, so a mistake made alike in
    // writing and reading cannot cancel itself out.
    CRoutineMultifieldSetup read;
    Archive archive(golden);
    read.serialize(archive);
    EXPECT_TRUE(archive.atEnd());
    EXPECT_EQ(read.Dump(), setup.Dump());
}
