// The case steps of a routine run through the program against a logged-on case database of each
// driver (an SQLite file; the PostgreSQL server that scripts/test starts): a new case made where the
// department's new cases go, the view's image saved in it, the cases closed, the case opened again by
// an open-case step and its image loaded back into the view; a case that cannot be opened does not
// keep the others closed.

#include "PostgresTestServer.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "app/frame/Mainfrm.h"
#include "app/start/Lumaxis.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/MessageHub.h"
#include "routine/commands/CaptureSteps.h"
#include "routine/commands/CaseSteps.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "view/LumaxisView.h"

#include <gtest/gtest.h>

#include <QDir>

#include <opencv2/core.hpp>

#include <algorithm>

namespace {

// This password creates the first administrator and logs on both sessions below, so changing it in
// one place only would break the logon.
constexpr const char *kAdminPassword = "lab-secret";

// A picture whose every pixel tells where it is, so a wrong or shifted image shows.
cv::Mat pattern(int seed)
{
    // With seed 1 the pixel at x 10, y 2 gets blue 31, green 10 and red 13. Green reaches at most
    // 47 * 5 = 235. With seed 90 blue passes 255 from x 56 on and wraps in the uchar: x 63 gives
    // 279, stored as 23.
    cv::Mat bgr(48, 64, CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x)
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 3 + seed), uchar(y * 5), uchar((x + y + seed) % 251));
    return bgr;
}

bool samePixels(const cv::Mat &a, const cv::Mat &b)
{
    // Size and type are compared first, because cv::norm raises an error on matrices that differ
    // in them. The infinity norm is the largest difference of any channel value, so 0 means the
    // pictures are identical.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// The parameter is the name of Qt's SQL driver. Two sessions share one database: the main
// window's, which the routine uses, and m_other, which prepares cases and reads the results back
// independently of the program.
class CaseStepsTest : public ::testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        const bool postgres = GetParam() == QLatin1String("QPSQL");
        m_connection.m_strName = QStringLiteral("Lab");
        if (postgres) {
            // Skipping returns from SetUp at once, but gtest still calls TearDown, which therefore
            // has to cope with a program that was not started and a database that was not made.
            if (!pgtestserver::fromEnvironment(m_server))
                GTEST_SKIP() << "LUMAXIS_TEST_PGSQL is not set: scripts/test starts a PostgreSQL server and sets it";
            QString error;
            // The name stays empty for SQLite and after a skip. TearDown drops a database only
            // when it is filled.
            m_pgDatabase = pgtestserver::createDatabase(m_server, &error);
            ASSERT_FALSE(m_pgDatabase.isEmpty()) << error.toStdString();
            m_connection.m_strDriver = QString::fromLatin1(CDatabaseConnection::PostgreSQL);
            m_connection.m_strHost = m_server.host;
            m_connection.m_nPort = m_server.port;
            m_connection.m_strUser = m_server.user;
            m_connection.m_strDatabase = m_pgDatabase;
        } else {
            m_connection.m_strDriver = QString::fromLatin1(CDatabaseConnection::SQLite);
            m_connection.m_strFile = testenv::scratchDir() + QStringLiteral("/lab.sqlite");
        }
        {
            // This object creates the tables and the administrator and goes away at the end of the
            // block. It has to come first: the later opens do not pass CreateIfEmpty, and their
            // logons need the administrator.
            CFennixDatabase database;
            ASSERT_TRUE(database.Open(m_connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
            ASSERT_TRUE(database.CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword)));
        }
        m_other = session();

        m_folder = testenv::scratchDir();
        ASSERT_TRUE(m_app.InitInstance());
        // Set only after InitInstance succeeded, since a failed ASSERT leaves SetUp early and
        // TearDown must then not call ExitInstance.
        m_started = true;
        m_frame = m_app.GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        // The database is opened and logged on before it is handed over, so the frame gets a ready
        // session. Ownership moves into the CDatabaseUI and with it to the frame; logged is null
        // afterwards.
        auto logged = std::make_unique<CFennixDatabase>();
        ASSERT_TRUE(logged->Open(m_connection));
        ASSERT_TRUE(logged->Logon(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword)));
        m_frame->SetDatabase(std::make_unique<CDatabaseUI>(std::move(logged), m_frame->handle(), m_frame));
    }

    void TearDown() override
    {
        // The program ends and the second session is released before the drop, because PostgreSQL
        // refuses to drop a database that still has connections.
        if (m_started) {
            EXPECT_EQ(m_app.ExitInstance(), 0);
        }
        m_other.reset();
        if (!m_pgDatabase.isEmpty())
            pgtestserver::dropDatabase(m_server, m_pgDatabase);
    }

    // Another workstation's session on the same database, as the administrator.
    std::unique_ptr<CFennixDatabase> session() const
    {
        // EXPECT is used because ASSERT cannot leave a function that returns a value. After a
        // failed open or logon the object is still returned and the test is marked as failed.
        auto other = std::make_unique<CFennixDatabase>();
        EXPECT_TRUE(other->Open(m_connection));
        EXPECT_TRUE(other->Logon(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword)));
        return other;
    }

    // Makes the case through the second session, so the program has not opened it. The key starts
    // at -1 and is filled in by CreateCase.
    int addCase(const QString &name)
    {
        CCaseRecord draft;
        CControl field;
        field.SetName(QStringLiteral("Name"));
        field.SetValueText(name);
        draft.caseFields << field;
        int key = -1;
        EXPECT_TRUE(m_other->CreateCase(draft, key));
        return key;
    }

    // Puts a picture in the view by way of a file, as an operator would. The tests compare pixels
    // exactly, so the name has to choose a format that loses nothing, such as TIFF.
    void openImage(const cv::Mat &bgr, const QString &name)
    {
        CImageInfo image;
        ASSERT_TRUE(image.SetPixels(bgr));
        const QString path = QDir(m_folder).filePath(name);
        ASSERT_TRUE(int(image.SaveImage(path, 100, 0)));
        ASSERT_NE(m_frame->OpenImageFile(path), 0);
    }

    // The routine saved, opened in the editor and run with the main window's Run, until it ends or
    // waits; the step it stopped at (0 after the last step).
    int runRoutine(std::vector<std::unique_ptr<CCmdObject>> steps)
    {
        // The counter goes up before it is used, so the runs of one test write cases1.script,
        // cases2.script and so on, and a later routine does not overwrite an earlier one.
        const QString path = QDir(m_folder).filePath(QStringLiteral("cases%1.script").arg(++m_routines));
        {
            CCommandListCtrl list;
            // Moving the steps out leaves null pointers in the vector, which is why it is taken by
            // value and not used again. The list exists only to write the file; the editor then
            // reads the routine back from there.
            for (auto &step : steps) {
                step->SetConfigured();
                list.InsertCommand(std::move(step), -1);
            }
            EXPECT_TRUE(list.SaveRoutine(path));
        }
        EXPECT_TRUE(m_frame->GetRoutineEditor()->OpenRoutine(path));
        EXPECT_TRUE(m_frame->ExecuteCommand(41036));
        // The run is carried on by messages, so the hub is pumped until nothing is left to do. The
        // check of IsRunning below catches a routine that is still going at that point.
        platform::MessageHub::instance().runUntilIdle(1000000);
        CCommandListCtrl &list = m_frame->GetRoutineEditor()->GetStepList();
        EXPECT_FALSE(list.IsRunning());
        // Steps count from 0, so stopping at the second step gives 1. As 0 is also the index of
        // the first step, the tests look at the cases and pixels as well.
        return list.GetCurrentStep();
    }

    CDatabaseUI &database() const { return *m_frame->GetDatabase(); }
    // A copied cv::Mat shares its pixels with the original. The clone keeps the values as they are
    // now, whatever the view shows later.
    cv::Mat viewPixels() const { return m_frame->GetActiveLumaxisView()->GetImage()->mat().clone(); }

    static std::unique_ptr<CCmdObject> openCase(const QList<qint32> &ids)
    {
        auto step = std::make_unique<CCmdOpenCase>();
        step->SetCaseIds(ids);
        return step;
    }

    pgtestserver::Server m_server;
    QString m_pgDatabase;
    CDatabaseConnection m_connection;
    std::unique_ptr<CFennixDatabase> m_other;
    QString m_folder;
    int m_routines = 0;
    // Declared before m_app, so it is built earlier and destroyed later: the scripted prompts are
    // in place for the program's whole life.
    ScriptedPromptsGuard m_prompts;
    CSorbelinApp m_app;
    bool m_started = false;
    // Borrowed from m_app and set only once the program has started; the fixture does not delete
    // it.
    CMainFrame *m_frame = nullptr;
};

} // namespace

TEST_P(CaseStepsTest, NewSaveCloseOpenAndLoadThroughARoutine)
{
    // New cases of the department go to its folder project.
    int folder = -1;
    // The project's key is written into the department before the routine runs. The new case must
    // then carry the same key as its projectId, which is checked below.
    ASSERT_TRUE(m_other->CreateProject(-1, {}, folder));
    QList<CDepartment> departments;
    ASSERT_TRUE(m_other->GetDepartments(departments));
    ASSERT_EQ(departments.size(), 1);
    departments[0].folderProjectId = folder;
    ASSERT_TRUE(m_other->UpdateDepartment(departments[0]));
    // This case exists beforehand so that the test can tell saving into the new case from saving
    // into whichever case is there.
    const int before = addCase(QStringLiteral("earlier"));

    const cv::Mat first = pattern(1);
    openImage(first, QStringLiteral("first.tif"));
    {
        std::vector<std::unique_ptr<CCmdObject>> steps;
        // The order matters: the image goes into the case that the first step made, and closing
        // comes last, so that the second routine really has to open it again.
        steps.push_back(std::make_unique<CCmdNewCase>());
        steps.push_back(std::make_unique<CCmdSaveImageInCase>());
        steps.push_back(std::make_unique<CCmdCloseCases>());
        EXPECT_EQ(runRoutine(std::move(steps)), 0) << "every step completed";
    }
    EXPECT_TRUE(database().GetOpenCases().isEmpty());
    QList<CCaseRecord> found;
    ASSERT_TRUE(m_other->SearchCases({}, {}, found));
    ASSERT_EQ(found.size(), 2);
    // The search promises no order, so the new case is the one of the two whose key is not the
    // earlier one's.
    const int created = found[0].caseKey == before ? found[1].caseKey : found[0].caseKey;
    CCaseRecord record;
    ASSERT_TRUE(m_other->GetCase(created, record));
    EXPECT_EQ(record.projectId, folder);
    QList<CDatabaseImageInfo> images;
    ASSERT_TRUE(m_other->GetCaseImages(created, images));
    ASSERT_EQ(images.size(), 1);
    CImageInfo stored;
    ASSERT_TRUE(m_other->LoadImage(images[0].imageKey, stored));
    EXPECT_TRUE(samePixels(stored.mat(), first));
    // The list still holds the new case's image from above, so this check also needs the call to
    // replace its content.
    ASSERT_TRUE(m_other->GetCaseImages(before, images));
    EXPECT_TRUE(images.isEmpty()) << "the earlier case is left alone";

    // Another image in the view; the routine opens the new case and loads its first image.
    openImage(pattern(90), QStringLiteral("second.tif"));
    {
        std::vector<std::unique_ptr<CCmdObject>> steps;
        steps.push_back(openCase({created}));
        auto load = std::make_unique<CCmdLoadImageFromCase>();
        load->SetImageNumber(QStringLiteral("1"));
        steps.push_back(std::move(load));
        EXPECT_EQ(runRoutine(std::move(steps)), 0);
    }
    EXPECT_EQ(database().GetOpenCases(), QList<int>{created});
    // The view showed pattern(90) before this run. Its first pixel has blue 90 and that of
    // pattern(1) has blue 1, so equal pixels prove that the load step replaced the picture.
    EXPECT_TRUE(samePixels(viewPixels(), first));
}

TEST_P(CaseStepsTest, ACaseThatCannotBeOpenedStopsTheRunAfterTheOthersOpened)
{
    const int a = addCase(QStringLiteral("a"));
    const int b = addCase(QStringLiteral("b"));
    // The fresh database holds only the two cases just made, so a key 1000 above the second
    // belongs to none.
    const int missing = b + 1000;
    m_prompts.expectMessage(QStringLiteral("The case could not be opened."));
    std::vector<std::unique_ptr<CCmdObject>> steps;
    // The leading close step moves the open step to index 1. A stop there then differs from the 0
    // that a completed run gives.
    steps.push_back(std::make_unique<CCmdCloseCases>());
    // The missing case stands in the middle: b shows that a case opened before the failure stays
    // open, and a that the ones after it are still tried.
    steps.push_back(openCase({b, missing, a}));
    steps.push_back(std::make_unique<CCmdCloseCases>());
    EXPECT_EQ(runRoutine(std::move(steps)), 1) << "the run stops at the open-case step";
    QList<int> open = database().GetOpenCases();
    // The order of opening is not tested, so the keys are sorted. The expected list relies on a,
    // which was made first, having the smaller key.
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (QList<int>{a, b})) << "the close step did not run";
}

INSTANTIATE_TEST_SUITE_P(Drivers, CaseStepsTest, ::testing::Values(QStringLiteral("QSQLITE"), QStringLiteral("QPSQL")),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             // gtest accepts only letters, digits and underscores here. The names
                             // let one driver be picked with a test filter.
                             return std::string(info.param == QLatin1String("QPSQL") ? "PostgreSQL" : "SQLite");
                         });
