/*
 * Checks how a CCommandListCtrl writes a routine to disk and reads it back: byte layout, round
 * trips, insertion, damaged and shortened files, old step classes, the second read format, the
 * tab-separated table and failed saves. A typical case fills one CommandListFixture and saves it
 * to a scratch file, or assembles the bytes with platform::Archive, then loads the result into
 * another fixture and compares through describe(). Expected messages are scripted on a
 * ScriptedPromptsGuard before the load or save that raises them, so the guard has to exist around
 * that call. FormatBoundStep keeps a static list of formats that outlives the steps, so a test
 * clears it before the load it measures.
 */
#include "CommandListFixture.h"
#include "FakeStepServices.h"
#include "FileBytes.h"
#include "FileLimits.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "platform/Archive.h"
#include "platform/AtomicFile.h"
#include "routine/commands/BitplaneEditSteps.h"
#include "routine/commands/CaptureSteps.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/FilterSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/RoiSteps.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/editor/LegacySteps.h"
#include "routine/editor/RoutineFile.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>
#include <QFile>

using Button = platform::Prompts::Button;

namespace {

using testenv::readBytes;
using testenv::scratchFile;
using testenv::writeBytes;

// Makes a default step of the class and hands ownership to the caller. The class must have a
// create function; the loop over the catalogue checks that before it calls here.
std::unique_ptr<CCmdObject> create(const platform::ClassInfo &info)
{
    // The cast is unchecked, so the class has to derive from CCmdObject. release() passes the one
    // owner on to the new pointer, so the step is not deleted twice.
    return std::unique_ptr<CCmdObject>(static_cast<CCmdObject *>(info.create().release()));
}

// Whether the routine reader puts another class in this class's place.
bool isReplacedOnLoad(const platform::ClassInfo &info)
{
    // Runs the real replacement on a default step. A class counts as kept when exactly one step
    // comes back and its ClassInfo is the same object. The size is tested first, so front() is not
    // called on an empty result, and a step that turns into two, as CCmdFreezeImage does, counts
    // as replaced.
    legacysteps::Replacement replacement = legacysteps::Replace(create(info));
    return replacement.steps.size() != 1 || &replacement.steps.front()->classInfo() != &info;
}

// What a routine holds, for comparing two routines.
QStringList describe(const CCommandListCtrl &list)
{
    // Covers identity, plane names, steps in row order and setup. File name, modified flag and
    // current step are left out, so tests that care about them check them separately.
    QStringList lines;
    lines << QStringLiteral("id=") + list.GetRoutineId();
    lines << list.GetBitplaneNames();
    for (int row = 0; row < list.GetStepCount(); ++row) {
        // The class name goes in front of the dump so that two classes with equal dumps still
        // compare as different.
        lines << QString::fromLatin1(list.GetStepAt(row)->classInfo().name);
        lines << list.GetStepAt(row)->Dump();
    }
    lines << list.GetMultifieldSetup().Dump();
    return lines;
}

// A routine of a few known steps, saved.
QString savedRoutine(CommandListFixture &f, const QString &name)
{
    // Several tests rely on these three steps and their order: label, pause, blank line. Changing
    // them changes the expected counts (3 loaded, 5 or 4 after an insert) and the row checks.
    auto label = std::make_unique<CCmdLabel>();
    label->SetLabel(QStringLiteral("Top"));
    f.list.InsertCommand(std::move(label), -1);
    auto pause = std::make_unique<CCmdPause2>();
    pause->SetText(QStringLiteral("Look at it"));
    pause->SetComment(QStringLiteral("pause here"));
    f.list.InsertCommand(std::move(pause), -1);
    f.list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    QStringList names;
    // The file holds 16 names, so 16 are given, from "Plane 0" to "Plane 15". Their lengths
    // differ, 7 or 8 characters, which matters to the test that walks over them to find the step
    // count.
    for (int i = 0; i < 16; ++i)
        names << QStringLiteral("Plane %1").arg(i);
    f.list.SetBitplaneNames(names);
    CRoutineMultifieldSetup setup;
    setup.m_nMode = CRoutineMultifieldSetup::ModePattern;
    setup.m_nStartStep = 1;
    setup.m_nEndStep = 2;
    f.list.SetMultifieldSetup(setup);
    const QString path = scratchFile(name);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a QString.
    EXPECT_TRUE(f.list.SaveRoutine(path));
    return path;
}

// A routine file holding these steps, as any version wrote it.
QByteArray routineBytes(std::initializer_list<const CCmdObject *> steps)
{
    // Written straight through the archive and not through a list, so step classes that loading
    // replaces can be put in a file. The order is version 2, identity, 16 empty names, step count,
    // steps. No setup record follows, which the reader accepts as the end of the file.
    QByteArray bytes;
    platform::Archive a(&bytes);
    a.writeWord(2);
    a.writeString(QStringLiteral("legacy"));
    for (int i = 0; i < 16; ++i)
        a.writeString(QString());
    a.writeLong(qint32(steps.size()));
    for (const CCmdObject *step : steps)
        a.writeObject(step);
    return bytes;
}

// A crop step of the given type: the type is the last field of its record and has no setter.
std::unique_ptr<CCmdObject> cropOfType(qint32 type, const QString &comment)
{
    // Serialises a default crop, overwrites the last four bytes of its record with the wanted type
    // and reads the record back as a new step, which the caller owns.
    CCmdCrop crop;
    crop.SetComment(comment);
    QByteArray bytes;
    {
        // The inner scope ends the writing archive before its bytes are patched.
        platform::Archive a(&bytes);
        a.writeObject(&crop);
    }
    // Four bytes are the size of the qint32 type field. This holds as long as the type stays last
    // in the record; a field stored after it would be overwritten instead.
    bytes.chop(4);
    bytes.append(reinterpret_cast<const char *>(&type), 4); // little-endian, as the archive is
    platform::Archive reader(bytes);
    return ReadStepObject(reader);
}

// A step whose record reads only with the archive format number it holds, as records of older
// versions could; it remembers the formats it was read with.
class FormatBoundStep : public CCmdObject
{
    LUMAXIS_SERIAL(FormatBoundStep)
public:
    FormatBoundStep() { m_strName = QStringLiteral("Format bound"); }
    // The record is the base record followed by the format number the step is bound to. Reading
    // compares that number with the archive's format and throws on a mismatch, which makes the
    // whole reading fail.
    void serialize(platform::Archive &archive) override
    {
        CCmdObject::serialize(archive);
        if (archive.isStoring()) {
            archive.writeLong(format);
            return;
        }
        // Noted before the check that may throw, so a failed attempt is on record as well as the
        // one that succeeds.
        formatsSeen.append(archive.formatNumber());
        format = archive.readLong();
        if (format != archive.formatNumber())
            throw platform::ArchiveException(platform::ArchiveException::Kind::badSchema, QStringLiteral("format"));
    }

    // By default the step is bound to the format of the second attempt: its record fails in format
    // 18 and reads in 19.
    qint32 format = routinefile::RetryFormat;
    // Static because the reader creates the steps itself, and a step from a failed attempt is gone
    // by the time the test could ask it.
    static inline QList<int> formatsSeen;
};
LUMAXIS_IMPLEMENT_SERIAL(FormatBoundStep, CCmdObject, 0)

class RoutineFileTest : public testing::Test
{
protected:
    // Made anew for each test, as the framework builds one fixture object per test, and destroyed
    // after the lists declared in the test body.
    FakeStepServices services;
};

} // namespace

// Saves one default step of each class that can be created and survives loading unchanged, loads
// the file into a second list and saves it again. Equal bytes in both files also catch a field
// that a step stores but does not show in its dump.
TEST_F(RoutineFileTest, RoutineWithEveryStepClassSavesLoadsAndSavesTheSameBytes)
{
    CommandListFixture f;
    int stored = 0;
    for (const platform::ClassInfo *info : stepcatalogue::StepClasses()) {
        // A class without a create function cannot be instantiated, and one that is replaced on
        // load would come back as another class and break the comparison.
        if (!info->create || isReplacedOnLoad(*info))
            continue;
        f.list.InsertCommand(create(*info), -1);
        ++stored;
    }
    // With an empty catalogue the remaining checks would pass without testing a step.
    ASSERT_GT(stored, 0);
    const QString first = scratchFile(QStringLiteral("every.script"));
    ASSERT_TRUE(f.list.SaveRoutine(first));
    EXPECT_FALSE(f.list.IsModified());
    EXPECT_EQ(f.list.GetFileName(), first);

    CommandListFixture g;
    ASSERT_TRUE(g.list.LoadRoutine(first, false));
    EXPECT_EQ(g.list.GetStepCount(), f.list.GetStepCount());
    EXPECT_EQ(describe(g.list), describe(f.list));
    EXPECT_FALSE(g.list.IsModified());
    // The other extension on purpose: .script and .rou must give the same content.
    const QString second = scratchFile(QStringLiteral("every-again.rou"));
    ASSERT_TRUE(g.list.SaveRoutine(second));
    EXPECT_EQ(readBytes(second), readBytes(first));
}

// Pins the order of the records in the file: version, identity, names, step count, steps, setup.
TEST_F(RoutineFileTest, FileLayoutByteForByte)
{
    CommandListFixture f;
    f.list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    const QString path = scratchFile(QStringLiteral("layout.script"));
    ASSERT_TRUE(f.list.SaveRoutine(path));
    const QByteArray bytes = readBytes(path);

    QByteArray expected;
    {
        platform::Archive a(&expected);
        a.writeWord(2);
        a.writeString(f.list.GetRoutineId());
        // An empty string is stored as a single length byte of 0, so 16 empty names take 16 zero
        // bytes.
        for (int i = 0; i < 16; ++i)
            a.writeByte(0); // empty names
        a.writeLong(1);
        CCmdBlankLine step;
        a.writeObject(&step);
        // The list was given no setup, so a default one is what the file has to end with.
        CRoutineMultifieldSetup setup;
        setup.serialize(a);
    }
    // Compared as hex so that a mismatch prints readably.
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    // The expected bytes come from the same Archive class as the file, so a change in the archive
    // would alter both sides alike. These literals hold the low-byte-first order (2 becomes 02 00)
    // and the one-byte string length in place.
    EXPECT_EQ(bytes.left(2), QByteArray::fromHex("0200"));
    EXPECT_EQ(bytes.mid(2, 1), QByteArray(1, char(36))); // the identity: 36 characters
}

TEST_F(RoutineFileTest, RoundTripKeepsNamesIdentityAndSetup)
{
    CommandListFixture f;
    const QString path = savedRoutine(f, QStringLiteral("a.script"));
    CommandListFixture g;
    // Set beforehand so that the later check proves that loading clears the flag, and not that it
    // was clear from the start.
    g.list.SetModified(true);
    ASSERT_TRUE(g.list.LoadRoutine(path, false));
    EXPECT_EQ(describe(g.list), describe(f.list));
    EXPECT_EQ(g.list.GetMultifieldSetup().m_nMode, CRoutineMultifieldSetup::ModePattern);
    EXPECT_FALSE(g.list.IsModified());
    EXPECT_EQ(g.list.GetFileName(), path);
    EXPECT_EQ(g.list.GetCurrentStep(), 0);
    // The number column joins the row number, counted from 1, with the text of the label on that
    // row.
    EXPECT_EQ(g.list.GetRowText(0, CCommandListCtrl::ColumnNumber), QStringLiteral("1 Top"));
    // Loading also tells the steps which file they belong to.
    EXPECT_EQ(g.list.GetStepAt(1)->GetRoutinePath(), path);
}

// Inserting merges a file into an open routine: file name and plane names stay the routine's own,
// while identity and multi-field setup are taken from the file.
TEST_F(RoutineFileTest, InsertKeepsFileNameAndNamesTakesIdentityAndSetup)
{
    CommandListFixture source;
    const QString path = savedRoutine(source, QStringLiteral("insert.script"));

    CommandListFixture f;
    f.addSteps(2);
    const QString ownPath = scratchFile(QStringLiteral("own.script"));
    ASSERT_TRUE(f.list.SaveRoutine(ownPath));
    const QStringList ownNames = f.list.GetBitplaneNames();
    // Row 1 is s1. The three steps from the file therefore land on rows 1 to 3, s0 stays on row 0
    // and s1 moves to row 4, which makes five.
    f.list.SetSelectedRows({1});
    ASSERT_TRUE(f.list.LoadRoutine(path, true));
    EXPECT_TRUE(f.list.IsModified());
    EXPECT_EQ(f.list.GetFileName(), ownPath);
    EXPECT_EQ(f.list.GetBitplaneNames(), ownNames);
    EXPECT_EQ(f.list.GetRoutineId(), source.list.GetRoutineId());
    EXPECT_EQ(f.list.GetMultifieldSetup().Dump(), source.list.GetMultifieldSetup().Dump());
    ASSERT_EQ(f.list.GetStepCount(), 5);
    // Before the first selected row, in the file's order.
    EXPECT_EQ(f.list.GetRowText(0, CCommandListCtrl::ColumnCommand), QStringLiteral("s0"));
    EXPECT_EQ(QString::fromLatin1(f.list.GetStepAt(1)->classInfo().name), QStringLiteral("CCmdLabel"));
    EXPECT_EQ(QString::fromLatin1(f.list.GetStepAt(3)->classInfo().name), QStringLiteral("CCmdBlankLine"));
    EXPECT_EQ(f.list.GetRowText(4, CCommandListCtrl::ColumnCommand), QStringLiteral("s1"));
}

// Where the steps of a saved routine file end and its multi-field setup record begins.
qsizetype setupRecordStart(const CCommandListCtrl &saved, const QByteArray &bytes)
{
    // Serialises the list's setup again and subtracts its size from the file size. This works
    // because the setup is the last record: in a file of 500 bytes with a record of 40, the steps
    // would end at 460. The bytes must come from a save of this same list.
    QByteArray setupRecord;
    {
        platform::Archive a(&setupRecord);
        // The list is const here, so serialize() runs on a copy.
        CRoutineMultifieldSetup copy = saved.GetMultifieldSetup();
        copy.serialize(a);
    }
    return bytes.size() - setupRecord.size();
}

// Cuts the file at each length from 0 up to the last byte of the steps. A failed load must leave
// steps, setup, file name and modified flag as they were, which means nothing may be applied
// before the reading has succeeded.
TEST_F(RoutineFileTest, EveryPrefixCutInsideTheStepsFailsAndChangesNothing)
{
    CommandListFixture source;
    const QString path = savedRoutine(source, QStringLiteral("whole.script"));
    const QByteArray bytes = readBytes(path);
    const qsizetype stepsEnd = setupRecordStart(source.list, bytes);

    CommandListFixture f;
    f.addSteps(2);
    const QString ownPath = scratchFile(QStringLiteral("own.script"));
    ASSERT_TRUE(f.list.SaveRoutine(ownPath));
    // An unsaved change after the save raises the modified flag again, so the loop can show that a
    // failed load does not clear it.
    f.step(1).SetComment(QStringLiteral("unsaved"));
    f.step(1).NotifyChanged();
    const QStringList before = describe(f.list);
    const QString cut = scratchFile(QStringLiteral("cut.script"));
    // The limit is exclusive: a file of exactly stepsEnd bytes is complete without its setup and
    // loads, as the check after the loop shows.
    for (qsizetype length = 0; length < stepsEnd; ++length) {
        SCOPED_TRACE(length);
        writeBytes(cut, bytes.left(length));
        ScriptedPromptsGuard prompts;
        // Two messages in this order: the reason for the failure, then the line that names the
        // file.
        prompts.expectMessage(QString()).withIcon(platform::Prompts::Icon::Error);
        prompts.expectMessage(QStringLiteral("Failed to load the script ") + cut).withIcon(platform::Prompts::Icon::Error);
        EXPECT_FALSE(f.list.LoadRoutine(cut, false));
        EXPECT_EQ(describe(f.list), before);
        EXPECT_EQ(f.list.GetFileName(), ownPath);
        EXPECT_TRUE(f.list.IsModified());
        EXPECT_EQ(f.list.GetStepCount(), 2);
    }

    // A file that ends right after its steps (as files without a setup record did) loads without a
    // word and keeps the setup the routine had.
    writeBytes(cut, bytes.left(stepsEnd));
    CommandListFixture g;
    CRoutineMultifieldSetup kept;
    // A recognisable value, so that a setup reset or replaced by the load would show.
    kept.m_nFixedNumberOfFields = 33;
    g.list.SetMultifieldSetup(kept);
    ScriptedPromptsGuard prompts;
    ASSERT_TRUE(g.list.LoadRoutine(cut, false));
    EXPECT_EQ(g.list.GetStepCount(), 3);
    EXPECT_EQ(g.list.GetMultifieldSetup().m_nFixedNumberOfFields, 33);
}

// The setup record at the end cut short anywhere: the steps before it are whole and load, the
// routine keeps the setup it had, and the operator is told that the setup was not read.
TEST_F(RoutineFileTest, ASetupRecordCutShortLoadsTheStepsAndSaysTheSetupWasDamaged)
{
    CommandListFixture source;
    const QString path = savedRoutine(source, QStringLiteral("whole.script"));
    const QByteArray bytes = readBytes(path);
    const qsizetype stepsEnd = setupRecordStart(source.list, bytes);
    QStringList steps;
    // Dumped on their own and not through describe(), which would include the setup, and that is
    // expected to differ here.
    for (int row = 0; row < source.list.GetStepCount(); ++row)
        steps << source.list.GetStepAt(row)->Dump();

    CRoutineMultifieldSetup kept;
    kept.m_nMode = CRoutineMultifieldSetup::ModeFixedNumber;
    kept.m_nFixedNumberOfFields = 33;
    const QString cut = scratchFile(QStringLiteral("cut setup.script"));
    // Starts one byte into the setup record, because a cut exactly at stepsEnd counts as a file
    // without setup and brings no warning. Stops one byte short of the whole file.
    for (qsizetype length = stepsEnd + 1; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        writeBytes(cut, bytes.left(length));
        // A new list per length, since these loads succeed and replace what the list held.
        CommandListFixture f;
        f.list.SetMultifieldSetup(kept);
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("The multi-field setup at the end of %1 could not be read: ").arg(cut))
            .withIcon(platform::Prompts::Icon::Warning);
        ASSERT_TRUE(f.list.LoadRoutine(cut, false));
        ASSERT_EQ(f.list.GetStepCount(), 3);
        QStringList loaded;
        for (int row = 0; row < f.list.GetStepCount(); ++row)
            loaded << f.list.GetStepAt(row)->Dump();
        EXPECT_EQ(loaded, steps);
        EXPECT_EQ(f.list.GetBitplaneNames(), source.list.GetBitplaneNames());
        EXPECT_EQ(f.list.GetRoutineId(), source.list.GetRoutineId());
        EXPECT_EQ(f.list.GetMultifieldSetup().Dump(), kept.Dump());
        EXPECT_EQ(f.list.GetFileName(), cut);
        EXPECT_FALSE(f.list.IsModified());
    }

    // Inserted, the same: the steps come in, the routine's setup stays.
    writeBytes(cut, bytes.left(bytes.size() - 1));
    // One step of its own plus three from the file give four. Unlike an opened routine, the list
    // ends up modified.
    CommandListFixture f;
    f.addSteps(1);
    f.list.SetMultifieldSetup(kept);
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("could not be read")).withIcon(platform::Prompts::Icon::Warning);
    ASSERT_TRUE(f.list.LoadRoutine(cut, true));
    EXPECT_EQ(f.list.GetStepCount(), 4);
    EXPECT_EQ(f.list.GetMultifieldSetup().Dump(), kept.Dump());
    EXPECT_TRUE(f.list.IsModified());
}

// Damages a good file in one place at a time. The same list is used for all the attempts, because
// a failed load must leave it fit for the next one.
TEST_F(RoutineFileTest, DamagedFilesFailWithTheMessageAndChangeNothing)
{
    CommandListFixture source;
    const QString path = savedRoutine(source, QStringLiteral("good.script"));
    const QByteArray bytes = readBytes(path);

    struct Damage
    {
        const char *name;
        QByteArray bytes;
    };
    QByteArray unknownClass = bytes;
    // The new name has the same 13 characters, so the lengths in the record still hold and nothing
    // after it moves; the only thing wrong is that no such class exists.
    unknownClass.replace(QByteArray("CCmdBlankLine"), QByteArray("CCmdBlankLinX"));
    QByteArray notAStep = bytes;
    // Nine letters and four zero bytes fill the 13 bytes of the old name. The size is given
    // explicitly because the array would otherwise end at the first zero byte.
    notAStep.replace(QByteArray("CCmdBlankLine"), QByteArray("CObDouble\0\0\0\0", 13));
    QByteArray hugeCount = bytes;
    // The step count sits after the version, the identity (1 + 36 bytes) and 16 names.
    qsizetype countAt = 2 + 37;
    // Steps over a name by its length byte plus that many characters, which holds for names short
    // enough for a one-byte length. From 39, ten names of 1 + 7 bytes and six of 1 + 8 add 134, so
    // the count is at 173.
    for (int i = 0; i < 16; ++i)
        countAt += 1 + quint8(bytes.at(countAt));
    // Low byte first this is 0x7fffffff, or 2147483647, the largest count a qint32 can hold.
    hugeCount.replace(countAt, 4, QByteArray::fromHex("ffffff7f"));
    QByteArray negativeCount = bytes;
    // Read as a signed number, four ff bytes are -1. This case is kept out of the table below
    // because its message text is checked as well.
    negativeCount.replace(countAt, 4, QByteArray::fromHex("ffffffff"));
    const Damage damages[] = {
        {"unknown class", unknownClass},
        {"a class that is no step", notAStep},
        {"a step count far beyond the file", hugeCount},
    };

    CommandListFixture f;
    f.addSteps(1);
    const QStringList before = describe(f.list);
    const QString damaged = scratchFile(QStringLiteral("damaged.script"));
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        writeBytes(damaged, damage.bytes);
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QString()).withIcon(platform::Prompts::Icon::Error);
        prompts.expectMessage(QStringLiteral("Failed to load the script ") + damaged)
            .withIcon(platform::Prompts::Icon::Error);
        EXPECT_FALSE(f.list.LoadRoutine(damaged, false));
        EXPECT_EQ(describe(f.list), before);
    }

    // A negative step count is damage too.
    writeBytes(damaged, negativeCount);
    {
        // The block ends this guard before the next case scripts its own messages.
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("step count")).withIcon(platform::Prompts::Icon::Error);
        prompts.expectMessage(QStringLiteral("Failed to load the script "));
        EXPECT_FALSE(f.list.LoadRoutine(damaged, false));
    }
    // A missing file.
    {
        const QString missing = scratchFile(QStringLiteral("none.script"));
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QString()).withIcon(platform::Prompts::Icon::Error);
        prompts.expectMessage(QStringLiteral("Failed to load the script ") + missing);
        EXPECT_FALSE(f.list.LoadRoutine(missing, false));
    }
    EXPECT_EQ(describe(f.list), before);
}

// An empty object among the steps is no reason to give up the file: the reader reports its
// position and goes on with the next step.
TEST_F(RoutineFileTest, MissingStepObjectIsReportedAndSkipped)
{
    QByteArray bytes;
    {
        platform::Archive a(&bytes);
        a.writeWord(1); // version 1: read the same way after a message
        a.writeString(QStringLiteral("routine-id"));
        for (int i = 0; i < 16; ++i)
            a.writeString(i == 3 ? QStringLiteral("Grain") : QString());
        // The count includes the empty object, so three are announced and two arrive.
        a.writeLong(3);
        CCmdBlankLine first;
        a.writeObject(&first);
        a.writeObject(nullptr);
        CCmdComment third;
        third.SetComment(QStringLiteral("third"));
        a.writeObject(&third);
    }
    const QString path = scratchFile(QStringLiteral("v1.rou"));
    writeBytes(path, bytes);
    CommandListFixture f;
    ScriptedPromptsGuard prompts;
    // The version is read first, so its message comes before the one about the step.
    prompts.expectMessage(10456);
    // Steps are numbered from 1 in the message: the empty object at index 1 is step 2.
    prompts.expectMessage(QStringLiteral("A load error occurred when loading script step no 2\n"))
        .withIcon(platform::Prompts::Icon::Error);
    ASSERT_TRUE(f.list.LoadRoutine(path, false));
    EXPECT_EQ(f.list.GetStepCount(), 2);
    EXPECT_EQ(f.list.GetRoutineId(), QStringLiteral("routine-id"));
    EXPECT_EQ(f.list.GetBitplaneNames().at(3), QStringLiteral("Grain"));
    // The rows close up over the skipped step, so the third object is on row 1.
    EXPECT_EQ(f.list.GetStepAt(1)->GetComment(), QStringLiteral("third"));
    EXPECT_FALSE(f.list.IsModified());
}

// Loads a file of old steps and compares each row with a successor built by hand. Eleven steps in
// the file become twelve rows, because the freeze step turns into a freeze and a save to the image
// buffer.
TEST_F(RoutineFileTest, LegacyStepsAreReplaced)
{
    // The old steps, as older versions stored them.
    CCmdBurnRuler ruler;
    CCmdPause pause;
    pause.SetComment(QStringLiteral("Check the focus"));
    CCmdFreezeImage freeze;
    freeze.SetComment(QStringLiteral("freeze"));
    // The type of this step decides its successor: 0 becomes a full-size region, 1 a rectangular
    // one and 3 a fixed-size one. Type 7 matches none of these and the step is kept.
    CCmdSetupROI wholeImage;
    wholeImage.m_nROIType = 0;
    wholeImage.SetComment(QStringLiteral("whole"));
    CCmdSetupROI rectangle;
    rectangle.m_nROIType = 1;
    rectangle.m_nLeft = 10;
    rectangle.m_nTop = 20;
    rectangle.m_nRight = 300;
    rectangle.m_nBottom = 200;
    rectangle.SetComment(QStringLiteral("drawn"));
    CCmdSetupROI fixedSize;
    fixedSize.m_nROIType = 3;
    fixedSize.m_dWidth = 5.5;
    fixedSize.m_dHeight = 7.25;
    fixedSize.m_strUnit = QStringLiteral("mm");
    fixedSize.SetComment(QStringLiteral("fixed"));
    CCmdSetupROI unknownType;
    unknownType.m_nROIType = 7;
    unknownType.SetComment(QStringLiteral("odd"));
    // Type 0 is replaced by CCmdCropToROI, while a rectangle crop stays a CCmdCrop.
    const std::unique_ptr<CCmdObject> cropToRegion = cropOfType(0, QStringLiteral("crop"));
    const std::unique_ptr<CCmdObject> cropToRectangle = cropOfType(CCmdCrop::RectangleCrop, QStringLiteral("rect crop"));
    // Tool 9 and plane -1 are both out of range and must come back as the defaults of a new step.
    // The next step holds 6 and 15, values that are still accepted, and must come through
    // untouched.
    CCmdBitplaneEdit outOfRange;
    outOfRange.m_nTool = 9;
    outOfRange.m_nBitplane = -1;
    CCmdBitplaneEdit lastToolAndPlane;
    lastToolAndPlane.m_nTool = 6;
    lastToolAndPlane.m_nBitplane = 15;
    const QString path = scratchFile(QStringLiteral("legacy.script"));
    writeBytes(path, routineBytes({&ruler, &pause, &freeze, &wholeImage, &rectangle, &fixedSize, &unknownType,
                                   cropToRegion.get(), cropToRectangle.get(), &outOfRange, &lastToolAndPlane}));

    // What takes their places, by hand.
    CCmdBurnRulerWithSerialize newRuler;
    CCmdPause2 newPause;
    // The old pause kept its text in the comment; the new one has a text field, so the comment
    // moves there and its own comment is left unset.
    newPause.SetText(QStringLiteral("Check the focus"));
    newPause.SetConfigured();
    CCmdFreezeImage2 newFreeze;
    newFreeze.SetComment(QStringLiteral("freeze"));
    newFreeze.SetConfigured();
    CCmdSaveToImageBuffer toBuffer;
    CCmdFullSizeROI newWhole;
    newWhole.SetComment(QStringLiteral("whole"));
    CCmdRectangularROI newRectangle;
    newRectangle.m_nLeft = 10;
    newRectangle.m_nTop = 20;
    newRectangle.m_nRight = 300;
    newRectangle.m_nBottom = 200;
    newRectangle.SetComment(QStringLiteral("drawn"));
    newRectangle.SetConfigured();
    CCmdFixedSizeROI newFixed;
    newFixed.m_dWidth = 5.5;
    newFixed.m_dHeight = 7.25;
    newFixed.m_strUnit = QStringLiteral("mm");
    // Not copied from the old step, which is given no such value in this test; the replacement
    // turns it on.
    newFixed.m_bCustomPosition = 1;
    newFixed.SetComment(QStringLiteral("fixed"));
    CCmdCropToROI newCrop;
    newCrop.SetComment(QStringLiteral("crop"));
    CCmdBitplaneEdit firstToolAndPlane;
    // Plain pointers to the local steps above, in row order, so those steps must stay alive until
    // the loop is done.
    const std::vector<const CCmdObject *> expected = {
        &newRuler, &newPause, &newFreeze, &toBuffer, &newWhole, &newRectangle, &newFixed,
        &unknownType, // no successor: kept as it was
        &newCrop, cropToRectangle.get(), &firstToolAndPlane, &lastToolAndPlane};

    CommandListFixture f;
    ASSERT_TRUE(f.list.LoadRoutine(path, false));
    ASSERT_EQ(f.list.GetStepCount(), int(expected.size()));
    for (int row = 0; row < f.list.GetStepCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_STREQ(f.list.GetStepAt(row)->classInfo().name, expected[row]->classInfo().name);
        EXPECT_EQ(f.list.GetStepAt(row)->Dump(), expected[row]->Dump());
    }
    // The added save step makes no difference to a routine that is opened, only to one inserted.
    EXPECT_FALSE(f.list.IsModified());
    CommandListFixture g;
    const QString freezeOnly = scratchFile(QStringLiteral("freeze.script"));
    writeBytes(freezeOnly, routineBytes({&freeze}));
    ASSERT_TRUE(g.list.LoadRoutine(freezeOnly, true));
    EXPECT_TRUE(g.list.IsModified());
    ASSERT_EQ(g.list.GetStepCount(), 2);
    EXPECT_STREQ(g.list.GetStepAt(0)->classInfo().name, "CCmdFreezeImage2");
    EXPECT_STREQ(g.list.GetStepAt(1)->classInfo().name, "CCmdSaveToImageBuffer");

    // The scale-bar parameters the old step held carry over (its file record held none), nothing else.
    auto old = std::make_unique<CCmdBurnRuler>();
    old->GetRuler().position = 4;
    old->SetComment(QStringLiteral("dropped"));
    legacysteps::Replacement replacement = legacysteps::Replace(std::move(old));
    ASSERT_EQ(replacement.steps.size(), 1u);
    auto *newer = dynamic_cast<CCmdBurnRulerWithSerialize *>(replacement.steps.front().get());
    // The cast gives null for another class, so the test stops here before the pointer is used.
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->GetRuler().position, 4);
    EXPECT_TRUE(newer->GetComment().isEmpty());
}

// A reading that fails in format 18 is repeated from the start in format 19. A file that fails
// both times produces one pair of messages and not two.
TEST_F(RoutineFileTest, DamagedReadIsTriedOnceMoreInTheSecondFormat)
{
    FormatBoundStep readsIn19;
    FormatBoundStep readsIn20;
    // Neither attempt uses format 20, so this record throws both times.
    readsIn20.format = 20;
    const QString path = scratchFile(QStringLiteral("format.script"));
    writeBytes(path, routineBytes({&readsIn19}));

    // The first reading fails without a word; the second reads the step.
    CommandListFixture f;
    f.addSteps(1);
    // Loads in earlier tests, or in a repeated run, may have left entries in the static list.
    FormatBoundStep::formatsSeen.clear();
    {
        ScriptedPromptsGuard prompts;
        ASSERT_TRUE(f.list.LoadRoutine(path, false));
    }
    // One step in the file means one entry per attempt, so two entries are two readings.
    EXPECT_EQ(FormatBoundStep::formatsSeen, (QList<int>{18, 19}));
    // One step and not two: the failed attempt left nothing behind, and the list's own step was
    // replaced.
    ASSERT_EQ(f.list.GetStepCount(), 1);
    EXPECT_STREQ(f.list.GetStepAt(0)->classInfo().name, "FormatBoundStep");

    // A file neither format reads is reported once, and the routine stays as it was.
    writeBytes(path, routineBytes({&readsIn20}));
    CommandListFixture g;
    g.addSteps(2);
    const QStringList before = describe(g.list);
    FormatBoundStep::formatsSeen.clear();
    {
        ScriptedPromptsGuard prompts;
        // Matches the text of the exception thrown by FormatBoundStep, so the reason reaches the
        // operator.
        prompts.expectMessage(QStringLiteral("format")).withIcon(platform::Prompts::Icon::Error);
        prompts.expectMessage(QStringLiteral("Failed to load the script ") + path).withIcon(platform::Prompts::Icon::Error);
        EXPECT_FALSE(g.list.LoadRoutine(path, false));
    }
    EXPECT_EQ(FormatBoundStep::formatsSeen, (QList<int>{18, 19}));
    EXPECT_EQ(describe(g.list), before);
}

// A name ending in .xls makes SaveRoutine write a text table instead of a routine file: a heading
// row, one row per step and a closing row of three tabs, with CR LF line ends.
TEST_F(RoutineFileTest, StepTableIsTabSeparatedAndXlsOnlyInLowerCase)
{
    CommandListFixture f;
    const QString table = scratchFile(QStringLiteral("empty.xls"));
    ASSERT_TRUE(f.list.SaveRoutine(table));
    EXPECT_EQ(readBytes(table), QByteArray("\tCommand\tParameters\tComments\r\n\t\t\t\r\n"));

    f.list.InsertCommand(std::make_unique<FakeStep>(QStringLiteral("Stage")), -1);
    // The accented letter must come out as the single byte e9, where UTF-8 would give c3 a9.
    f.list.SetStepComment(0, QStringLiteral("caf\u00e9"));
    // Set so that the check after the save can show that exporting a table does not count as
    // saving the routine.
    f.list.SetModified(true);
    ASSERT_TRUE(f.list.SaveRoutine(table));
    EXPECT_EQ(readBytes(table), QByteArray("\tCommand\tParameters\tComments\r\n1\tStage\t\tcaf\xe9\r\n\t\t\t\r\n"));
    // The table changes neither the modified flag nor the file name.
    EXPECT_TRUE(f.list.IsModified());
    // This list has not been saved as a routine file, so it still has no name.
    EXPECT_TRUE(f.list.GetFileName().isEmpty());

    // ".XLS" is a routine file.
    CommandListFixture g;
    g.list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    // The extension is compared with regard to case, so this name gets the binary format,
    // recognised below by its version word, and becomes the routine's file name.
    const QString upper = scratchFile(QStringLiteral("a.XLS"));
    ASSERT_TRUE(g.list.SaveRoutine(upper));
    EXPECT_EQ(readBytes(upper).left(2), QByteArray::fromHex("0200"));
    EXPECT_EQ(g.list.GetFileName(), upper);
}

TEST_F(RoutineFileTest, FailedSaveReportsAndKeepsTheOldFile)
{
    CommandListFixture f;
    f.list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    const QString path = scratchFile(QStringLiteral("kept.script"));
    ASSERT_TRUE(f.list.SaveRoutine(path));
    const QByteArray before = readBytes(path);

    // Makes the routine differ from its file, so a flag wrongly cleared by the failed save would
    // show.
    f.list.InsertCommand(std::make_unique<CCmdComment>(), -1);
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QString()).withIcon(platform::Prompts::Icon::Error);
    prompts.expectMessage(11439).withIcon(platform::Prompts::Icon::Error);
    // The folders do not exist and saving does not create them, so the write fails at the start.
    // The file name must stay that of the last successful save.
    EXPECT_FALSE(f.list.SaveRoutine(QDir(testenv::scratchDir()).filePath(QStringLiteral("no/such/folder/a.script"))));
    EXPECT_TRUE(f.list.IsModified());
    EXPECT_EQ(f.list.GetFileName(), path);
    EXPECT_EQ(readBytes(path), before);
}

// A write that falls short (a full disk, a size limit) fails the save with the system's reason, and
// the file saved before is kept whole: the routine file and the step table alike.
TEST_F(RoutineFileTest, ShortWriteKeepsTheOldFileAndSaysWhy)
{
    // Both output formats go through the same checks, though they differ in what a successful save
    // does to flag and file name.
    for (const QString &name : {QStringLiteral("full.script"), QStringLiteral("full.xls")}) {
        SCOPED_TRACE(qPrintable(name));
        CommandListFixture f;
        f.addSteps(1);
        const QString path = scratchFile(name);
        ASSERT_TRUE(f.list.SaveRoutine(path));
        const QByteArray before = readBytes(path);
        ASSERT_FALSE(before.isEmpty());

        // Forty comments of 200 characters make at least 8000 bytes of new content, far more than
        // the 512 the limit below allows on top of the old size.
        for (int i = 0; i < 40; ++i) {
            FakeStep &step = f.add();
            step.SetComment(QString(200, QLatin1Char('c')));
            step.NotifyChanged();
        }
        const bool table = name.endsWith(QLatin1String(".xls"));
        // Compared with its own earlier value and not with a fixed one, because the table save
        // before this did not clear the flag.
        const bool modified = f.list.IsModified();
        // Declared outside the block so that the result is checked after the size limit has been
        // lifted.
        bool saved = true;
        {
            ScriptedPromptsGuard prompts;
            prompts.expectMessage(platform::systemErrorText(EFBIG)).withIcon(platform::Prompts::Icon::Error);
            prompts.expectMessage(11439).withIcon(platform::Prompts::Icon::Error);
            // Leaves room for the old size plus 512 bytes, so writing starts and breaks off
            // partway instead of failing at the first byte. Being declared last, the limit is
            // lifted before the prompts guard ends.
            const testenv::FileSizeLimit limit(before.size() + 512);
            ASSERT_TRUE(limit.active());
            saved = f.list.SaveRoutine(path);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(readBytes(path), before);
        // The temporary's name starts with a dot, so the listing has to ask for hidden files or it
        // would come back empty even with one left behind.
        EXPECT_EQ(QDir(testenv::scratchDir()).entryList({QStringLiteral(".*.saving")}, QDir::Files | QDir::Hidden),
                  QStringList()) << "the temporary is removed";
        EXPECT_EQ(f.list.IsModified(), modified);
        EXPECT_EQ(f.list.GetFileName(), table ? QString() : path);

        // Without the limit it saves.
        ASSERT_TRUE(f.list.SaveRoutine(path));
        // Confirms that the content really is larger than the limit was, so the earlier failure
        // came from the size.
        EXPECT_GT(readBytes(path).size(), before.size() + 512);
    }
}
