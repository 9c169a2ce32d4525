/*
 * Checks the base class of routine steps: its stored record, its creation by class name, and the
 * messages it sends while being edited and run. The record tests build bytes by hand with
 * stepbytes and read them back through ReadStepObject, or serialize a step and compare the bytes.
 * The message tests put steps into a StepTestDriver, which collects the answers as text, or attach
 * a MessageRecorder as the notify window. Posted messages reach the driver once the message hub
 * has run, whereas sent ones are there at once, so several tests run the hub before they compare.
 */
#include "routine/commands/CmdObject.h"

#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepBytes.h"
#include "StepTestDriver.h"
#include "platform/ClassRegistry.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/LoopSteps.h"
#include "routine/commands/StepProtocol.h"

#include <gtest/gtest.h>

using platform::Archive;
using platform::ArchiveException;

namespace {

// Reads one step and also demands that the archive is used up. A reader that takes too few bytes
// therefore fails here, even when the fields the caller looks at happen to be right.
std::unique_ptr<CCmdObject> readStep(const QByteArray &bytes)
{
    Archive archive(bytes);
    auto step = ReadStepObject(archive);
    EXPECT_TRUE(archive.atEnd());
    return step;
}

// Gives the kind of the exception that reading raises. When nothing is thrown the test is marked
// as failed, and the returned generic kind also differs from the badClass that the callers expect.
ArchiveException::Kind readFailure(const QByteArray &bytes)
{
    try {
        Archive archive(bytes);
        ReadStepObject(archive);
    } catch (const ArchiveException &e) {
        return e.kind();
    }
    ADD_FAILURE() << "the record was read";
    return ArchiveException::Kind::generic;
}

// A step class of a category that does no work of its own.
class StepWithoutWork : public CCmdObject
{
public:
    explicit StepWithoutWork(int category)
        : m_category(category)
    {
    }
    // The category is the one thing this class overrides, so executing it shows what the base
    // class does for a step of that category.
    int GetCategory() const override { return m_category; }

private:
    int m_category;
};

} // namespace

// Older base records: the variable name from version 2 on, breakpoint and enabled from version 3 on.
TEST(StepBaseRecord, OlderVersionsReadWithTheDefaultsOfTheirTime)
{
    // One row holds what goes into the record and what the step must report after reading. The two
    // differ where the version is too old to carry a field.
    struct Case
    {
        quint16 version;
        QString storedVariable;
        qint32 breakpoint;
        qint32 enabled;
        QString variable;
        bool expectBreakpoint;
        bool expectEnabled;
    };
    // Rows one and two ask for breakpoint 1 and enabled 0 but expect false and true, the opposite
    // values, so defaults cannot be mistaken for stored ones. The last row shows that an empty
    // name in version 3 does replace "#I".
    const Case cases[] = {
        // A version-1 record keeps the class's own variable ("#I" of the For step).
        {1, QString(), 1, 0, QStringLiteral("#I"), false, true},
        {2, QStringLiteral("#K"), 1, 0, QStringLiteral("#K"), false, true},
        {3, QStringLiteral("#K"), 1, 0, QStringLiteral("#K"), true, false},
        {3, QString(), 0, 1, QString(), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const QByteArray bytes = stepbytes::write([&](Archive &archive) {
            stepbytes::classTag(archive, "CCmdFor");
            stepbytes::BaseRecord base;
            base.version = c.version;
            base.name = QStringLiteral("For...");
            base.comment = QStringLiteral("loop");
            base.configured = 1;
            base.alwaysEdit = 1;
            base.variable = c.storedVariable;
            base.breakpoint = c.breakpoint;
            base.enabled = c.enabled;
            base.write(archive);
            // The fields of the For step follow the base record directly, so a base reader that
            // consumed a wrong number of bytes for its version would garble the bounds 2 and 5
            // checked below.
            archive.writeWord(1); // flow level
            archive.writeWord(1); // For level
            archive.writeString(QStringLiteral("2"));
            archive.writeString(QStringLiteral("5"));
        });
        const auto step = readStep(bytes);
        ASSERT_NE(dynamic_cast<CCmdFor *>(step.get()), nullptr);
        EXPECT_EQ(step->GetVariableName(), c.variable);
        EXPECT_EQ(step->IsBreakpoint(), c.expectBreakpoint);
        EXPECT_EQ(step->IsEnabled(), c.expectEnabled);
        EXPECT_EQ(step->GetComment(), QStringLiteral("loop"));
        EXPECT_TRUE(step->IsConfigured());
        EXPECT_TRUE(step->IsAlwaysEdit());
        // The text is built from the variable read above. With "#K" it is "For #K = 2 to 5", and
        // with the empty name of the last row two spaces remain between "For" and "=".
        EXPECT_EQ(step->GetParameterText(), QStringLiteral("For %1 = 2 to 5").arg(c.variable));
    }
}

TEST(StepBaseRecord, AConcreteClassKeepsItsOwnNameAndABareStepTakesTheStoredOne)
{
    for (const char *className : {"CCmdLabel", "CCmdObject"}) {
        SCOPED_TRACE(className);
        const bool bare = qstrcmp(className, "CCmdObject") == 0;
        const QByteArray bytes = stepbytes::write([&](Archive &archive) {
            stepbytes::classTag(archive, className);
            stepbytes::BaseRecord base;
            base.name = QStringLiteral("Renamed in the file");
            base.write(archive);
            // The label reads two words and its text after the base record. The bare step reads
            // nothing more, so writing them for it would leave bytes over and fail the end check
            // in readStep.
            if (!bare) {
                archive.writeWord(1);
                archive.writeWord(1);
                archive.writeString(QStringLiteral("Start"));
            }
        });
        const auto step = readStep(bytes);
        EXPECT_EQ(step->GetName(), bare ? QStringLiteral("Renamed in the file") : QStringLiteral("Label"));
    }
}

TEST(StepBaseRecord, WritingAlwaysGivesVersionThreeInFieldOrder)
{
    CCmdObject step;
    step.SetComment(QStringLiteral("c"));
    step.SetAlwaysEdit(true);
    step.SetBreakpoint(true);
    step.SetEnabled(false);
    step.SetVariableName(QStringLiteral("#V"));
    step.SetVariableValue(7.0); // run state, not stored
    // Little-endian bytes, each string led by its length: 03 00 is the version, 00 the empty name,
    // 01 63 the comment "c", then configured 0 and always-edit 1 in four bytes each, 02 23 56 the
    // variable "#V", breakpoint 1 and enabled 0. The value 7.0 has no place in them.
    const QByteArray bytes = stepbytes::write([&](Archive &archive) { step.serialize(archive); });
    EXPECT_EQ(bytes.toHex(' '), QByteArray("03 00 00 01 63 00 00 00 00 01 00 00 00 02 23 56 01 00 00 00 00 00 00 00"));
}

TEST(StepBaseRecord, ReadingClearsTheNotifyWindow)
{
    StepTestDriver driver;
    CCmdLabel &label = driver.add<CCmdLabel>();
    const QByteArray bytes = stepbytes::write([&](Archive &archive) { label.serialize(archive); });
    // An archive made from bytes reads, so the same serialize call that wrote the label above now
    // loads it. The label is still the one in the driver, and its window must be gone afterwards.
    Archive archive(bytes);
    label.serialize(archive);
    EXPECT_TRUE(label.GetNotifyWnd().isNull());
}

TEST(StepCreation, ClassesAreFoundByTheirNamesWithTheirDefaults)
{
    const platform::ClassInfo *info = platform::ClassRegistry::find("CCmdIfThen");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->create, nullptr);
    // The object is owned here, and the cast below only looks at it, so the raw step pointer is
    // good as long as this owner lives.
    const std::unique_ptr<platform::Serializable> object = info->create();
    auto *step = dynamic_cast<CCmdIfThen *>(object.get());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetParameterText(), QStringLiteral("If #RetValue = 1 then goto Start"));
    EXPECT_TRUE(info->isDerivedFrom(CCmdFlowObject::staticClassInfo()));
    EXPECT_TRUE(info->isDerivedFrom(CCmdObject::staticClassInfo()));
    // The base classes must be registered too, because a stored record can name them as its class.
    for (const char *name : {"CCmdObject", "CMilCmdObject", "CCmdFlowObject", "CStageCmdObject"})
        EXPECT_NE(platform::ClassRegistry::find(name), nullptr) << name;
}

TEST(StepCreation, TheStepReaderRefusesOtherClassesUnknownNamesAndSharedObjects)
{
    // A class that is no step.
    const QByteArray notAStep = stepbytes::write([](Archive &archive) {
        // The record is well formed and the class is known to the archive, so the refusal comes
        // from its not being a step.
        stepbytes::classTag(archive, "CObLong");
        archive.writeLong(5);
    });
    EXPECT_EQ(readFailure(notAStep), ArchiveException::Kind::badClass);

    const QByteArray unknown = stepbytes::write([](Archive &archive) {
        stepbytes::classTag(archive, "CCmdNoSuchStep");
        stepbytes::BaseRecord().write(archive);
    });
    EXPECT_EQ(readFailure(unknown), ArchiveException::Kind::badClass);

    // The same step twice: the second is a reference to the first, which would give it two owners.
    CCmdNext next;
    QByteArray twice = stepbytes::write([&](Archive &archive) {
        archive.writeObject(&next);
        archive.writeObject(&next);
    });
    // The first step is kept alive while the second is read. The second record is only a back
    // reference, and handing it out would make two unique pointers delete one object.
    Archive archive(twice);
    const auto first = ReadStepObject(archive);
    EXPECT_NE(first, nullptr);
    EXPECT_THROW(ReadStepObject(archive), ArchiveException);
}

TEST(StepBase, OperatorTexts)
{
    const CCmdObject step;
    // The indices 4 and -1 lie just outside the range 0 to 3 on either side, and must give the
    // fallback text instead of reading beyond the operators.
    const std::pair<int, const char *> cases[] = {{0, "="}, {1, "<"}, {2, ">"}, {3, "<>"}, {4, "Unknown!"}, {-1, "Unknown!"}};
    for (const auto &[index, text] : cases)
        EXPECT_EQ(step.GetOperatorText(index), QString::fromLatin1(text)) << index;
}

TEST(StepBase, CategoryNamesAndDescriptions)
{
    EXPECT_EQ(CCmdObject::GetCategoryName(0), QStringLiteral("Capture"));
    EXPECT_EQ(CCmdObject::GetCategoryName(3), QStringLiteral("Bitplane operators"));
    EXPECT_EQ(CCmdObject::GetCategoryName(6), QStringLiteral("Execution"));
    EXPECT_EQ(CCmdObject::GetCategoryName(7), QStringLiteral("Stage"));
    // One past the last category gives an empty name, not an error.
    EXPECT_EQ(CCmdObject::GetCategoryName(8), QString());
    EXPECT_EQ(CCmdLabel().GetDescription(), QStringLiteral("Label"));
    EXPECT_EQ(CStageCmdObject().GetName(), QStringLiteral("Stage"));
    EXPECT_EQ(CStageCmdObject().GetCategory(), 7);
    EXPECT_EQ(CCmdFlowObject().GetCategory(), 6);
    EXPECT_EQ(CMilCmdObject().GetCategory(), 0);
}

TEST(StepBase, NotifyChangedWithoutAWindowAnswersOneAndMarksTheStepConfigured)
{
    CCmdLabel step;
    ASSERT_FALSE(step.IsConfigured());
    EXPECT_EQ(step.NotifyChanged(), 1);
    EXPECT_TRUE(step.IsConfigured());
}

TEST(StepBase, NotifyChangedSendsTheChangeNoticeAndGivesItsAnswer)
{
    MessageRecorder list{describeMessage};
    // An answer other than 1 shows that the result comes from the window, since 1 is what a step
    // without a window gives.
    list.answer = 42;
    CCmdLabel step;
    step.SetNotifyWnd(list.handle());
    EXPECT_EQ(step.NotifyChanged(), 42);
    // Sent, not posted: it is there before anything is delivered.
    EXPECT_EQ(list.received, QStringList{QStringLiteral("2037(step,0)")});
}

TEST(StepBase, EndEditPostsToTheStoredWindow)
{
    StepTestDriver driver;
    CCmdObject &step = driver.add(std::make_unique<CCmdObject>());
    step.EndEdit(false, 5);
    // EndEdit posts its result, so the answers stay incomplete until the hub has delivered it.
    platform::MessageHub::instance().runUntilIdle(100);
    // The cancelled edit reports 0, not the 5 that was passed in. The accepted edit below does
    // carry the 5, after the change notice.
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
    EXPECT_FALSE(step.IsConfigured());

    driver.answers.clear();
    step.EndEdit(true, 5);
    platform::MessageHub::instance().runUntilIdle(100);
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("2037(step,0)"), QStringLiteral("EditCompleted(5,0)")}));
    EXPECT_TRUE(step.IsConfigured());

    // Without a window only the change is noted.
    CCmdObject alone;
    alone.EndEdit(true, 1);
    // A cancelled edit does not take back the configured flag that the accepted one set before.
    alone.EndEdit(false, 0);
    EXPECT_TRUE(alone.IsConfigured());
    EXPECT_EQ(platform::MessageHub::instance().pendingCount(), 0);
}

TEST(StepBase, TheBaseEditNotesTheChangeAndCompletes)
{
    StepTestDriver driver;
    CCmdObject &step = driver.add(std::make_unique<CCmdObject>());
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("2037(step,0)"), QStringLiteral("EditCompleted(0,0)")}));
    EXPECT_TRUE(step.IsConfigured());
}

// A bare base class named by a file has no work of its own and no runner: it stops the run instead
// of leaving it waiting.
TEST(StepBase, ABareBaseStepCancelsItsRun)
{
    StepTestDriver driver;
    driver.add(std::make_unique<CCmdObject>());
    driver.add(std::make_unique<CMilCmdObject>());
    driver.add(std::make_unique<CCmdFlowObject>());
    driver.add(std::make_unique<CStageCmdObject>());
    for (int row = 0; row < driver.stepCount(); ++row) {
        SCOPED_TRACE(row);
        // The four steps share one driver, so the answers of the previous row must go before the
        // next step runs.
        driver.answers.clear();
        driver.execute(row);
        EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCancelled(0,\"This kind of step cannot be run.\")")});
    }
}

// A step class of any category that does no work of its own stops the run with a reason: it is never
// reported as done, nor does it leave the run waiting.
TEST(StepBase, AStepWithoutWorkOfItsOwnIsCancelledInEveryCategory)
{
    for (int category = 0; category < CCmdObject::CategoryCount; ++category) {
        // A fresh driver for each category keeps the step in row 0 and its answers apart from the
        // others.
        StepTestDriver driver;
        driver.add(std::make_unique<StepWithoutWork>(category));
        driver.execute(0);
        EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCancelled(0,\"This kind of step cannot be run.\")")})
            << category;
    }
}

TEST(StepBase, ResetForRunClearsTheValue)
{
    CCmdObject step;
    step.SetVariableValue(3.5);
    // The result says whether the run may use the step, and the value falls from 3.5 to exactly 0.
    EXPECT_TRUE(step.ResetForRun());
    EXPECT_EQ(step.GetVariableValue(), 0.0);
}
