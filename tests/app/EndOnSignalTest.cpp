// The program ending on a termination signal with work not saved in every kind of window that holds
// some: a changed routine in the editor, a Length in the spreadsheet mode's sheet and text typed into
// a case window. Nothing asks (the scripted prompts expect nothing), each is kept in the recovery
// file, the routine as a routine file beside it that opens as it stood, and the case in the database
// is as it was. (The program as a process ends on the signal: TerminationProcessTest.cpp.)
#include "app/frame/RecoveryFile.h"
#include "libs/casedb/CaseWnd.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FieldEditors.h"
#include "measure/Measdoc.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/CaptureSteps.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "view/LumaxisView.h"

#include "SimulatedProgramFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

namespace {

class EndOnSignalTest : public SimulatedProgramTest
{
};

} // namespace

TEST_F(EndOnSignalTest, WorkNotSavedInEveryWindowGoesToTheRecoveryFileWithoutAQuestion)
{
    frame->show();
    // The routine: one step added, not saved.
    CCommandListCtrl &routine = frame->GetRoutineEditor()->GetStepList();
    routine.InsertCommand(std::make_unique<CCmdFreezeImage2>(), -1);
    ASSERT_TRUE(routine.IsModified());

    // The sheet: the spreadsheet mode on, a Length drawn across the frozen frame.
    ASSERT_TRUE(camera->ReleaseAnswer());
    hub().runUntilIdle(100);
    ASSERT_TRUE(frame->ExecuteCommand(40399)); // freeze
    ASSERT_TRUE(frame->ExecuteCommand(40610)); // spreadsheet mode
    ASSERT_TRUE(frame->ExecuteCommand(40388)); // Length
    CLumaxisView *view = frame->GetActiveLumaxisView();
    ASSERT_NE(view, nullptr);
    const QPoint from = view->rect().center() - QPoint(40, 0);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(80, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(80, 0));
    ASSERT_EQ(frame->GetActiveDocument()->GetMeasureList().size(), 1u);

    // The case: opened, its name typed over and not saved.
    CDatabaseConnection connection;
    connection.m_strName = QStringLiteral("Lab");
    connection.m_strFile = QDir(testenv::scratchDir()).filePath(QStringLiteral("lab.sqlite"));
    {
        auto session = std::make_unique<CFennixDatabase>();
        ASSERT_TRUE(session->Open(connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
        ASSERT_TRUE(session->CreateFirstAdministrator(QStringLiteral("admin"), QStringLiteral("secret"), QStringLiteral("Ada"),
                                                      QStringLiteral("Admin")));
        ASSERT_TRUE(session->Logon(QStringLiteral("admin"), QStringLiteral("secret")));
        frame->SetDatabase(std::make_unique<CDatabaseUI>(std::move(session), frame->handle(), frame));
    }
    CDatabaseUI *database = frame->GetDatabase();
    int caseKey = -1;
    {
        CCaseRecord draft;
        CControl name;
        name.SetName(QStringLiteral("Name"));
        name.SetValueText(QStringLiteral("Ann Lee"));
        draft.caseFields << name;
        ASSERT_TRUE(database->GetDatabase()->CreateCase(draft, caseKey));
    }
    ASSERT_TRUE(database->OpenCase(caseKey, frame));
    CCaseWnd *caseWindow = database->GetCaseWindow(caseKey);
    ASSERT_NE(caseWindow, nullptr);
    auto *nameEditor = qobject_cast<QLineEdit *>(caseWindow->GetFieldEditors()->EditorOf(QStringLiteral("Name")));
    ASSERT_NE(nameEditor, nullptr);
    nameEditor->setFocus();
    nameEditor->end(false);
    QTest::keyClicks(nameEditor, QStringLiteral(" Smith"));
    ASSERT_TRUE(caseWindow->IsModified());

    app.EndOnSignal();
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_TRUE(frame->IsClosingOnSignal());

    const QStringList pending = recovery::PendingFiles();
    ASSERT_EQ(pending.size(), 1);
    QFile file(pending.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(QFileInfo(pending.first()).absolutePath(), QDir(recovery::Folder()).absolutePath());
    EXPECT_TRUE(text.contains(QStringLiteral("Worksheet \"Measurements\" (Interactive measurement), its cells as CSV:\n"
                                             "Name,Measurement,Field,Step,Quantity,Value,Unit\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Case %1: Ann Lee, changes not saved:\nName: Ann Lee Smith\n").arg(caseKey)))
        << text.toStdString();
    const QString routineFile = pending.first().chopped(4) + QStringLiteral(".script");
    EXPECT_TRUE(text.contains(QStringLiteral("Routine \"%1\", changes not saved: kept as the routine file %2\n")
                                  .arg(platform::loadString(IDS_UNTITLED_SCRIPT), routineFile)))
        << text.toStdString();
    CCommandListCtrl kept;
    ASSERT_TRUE(kept.LoadRoutine(routineFile, false));
    ASSERT_EQ(kept.GetStepCount(), 1);
    EXPECT_EQ(kept.GetStepAt(0)->GetDisplayName(), routine.GetStepAt(0)->GetDisplayName());

    // The session ended with the frame's close; the case as another session reads it.
    CFennixDatabase reader;
    ASSERT_TRUE(reader.Open(connection));
    ASSERT_TRUE(reader.Logon(QStringLiteral("admin"), QStringLiteral("secret")));
    CCaseRecord stored;
    ASSERT_TRUE(reader.GetCase(caseKey, stored));
    EXPECT_EQ(stored.caseFields.GetTitle(), QStringLiteral("Ann Lee")) << "nothing typed reached the database";

    // The frame closes once the devices have closed, and the event loop is asked to end.
    QTRY_VERIFY_WITH_TIMEOUT((microscope->Answers().releaseOne(), hub().runUntilIdle(10), !frame->isVisible()), testenv::kHangGuardMs);
}
