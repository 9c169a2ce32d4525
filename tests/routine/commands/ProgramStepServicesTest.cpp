// The steps over the program's own frame, view and document, reached through the program-wide
// accessors as in the running program (no fakes installed).

#include "FrameWithView.h"
#include "ScriptedPromptsGuard.h"
#include "StepTestDriver.h"
#include "TestEnvironment.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/Mainfrm.h"
#include "app/start/measapp.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/BlobAnalysis.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/measures/ObjectMeasures.h"
#include "measure/Measdoc.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/ImageBufferSteps.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/StepServices.h"
#include "routine/commands/ThresholdSteps.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>

#include <opencv2/core.hpp>

namespace {

using TestApp = testframe::App;

// The members are destroyed in reverse order of declaration, so the driver with its steps goes
// first, then the view, the frame and the document, and the application last. Moving a declaration
// changes which objects are still alive while another one is torn down.
class ProgramStepServices : public ::testing::Test
{
protected:
    // The ASSERT lines make a failed setup fatal, so googletest skips the test body and does not
    // run it on a half-built frame.
    void SetUp() override
    {
        // The properties go into the application before the frame is created, so that they are in
        // place for whatever OnCreate looks up.
        app.SetProperties(std::make_unique<CLumaxisProperties>());
        ASSERT_EQ(frame.OnCreate(), 0);
        // The frame's routine editor registered its routine; the steps here run in the driver's.
        StepServices::SetRoutine(&driver);
        // Document and view are plain members of the fixture, so they are made active by hand; the
        // step services look them up through the frame.
        frame.SetActiveDocument(&document);
        frame.SetActiveView(&view);
        // Left half dark red (60, 0, 0), right half bright green (0, 200, 0).
        CImageInfo image;
        image.InitImage(40, 20, RGB(60, 0, 0));
        // The rectangle covers x 20 to 39 and y 0 to 19, which is 400 of the 800 pixels. Red and
        // blue are both 0 here, so the colour is the same whether the matrix keeps its channels as
        // RGB or BGR.
        image.mat()(cv::Rect(20, 0, 20, 20)).setTo(cv::Scalar(0, 200, 0));
        ASSERT_EQ(view.SetImage(&image, 1, 1), 1);
    }

    ScriptedPromptsGuard prompts;
    TestApp app;
    CMeasureDoc document;
    CMainFrame frame;
    CLumaxisView view;
    StepTestDriver driver;
};

} // namespace

// Image, bitplane buffer and measure list are compared by address, so a service that handed out an
// equal copy would fail.
TEST_F(ProgramStepServices, StepsFindTheActiveViewAndDocument)
{
    ASSERT_NE(StepServices::View(), nullptr);
    ASSERT_NE(StepServices::Document(), nullptr);
    EXPECT_EQ(StepServices::View()->GetImage(), view.GetImage());
    EXPECT_EQ(StepServices::View()->GetBitplaneBuffer(), view.GetBitplaneBuffer());
    EXPECT_EQ(&StepServices::Document()->GetMeasureList(), &document.GetMeasureList());
    EXPECT_EQ(StepServices::Shell()->GetMainWindow(), frame.handle());
    EXPECT_EQ(&StepServices::Shell()->GetRoutineRestoreImage(), &frame.RoutineRestoreImage());
}

TEST_F(ProgramStepServices, AnRgbThresholdStepMarksTheGreenHalfInItsBitplane)
{
    CCmdThresholdRGB &threshold = driver.add<CCmdThresholdRGB>();
    // The plane index counts from 0, so index 2 is the bit 0b100 tested below. The limits split
    // the halves twice over: the dark half has red 60, above 10, and green 0, below 150.
    threshold.m_values.bitplane = 2;
    threshold.m_values.redLow = 0;
    threshold.m_values.redHigh = 10;
    threshold.m_values.greenLow = 150;
    threshold.m_values.greenHigh = 255;
    threshold.m_values.blueLow = 0;
    threshold.m_values.blueHigh = 10;
    driver.run();
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});
    const CBitplaneBuffer *planes = view.GetBitplaneBuffer();
    ASSERT_NE(planes, nullptr);
    int marked = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The buffer holds one element per pixel, row after row without padding, and one bit
            // per plane in each element. The pixel at x 20, y 1 is element 1 * 40 + 20 = 60.
            const bool set = planes->GetBitplanes()[y * 40 + x] & 0b100;
            EXPECT_EQ(set, x >= 20) << x << ',' << y;
            marked += set;
        }
    }
    EXPECT_EQ(marked, 20 * 20);
    EXPECT_TRUE(planes->GetSelectedBitplaneMask() & 0b100); // shown
}

TEST_F(ProgramStepServices, ImageBuffersKeepAndGiveBackTheWorkingImage)
{
    CCmdImageRetain &store = driver.add<CCmdImageRetain>();
    store.SetBufferIndex(4);
    driver.execute(0);
    // The working image is painted white after it was stored, so the dark red pixel found later
    // can have come from the buffer alone. It also shows that the buffer does not share its pixels
    // with the view.
    view.GetImage()->mat().setTo(cv::Scalar(255, 255, 255));
    CCmdImageRestore &restore = driver.add<CCmdImageRestore>();
    restore.SetBufferIndex(4);
    driver.execute(1);
    EXPECT_EQ(view.GetImage()->GetPixelColor(0, 0), RGB(60, 0, 0));
    EXPECT_EQ(driver.answers, QStringList(2, QStringLiteral("CmdCompleted(0,0)")));
    driver.add<CCmdClearImageBuffer>();
    driver.execute(2);
    // Step 1 is the same restore step as before, now facing a cleared buffer. The message has to
    // be scripted before the step runs.
    prompts.expectMessage(11053);
    driver.execute(1);
}

// The pane is shown first on purpose: a closed pane after the second step proves something because
// it was open before.
TEST_F(ProgramStepServices, ResultWindowStepsShowAndCloseTheResultsPane)
{
    driver.add<CCmdShowResultWindow>();
    driver.execute(0);
    EXPECT_TRUE(frame.GetPanes().IsOpen(4003));
    driver.add<CCmdHideResultWindow>();
    driver.execute(1);
    EXPECT_FALSE(frame.GetPanes().IsOpen(4003));
}

TEST_F(ProgramStepServices, SaveImageWritesTheViewsImageWhereTheRoutineLies)
{
    const QString folder = testenv::scratchDir();
    CCmdSaveImage &save = driver.add<CCmdSaveImage>();
    save.SetRoutinePath(folder + QStringLiteral("/r.script"));
    // #CurrentField counts from 1 while the driver's field counter counts from 0, so counter 1
    // gives field2.png. The relative name lands in the folder of r.script.
    save.SetPath(QStringLiteral("field#CurrentField.png"));
    driver.setFieldCounter(1);
    driver.execute(0);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/field2.png")));
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});
}

TEST_F(ProgramStepServices, SettingsComeFromTheApplicationsProperties)
{
    // The name is set at index 1, and the parameter text shows the plane as index + 1, hence
    // "Ferrite(2)".
    app.GetProperties()->m_BitplaneSettings.SetName(1, QStringLiteral("Ferrite"));
    CCmdAutoThresholdBW automatic;
    automatic.m_values.bitplane = 1;
    EXPECT_EQ(automatic.GetParameterText(), QStringLiteral("Ferrite(2), Objects are brighter than background"));

    CCmdTrace asker;
    QString error;
    // A routine gives the bitplane counted from 1 and the settings keep it counted from 0, so 5 is
    // stored as 4.
    EXPECT_TRUE(asker.SetVariable(QStringLiteral("@PointCountBitPlaneHalfHit"), 5, error));
    EXPECT_EQ(app.GetProperties()->m_PointCountingSettings.m_nHalfCountBitplaneIndex, 4);
}

TEST_F(ProgramStepServices, AFieldMeasureStepGivesCalibratedResultsInTheResultsWindow)
{
    // The green right half (20 x 20 pixels of 40 x 20) into bitplane 3, then measured at 0.5 um a pixel.
    CCmdThresholdRGB &threshold = driver.add<CCmdThresholdRGB>();
    threshold.m_values.bitplane = 2;
    threshold.m_values.redLow = 0;
    threshold.m_values.redHigh = 10;
    threshold.m_values.greenLow = 150;
    threshold.m_values.greenHigh = 255;
    threshold.m_values.blueLow = 0;
    threshold.m_values.blueHigh = 10;
    CCmdFieldMeasure &field = driver.add<CCmdFieldMeasure>();
    // This mask picks the plane with index 2, which the threshold step before it fills. The order
    // of the two steps therefore matters.
    field.m_nBitplaneMask = 0b100;
    // The features to be calculated are switched on one by one, with the feature's enum value as
    // the index.
    field.m_fieldSettings.m_bCalculate[int(FieldFeature::TotalArea)] = 1;
    field.m_fieldSettings.m_bCalculate[int(FieldFeature::AverageAstmGrainSize)] = 1;
    field.m_strMeasurementName = QStringLiteral("Ferrite");
    view.GetImage()->SetPixelSize(0.5);
    view.GetImage()->SetUnit(QStringLiteral("um"));
    driver.run();
    EXPECT_EQ(driver.answers, QStringList(2, QStringLiteral("CmdCompleted(0,0)")));

    // 400 pixels of 0.25 um2: 100 um2, the routine's #Result.
    EXPECT_DOUBLE_EQ(field.GetVariableValue(), 100.0);
    CMeasureDataXTPFrameWnd *results = frame.GetResultsWindow();
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->GetResultCount(), 1);
    const auto *measured = dynamic_cast<const CBitplaneFieldMeasure *>(results->GetResult(0));
    ASSERT_NE(measured, nullptr);
    EXPECT_EQ(measured->GetName(), QStringLiteral("Ferrite"));
    EXPECT_DOUBLE_EQ(measured->GetFeature(int(FieldFeature::TotalArea)), 100.0);
    // ASTM E112 planimetric: the one object touches the edge and counts one half, in a field of
    // 800 x 0.25 um2 = 2e-4 mm2: N_A = 2500 / mm2, G = 3.321928 log10(N_A) - 2.954.
    const double expectedG = 3.321928 * std::log10(0.5 / 2.0e-4) - 2.954;
    // The expected value is about 8.33: log10 of 2500 is about 3.398, times 3.321928 is about
    // 11.288, less 2.954. The tolerance leaves room for rounding in the constants.
    EXPECT_NEAR(measured->GetFeature(int(FieldFeature::AverageAstmGrainSize)), expectedG, 1e-3);

    // Without a length unit the grain size is not defined.
    view.GetImage()->SetUnit(QStringLiteral("pixels"));
    driver.answers.clear();
    // Just the measure step runs again, on the bitplane still filled from the first run.
    driver.execute(1);
    ASSERT_GE(results->GetResultCount(), 1);
    // The newest result is taken from the end of the list, so the check does not depend on whether
    // earlier results are still there.
    const auto *uncalibrated = dynamic_cast<const CBitplaneFieldMeasure *>(results->GetResult(results->GetResultCount() - 1));
    ASSERT_NE(uncalibrated, nullptr);
    // NaN compares unequal even to itself, so an equality check could not find it.
    EXPECT_TRUE(std::isnan(uncalibrated->GetFeature(int(FieldFeature::AverageAstmGrainSize))));
}
