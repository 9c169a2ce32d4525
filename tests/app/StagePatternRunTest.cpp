// A routine run over the fields of a stage pattern on the built-in simulated microscope, as the
// operator runs it: the device sequencer moves the real simulated stage, the camera delivers its
// frames on its own time, and the routine freezes, saves and goes live again at every position.
// Nothing is held: the frames come when the camera renders them, so the saved frames show whatever
// the program really froze. They are checked against the specimen rendered at each position and,
// independently, against the pattern's step by OpenCV's phase correlation.

#include "acquisition/InputDeviceSequencer.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/frame/Mainfrm.h"
#include "app/start/Lumaxis.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "routine/commands/CaptureSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/StageSteps.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/PatternObject.h"
#include "routine/editor/RoutineMultifieldSetup.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "routine/editor/StagePatterns.h"
#include "services/Accessors.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Hang guards only: nothing here waits for a time to pass, only for the program to get somewhere.
constexpr int kStartGuardMs = testenv::kHangGuardMs;
constexpr int kRunGuardMs = testenv::kHangGuardMs;

// The 10x objective gives 0.645 µm per pixel: a step of 0.3225 mm is 500 pixels, 0.258 mm 400 pixels
// of the 1280 x 960 frame, so neighbouring fields overlap.
constexpr double kStepX = 0.3225;
constexpr double kStepY = 0.258;
constexpr double kStepPixelsX = 500.0;
constexpr double kStepPixelsY = 400.0;

double meanDifference(const cv::Mat &a, const cv::Mat &b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// How far b's content lies from a's, in pixels: b shows what a shows at (x, y) at (x - dx, y - dy).
cv::Point2d shiftBetween(const cv::Mat &a, const cv::Mat &b)
{
    cv::Mat greyA, greyB, floatA, floatB, window;
    cv::cvtColor(a, greyA, cv::COLOR_BGR2GRAY);
    cv::cvtColor(b, greyB, cv::COLOR_BGR2GRAY);
    greyA.convertTo(floatA, CV_64F);
    greyB.convertTo(floatB, CV_64F);
    cv::createHanningWindow(window, floatA.size(), CV_64F);
    return cv::phaseCorrelate(floatA, floatB, window);
}

class StagePatternRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = testenv::scratchDir();
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = m_app.GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_microscope = dynamic_cast<CSimulatedMicroscope *>(m_app.GetMachineList()->GetMachine(0));
        ASSERT_NE(m_microscope, nullptr);
        m_camera = m_microscope->GetCamera();
        m_frame->show();
        m_frame->GetPanes().Show(panes::RoutineEditor);
        // The devices start and the live video runs, as the operator sees it before a run.
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->GetInputDeviceState() == CInputDeviceSequencer::Idle
                                     && GetCurrentInputDevice() == m_microscope && m_camera->IsLive()
                                     && m_camera->GetLiveFrame() != nullptr,
                                 kStartGuardMs);
        ASSERT_EQ(m_microscope->GetCurrentObjective(), 1);
        ASSERT_DOUBLE_EQ(m_camera->GetPixelSize(), 0.645);
    }

    void TearDown() override { m_app.ExitInstance(); }

    CCommandListCtrl &list() const { return m_frame->GetRoutineEditor()->GetStepList(); }

    // A pattern of columns x rows made current, kStepX and kStepY apart.
    void makeCurrentPattern(int columns, int rows)
    {
        auto pattern = std::make_unique<CPatternObject>();
        pattern->m_strName = QStringLiteral("Grid");
        pattern->m_nFieldsAcross = columns;
        pattern->m_nFieldsDown = rows;
        pattern->m_nDistanceMode = CPatternObject::DistanceCustom;
        pattern->m_dDistanceX = kStepX;
        pattern->m_dDistanceY = kStepY;
        CStagePatterns &patterns = m_frame->GetStagePatterns();
        patterns.SetCurrentPattern(patterns.GetList().AddTail(std::move(pattern)));
    }

    // Set the start (unless the operator is to set it), then for every position of the pattern:
    // freeze, save the frame as field<position>.png, go live, move to the next position.
    void openFieldsRoutine(bool setsStart = true)
    {
        CCommandListCtrl steps;
        if (setsStart)
            steps.InsertCommand(std::make_unique<CSetStartPositionStageCmdObject>(), -1);
        steps.InsertCommand(std::make_unique<CCmdFreezeImage2>(), -1);
        auto save = std::make_unique<CCmdSaveImage>();
        save->SetPath(QDir(m_folder).filePath(QStringLiteral("field#PatternPosition.png")));
        save->SetConfigured();
        steps.InsertCommand(std::move(save), -1);
        steps.InsertCommand(std::make_unique<CCmdUnfreezeImage>(), -1);
        steps.InsertCommand(std::make_unique<CGoToNextPositionStageCmdObject>(), -1);
        for (int row = 0; row < steps.GetStepCount(); ++row)
            steps.GetStepAt(row)->SetConfigured();
        CRoutineMultifieldSetup setup;
        setup.m_nMode = CRoutineMultifieldSetup::ModePattern;
        setup.m_nStartStep = setsStart ? 1 : 0;
        setup.m_nEndStep = setsStart ? 4 : 3;
        steps.SetMultifieldSetup(setup);
        const QString path = QDir(m_folder).filePath(QStringLiteral("fields.script"));
        ASSERT_TRUE(steps.SaveRoutine(path));
        ASSERT_TRUE(m_frame->GetRoutineEditor()->OpenRoutine(path));
    }

    // The routine editor's ">>" button.
    QToolButton *runOverFieldsButton() const
    {
        auto *bar = m_frame->GetRoutineEditor()->findChild<QToolBar *>(QStringLiteral("Routine Toolbar"));
        if (!bar)
            return nullptr;
        for (QAction *action : bar->actions())
            if (action->objectName() == QString::number(ID_ROUTINE_RUN_OVER_FIELDS))
                return qobject_cast<QToolButton *>(bar->widgetForAction(action));
        return nullptr;
    }

    void clickRunOverFields()
    {
        QToolButton *button = runOverFieldsButton();
        ASSERT_NE(button, nullptr);
        // The editor's commands follow the routine on the idle update.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), kStartGuardMs);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // What the specimen shows with the stage at (x, y) mm, the objective and focus as they are now; a
    // field of the given size (the camera's frame by default).
    cv::Mat specimenAt(double x, double y, QSize size = QSize()) const
    {
        CSimulatedCamera::FieldParameters field =
            m_camera->CurrentField(size.isEmpty() ? m_camera->GetFrameSize() : size, m_camera->GetFocusError());
        field.centreX = x * 1000.0 / CSimulatedCamera::SpecimenPixelSize;
        field.centreY = y * 1000.0 / CSimulatedCamera::SpecimenPixelSize;
        return CSimulatedCamera::RenderPixels(m_camera->Specimen(), field);
    }

    QString statusText() const { return m_frame->GetStatusBar()->GetMessageText(); }

    // The frames the routine saved, field0.png on; each then removed, so that a second run saves anew.
    std::vector<cv::Mat> takeSavedFrames(int count)
    {
        std::vector<cv::Mat> frames;
        for (int position = 0; position < count; ++position) {
            const QString path = QDir(m_folder).filePath(QStringLiteral("field%1.png").arg(position));
            CImageInfo saved;
            EXPECT_TRUE(saved.LoadImage(path)) << path.toStdString();
            frames.push_back(saved.mat().clone());
            QFile::remove(path);
        }
        return frames;
    }

    // The device has finished whatever the operator asked of it.
    void waitUntilIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->GetInputDeviceState() == CInputDeviceSequencer::Idle, kStartGuardMs);
    }

    // Runs the fields routine over the current 3 x 3 pattern and checks the nine frames it saved.
    void checkRunOverA3x3Pattern();

    QString m_folder;
    ScriptedPromptsGuard m_prompts;
    CSorbelinApp m_app;
    CMainFrame *m_frame = nullptr;
    CSimulatedMicroscope *m_microscope = nullptr;
    CSimulatedCamera *m_camera = nullptr;
};

} // namespace

// Nine fields of a 3 x 3 pattern, each frozen with the stage standing at its position: nine frames,
// pairwise different, each what the specimen shows there, each the pattern's step from its
// neighbours. The routine sets its start where the stage stands, so a second run from the last
// position walks the pattern from there as the first did from the middle.
TEST_F(StagePatternRunTest, ARunOverA3x3PatternSavesEachFieldWhereTheStageStands)
{
    makeCurrentPattern(3, 3);
    openFieldsRoutine();
    // However slowly a loaded machine renders, the camera's frames are waited for.
    m_frame->GetDeviceSequencer().SetFrameWaitMargin(kRunGuardMs);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        checkRunOverA3x3Pattern();
    }
}

void StagePatternRunTest::checkRunOverA3x3Pattern()
{
    clickRunOverFields();
    QTRY_VERIFY_WITH_TIMEOUT(!list().IsRunning(), kRunGuardMs);
    EXPECT_EQ(statusText().toStdString(), "Routine finished (9 fields).");
    EXPECT_EQ(list().GetFieldCounter(), 9);

    const CInputDeviceSequencer &sequencer = m_frame->GetDeviceSequencer();
    ASSERT_TRUE(sequencer.IsStartMarked());
    const std::vector<cv::Mat> frames = takeSavedFrames(9);
    for (const cv::Mat &frame : frames) {
        ASSERT_EQ(frame.cols, 1280);
        ASSERT_EQ(frame.rows, 960);
    }

    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b)
            EXPECT_GT(meanDifference(frames[std::size_t(a)], frames[std::size_t(b)]), 5.0) << a << " and " << b;

    for (int position = 0; position < 9; ++position) {
        SCOPED_TRACE(position);
        const int row = position / 3, column = position % 3;
        const double x = sequencer.GetStartX() + column * kStepX;
        const double y = sequencer.GetStartY() + row * kStepY;
        const cv::Mat &frame = frames[std::size_t(position)];
        const double error = meanDifference(frame, specimenAt(x, y));
        EXPECT_LT(error, 0.5);
        // Two pixels (1.29 µm) off would be plain.
        EXPECT_GT(meanDifference(frame, specimenAt(x + 0.00129, y)), 10 * error + 5);
        if (column > 0) {
            const cv::Point2d shift = shiftBetween(frames[std::size_t(position - 1)], frame);
            EXPECT_NEAR(shift.x, -kStepPixelsX, 0.5);
            EXPECT_NEAR(shift.y, 0.0, 0.5);
        }
        if (row > 0) {
            const cv::Point2d shift = shiftBetween(frames[std::size_t(position - 3)], frame);
            EXPECT_NEAR(shift.x, 0.0, 0.5);
            EXPECT_NEAR(shift.y, -kStepPixelsY, 0.5);
        }
    }
}

// A camera that delivers no frame once the stage has moved: the move to the second position fails
// after the time limit, the run stops there and says which step, which field and which position; no
// frame of the first field stands in for the second.
TEST_F(StagePatternRunTest, AMoveAfterWhichTheCameraDeliversNoFrameStopsTheRunNamingTheField)
{
    makeCurrentPattern(3, 3);
    openFieldsRoutine();
    // The margin of the time limit is the program's to choose; a short one keeps the test short. The
    // limit, three of the camera's 40 ms frames and the margin, is what the message says.
    m_frame->GetDeviceSequencer().SetFrameWaitMargin(300);
    ASSERT_EQ(m_camera->GetFrameIntervalMs(), 40);
    m_camera->HoldAnswers(true);
    double x = 0, y = 0, z = 0;
    m_microscope->ReadPosition(x, y, z);
    const QString step = list().GetStepAt(4)->GetDisplayName();
    const QString why = QString::asprintf("The camera delivered no frame within 0.42 s after the stage reached position 2 of "
                                          "9 of the pattern \"Grid\" (%.3f, %.3f mm).",
                                          x + kStepX, y);
    m_prompts.expectMessage(QStringLiteral("The routine stopped at step 5 (%1) in field 1:\n%2").arg(step, why))
        .withIcon(platform::Prompts::Icon::Warning);
    clickRunOverFields();
    QTRY_VERIFY_WITH_TIMEOUT(!list().IsRunning(), kRunGuardMs);

    EXPECT_TRUE(m_prompts.allConsumed());
    EXPECT_EQ(statusText().toStdString(),
              QStringLiteral("Routine stopped at step 5 (%1) in field 1: %2").arg(step, why).toStdString());
    EXPECT_EQ(list().GetCurrentStep(), 4);
    EXPECT_TRUE(QFileInfo::exists(QDir(m_folder).filePath(QStringLiteral("field0.png"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(m_folder).filePath(QStringLiteral("field1.png"))));
    EXPECT_EQ(m_frame->GetPatternPositionCounter(), 1) << "the stage stands at the second position";
    EXPECT_EQ(m_frame->GetInputDeviceState(), CInputDeviceSequencer::Idle);
}

// A pattern of 2 x 2 fields made in Stage > Edit stage patterns with "Equal to the field of view" and
// run over: the stage steps exactly one field, so neighbouring frames join without a gap or an
// overlap. After the objective is changed to 20x the same pattern steps the 20x field; at the zoom
// position that has no calibration the editor says that no field of view is known.
TEST_F(StagePatternRunTest, APatternEqualToTheFieldOfViewStepsOneFieldAlsoAfterAnObjectiveChange)
{
    m_prompts.expectDialog(QStringLiteral("CPatternSetupDialog"), QDialog::Accepted, [&](QDialog &select) {
        m_prompts.expectDialog(QStringLiteral("CEditPatternDialog"), QDialog::Accepted, [](QDialog &edit) {
            edit.findChild<QLineEdit *>(QStringLiteral("name"))->setText(QStringLiteral("One field"));
            edit.findChild<QSpinBox *>(QStringLiteral("fieldsAcross"))->setValue(2);
            edit.findChild<QSpinBox *>(QStringLiteral("fieldsDown"))->setValue(2);
            auto *equal = edit.findChild<QRadioButton *>(QStringLiteral("distanceEqual"));
            EXPECT_EQ(equal->text(), QStringLiteral("Equal to the field of view (currently 825.6 x 619.2 \u00B5m)"));
            equal->click();
        });
        select.findChild<QPushButton *>(QStringLiteral("add"))->click();
    });
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_EDIT_STAGE_PATTERNS));
    ASSERT_TRUE(m_prompts.allConsumed());
    const CPatternObject *made = m_frame->GetStagePatterns().GetCurrentPattern();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_nDistanceMode, CPatternObject::DistanceFieldOfView);
    EXPECT_DOUBLE_EQ(made->m_dDistanceX, 0.8256);
    EXPECT_DOUBLE_EQ(made->m_dDistanceY, 0.6192);
    openFieldsRoutine();
    m_frame->GetDeviceSequencer().SetFrameWaitMargin(kRunGuardMs);

    const CInputDeviceSequencer &sequencer = m_frame->GetDeviceSequencer();
    const auto runAndCheck = [&](double fieldX, double fieldY) {
        clickRunOverFields();
        QTRY_VERIFY_WITH_TIMEOUT(!list().IsRunning(), kRunGuardMs);
        ASSERT_EQ(statusText().toStdString(), "Routine finished (4 fields).");
        const std::vector<cv::Mat> frames = takeSavedFrames(4);
        const double x = sequencer.GetStartX(), y = sequencer.GetStartY();
        for (int position = 0; position < 4; ++position) {
            SCOPED_TRACE(position);
            const int row = position / 2, column = position % 2;
            EXPECT_LT(meanDifference(frames[std::size_t(position)], specimenAt(x + column * fieldX, y + row * fieldY)), 0.5);
        }
        // Side by side, the first row's two frames are one field twice as wide; one above the
        // other, the first column's are one field twice as high.
        const cv::Mat wide = specimenAt(x + fieldX / 2, y, QSize(2560, 960));
        EXPECT_LT(meanDifference(frames[0], wide.colRange(0, 1280)), 0.5);
        EXPECT_LT(meanDifference(frames[1], wide.colRange(1280, 2560)), 0.5);
        const cv::Mat high = specimenAt(x, y + fieldY / 2, QSize(1280, 1920));
        EXPECT_LT(meanDifference(frames[0], high.rowRange(0, 960)), 0.5);
        EXPECT_LT(meanDifference(frames[2], high.rowRange(960, 1920)), 0.5);
    };
    runAndCheck(0.8256, 0.6192);

    // The 20x objective: 0.3225 µm per pixel.
    ASSERT_TRUE(m_frame->ExecuteCommand(45045));
    waitUntilIdle();
    ASSERT_EQ(m_microscope->GetCurrentObjective(), 2);
    runAndCheck(0.4128, 0.3096);
    EXPECT_DOUBLE_EQ(made->m_dDistanceX, 0.4128) << "the pattern's distances are the field it steps";

    // The 2.5x zoom position has no calibration: no field of view, and the editor says so.
    ASSERT_TRUE(m_frame->ExecuteCommand(45087));
    waitUntilIdle();
    EXPECT_FALSE(m_frame->GetFieldOfView().has_value());
    m_prompts.expectDialog(QStringLiteral("CPatternSetupDialog"), QDialog::Rejected, [&](QDialog &select) {
        m_prompts.expectDialog(QStringLiteral("CEditPatternDialog"), QDialog::Rejected, [](QDialog &edit) {
            EXPECT_EQ(edit.findChild<QRadioButton *>(QStringLiteral("distanceEqual"))->text(),
                      QStringLiteral("Equal to the field of view"));
            auto *note = edit.findChild<QLabel *>(QStringLiteral("fieldOfViewNote"));
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text(), QStringLiteral("No calibration gives the field of view of the objective in use: the "
                                                   "stage steps the distances below until one does."));
        });
        select.findChild<QPushButton *>(QStringLiteral("edit"))->click();
    });
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_EDIT_STAGE_PATTERNS));
    EXPECT_TRUE(m_prompts.allConsumed());
}

// The start set from the Stage menu and a routine that walks the pattern without setting it: run a
// second time, the stage has passed the last position, so the run stops after its first field and
// says why instead of measuring that place for every field. With the start set again it runs whole.
TEST_F(StagePatternRunTest, ASecondRunWithoutANewStartStopsAndSaysWhy)
{
    makeCurrentPattern(2, 1);
    openFieldsRoutine(false);
    m_frame->GetDeviceSequencer().SetFrameWaitMargin(kRunGuardMs);
    ASSERT_TRUE(m_frame->ExecuteCommand(41035)); // Stage > Set start position
    clickRunOverFields();
    QTRY_VERIFY_WITH_TIMEOUT(!list().IsRunning(), kRunGuardMs);
    ASSERT_EQ(statusText().toStdString(), "Routine finished (2 fields).");
    ASSERT_EQ(m_frame->GetPatternPositionCounter(), 2);

    const QString step = list().GetStepAt(3)->GetDisplayName();
    const QString why = QStringLiteral("The stage has passed the last position of the pattern \"Grid\": no position is left "
                                       "for field 2 of 2. Set the start position, or go to it, before a run over the "
                                       "pattern's fields.");
    m_prompts.expectMessage(QStringLiteral("The routine stopped at step 4 (%1) in field 2:\n%2").arg(step, why))
        .withIcon(platform::Prompts::Icon::Warning);
    clickRunOverFields();
    QTRY_VERIFY_WITH_TIMEOUT(!list().IsRunning(), kRunGuardMs);
    EXPECT_TRUE(m_prompts.allConsumed());
    EXPECT_EQ(list().GetFieldCounter(), 1);

    ASSERT_TRUE(m_frame->ExecuteCommand(41035));
    EXPECT_EQ(m_frame->GetPatternPositionCounter(), 0) << "the stage stands at the new start";
    clickRunOverFields();
    QTRY_VERIFY_WITH_TIMEOUT(!list().IsRunning(), kRunGuardMs);
    EXPECT_EQ(statusText().toStdString(), "Routine finished (2 fields).");
}

// The ">>" button says what it runs: its tooltip and, with the mouse over it, the main window's status
// bar. When a run starts the status bar says how many fields it covers: "Run script" on the routine
// made for a 3 x 3 pattern one field (and what "Run over fields" covers), "Run over fields" all nine.
TEST_F(StagePatternRunTest, TheRunOverFieldsButtonSaysWhatItRunsAndARunHowManyFields)
{
    QToolButton *button = runOverFieldsButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Run over fields"));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(m_frame->statusBar()->currentMessage().toStdString(),
              "Run over fields: runs the routine once for every field of its multi-field setup");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);

    makeCurrentPattern(3, 3);
    openFieldsRoutine();
    m_frame->GetDeviceSequencer().SetFrameWaitMargin(kRunGuardMs);
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_SCRIPT_RUN)); // the main window's Run
    EXPECT_EQ(statusText().toStdString(),
              "Running the routine on one field; \"Run over fields\" runs it over the 9 positions of the pattern \"Grid\".");
    QTRY_VERIFY_WITH_TIMEOUT(!list().IsRunning(), kRunGuardMs);
    EXPECT_EQ(statusText().toStdString(), "Routine finished.");
    EXPECT_EQ(takeSavedFrames(1).size(), 1u);

    // The pointer rests on ">>" as it is clicked: its prompt gives way to the run's line.
    QApplication::sendEvent(button, &enter);
    clickRunOverFields();
    EXPECT_EQ(m_frame->GetStatusBar()->GetProgressCaption().toStdString(), "Field 1 of 9");
    EXPECT_TRUE(statusText().startsWith(QStringLiteral("Field 1 of 9")));
    EXPECT_EQ(m_frame->statusBar()->currentMessage().toStdString(), "");
    const auto *line = m_frame->statusBar()->findChild<QLabel *>(QStringLiteral("MessagePane"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isHidden()) << "the prompt covered the run's line";
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_SCRIPT_STOP));
    waitUntilIdle();
}
