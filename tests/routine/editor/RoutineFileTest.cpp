#include "CommandListFixture.h"
#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "platform/Archive.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/editor/LegacySteps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using Button = platform::Prompts::Button;

namespace {

QString scratchFile(const QString &name)
{
    return QDir(testenv::scratchDir()).filePath(name);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::unique_ptr<CCmdObject> create(const platform::ClassInfo &info)
{
    return std::unique_ptr<CCmdObject>(static_cast<CCmdObject *>(info.create().release()));
}

// Whether the routine reader puts another class in this class's place.
bool isReplacedOnLoad(const platform::ClassInfo &info)
{
    legacysteps::Replacement replacement = legacysteps::Replace(create(info));
    return replacement.steps.size() != 1 || &replacement.steps.front()->classInfo() != &info;
}

// What a routine holds, for comparing two routines.
QStringList describe(const CCommandListCtrl &list)
{
    QStringList lines;
    lines << QStringLiteral("id=") + list.GetRoutineId();
    lines << list.GetBitplaneNames();
    for (int row = 0; row < list.GetStepCount(); ++row) {
        lines << QString::fromLatin1(list.GetStepAt(row)->classInfo().name);
        lines << list.GetStepAt(row)->Dump();
    }
    lines << list.GetMultifieldSetup().Dump();
    return lines;
}

// A routine of a few known steps, saved.
QString savedRoutine(CommandListFixture &f, const QString &name)
{
    auto label = std::make_unique<CCmdLabel>();
    label->SetLabel(QStringLiteral("Top"));
    f.list.InsertCommand(std::move(label), -1);
    auto pause = std::make_unique<CCmdPause2>();
    pause->SetText(QStringLiteral("Look at it"));
    pause->SetComment(QStringLiteral("pause here"));
    f.list.InsertCommand(std::move(pause), -1);
    f.list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    QStringList names;
    for (int i = 0; i < 16; ++i)
        names << QStringLiteral("Plane %1").arg(i);
    f.list.SetBitplaneNames(names);
    CRoutineMultifieldSetup setup;
    setup.m_nMode = CRoutineMultifieldSetup::ModePattern;
    setup.m_nStartStep = 1;
    setup.m_nEndStep = 2;
    f.list.SetMultifieldSetup(setup);
    const QString path = scratchFile(name);
    EXPECT_TRUE(f.list.SaveRoutine(path));
    return path;
}

class RoutineFileTest : public testing::Test
{
protected:
    FakeStepServices services;
};

} // namespace

TEST_F(RoutineFileTest, RoutineWithEveryStepClassSavesLoadsAndSavesTheSameBytes)
{
    CommandListFixture f;
    int stored = 0;
    for (const platform::ClassInfo *info : stepcatalogue::StepClasses()) {
        if (!info->create || isReplacedOnLoad(*info))
            continue;
        f.list.InsertCommand(create(*info), -1);
        ++stored;
    }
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
    const QString second = scratchFile(QStringLiteral("every-again.rou"));
    ASSERT_TRUE(g.list.SaveRoutine(second));
    EXPECT_EQ(fileBytes(second), fileBytes(first));
}

TEST_F(RoutineFileTest, FileLayoutByteForByte)
{
    CommandListFixture f;
    f.list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    const QString path = scratchFile(QStringLiteral("layout.script"));
    ASSERT_TRUE(f.list.SaveRoutine(path));
    const QByteArray bytes = fileBytes(path);

    QByteArray expected;
    {
        platform::Archive a(&expected);
        a.writeWord(2);
        a.writeString(f.list.GetRoutineId());
        for (int i = 0; i < 16; ++i)
            a.writeByte(0); // empty names
        a.writeLong(1);
        CCmdBlankLine step;
        a.writeObject(&step);
        CRoutineMultifieldSetup setup;
        setup.serialize(a);
    }
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_EQ(bytes.left(2), QByteArray::fromHex("0200"));
    EXPECT_EQ(bytes.mid(2, 1), QByteArray(1, char(36))); // the identity: 36 characters
}

TEST_F(RoutineFileTest, RoundTripKeepsNamesIdentityAndSetup)
{
    CommandListFixture f;
    const QString path = savedRoutine(f, QStringLiteral("a.script"));
    CommandListFixture g;
    g.list.SetModified(true);
    ASSERT_TRUE(g.list.LoadRoutine(path, false));
    EXPECT_EQ(describe(g.list), describe(f.list));
    EXPECT_EQ(g.list.GetMultifieldSetup().m_nMode, CRoutineMultifieldSetup::ModePattern);
    EXPECT_FALSE(g.list.IsModified());
    EXPECT_EQ(g.list.GetFileName(), path);
    EXPECT_EQ(g.list.GetCurrentStep(), 0);
    EXPECT_EQ(g.list.GetRowText(0, CCommandListCtrl::ColumnNumber), QStringLiteral("1 Top"));
    EXPECT_EQ(g.list.GetStepAt(1)->GetRoutinePath(), path);
}

TEST_F(RoutineFileTest, InsertKeepsFileNameAndNamesTakesIdentityAndSetup)
{
    CommandListFixture source;
    const QString path = savedRoutine(source, QStringLiteral("insert.script"));

    CommandListFixture f;
    f.addSteps(2);
    const QString ownPath = scratchFile(QStringLiteral("own.script"));
    ASSERT_TRUE(f.list.SaveRoutine(ownPath));
    const QStringList ownNames = f.list.GetBitplaneNames();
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

TEST_F(RoutineFileTest, EveryTruncatedPrefixFailsAndChangesNothing)
{
    CommandListFixture source;
    const QString path = savedRoutine(source, QStringLiteral("whole.script"));
    const QByteArray bytes = fileBytes(path);

    // The only shorter file that loads is one ending right after its steps (as files without a
    // setup record did); it keeps the setup the routine had.
    CRoutineMultifieldSetup setupBytes;
    QByteArray setupRecord;
    {
        platform::Archive a(&setupRecord);
        CRoutineMultifieldSetup copy = source.list.GetMultifieldSetup();
        copy.serialize(a);
    }
    const qsizetype stepsEnd = bytes.size() - setupRecord.size();

    CommandListFixture f;
    f.addSteps(2);
    const QString ownPath = scratchFile(QStringLiteral("own.script"));
    ASSERT_TRUE(f.list.SaveRoutine(ownPath));
    f.step(1).SetComment(QStringLiteral("unsaved"));
    f.step(1).NotifyChanged();
    const QStringList before = describe(f.list);
    const QString cut = scratchFile(QStringLiteral("cut.script"));
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        if (length == stepsEnd)
            continue;
        SCOPED_TRACE(length);
        writeFile(cut, bytes.left(length));
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QString()).withIcon(platform::Prompts::Icon::Error);
        prompts.expectMessage(QStringLiteral("Failed to load the script ") + cut).withIcon(platform::Prompts::Icon::Error);
        EXPECT_FALSE(f.list.LoadRoutine(cut, false));
        EXPECT_EQ(describe(f.list), before);
        EXPECT_EQ(f.list.GetFileName(), ownPath);
        EXPECT_TRUE(f.list.IsModified());
        EXPECT_EQ(f.list.GetStepCount(), 2);
    }

    writeFile(cut, bytes.left(stepsEnd));
    CommandListFixture g;
    CRoutineMultifieldSetup kept;
    kept.m_nFixedNumberOfFields = 33;
    g.list.SetMultifieldSetup(kept);
    ASSERT_TRUE(g.list.LoadRoutine(cut, false));
    EXPECT_EQ(g.list.GetStepCount(), 3);
    EXPECT_EQ(g.list.GetMultifieldSetup().m_nFixedNumberOfFields, 33);
}

TEST_F(RoutineFileTest, DamagedFilesFailWithTheMessageAndChangeNothing)
{
    CommandListFixture source;
    const QString path = savedRoutine(source, QStringLiteral("good.script"));
    const QByteArray bytes = fileBytes(path);

    struct Damage
    {
        const char *name;
        QByteArray bytes;
    };
    QByteArray unknownClass = bytes;
    unknownClass.replace(QByteArray("CCmdBlankLine"), QByteArray("CCmdBlankLinX"));
    QByteArray notAStep = bytes;
    notAStep.replace(QByteArray("CCmdBlankLine"), QByteArray("CObDouble\0\0\0\0", 13));
    QByteArray hugeCount = bytes;
    // The step count sits after the version, the identity (1 + 36 bytes) and 16 names.
    qsizetype countAt = 2 + 37;
    for (int i = 0; i < 16; ++i)
        countAt += 1 + quint8(bytes.at(countAt));
    hugeCount.replace(countAt, 4, QByteArray::fromHex("ffffff7f"));
    QByteArray negativeCount = bytes;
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
        writeFile(damaged, damage.bytes);
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QString()).withIcon(platform::Prompts::Icon::Error);
        prompts.expectMessage(QStringLiteral("Failed to load the script ") + damaged)
            .withIcon(platform::Prompts::Icon::Error);
        EXPECT_FALSE(f.list.LoadRoutine(damaged, false));
        EXPECT_EQ(describe(f.list), before);
    }

    // A negative step count is damage too.
    writeFile(damaged, negativeCount);
    {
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

TEST_F(RoutineFileTest, MissingStepObjectIsReportedAndSkipped)
{
    QByteArray bytes;
    {
        platform::Archive a(&bytes);
        a.writeWord(1); // version 1: read the same way after a message
        a.writeString(QStringLiteral("routine-id"));
        for (int i = 0; i < 16; ++i)
            a.writeString(i == 3 ? QStringLiteral("Grain") : QString());
        a.writeLong(3);
        CCmdBlankLine first;
        a.writeObject(&first);
        a.writeObject(nullptr);
        CCmdComment third;
        third.SetComment(QStringLiteral("third"));
        a.writeObject(&third);
    }
    const QString path = scratchFile(QStringLiteral("v1.rou"));
    writeFile(path, bytes);
    CommandListFixture f;
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(10456);
    prompts.expectMessage(QStringLiteral("A load error occurred when loading script step no 2\n"))
        .withIcon(platform::Prompts::Icon::Error);
    ASSERT_TRUE(f.list.LoadRoutine(path, false));
    EXPECT_EQ(f.list.GetStepCount(), 2);
    EXPECT_EQ(f.list.GetRoutineId(), QStringLiteral("routine-id"));
    EXPECT_EQ(f.list.GetBitplaneNames().at(3), QStringLiteral("Grain"));
    EXPECT_EQ(f.list.GetStepAt(1)->GetComment(), QStringLiteral("third"));
    EXPECT_FALSE(f.list.IsModified());
}

TEST_F(RoutineFileTest, LegacyStepsAreReplaced)
{
    QByteArray bytes;
    {
        platform::Archive a(&bytes);
        a.writeWord(2);
        a.writeString(QStringLiteral("legacy"));
        for (int i = 0; i < 16; ++i)
            a.writeString(QString());
        a.writeLong(2);
        CCmdBurnRuler ruler;
        a.writeObject(&ruler);
        CCmdPause pause;
        pause.SetComment(QStringLiteral("Check the focus"));
        a.writeObject(&pause);
    }
    const QString path = scratchFile(QStringLiteral("legacy.script"));
    writeFile(path, bytes);
    CommandListFixture f;
    ASSERT_TRUE(f.list.LoadRoutine(path, false));
    ASSERT_EQ(f.list.GetStepCount(), 2);
    EXPECT_NE(dynamic_cast<CCmdBurnRulerWithSerialize *>(f.list.GetStepAt(0)), nullptr);
    auto *pause = dynamic_cast<CCmdPause2 *>(f.list.GetStepAt(1));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->GetText(), QStringLiteral("Check the focus"));
    EXPECT_TRUE(pause->GetComment().isEmpty());
    EXPECT_TRUE(pause->IsConfigured());
    EXPECT_FALSE(f.list.IsModified());

    // The scale-bar parameters the old step held carry over (its file record held none).
    auto old = std::make_unique<CCmdBurnRuler>();
    old->GetRuler().position = 4;
    old->SetComment(QStringLiteral("dropped"));
    legacysteps::Replacement replacement = legacysteps::Replace(std::move(old));
    ASSERT_EQ(replacement.steps.size(), 1u);
    auto *ruler = dynamic_cast<CCmdBurnRulerWithSerialize *>(replacement.steps.front().get());
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->GetRuler().position, 4);
    EXPECT_TRUE(ruler->GetComment().isEmpty());
}

TEST_F(RoutineFileTest, StepTableIsTabSeparatedAndXlsOnlyInLowerCase)
{
    CommandListFixture f;
    const QString table = scratchFile(QStringLiteral("empty.xls"));
    ASSERT_TRUE(f.list.SaveRoutine(table));
    EXPECT_EQ(fileBytes(table), QByteArray("\tCommand\tParameters\tComments\r\n\t\t\t\r\n"));

    f.list.InsertCommand(std::make_unique<FakeStep>(QStringLiteral("Stage")), -1);
    f.list.SetStepComment(0, QStringLiteral("caf\u00e9"));
    f.list.SetModified(true);
    ASSERT_TRUE(f.list.SaveRoutine(table));
    EXPECT_EQ(fileBytes(table), QByteArray("\tCommand\tParameters\tComments\r\n1\tStage\t\tcaf\xe9\r\n\t\t\t\r\n"));
    // The table changes neither the modified flag nor the file name.
    EXPECT_TRUE(f.list.IsModified());
    EXPECT_TRUE(f.list.GetFileName().isEmpty());

    // ".XLS" is a routine file.
    CommandListFixture g;
    g.list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    const QString upper = scratchFile(QStringLiteral("a.XLS"));
    ASSERT_TRUE(g.list.SaveRoutine(upper));
    EXPECT_EQ(fileBytes(upper).left(2), QByteArray::fromHex("0200"));
    EXPECT_EQ(g.list.GetFileName(), upper);
}

TEST_F(RoutineFileTest, FailedSaveReportsAndKeepsTheOldFile)
{
    CommandListFixture f;
    f.list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    const QString path = scratchFile(QStringLiteral("kept.script"));
    ASSERT_TRUE(f.list.SaveRoutine(path));
    const QByteArray before = fileBytes(path);

    f.list.InsertCommand(std::make_unique<CCmdComment>(), -1);
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QString()).withIcon(platform::Prompts::Icon::Error);
    prompts.expectMessage(11439).withIcon(platform::Prompts::Icon::Error);
    EXPECT_FALSE(f.list.SaveRoutine(QDir(testenv::scratchDir()).filePath(QStringLiteral("no/such/folder/a.script"))));
    EXPECT_TRUE(f.list.IsModified());
    EXPECT_EQ(f.list.GetFileName(), path);
    EXPECT_EQ(fileBytes(path), before);
}
