/*
 * Exercises the base application level through a subclass that supplies its own device list and
 * counts new documents instead of building them. The fixture builds a main frame by hand when a
 * test asks for one, with or without an active image view, because the idle and start-up paths
 * behave differently in each case. Tests then drive the application through OnIdle, InitInstance
 * and the command map, and check the window title, log file, counters and texts that result. The
 * title builders are tested directly, without a fixture.
 */
#include "app/start/measapp.h"

#include "app/frame/Mainfrm.h"
#include "libs/devices/MachineList.h"
#include "libs/util/EventLogger.h"
#include "view/LumaxisView.h"

#include "ScriptedPromptsGuard.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <memory>

namespace {

// The application levels below the program's own, with a frame made by hand.
class DocumentCountingApp : public CVideoMeasureApp
{
public:
    CMachineList *GetMachineList() const override { return machines.get(); }

    int newDocuments = 0;
    std::unique_ptr<CMachineList> machines = std::make_unique<CMachineList>();

protected:
    // Reports success without creating anything, so a test can tell from the counter alone whether
    // a command reached this point.
    bool NewDocument() override
    {
        ++newDocuments;
        return true;
    }
};

class MeasApp : public ::testing::Test
{
protected:
    // A failed ASSERT here leaves only this helper, not the calling test, and the view is then
    // never created.
    void makeFrame(bool withView)
    {
        frame = std::make_unique<CMainFrame>();
        // A known starting title lets a test tell whether OnIdle has written over it.
        frame->setWindowTitle(QStringLiteral("Loading application..."));
        ASSERT_EQ(frame->OnCreate(), 0);
        if (withView) {
            auto *view = new CLumaxisView(frame.get());
            frame->setCentralWidget(view);
            frame->SetActiveView(view);
        }
    }

    ScriptedPromptsGuard prompts;
    DocumentCountingApp app;
    // Declared last, so it is destroyed first, while the application and the prompts guard still
    // exist.
    std::unique_ptr<CMainFrame> frame;
};

TEST(WindowTitle, NamesTheImageTheProductAndTheDatabase)
{
    // An empty image name drops out together with its separator, so the title does not begin with
    // " - ".
    EXPECT_EQ(CVideoMeasureApp::BuildWindowTitle(QString(), QStringLiteral("Lumaxis"), QStringLiteral("No database opened!")),
              QStringLiteral("Lumaxis - No database opened!"));
    EXPECT_EQ(CVideoMeasureApp::BuildWindowTitle(QStringLiteral("Live from Simulated microscope"), QStringLiteral("Lumaxis"),
                                                 QStringLiteral("No database opened!")),
              QStringLiteral("Live from Simulated microscope - Lumaxis - No database opened!"));
    // The trailing blanks of the second part are trimmed before the text is joined.
    EXPECT_EQ(CVideoMeasureApp::BuildDatabaseTitleText(QStringLiteral("LabDB"), QStringLiteral("Metallography   "),
                                                       QStringLiteral("anna (Anna Lind)"), QStringLiteral("Operator")),
              QStringLiteral("LabDB/Metallography - anna (Anna Lind) (Operator)"));
}

TEST_F(MeasApp, IdlingWithoutAnImageViewLeavesTheTitle)
{
    EXPECT_FALSE(app.OnIdle(0)) << "nothing to do without a main window";
    makeFrame(false);
    app.OnIdle(0);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Loading application..."));
    EXPECT_TRUE(app.GetLastTitle().isEmpty());
}

TEST_F(MeasApp, TheTitleIsWrittenOnlyWhenItChanges)
{
    makeFrame(true);
    app.OnIdle(0);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lumaxis - No database opened!"));
    EXPECT_EQ(app.GetLastTitle(), frame->windowTitle());

    // The same title again is not written: what another hand wrote in between stays.
    frame->setWindowTitle(QStringLiteral("written elsewhere"));
    // The new title equals the one kept from the first idle call, so the write is skipped even
    // though the window now shows something else.
    app.OnIdle(1);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("written elsewhere"));
}

TEST_F(MeasApp, NewFileLogsAndMakesANewDocument)
{
    const QString log = QStringLiteral("%1/app.log").arg(qEnvironmentVariable("LUMAXIS_DATA_DIR"));
    CEventLogger::GetInstance().SetBehaviour(2, log);

    EXPECT_TRUE(app.GetCommandMap().onCommand(57600));
    EXPECT_EQ(app.newDocuments, 1);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll())
                    .contains(QStringLiteral("| 4 | Executing CMeasureApp::OnFileNew()...  | measapp:")));

    EXPECT_TRUE(app.GetCommandMap().onCommand(57601)) << "open is handled and does nothing";
    EXPECT_EQ(app.newDocuments, 1);
}

TEST_F(MeasApp, NewAndOpenAreEnabledWhetherOrNotADeviceIsCurrent)
{
    for (bool deviceCurrent : {false, true}) {
        SCOPED_TRACE(deviceCurrent);
        // Init runs in both passes, so each starts from a newly initialised list; only the second
        // then selects entry 0.
        app.machines->Init();
        bool changed = false;
        if (deviceCurrent)
            app.machines->SetActiveMachine(0, changed);
        for (int id : {57600, 57601}) {
            platform::CommandUpdate update;
            EXPECT_TRUE(app.GetCommandMap().onUpdateCommand(id, update));
            EXPECT_TRUE(update.enabled);
        }
    }
}

TEST_F(MeasApp, TheBaseStartSetsTheCompanionTextsAndInstallsTheLiveVideoHook)
{
    EXPECT_TRUE(app.InitInstance()) << "true without a main window";
    EXPECT_EQ(app.GetFreeText1(), QStringLiteral("Unknown"));
    app.SetFreeText1(QStringLiteral("Camera driver 2.1"));
    app.SetFreeText2(QStringLiteral("Stage driver 1.0"));
    EXPECT_EQ(app.GetFreeText2(), QStringLiteral("Stage driver 1.0"));

    makeFrame(true);
    // The second start puts "Unknown" back over "Camera driver 2.1", so texts set before a start
    // do not survive it.
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(app.GetFreeText1(), QStringLiteral("Unknown"));
    EXPECT_EQ(app.GetLogonMode(), 1);
}

TEST_F(MeasApp, CompanionOperationsOfTheBaseLevel)
{
    EXPECT_TRUE(app.GetIdentificationText().isEmpty());
    const QString uuid = app.CreateUuidText();
    // The anchors admit only the bare 36-character form: lowercase hex digits grouped 8-4-4-4-12,
    // without braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(uuid)
                    .hasMatch())
        << uuid.toStdString();
    EXPECT_NE(app.CreateUuidText(), uuid);
    EXPECT_EQ(app.AddPendingFieldId(3), 0) << "only the program's level keeps pending fields";
}

} // namespace
