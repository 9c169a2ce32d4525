/*
 * Draws measurements through commands and drags and follows each into the document, the results
 * window and, while someone is logged on, the case database. A recording fake stands in for that
 * database; the frame owns it and the tests keep a reference, which is good only until they set
 * the frame's database back to null. Messages sent to the frame by name play the part of the
 * result pages, and their return value carries the handler's answer back to the test.
 */
#include "MeasureDocFixture.h"

#include "libs/casedb/DatabaseUI.h"
#include "platform/RegisteredMessages.h"

#include "ScratchCaseDatabase.h"

#include <QTableWidget>

#include <opencv2/imgproc.hpp>

using namespace measuredoctest;

namespace {

// A case database that records what it is asked.
class FakeDatabase : public CDatabaseUI
{
public:
    FakeDatabase() : CDatabaseUI(testenv::loggedOnScratchDatabase(), {}) {}
    // Logged on only with the database behind it, as the program's own session is.
    bool IsLoggedOn() const override { return loggedOn && CDatabaseUI::IsLoggedOn(); }
    // Writes the new key into the caller's measurement, as later deletion by key depends on it.
    // Keys start at 100, clearly apart from the -1 of a measurement that was never stored.
    void StoreMeasurement(CMeasure &measure) override
    {
        stored << measure.GetName();
        measure.m_nDatabaseKey = nextKey++;
    }
    void RemoveMeasurement(const CMeasure &measure) override { removed << measure.GetName(); }
    int DeleteMeasurementRecord(int key) override
    {
        deletedKeys << key;
        // An arbitrary value, different from the 5 of an update, so a test can recognise it when
        // it comes back as the answer to a message.
        return 7;
    }
    int UpdateMeasurement(const CMeasure &measure) override
    {
        updated << measure.GetName();
        return 5;
    }
    // Routine and field are joined into one string, such as "routine:2", so a single comparison
    // checks both.
    void DeleteFieldResults(const QString &routine, int field) override { deletedFields << QStringLiteral("%1:%2").arg(routine).arg(field); }

    bool loggedOn = true;
    int nextKey = 100;
    QStringList stored, removed, updated, deletedFields;
    QList<int> deletedKeys;
};

// Sends synchronously and returns what the frame's handler answered. The measurement travels as a
// bare pointer, so it has to live until the call returns; null is allowed and is used as a stale
// reference.
qint64 sendToFrame(CVideoMeasureFrameWnd &frame, const char *name, const CMeasure *measure)
{
    const platform::MessageId id = platform::MessageHub::instance().registerMessage(QString::fromLatin1(name));
    return platform::MessageHub::instance().send(frame.handle(), id, platform::MessageParam(measure));
}

TEST_F(MeasureDocTest, FilingStampsFieldAndStep)
{
    command(40388);
    drag({{0, 0}, {10, 0}});
    EXPECT_EQ(measure(0)->m_nFieldNumber, 1); // before any multi-field run

    int completedFields = 3;
    // The first callback captures by reference, so it reports the variable's value at the moment a
    // measurement is filed.
    frame.SetRoutineProgress([&completedFields] { return completedFields; }, [] { return 12; });
    drag({{0, 10}, {10, 10}});
    // The field being measured is the one after those completed, 3 + 1 = 4, whereas the step is
    // taken over unchanged.
    EXPECT_EQ(measure(1)->m_nFieldNumber, 4);
    EXPECT_EQ(measure(1)->m_nRoutineStep, 12);
    EXPECT_TRUE(measure(1)->m_strRoutine.isEmpty());
    EXPECT_EQ(results().GetResult(1)->m_nFieldNumber, 4);
    EXPECT_EQ(results().GetResultsTable()->item(1, 4)->text(), QStringLiteral("4"));
}

TEST_F(MeasureDocTest, TheDatabaseIsUsedOnlyWhileSomebodyIsLoggedOn)
{
    auto owned = std::make_unique<FakeDatabase>();
    // The reference is taken before ownership moves to the frame. Moving the pointer leaves the
    // object where it is, so the test can still switch the log-on and read the records.
    FakeDatabase &database = *owned;
    database.loggedOn = false;
    frame.SetDatabase(std::move(owned));
    command(40388);
    drag({{0, 0}, {10, 0}});
    EXPECT_TRUE(database.stored.isEmpty());
    EXPECT_EQ(measure(0)->m_nDatabaseKey, -1);
    EXPECT_EQ(results().GetResultCount(), 1); // the results window all the same

    database.loggedOn = true;
    drag({{0, 10}, {10, 10}});
    // Only the second distance appears: logging on does not store the earlier D1 afterwards.
    EXPECT_EQ(database.stored, QStringList{QStringLiteral("D2")});
    EXPECT_EQ(measure(1)->m_nDatabaseKey, 100);
    // Deleting in the document also removes the measurement from the database and the results
    // window, where D1 remains.
    doc.DeleteLastMeasure();
    EXPECT_EQ(database.removed, QStringList{QStringLiteral("D2")});
    EXPECT_EQ(results().GetResultCount(), 1);
    frame.SetDatabase(nullptr);
}

TEST_F(MeasureDocTest, RowsDeletedInTheResultsWindowLeaveTheDocument)
{
    command(40374); // parallel lines, so the deletion also ends their tool state
    drag({{0, 0}, {100, 0}});
    click({50, 50});
    command(40388);
    drag({{0, 100}, {10, 100}});
    // Makes the parallel tool active again, so that deleting its measurement meets a tool in use
    // and has to reset it to 0.
    doc.SetTool(CMeasureDoc::ToolParallel);
    ASSERT_EQ(measureCount(), 2);
    ASSERT_EQ(results().GetResultCount(), 2);

    QTableWidget *table = results().GetResultsTable();
    // Row 0 is the parallel measurement, filed first, so the distance D1 must be the one left.
    table->selectRow(0);
    results().DeleteSelectedResults();
    ASSERT_EQ(measureCount(), 1);
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("D1"));
    EXPECT_EQ(results().GetResultCount(), 1);
    EXPECT_EQ(doc.GetTool(), 0);
    EXPECT_GT(view.redraws, 0);
}

TEST_F(MeasureDocTest, ResultPageDeletionAlsoDeletesTheStoredRecord)
{
    auto owned = std::make_unique<FakeDatabase>();
    FakeDatabase &database = *owned;
    frame.SetDatabase(std::move(owned));
    command(40388);
    drag({{0, 0}, {10, 0}});
    // A result page holds its own copy, so the document has to find its measurement by identity
    // and not by address. The clone was made after storing and carries the key 100.
    const std::unique_ptr<CMeasure> page = measure(0)->Clone();
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::ResultPageDeleteMeasurement, page.get()), 7);
    EXPECT_EQ(measureCount(), 0);
    EXPECT_EQ(database.deletedKeys, QList<int>{100});

    // One never stored touches only the document.
    database.loggedOn = false;
    drag({{0, 10}, {10, 10}});
    // Drawn while logged off, this one has no database key, so the answer is 0 and the list of
    // deleted keys stays at one entry.
    const std::unique_ptr<CMeasure> unstored = measure(0)->Clone();
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::ResultPageDeleteMeasurement, unstored.get()), 0);
    EXPECT_EQ(measureCount(), 0);
    EXPECT_EQ(database.deletedKeys.size(), 1);

    // Stale references are ignored.
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::ResultPageDeleteMeasurement, nullptr), 0);
    frame.SetDatabase(nullptr);
}

TEST_F(MeasureDocTest, UpdatesFromTheResultPages)
{
    command(40388);
    drag({{0, 0}, {10, 0}});
    std::unique_ptr<CMeasure> page = measure(0)->Clone();
    page->SetName(QStringLiteral("Crack width"));
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::UpdateMeasurementName, page.get()), 0);
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("Crack width"));

    // Without a database the update answers 0. Once the fake is installed, the same message
    // returns its 5.
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::UpdateMeasurement, page.get()), 0);
    auto owned = std::make_unique<FakeDatabase>();
    FakeDatabase &database = *owned;
    frame.SetDatabase(std::move(owned));
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::UpdateMeasurement, page.get()), 5);
    EXPECT_EQ(database.updated, QStringList{QStringLiteral("Crack width")});
    frame.SetDatabase(nullptr);
}

TEST_F(MeasureDocTest, ShowingAMeasurementOfTheResultsWindow)
{
    command(40388);
    drag({{0, 0}, {100, 0}});
    ASSERT_EQ(measureCount(), 1);
    const CMeasure *row = results().GetResult(0);
    ASSERT_TRUE(row);

    // Held by the document already: shown as it is, no second copy.
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::ShowMeasurementObject, row), 0);
    EXPECT_EQ(measureCount(), 1);

    // Made on the image shown but no longer held: a copy comes back, without a question.
    std::unique_ptr<CMeasure> gone = row->Clone();
    // Removes the measurement from the document only; the results window keeps its row, which is
    // cloned again further down.
    ASSERT_TRUE(doc.RemoveMeasureByUUID(gone.get()));
    ASSERT_EQ(measureCount(), 0);
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::ShowMeasurementObject, gone.get()), 1);
    ASSERT_EQ(measureCount(), 1);
    EXPECT_EQ(measure(0)->GetUUID(), gone->GetUUID());
    // The same UUID at a different address: the document made its own copy, and the sender keeps
    // ownership of the one it sent.
    EXPECT_NE(measure(0), gone.get());

    // Made on another image, which cannot be found: No leaves everything as it was ...
    std::unique_ptr<CMeasure> elsewhere = row->Clone();
    elsewhere->SetImageID(QStringLiteral("{00000000-0000-0000-0000-00000000beef}"));
    ASSERT_TRUE(doc.RemoveMeasureByUUID(elsewhere.get()));
    // A known colour, so that the pixel check after the refusal can tell whether the image was
    // touched.
    view.image.mat().setTo(cv::Scalar(50, 60, 70));
    const QString shownImage = view.image.GetImageID();
    const int freezes = view.freezes;
    prompts.expectMessage(10812, platform::Prompts::Button::No)
        .withIcon(platform::Prompts::Icon::Error)
        .withButtons(platform::Prompts::Buttons::YesNo);
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::ShowMeasurementObject, elsewhere.get()), 0);
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(measureCount(), 0);
    EXPECT_EQ(view.image.GetImageID(), shownImage);
    EXPECT_EQ(view.image.mat().at<cv::Vec3b>(10, 10), cv::Vec3b(50, 60, 70));
    EXPECT_EQ(view.freezes, freezes);

    // ... Yes shows it on a black image of the same size, the old overlays gone.
    const int displayUpdates = view.displayUpdates;
    prompts.expectMessage(10812, platform::Prompts::Button::Yes);
    EXPECT_EQ(sendToFrame(frame, platform::messages::imageFrame::ShowMeasurementObject, elsewhere.get()), 1);
    EXPECT_EQ(view.freezes, freezes + 1);
    EXPECT_EQ(view.image.GetWidth(), 800);
    EXPECT_EQ(view.image.GetHeight(), 600);
    cv::Mat grey;
    // countNonZero accepts a single channel only, so the colour image is turned to grey first; a
    // count of 0 then means black throughout.
    cv::cvtColor(view.image.mat(), grey, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(grey), 0);
    EXPECT_GT(view.displayUpdates, displayUpdates);
    EXPECT_EQ(view.overlayDiscards, 1);
    ASSERT_EQ(measureCount(), 1);
    EXPECT_EQ(measure(0)->GetUUID(), elsewhere->GetUUID());
}

TEST_F(MeasureDocTest, RejectedFieldsAreDiscardedEverywhere)
{
    auto owned = std::make_unique<FakeDatabase>();
    FakeDatabase &database = *owned;
    frame.SetDatabase(std::move(owned));
    int completed = 0;
    frame.SetRoutineProgress([&completed] { return completed; }, [] { return 0; });
    command(40388);
    drag({{0, 0}, {10, 0}});
    // The first drag was filed with no field completed and belongs to field 1. The next two fall
    // into field 1 + 1 = 2.
    completed = 1;
    drag({{0, 10}, {10, 10}});
    drag({{0, 20}, {10, 20}});
    ASSERT_EQ(results().GetResultCount(), 3);

    // Discarding field 2 takes two of the three measurements out of the document and the results
    // window, and passes the routine's name and field on to the database in one call.
    frame.DiscardFieldResults(QStringLiteral("routine"), 2);
    ASSERT_EQ(measureCount(), 1);
    EXPECT_EQ(measure(0)->m_nFieldNumber, 1);
    EXPECT_EQ(results().GetResultCount(), 1);
    EXPECT_EQ(database.deletedFields, QStringList{QStringLiteral("routine:2")});
    frame.SetDatabase(nullptr);
}

} // namespace
