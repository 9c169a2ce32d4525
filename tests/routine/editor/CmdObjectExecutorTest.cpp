/*
 * Drives CCmdObjectExecutor as a routine run does and checks the answers it causes. ExecuteCommand
 * and EditCommand get a step and the handle of the recorder notify; steps and executor post their
 * results there as messages, which answers() delivers and returns as text. Steps act on the fake
 * services, whose view holds the test image and borrows the fixture's bitplane buffer, so results
 * are read from planes and image directly. The first tests cover what every step shares, later
 * ones the filter, feature, program and case steps, and the rest editing and undo.
 */
#include "routine/editor/CmdObjectExecutor.h"
#include "FakeStepServices.h"
#include "FeatureLimitCases.h"
#include "ScriptedPromptsGuard.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/ImageInfo.h"
#include "measure/BitplaneMeasureSetup.h"
#include "platform/MessageHub.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/CaseSteps.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/FilterSteps.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/StepCatalogue.h"
#include "view/FilterDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>

#include <opencv2/imgproc.hpp>

#include <functional>

namespace {

constexpr int W = 40;
constexpr int H = 30;

// A step of the category it is given that counts its runs and edits.
class CountingStep : public CCmdObject
{
public:
    explicit CountingStep(int category)
        : m_category(category)
    {
    }
    int GetCategory() const override { return m_category; }
    // Posts its own completion, because the executor does not answer for a step that runs; without
    // it a run would wait.
    int Execute(platform::WindowHandle notify) override
    {
        ++executions;
        PostCmdCompleted(notify);
        return 0;
    }
    bool NeedsInteractiveEdit() const override { return interactive; }
    bool Edit(platform::WindowHandle notify) override
    {
        ++edits;
        // The base class answers the edit with EditCompleted, so a counted edit still ends as a
        // normal one does.
        return CCmdObject::Edit(notify);
    }

    int executions = 0;
    int edits = 0;
    bool interactive = false;

private:
    int m_category;
};

// Each pixel is one word with a bit per plane, so plane 2 of the value 0b0110 gives (6 >> 2) & 1 =
// 1.
int planePixels(const CBitplaneBuffer &buffer, int index)
{
    int count = 0;
    for (int i = 0; i < buffer.GetWidth() * buffer.GetHeight(); ++i)
        count += (buffer.GetBitplanes()[i] >> index) & 1;
    return count;
}

// Holds a grey image of 40 by 30 pixels, a bitplane buffer of the same size and one executor. The
// executor keeps its undo copy between calls, so a test sees the effect of its earlier edits.
class CmdObjectExecutorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cv::Mat grey(H, W, CV_8UC3, cv::Scalar(128, 128, 128));
        ASSERT_TRUE(services.view.image.SetPixels(grey));
        // The view only points at the buffer. A test that puts another one in its place has to
        // keep that one alive while steps run.
        services.view.bitplanes = &planes;
        services.view.roi = QRect(0, 0, W, H);
    }

    QStringList answers()
    {
        // Answers are posted, not sent, so nothing is in the list until the queue has run.
        platform::MessageHub::instance().runUntilIdle(1000);
        // The change notices (2037) a finished edit sends are not answers.
        QStringList got;
        // The received list is only filtered, never emptied. A test that runs several steps must
        // clear notify.received before each one or it sees the earlier answers again.
        for (const QString &message : notify.received)
            if (!message.startsWith(QStringLiteral("2037(")))
                got << message;
        return got;
    }

    ScriptedPromptsGuard prompts;
    FakeStepServices services;
    CBitplaneBuffer planes{W, H};
    MessageRecorder notify{describeMessage};
    CCmdObjectExecutor executor;
};

// A dilate step of that many cycles.
std::unique_ptr<CCmdObject> dilate(int cycles)
{
    std::unique_ptr<CCmdObject> step = stepcatalogue::MakeStep("CCmdDilate");
    // The cast is unchecked and relies on CCmdDilate being made as a CRegisteredFilterCmd.
    static_cast<CRegisteredFilterCmd &>(*step).SetNumber("cycles", cycles);
    return step;
}

const QStringList kCompleted{QStringLiteral("CmdCompleted(0,0)")};
const QStringList kCancelled{QStringLiteral("CmdCancelled(0,0)")};

} // namespace

TEST_F(CmdObjectExecutorTest, OmittedStepCompletesWithoutRunning)
{
    CountingStep step(CCmdObject::CategoryBitplaneOperators);
    // An omitted step still has to answer, or the run could not go on to the next one.
    step.SetEnabled(false);
    executor.ExecuteCommand(&step, notify.handle());
    EXPECT_EQ(answers(), kCompleted);
    EXPECT_EQ(step.executions, 0);
}

// The executor knows no step class: a class of any category without work of its own (a new class
// that forgot its Execute, a bare base named by a file) stops the run with a reason instead of being
// reported as done or leaving the run waiting.
TEST_F(CmdObjectExecutorTest, AStepWithoutWorkOfItsOwnIsRefusedInEveryCategory)
{
    class StepWithoutWork : public CCmdObject
    {
    public:
        explicit StepWithoutWork(int category)
            : m_category(category)
        {
        }
        int GetCategory() const override { return m_category; }

    private:
        int m_category;
    };
    for (int category = 0; category < CCmdObject::CategoryCount; ++category) {
        SCOPED_TRACE(category);
        notify.received.clear();
        StepWithoutWork step(category);
        executor.ExecuteCommand(&step, notify.handle());
        // The reason travels as the second value of the cancel message.
        EXPECT_EQ(answers(), QStringList{QStringLiteral("CmdCancelled(0,\"This kind of step cannot be run.\")")});
    }
}

// Every step the palette offers does its own work when run: none of them falls to the refusal above.
TEST_F(CmdObjectExecutorTest, EveryStepThePaletteOffersRunsItself)
{
    // An empty handler keeps unexpected prompts from failing the test.
    prompts.setFailureHandler([](const QString &) {}); // the steps' own prompts are not the point here
    for (const platform::ClassInfo *info : stepcatalogue::PaletteClasses()) {
        SCOPED_TRACE(info->name);
        notify.received.clear();
        const std::unique_ptr<platform::Serializable> made = info->create();
        auto *step = dynamic_cast<CCmdObject *>(made.get());
        ASSERT_NE(step, nullptr);
        executor.ExecuteCommand(step, notify.handle());
        // Any other answer is fine here, a cancel included: new steps often lack what they need,
        // and only the refusal text would show a class without work of its own.
        EXPECT_FALSE(answers().contains(QStringLiteral("CmdCancelled(0,\"This kind of step cannot be run.\")")));
    }
}

TEST_F(CmdObjectExecutorTest, GoneStepIsCancelledInsteadOfLeavingTheRunWaiting)
{
    // Both calls must answer even for a null step, each with the cancel message of its own kind.
    executor.ExecuteCommand(nullptr, notify.handle());
    executor.EditCommand(nullptr, notify.handle());
    EXPECT_EQ(answers(), (QStringList{QStringLiteral("CmdCancelled(0,0)"), QStringLiteral("EditCancelled(0,0)")}));
}

TEST_F(CmdObjectExecutorTest, ErodeAndDilateBySizeUseTheCyclesOfThePixelWidth)
{
    // A single pixel dilated n times with the 3x3 rectangle is a (2n+1)^2 square.
    const struct
    {
        int bySize;
        double size;
        int cycles;
        int pixels;
    } cases[] = {
        {1, 10.0, 1, 7 * 7},   // truncate(10 / 4 x 1.25) = 3 cycles
        {0, 10.0, 1, 3 * 3},   // the stored cycle
        {1, 3.0, 5, 1},        // truncate(0.9375) = 0 cycles: unchanged
    };
    ASSERT_TRUE(services.view.image.SetPixelSize(4.0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        notify.received.clear();
        planes.ClearAllBitplanes();
        // One pixel in plane 2, far enough from the edges that three cycles, which reach 3 pixels
        // to each side, are not cut off: 7 x 7 = 49 pixels.
        planes.SetBitplaneValue(20, 15, 1 << 2, true);
        std::unique_ptr<CRegisteredBitplaneCmd> step = MakeBitplaneStep("CCmdBitplaneDilate");
        step->SetNumber("source", 2);
        // With bySize 1 the stored cycles are ignored: the third row stores 5 but its size gives
        // 0, and the pixel stays alone. With 0 the size is ignored instead.
        step->SetNumber("bySize", c.bySize);
        step->SetReal("size", c.size);
        step->SetNumber("cycles", c.cycles);
        step->SetNumber("kernel", 0);
        executor.ExecuteCommand(step.get(), notify.handle());
        EXPECT_EQ(answers(), kCompleted);
        EXPECT_EQ(planePixels(planes, 2), c.pixels);
        EXPECT_TRUE(planes.GetSelectedBitplaneMask() & (1 << 2)) << "the plane is shown";
    }
}

TEST_F(CmdObjectExecutorTest, BooleanHidesItsSourcesAndShowsTheDestinationAlsoWhenItFails)
{
    // Planes 0 and 1, the two sources, are visible at first. Afterwards the mask must be 1 << 4
    // alone, although operator 9 makes the step fail.
    planes.SetSelectedtBitplanes(0x0003);
    std::unique_ptr<CRegisteredBitplaneCmd> step = MakeBitplaneStep("CCmdBitplaneBinaryBoolean");
    step->SetNumber("first", 0);
    step->SetNumber("second", 1);
    step->SetNumber("operator", 9); // no such operation
    step->SetNumber("destination", 4);
    executor.ExecuteCommand(step.get(), notify.handle());
    EXPECT_EQ(answers(), QStringList{QStringLiteral("CmdCancelled(0,\"Logical operator 9 does not exist.\")")})
        << "the reason goes to the step list";
    EXPECT_EQ(planes.GetSelectedBitplaneMask(), 1 << 4);
}

// A routine's feature step compares its limits in the unit it holds them in, on an image of any
// calibration; a length unit on an image without one cancels the step with the reason.
TEST_F(CmdObjectExecutorTest, FeatureStepsPickTheirObjectsInTheLimitsUnitOnEveryCalibration)
{
    using namespace featurelimits;
    CBitplaneBuffer objects(Width, Height);
    services.view.bitplanes = &objects;
    services.view.roi = QRect(0, 0, Width, Height);
    const cv::Mat drawn = plane();
    for (const Case &c : cases()) {
        SCOPED_TRACE(describe(c).toStdString());
        // A null selected marks a case that must be refused. For the others the expected text is
        // first compared with what OpenCV finds, so that a wrong row is not blamed on the step.
        if (c.selected) {
            ASSERT_EQ(expectedByOpenCv(c).toStdString(), c.selected) << "the row as OpenCV's components give it";
        }
        CImageInfo &image = services.view.image;
        // The image is set up again for each case so that its unit, pixel size and ratio are
        // exactly those of the row.
        ASSERT_TRUE(image.SetPixels(cv::Mat(Height, Width, CV_8UC3, cv::Scalar(128, 128, 128))));
        image.SetUnit(QString::fromUtf8(c.calibration->unit));
        ASSERT_TRUE(image.SetPixelSize(c.calibration->pixelWidth));
        ASSERT_TRUE(image.SetXYRatio(c.calibration->xyRatio));
        objects.ClearAllBitplanes();
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                objects.SetBitplaneValue(x, y, 1 << 3, drawn.at<uchar>(y, x) != 0);
        // A copy of every plane, not just the source, so a refused step can be shown to have
        // changed nothing at all.
        const std::vector<std::uint16_t> before(objects.GetBitplanes(), objects.GetBitplanes() + Width * Height);

        std::unique_ptr<CCmdMoveByFeatureSize> step;
        // The clearing step derives from the moving one, so both are filled through the same
        // pointer. It has no destination, hence the -1 below.
        if (c.clear)
            step = std::make_unique<CCmdClearByFeatureSize>();
        else
            step = std::make_unique<CCmdMoveByFeatureSize>();
        step->m_nSource = 3;
        step->m_nDestination = c.clear ? -1 : 6;
        step->m_nFeature = c.feature;
        step->m_nLimitType = c.limitType;
        step->m_nLimitUnit = c.unit;
        step->m_dMinimum = c.minimum;
        step->m_dMaximum = c.maximum;
        notify.received.clear();
        executor.ExecuteCommand(step.get(), notify.handle());
        const QStringList got = answers();
        ASSERT_EQ(got.size(), 1);
        if (!c.selected) {
            EXPECT_TRUE(got.first().startsWith(QStringLiteral("CmdCancelled(0,")));
            EXPECT_TRUE(got.first().contains(QStringLiteral("not calibrated in a length unit"))) << got.first().toStdString();
            EXPECT_TRUE(std::equal(before.begin(), before.end(), objects.GetBitplanes())) << "nothing changed";
            continue;
        }
        EXPECT_EQ(got, kCompleted);
        cv::Mat source(Height, Width, CV_8UC1);
        cv::Mat destination(Height, Width, CV_8UC1);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const std::uint16_t word = objects.GetBitplanes()[y * Width + x];
                // Planes 3 and 6 are unpacked into masks of 0 and 255, from which selectedObjects
                // names the objects that were moved or cleared.
                source.at<uchar>(y, x) = word & (1 << 3) ? 255 : 0;
                destination.at<uchar>(y, x) = word & (1 << 6) ? 255 : 0;
            }
        EXPECT_EQ(selectedObjects(source, destination, c.clear).toStdString(), c.selected);
    }
    // The buffer set above is local to this test, so the view is pointed back to the fixture's
    // planes before it goes.
    services.view.bitplanes = &planes;
}

TEST_F(CmdObjectExecutorTest, ANewFeatureStepIsEditedInTheImagesUnitAndOneWithLimitsInItsOwn)
{
    CImageInfo &image = services.view.image;
    image.SetUnit(QStringLiteral("mm"));
    ASSERT_TRUE(image.SetPixelSize(0.0005));
    ASSERT_TRUE(image.SetXYRatio(2.0));
    CCmdMoveByFeatureSize step;
    step.SetNotifyWnd(notify.handle());
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgMoveByFeatureSize"), QDialog::Accepted, [](QDialog &dialog) {
        auto *unit = dialog.findChild<QComboBox *>(QStringLiteral("unit"));
        auto *pixelSize = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("pixelSize"));
        ASSERT_TRUE(unit && pixelSize);
        EXPECT_EQ(unit->currentText(), QStringLiteral("mm"));
        // 0.0005 mm is 0.5 µm; the box shows micrometres although the limits are edited in
        // millimetres.
        EXPECT_DOUBLE_EQ(pixelSize->value(), 0.5) << "the image's pixel width in µm";
        EXPECT_TRUE(pixelSize->isReadOnly());
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("maximum"))->setValue(0.0002);
    });
    executor.EditCommand(&step, notify.handle());
    ASSERT_FALSE(answers().isEmpty());
    EXPECT_EQ(answers().last(), QStringLiteral("EditCompleted(0,0)"));
    // The step takes over the unit of the dialog with the limit, so 0.0002 is stored in
    // millimetres and not converted.
    EXPECT_EQ(step.m_nLimitUnit, CBitplaneOperatorDlg::UnitMillimetre);
    EXPECT_DOUBLE_EQ(step.m_dMaximum, 0.0002);
    EXPECT_DOUBLE_EQ(step.m_dPixelSizeAtEdit, 0.5);

    // Limits held in pixels stay in pixels.
    step.m_nLimitUnit = CBitplaneOperatorDlg::UnitPixels;
    step.m_dMaximum = 300.0;
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgMoveByFeatureSize"), QDialog::Rejected, [](QDialog &dialog) {
        // The image is still calibrated in mm, but a step that already has limits opens in its own
        // unit, so 300 is not read as millimetres.
        EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("unit"))->currentText(), QStringLiteral("pixels"));
        EXPECT_DOUBLE_EQ(dialog.findChild<QDoubleSpinBox *>(QStringLiteral("maximum"))->value(), 300.0);
    });
    notify.received.clear();
    executor.EditCommand(&step, notify.handle());
    EXPECT_EQ(answers().last(), QStringLiteral("EditCancelled(0,0)"));
}

TEST_F(CmdObjectExecutorTest, ClearingNoBitplanesCompletes)
{
    planes.SetBitplaneValue(1, 1, 0xFFFF, true);
    CCmdClearBitplanes step;
    executor.ExecuteCommand(&step, notify.handle());
    EXPECT_EQ(answers(), kCompleted);
    // Index W + 1 is the pixel at x 1, y 1. A new clear step names no planes, so all 16 bits must
    // survive.
    EXPECT_EQ(planes.GetBitplanes()[W + 1], 0xFFFF);
}

TEST_F(CmdObjectExecutorTest, PlanesTheOperatorsCannotTakeCancelTheStepWithTheReason)
{
    // A buffer of 0 by 0 stands for an image without planes; the step must cancel with a reason
    // instead of working on nothing.
    CBitplaneBuffer none(0, 0);
    services.view.bitplanes = &none;
    std::unique_ptr<CRegisteredBitplaneCmd> step = MakeBitplaneStep("CCmdBitplaneFill");
    executor.ExecuteCommand(step.get(), notify.handle());
    EXPECT_EQ(answers(), QStringList{QStringLiteral("CmdCancelled(0,\"The image has no bitplanes.\")")});
}

// Each row makes one step, runs it and lists the answer and what the two windows and the view
// received.
TEST_F(CmdObjectExecutorTest, ProgramStepsReachTheirWindowsAndTheView)
{
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<CCmdObject>()> make;
        std::function<void(ScriptedPromptsGuard &)> script;
        QStringList answer;
        QStringList results;    // what the results window received
        QStringList main;       // what the main window received
        QStringList viewCalls;
    } cases[] = {
        {"export", [] { return std::make_unique<CCmdExportToExcel>(); }, {}, kCompleted,
         {QStringLiteral("ExportToExcel(0,0)")}, {}, {}},
        {"clear results", [] { return std::make_unique<CCmdClearResultWindow>(); }, {}, kCompleted,
         {QStringLiteral("DeleteAll(0,0)")}, {}, {}},
        {"statistics", [] { return std::make_unique<CCmdShowStatistics>(); }, {}, kCompleted, {},
         {QStringLiteral("273(41079,0)")}, {}},
        {"show bitplanes",
         [] {
             auto step = std::make_unique<CCmdShowBitplanes>();
             // Bits 0 and 2, which reach the view as the mask 5.
             step->SetMask(0x0005);
             return step;
         },
         {}, kCompleted, {}, {}, {QStringLiteral("SetSelectedBitplanes(5)")}},
        {"background image", [] { return std::make_unique<CCmdSaveImageAsBackgroundImage>(); }, {}, kCompleted, {},
         {}, {QStringLiteral("SaveAsBackgroundImage()")}},
        {"new case without a database", [] { return std::make_unique<CCmdNewCase>(); },
         [](ScriptedPromptsGuard &p) { p.expectMessage(QStringLiteral("No database opened!")); }, kCancelled, {}, {},
         {}},
        {"open case without a database", [] { return std::make_unique<CCmdOpenCase>(); },
         [](ScriptedPromptsGuard &p) { p.expectMessage(QStringLiteral("No database opened!")); }, kCompleted, {}, {},
         {}},
        {"close cases without a database", [] { return std::make_unique<CCmdCloseCases>(); }, {}, kCompleted, {}, {},
         {}},
    };
    // The records are emptied for every row, as the services are shared. The windows must match
    // exactly, while the view may receive further calls beside the listed ones. Without a database
    // a new case cancels but opening a case completes, so a run goes on after the message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        notify.received.clear();
        services.shell.resultsWindow.received.clear();
        services.shell.mainWindow.received.clear();
        services.view.calls.clear();
        if (c.script)
            c.script(prompts);
        std::unique_ptr<CCmdObject> step = c.make();
        executor.ExecuteCommand(step.get(), notify.handle());
        EXPECT_EQ(answers(), c.answer);
        EXPECT_EQ(services.shell.resultsWindow.received, c.results);
        EXPECT_EQ(services.shell.mainWindow.received, c.main);
        for (const QString &call : c.viewCalls)
            EXPECT_TRUE(services.view.calls.contains(call)) << qPrintable(call);
    }
}

TEST_F(CmdObjectExecutorTest, CaseStepsWithALoggedOnDatabase)
{
    // Returns a function that makes the step, since the table needs one per row. The ids are
    // copied into it, because the outer call has long returned when the step is made.
    const auto openCase = [](QList<qint32> ids) {
        return [ids] {
            auto step = std::make_unique<CCmdOpenCase>();
            step->SetCaseIds(ids);
            return std::unique_ptr<CCmdObject>(std::move(step));
        };
    };
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<CCmdObject>()> make;
        std::function<void(FakeStepShell &)> arrange;
        QStringList answer;
        QStringList calls;        // what the shell was asked to do, in order
        // Ascending whatever order was given: {7, 3} is opened as 7 and then 3 but listed as {3,
        // 7}.
        QList<qint32> ids;        // the open-case step's list afterwards
        QList<int> open;          // the cases open afterwards
        bool configured;          // the open-case step afterwards
    } cases[] = {
        {"new case in the department's folder", [] { return std::make_unique<CCmdNewCase>(); },
         [](FakeStepShell &s) {
             s.newCaseFolder = 12;
             s.newCaseKey = 31;
         },
         kCompleted, {QStringLiteral("CreateNewCase(12)")}, {}, {}, false},
        {"new case without a folder goes to the department", [] { return std::make_unique<CCmdNewCase>(); },
         [](FakeStepShell &s) { s.newCaseKey = 5; }, kCompleted, {QStringLiteral("CreateNewCase(-1)")}, {}, {}, false},
        {"new case refused", [] { return std::make_unique<CCmdNewCase>(); }, [](FakeStepShell &s) { s.newCaseKey = -1; },
         kCancelled, {QStringLiteral("CreateNewCase(-1)")}, {}, {}, false},
        {"new case without a role to read", [] { return std::make_unique<CCmdNewCase>(); },
         [](FakeStepShell &s) {
             // The department comes from the role, so without one the step cancels before the
             // shell is asked to create a case, even though a key is ready.
             s.roleReadable = false;
             s.newCaseKey = 8;
         },
         kCancelled, {}, {}, {}, false},
        {"open cases in list order", openCase({7, 3}), {}, kCompleted,
         {QStringLiteral("OpenCase(7)"), QStringLiteral("OpenCase(3)")}, {3, 7}, {7, 3}, true},
        {"a refused case does not keep the others closed", openCase({7, 5, 3}),
         [](FakeStepShell &s) { s.refusedCases = {5}; }, kCancelled,
         {QStringLiteral("OpenCase(7)"), QStringLiteral("OpenCase(5)"), QStringLiteral("OpenCase(3)")}, {3, 5, 7},
         {7, 3}, true},
        {"an empty list takes the cases open now", openCase({}), [](FakeStepShell &s) { s.openCaseIds = {9, 4}; },
         kCompleted, {}, {4, 9}, {9, 4}, true},
        {"close cases", [] { return std::make_unique<CCmdCloseCases>(); },
         [](FakeStepShell &s) { s.openCaseIds = {9, 4}; }, kCompleted, {QStringLiteral("CloseAllCases()")}, {}, {},
         false},
        {"close cases kept open by the user", [] { return std::make_unique<CCmdCloseCases>(); },
         [](FakeStepShell &s) {
             s.openCaseIds = {9};
             s.closeAllAnswer = 0;
         },
         kCancelled, {QStringLiteral("CloseAllCases()")}, {}, {9}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same shell: logged on, no folder, no open cases, nothing
        // refused. arrange then sets only what differs.
        FakeStepShell &shell = services.shell;
        shell.hasDatabase = true;
        shell.loggedOn = true;
        shell.roleReadable = true;
        shell.newCaseFolder = -1;
        shell.newCaseKey = 0;
        shell.openCaseIds.clear();
        shell.refusedCases.clear();
        shell.closeAllAnswer = 1;
        shell.calls.clear();
        notify.received.clear();
        if (c.arrange)
            c.arrange(shell);
        std::unique_ptr<CCmdObject> step = c.make();
        executor.ExecuteCommand(step.get(), notify.handle());
        EXPECT_EQ(answers(), c.answer);
        EXPECT_EQ(shell.calls, c.calls);
        EXPECT_EQ(shell.openCaseIds, c.open);
        // Only open-case steps have a list to compare; in the other rows ids and configured are
        // not looked at.
        if (auto *open = dynamic_cast<CCmdOpenCase *>(step.get())) {
            EXPECT_EQ(open->GetCaseIds(), c.ids);
            EXPECT_EQ(open->IsConfigured(), c.configured);
        }
    }
}

TEST_F(CmdObjectExecutorTest, ScaleBarLandsAtItsPositionCode)
{
    // On a black image every pixel above 0 belongs to the bar, so its place can be read off with a
    // bounding rectangle.
    cv::Mat black(800, 1000, CV_8UC3, cv::Scalar(0, 0, 0));
    CImageInfo &image = services.view.image;
    ASSERT_TRUE(image.SetPixels(black));
    ASSERT_TRUE(image.SetPixelSize(0.5));
    image.SetUnit(QStringLiteral("µm"));
    CCmdBurnRulerWithSerialize step;
    ASSERT_EQ(step.GetRuler().position, 8);
    executor.ExecuteCommand(&step, notify.handle());
    EXPECT_EQ(answers(), kCompleted);
    cv::Mat grey;
    cv::cvtColor(image.mat(), grey, cv::COLOR_BGR2GRAY);
    const cv::Rect drawn = cv::boundingRect(grey > 0);
    ASSERT_GT(drawn.area(), 0);
    // Bottom right, 40 pixels in from both edges (the bar's bounds may hold a margin around the ink).
    EXPECT_LE(drawn.x + drawn.width, 1000 - 40);
    EXPECT_LE(drawn.y + drawn.height, 800 - 40);
    // With the check above, the right edge must lie between 956 and 960 and the bottom edge
    // between 756 and 760, which allows a margin of up to 4 pixels.
    EXPECT_GE(drawn.x + drawn.width, 1000 - 40 - 4);
    EXPECT_GE(drawn.y + drawn.height, 800 - 40 - 4);
    EXPECT_GT(drawn.x, 500) << "right half";
}

TEST_F(CmdObjectExecutorTest, UndoRestoresTheStateFromBeforeTheInteractiveEdit)
{
    planes.SetBitplaneValue(3, 3, 1, true);
    CountingStep step(CCmdObject::CategoryBitplaneOperators);
    // The undo copy belongs to interactive edits; a step with this flag off is edited without one.
    step.interactive = true;
    executor.EditCommand(&step, notify.handle());
    EXPECT_TRUE(executor.IsUndoAvailable());
    // A step without an edit on the image of its own edits as Edit does: the edit is not left waiting.
    EXPECT_EQ(step.edits, 1);
    EXPECT_EQ(answers(), QStringList{QStringLiteral("EditCompleted(0,0)")});
    notify.received.clear();
    // A later execution changes the planes and the image; undo brings back both from before the edit.
    planes.ClearAllBitplanes();
    // The image was grey 128 from SetUp and one pixel of plane 0 was set. Both are overwritten
    // here, so the checks below can pass only if undo restores planes and image alike.
    services.view.image.ClearToColor(RGB(255, 255, 255));
    executor.Undo(nullptr, notify.handle());
    // The first value tells whether anything was restored. The copy is used up by it, so the
    // second undo below answers 0.
    EXPECT_EQ(answers(), QStringList{QStringLiteral("CmdUndone(1,0)")});
    EXPECT_EQ(planePixels(planes, 0), 1);
    EXPECT_EQ(services.view.image.mat().at<cv::Vec3b>(0, 0)[0], 128);
    EXPECT_FALSE(executor.IsUndoAvailable());
    notify.received.clear();
    executor.Undo(nullptr, notify.handle());
    EXPECT_EQ(answers(), QStringList{QStringLiteral("CmdUndone(0,0)")});
}

TEST_F(CmdObjectExecutorTest, EditOnAnEmptyImageTakesNoSnapshot)
{
    // An image without pixels gives nothing to copy. The edit still runs and completes, and a
    // following undo answers 0.
    services.view.image = CImageInfo();
    CountingStep step(CCmdObject::CategoryBitplaneOperators);
    step.interactive = true;
    executor.EditCommand(&step, notify.handle());
    EXPECT_FALSE(executor.IsUndoAvailable());
    EXPECT_EQ(answers(), QStringList{QStringLiteral("EditCompleted(0,0)")});
    notify.received.clear();
    executor.Undo(nullptr, notify.handle());
    EXPECT_EQ(answers(), QStringList{QStringLiteral("CmdUndone(0,0)")});
}

// A step class the executor has never heard of is edited on the image by its own EditOnImage, once
// the undo copy is taken, in any category: a new step needs nothing in the executor.
TEST_F(CmdObjectExecutorTest, AStepEditedOnTheImageEditsItselfAfterTheUndoCopy)
{
    class OwnEditorStep : public CountingStep
    {
    public:
        OwnEditorStep(int category, const CCmdObjectExecutor &executor)
            : CountingStep(category)
            , m_executor(executor)
        {
            interactive = true;
        }
        // Takes the place of Edit for an interactive step, so the inherited edits counter must
        // stay at 0.
        void EditOnImage(platform::WindowHandle) override
        {
            ++editsOnImage;
            // Read during the edit and not after it, which is what proves that the copy was taken
            // first.
            undoReady = m_executor.IsUndoAvailable();
            // The 7 comes back as the first value of EditCompleted, which shows that the answer is
            // the step's own and not one the executor made up.
            EndEdit(true, 7);
        }
        int editsOnImage = 0;
        bool undoReady = false;

    private:
        const CCmdObjectExecutor &m_executor;
    };
    for (int category = 0; category < CCmdObject::CategoryCount; ++category) {
        SCOPED_TRACE(category);
        OwnEditorStep step(category, executor);
        // EndEdit takes no handle and EditOnImage ignores the one it gets, so the answer can only
        // go to the window set here.
        step.SetNotifyWnd(notify.handle());
        notify.received.clear();
        executor.EditCommand(&step, notify.handle());
        EXPECT_EQ(step.editsOnImage, 1);
        EXPECT_EQ(step.edits, 0) << "not Edit";
        EXPECT_TRUE(step.undoReady) << "the copy is there before the edit starts";
        EXPECT_EQ(answers(), QStringList{QStringLiteral("EditCompleted(7,0)")});
    }
}

TEST_F(CmdObjectExecutorTest, StepsWithoutInteractiveEditEditThemselves)
{
    CountingStep step(CCmdObject::CategoryBitplaneOperators);
    executor.EditCommand(&step, notify.handle());
    EXPECT_EQ(step.edits, 1);
    EXPECT_EQ(answers(), QStringList{QStringLiteral("EditCompleted(0,0)")});
    // The step edits itself and leaves the image alone, so no copy is taken and there is nothing
    // to undo.
    EXPECT_FALSE(executor.IsUndoAvailable());
}

// Each row scripts one dialog with its result, and optionally what to fill in and what the step
// must hold afterwards.
TEST_F(CmdObjectExecutorTest, InteractiveEditorsEndTheEditWithTheOperatorsAnswer)
{
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<CCmdObject>()> make;
        QString dialog;
        int result;
        std::function<void(QDialog &)> fill;
        QString answer;
        // What the step holds afterwards.
        std::function<void(CCmdObject &)> check;
    } cases[] = {
        {"object measurement OK", [] { return std::make_unique<CCmdObjectMeasure>(); },
         QStringLiteral("CSetupObjectMeasurementsPage"), QDialog::Accepted,
         [](QDialog &dialog) {
             // A bitplane and a feature, without which OK is refused.
             auto &page = static_cast<CSetupObjectMeasurementsPage &>(dialog);
             page.GetSelector()->OnButtonPressed(0);
             page.GetList()->item(1)->setCheckState(Qt::Checked);
         },
         QStringLiteral("EditCompleted(0,0)"), {}},
        {"object measurement Cancel", [] { return std::make_unique<CCmdObjectMeasure>(); },
         QStringLiteral("CSetupObjectMeasurementsPage"), QDialog::Rejected, {}, QStringLiteral("EditCancelled(0,0)"),
         {}},
        {"move by pixel size Cancel", []() -> std::unique_ptr<CCmdObject> { return MakeBitplaneStep("CCmdBitplaneMoveByPixelSize"); },
         QStringLiteral("CBitplaneOpDlgMoveByPixelSize"), QDialog::Rejected, {}, QStringLiteral("EditCancelled(0,0)"),
         {}},
        {"cycles filter OK takes the dialog's cycles", [] { return dilate(2); }, QStringLiteral("CNbrCyclesDlg"),
         QDialog::Accepted,
         [](QDialog &dialog) {
             auto &cycles = static_cast<CFilterParameterDlg &>(dialog);
             EXPECT_EQ(cycles.GetValues().number("cycles"), 2);
             EXPECT_EQ(cycles.windowTitle(), QStringLiteral("Dilate"));
             // OK must store this 7 in the step; the Cancel row moves the same trackbar to 7 and
             // expects the step to keep its 2.
             cycles.GetTrackbar("cycles")->setValue(7);
         },
         QStringLiteral("EditCompleted(0,0)"),
         [](CCmdObject &step) { EXPECT_EQ(static_cast<CRegisteredFilterCmd &>(step).GetNumber("cycles"), 7); }},
        {"cycles filter Cancel keeps the step's cycles", [] { return dilate(2); }, QStringLiteral("CNbrCyclesDlg"),
         QDialog::Rejected,
         [](QDialog &dialog) { static_cast<CFilterParameterDlg &>(dialog).GetTrackbar("cycles")->setValue(7); },
         QStringLiteral("EditCancelled(0,0)"),
         [](CCmdObject &step) { EXPECT_EQ(static_cast<CRegisteredFilterCmd &>(step).GetNumber("cycles"), 2); }},
        {"scale bar position", [] { return std::make_unique<CCmdBurnRulerWithSerialize>(); },
         QStringLiteral("CRulerDlg"), QDialog::Accepted,
         [](QDialog &dialog) { static_cast<CRulerDlg &>(dialog).GetPositionButton(3)->setChecked(true); },
         QStringLiteral("EditCompleted(0,0)"),
         [](CCmdObject &step) { EXPECT_EQ(static_cast<CCmdBurnRuler &>(step).GetRuler().position, 3); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        notify.received.clear();
        std::unique_ptr<CCmdObject> step = c.make();
        step->SetNotifyWnd(notify.handle());
        // Scripted before the edit, because the dialog is opened and answered within EditCommand.
        prompts.expectDialog(c.dialog, c.result, c.fill);
        executor.EditCommand(step.get(), notify.handle());
        const QStringList got = answers();
        ASSERT_FALSE(got.isEmpty());
        // Only the last message counts as the edit's end; others may come before it.
        EXPECT_EQ(got.last(), c.answer);
        EXPECT_TRUE(executor.IsUndoAvailable());
        if (c.check)
            c.check(*step);
    }
}

TEST_F(CmdObjectExecutorTest, OpenCaseEditWithoutADatabaseIsCancelled)
{
    CCmdOpenCase step;
    step.SetNotifyWnd(notify.handle());
    prompts.expectMessage(QStringLiteral("No database opened!"));
    executor.EditCommand(&step, notify.handle());
    EXPECT_EQ(answers(), QStringList{QStringLiteral("EditCancelled(0,0)")});
    // The edit stops at the message, before the step creates its confirm box.
    EXPECT_EQ(step.GetConfirmBox(), nullptr);
}

TEST_F(CmdObjectExecutorTest, OpenCaseEditWaitsOnAnExecutedStepBoxThatTheStepOwns)
{
    services.shell.hasDatabase = true;
    services.shell.loggedOn = true;
    CCmdOpenCase step;
    step.SetCaseIds({4, 7});
    step.SetNotifyWnd(notify.handle());
    executor.EditCommand(&step, notify.handle());
    // Starting the edit drops the stored cases 4 and 7 at once, before the box is confirmed.
    EXPECT_TRUE(step.GetCaseIds().isEmpty());
    EXPECT_EQ(services.shell.mainWindow.received, QStringList{QStringLiteral("273(40402,0)")});
    // QPointer turns null when the dialog is deleted, which lets the test see who ends the box's
    // life.
    QPointer<CConfirmStepExecutedDlg> box = step.GetConfirmBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(answers().isEmpty()) << "the edit waits for the box";
    box->accept();
    // Confirming the box answers with CmdCompleted and the value 1, not with EditCompleted as the
    // dialog edits do.
    EXPECT_EQ(answers(), QStringList{QStringLiteral("CmdCompleted(1,0)")});
    // A second edit replaces the box; the step's box goes with the step.
    executor.EditCommand(&step, notify.handle());
    // The first box was accepted but still existed until now; the new edit deletes it, so a step
    // has at most one.
    EXPECT_EQ(box, nullptr);
    ASSERT_NE(step.GetConfirmBox(), nullptr);
    {
        // Ends with the block while its box is still open, so the null check behind it shows that
        // the step's destruction deletes the box.
        CCmdOpenCase other;
        executor.EditCommand(&other, notify.handle());
        box = other.GetConfirmBox();
        ASSERT_NE(box, nullptr);
    }
    EXPECT_EQ(box, nullptr);
}
