/*
 * Pins the stored byte format of the steps and of the value and parameter objects. The step tests
 * create each catalogue class, write it, read it back through ReadStepObject and write it again,
 * comparing dumped fields and bytes; golden folders on disk then hold known records to their
 * fields. Both loops walk stepcatalogue::StepClasses(), so the catalogue test, which compares that
 * list with the class registry, is what makes their coverage complete. The last two tests call
 * serialize directly and compare with bytes spelled out in the test.
 */
#include "FakeStepServices.h"
#include "HexFixtures.h"
#include "ScriptedPromptsGuard.h"
#include "StepBytes.h"
#include "StepGoldenWriter.h"
#include "TestEnvironment.h"
#include "platform/Archive.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/DialogueSteps.h"
#include "libs/imaging/FilterParameterObjects.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/ValueWrappers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <set>

using platform::Archive;
using platform::ArchiveException;

namespace {

// A file that cannot be opened records a failure but does not stop the test, because ASSERT cannot
// be used in a function that returns a value. The caller then goes on with an empty text.
QString readText(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

using testenv::parseHex;

// Goes through writeObject rather than the step's own serialize, so the record also names the
// class, which ReadStepObject needs to create the right object.
QByteArray writeStep(const CCmdObject &step)
{
    return stepbytes::write([&](Archive &archive) { archive.writeObject(&step); });
}

// Returns "read" when nothing was thrown, otherwise the name of the archive error. Other exception
// types pass through to the test.
std::string failureKind(const std::function<void()> &read)
{
    try {
        read();
    } catch (const ArchiveException &e) {
        // Indexed by the numeric value of kind(), so the order here must follow the enumerators;
        // one inserted in the middle would shift every later name.
        static const char *names[] = {"endOfFile", "badClass", "badSchema", "badIndex", "generic", "fileError", "outOfMemory"};
        return names[int(e.kind())];
    }
    return "read";
}

// Every truncated prefix of a record fails with endOfFile.
void expectEveryPrefixEndsWithEndOfFile(const QByteArray &bytes)
{
    // The full length is left out because it reads without error: a record of 3 bytes is tried
    // with 0, 1 and 2.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        const std::string kind = failureKind([&] {
            // fromRawData does not copy, so bytes must outlive the archive, which it does here
            // because the archive ends with the lambda.
            Archive archive(QByteArray::fromRawData(bytes.constData(), length));
            ReadStepObject(archive);
        });
        if (kind != "endOfFile") {
            ADD_FAILURE() << "prefix of " << length << " bytes gave " << kind;
            // One wrong prefix is enough; going on could report a failure for almost every length
            // of the same record.
            break;
        }
    }
}

class StepRecords : public ::testing::Test
{
protected:
    ScriptedPromptsGuard prompts;
    FakeStepServices services;
};

} // namespace

TEST_F(StepRecords, EveryStepClassWritesReadsAndWritesTheSameBytes)
{
    // Keeps the loop from passing with an empty or half-registered catalogue. It is a lower bound,
    // so adding a class needs no change here.
    ASSERT_GE(stepcatalogue::StepClasses().size(), 45u);
    for (const platform::ClassInfo *info : stepcatalogue::StepClasses()) {
        SCOPED_TRACE(info->name);
        ASSERT_NE(info->create, nullptr);
        ASSERT_TRUE(info->isDerivedFrom(CCmdObject::staticClassInfo()));
        const std::unique_ptr<platform::Serializable> made = info->create();
        auto *step = dynamic_cast<CCmdObject *>(made.get());
        ASSERT_NE(step, nullptr);
        const QByteArray written = writeStep(*step);

        Archive archive(written);
        const std::unique_ptr<CCmdObject> read = ReadStepObject(archive);
        ASSERT_NE(read, nullptr);
        // Bytes left over would mean that the class reads less than it writes, which the field
        // comparison alone need not show.
        EXPECT_TRUE(archive.atEnd());
        EXPECT_STREQ(read->classInfo().name, info->name);
        EXPECT_EQ(read->Dump(), step->Dump());
        EXPECT_EQ(writeStep(*read).toHex(' '), written.toHex(' '));
        expectEveryPrefixEndsWithEndOfFile(written);
    }
}

// The catalogue is what the step classes registered: every class of the program derived from the step
// base is in it once (one that registered only for archives, with LUMAXIS_IMPLEMENT_SERIAL, would be
// readable but missing from the palette and from the record tests).
TEST(StepCatalogue, HoldsEveryStepClassOfTheProgramOnce)
{
    const std::vector<const platform::ClassInfo *> &catalogue = stepcatalogue::StepClasses();
    std::set<const platform::ClassInfo *> seen;
    // insert().second is false when the pointer was already in the set, which is how a class
    // listed twice shows up.
    for (const platform::ClassInfo *info : catalogue)
        EXPECT_TRUE(seen.insert(info).second) << info->name << " twice";
    int stepClasses = 0;
    for (const platform::ClassInfo *info : platform::ClassRegistry::all()) {
        if (!info->isDerivedFrom(CCmdObject::staticClassInfo()))
            continue;
        ++stepClasses;
        EXPECT_EQ(seen.count(info), 1u) << info->name << " is no step class of the catalogue";
    }
    // Together with the checks above this proves both lists equal: no entry is doubled, every
    // registered step class is found, and an equal count leaves no room for an extra entry.
    EXPECT_EQ(stepClasses, int(catalogue.size()));
    for (const platform::ClassInfo *info : stepcatalogue::PaletteClasses()) {
        EXPECT_EQ(seen.count(info), 1u) << info->name << " is offered but not in the catalogue";
        EXPECT_NE(stepcatalogue::PaletteRank(*info), stepcatalogue::NotInPalette) << info->name;
    }
    for (const platform::ClassInfo *info : stepcatalogue::ValueClasses())
        EXPECT_EQ(seen.count(info), 0u) << info->name;
}

// A stored text beyond the cap is cut to it when read: the routine opens, and no text of a step can
// make drawing or expanding it slow. Texts up to the cap come back whole.
TEST_F(StepRecords, StoredTextsAreCappedWhenRead)
{
    // The cap itself must come back whole, one character more must lose exactly that character,
    // and 200000 stands for a text far beyond it.
    for (const qsizetype length : {CCmdObject::MaxTextLength, CCmdObject::MaxTextLength + 1, qsizetype(200000)}) {
        SCOPED_TRACE(length);
        CCmdMessageBox box;
        box.SetText(QString(length, QLatin1Char('m')));
        box.SetComment(QString(length, QLatin1Char('c')));
        Archive archive(writeStep(box));
        const std::unique_ptr<CCmdObject> read = ReadStepObject(archive);
        ASSERT_NE(read, nullptr);
        // Although only the start of a long text is kept, the reader must still consume all of its
        // stored characters, or whatever follows would be read from the middle of the text.
        EXPECT_TRUE(archive.atEnd());
        const auto *message = dynamic_cast<const CCmdMessageBox *>(read.get());
        ASSERT_NE(message, nullptr);
        const qsizetype kept = std::min(length, CCmdObject::MaxTextLength);
        EXPECT_EQ(message->GetText(), QString(kept, QLatin1Char('m')));
        EXPECT_EQ(message->GetComment(), QString(kept, QLatin1Char('c')));
    }
}

// Every step class of the catalogue has at least one golden record, so that a change to what a class
// stores shows as a failing record, also for a class added later. With LUMAXIS_WRITE_STEP_RECORDS set to
// a folder, the classes without one get a folder there with the record the program writes now.
TEST_F(StepRecords, GoldenRecordsDecodeToTheirFields)
{
    const QDir root(testenv::fixture(QStringLiteral("routine/steps")));
    const QStringList cases = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_GE(cases.size(), 30);
    std::set<std::string> recorded;
    for (const QString &name : cases) {
        SCOPED_TRACE(name.toStdString());
        const QDir folder(root.filePath(name));
        const QByteArray record = parseHex(readText(folder.filePath(QStringLiteral("record.hex"))));
        Archive archive(record);
        std::unique_ptr<CCmdObject> step;
        ASSERT_NO_THROW(step = ReadStepObject(archive));
        ASSERT_NE(step, nullptr);
        EXPECT_TRUE(archive.atEnd());
        // Coverage counts by the class the record names, not by the folder's name, so several
        // folders may hold records of one class.
        recorded.insert(step->classInfo().name);

        QStringList fields = step->Dump();
        // The parameter text is not part of Dump(), so it is added as a last line and fields.txt
        // must end with it. The prefix keeps the line from being empty, and so from being skipped
        // below, when a step has no parameter text.
        fields << QStringLiteral("parameters=") + step->GetParameterText();
        const QStringList expected = readText(folder.filePath(QStringLiteral("fields.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(fields, expected);

        // A case holds rewritten.hex only when the step is written back in other bytes than it was
        // read from; without that file the record must come back unchanged.
        const QString rewrittenFile = folder.filePath(QStringLiteral("rewritten.hex"));
        const QByteArray rewritten = QFile::exists(rewrittenFile) ? parseHex(readText(rewrittenFile)) : record;
        EXPECT_EQ(writeStep(*step).toHex(' '), rewritten.toHex(' '));
        expectEveryPrefixEndsWithEndOfFile(record);
    }

    // Empty when the variable is not set, and then each class without a record is a failure. With
    // a folder given, the case is written there instead and the class does not fail the run.
    const QString writeTo = qEnvironmentVariable("LUMAXIS_WRITE_STEP_RECORDS");
    for (const platform::ClassInfo *info : stepcatalogue::StepClasses()) {
        if (recorded.count(info->name))
            continue;
        if (writeTo.isEmpty())
            ADD_FAILURE() << info->name << " has no golden record in tests/data/routine/steps";
        else
            stepgolden::writeCase(writeTo, *info);
    }
}

TEST(ValueWrapperRecords, ValuesAloneWithoutAVersionWord)
{
    CObDouble number(2.5);
    CObLong integer(-2);
    CObString text(QStringLiteral("ab"));
    CRulerObject ruler;
    ruler.position = 4;
    const QByteArray bytes = stepbytes::write([&](Archive &archive) {
        number.serialize(archive);
        integer.serialize(archive);
        text.serialize(archive);
        ruler.serialize(archive);
    });
    // 2.5 is the eight-byte double with the low byte first, -2 is fe ff ff ff, and "ab" is its
    // length 02 followed by 61 62. Only the ruler puts a word, 01 00, before its value 4.
    EXPECT_EQ(bytes.toHex(' '), QByteArray("00 00 00 00 00 00 04 40 fe ff ff ff 02 61 62 01 00 04 00 00 00"));

    CObDouble number2;
    CObLong integer2;
    CObString text2;
    CRulerObject ruler2;
    Archive archive(bytes);
    number2.serialize(archive);
    integer2.serialize(archive);
    text2.serialize(archive);
    ruler2.serialize(archive);
    EXPECT_TRUE(archive.atEnd());
    EXPECT_EQ(number2.m_value, 2.5);
    EXPECT_EQ(integer2.m_value, -2);
    EXPECT_EQ(text2.m_value, QStringLiteral("ab"));
    EXPECT_EQ(ruler2.position, 4);
    // A new ruler stands at 8, so the 4 checked above can only have come from the archive.
    EXPECT_EQ(CRulerObject().position, 8);

    // Created only by archives that name them, under their own names.
    for (const platform::ClassInfo *info : stepcatalogue::ValueClasses()) {
        ASSERT_NE(info->create, nullptr) << info->name;
        EXPECT_FALSE(info->isDerivedFrom(CCmdObject::staticClassInfo())) << info->name;
    }
    CObString copy;
    copy = text2;
    EXPECT_EQ(copy.m_value, QStringLiteral("ab"));
    const CRulerObject &itself = ruler2; // (named apart, or clang warns of the self-assignment)
    ruler2 = itself;
    EXPECT_EQ(ruler2.position, 4);
}

TEST(FilterParameterObjects, EachWritesVersionOneAndItsFieldsAndReadsThemBack)
{
    CSharpenObject sharpen;
    CLUTObject lut;
    lut.gamma = 150;
    CEmbossObject emboss;
    emboss.direction = QStringLiteral("South-East");
    CWatershedObject watershed;
    watershed.ignoreBackground = 0;
    CNbrCyclesObject cycles;
    cycles.cycles = 3; // the caption stays empty
    const QByteArray bytes = stepbytes::write([&](Archive &archive) {
        sharpen.serialize(archive);
        lut.serialize(archive);
        emboss.serialize(archive);
        watershed.serialize(archive);
        cycles.serialize(archive);
    });
    // Hand-written from the record table: each object's version word 1, then its fields in order.
    EXPECT_EQ(bytes.toHex(' '), QByteArray("01 00 c8 00 00 00 0a 00 00 00 00 00 00 00 "                  // 200, 10, 0
                                           "01 00 96 00 00 00 00 00 00 00 01 00 00 00 "                  // 150, 0, 1
                                           "01 00 0a 53 6f 75 74 68 2d 45 61 73 74 64 00 00 00 "       // "South-East", 100
                                           "01 00 14 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                           "01 00 03 00 00 00 00"));                                     // 3, ""
    CSharpenObject sharpen2;
    CLUTObject lut2;
    CEmbossObject emboss2;
    CWatershedObject watershed2;
    CNbrCyclesObject cycles2;
    // Filled beforehand so that a reader which skips an empty text, instead of storing it, would
    // leave "old" behind and fail.
    cycles2.caption = QStringLiteral("old");
    Archive archive(bytes);
    sharpen2.serialize(archive);
    lut2.serialize(archive);
    emboss2.serialize(archive);
    watershed2.serialize(archive);
    cycles2.serialize(archive);
    EXPECT_TRUE(archive.atEnd());
    EXPECT_EQ(lut2.gamma, 150);
    EXPECT_EQ(emboss2.direction, QStringLiteral("South-East"));
    EXPECT_EQ(watershed2.ignoreBackground, 0);
    EXPECT_EQ(cycles2.cycles, 3);
    EXPECT_EQ(cycles2.caption, QString()); // an empty text reads back empty

    // Assignment copies every field, the last watershed flag included.
    CWatershedObject copy;
    // Differs from the 20 that watershed2 holds, so the check shows that the assignment really
    // copied the field.
    copy.minVariation = 1;
    copy = watershed2;
    EXPECT_EQ(copy.minVariation, 20);
    EXPECT_EQ(copy.ignoreBackground, 0);
    EXPECT_EQ(copy.basins, 1);
}
