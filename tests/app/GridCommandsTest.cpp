// The overlay grids as the operator meets them: the Grids menu commands through the main frame's
// router, clicks in the image view that snap to the grid, and the system settings sheet that
// removes the grid when it closes.
#include "app/frame/Mainfrm.h"

#include "app/start/measapp.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/Measure.h"
#include "measure/Grid.h"
#include "measure/Measdoc.h"
#include "platform/CommandRouter.h"
#include "platform/ProfileStore.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "FrameWithView.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

void clearGridProfile()
{
    // Removes the whole section, so a grid setting left there by one test cannot reach the next.
    platform::ProfileStore::instance().removeSection(QStringLiteral("GRID"));
}

class GridCommandsTest : public ::testing::Test, protected testframe::FrameWithView
{
protected:
    void SetUp() override
    {
        settingsstores::clear();
        clearGridProfile();
        // A fatal assertion inside makeFrame only returns from makeFrame itself; this wrapper also
        // ends SetUp, before frame and view are used below.
        ASSERT_NO_FATAL_FAILURE(makeFrame());
        frame->resize(1200, 900);
        CImageInfo image;
        image.InitImage(768, 576, RGB(40, 40, 40));
        view->SetImage(&image, 1, 1);
        // At zoom 1 an offset of a few client pixels is the same number of image pixels, which the
        // snap test relies on when it misses the nodes on purpose.
        view->SetZoom(1.0);
        view->SetScrollPosition(0, 0, 1);
    }
    void TearDown() override
    {
        // The frame goes first, so anything it might store while closing is cleared as well.
        destroyFrame();
        clearGridProfile();
        settingsstores::clear();
    }

    // Identifies the grid by the address of its static class info, so tests compare pointers;
    // nullptr means the view has no grid.
    const platform::ClassInfo *gridKind() const { return view->GetGrid() ? &view->GetGrid()->classInfo() : nullptr; }
    void clickAt(const QPoint &client)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, client);
        QTest::mouseRelease(view, Qt::LeftButton, {}, client);
    }
};

TEST_F(GridCommandsTest, GridMenuCommandsReachTheViewAndShowTheirCheckMarks)
{
    for (int id : {40487, 40161, 40167, 40166, 40486, 41017})
        EXPECT_TRUE(state(id).enabled) << id;
    ASSERT_TRUE(run(40487));
    EXPECT_EQ(gridKind(), &C10x10Grid::staticClassInfo());
    EXPECT_TRUE(state(40487).checked);
    ASSERT_TRUE(run(40161));
    EXPECT_EQ(gridKind(), &C20x20Grid::staticClassInfo());
    EXPECT_FALSE(state(40487).checked);
    EXPECT_TRUE(state(40161).checked);
    ASSERT_TRUE(run(40166));
    EXPECT_EQ(gridKind(), &CCrossHairGrid::staticClassInfo());
    // Running the command of the grid already shown takes it away, whereas another grid's command
    // replaces it.
    ASSERT_TRUE(run(40166));
    EXPECT_EQ(gridKind(), nullptr);
    EXPECT_FALSE(state(40486).checked);
    // The snap switch keeps its own check mark and can be turned on while no grid is shown.
    ASSERT_TRUE(run(40486));
    EXPECT_TRUE(state(40486).checked);
}

TEST_F(GridCommandsTest, ALengthDrawnWithSnapOnRunsFromCrossPointToCrossPoint)
{
    ASSERT_TRUE(run(40487)); // 10 x 10: nodes every 576 / 11 pixels from (96, 0)
    ASSERT_TRUE(run(40486));
    ASSERT_TRUE(run(40388)); // length
    // Both ends miss their nodes: unsnapped, the line would run from (152, 49) to (195, 159), 43
    // across and 110 down, about 118.1 long instead of 117.2. Nodes drop the fraction: 96 + 2 *
    // 576 / 11 = 200.7 gives x = 200.
    const QPoint from = view->ImageToClient(QPoint(148, 52)) + QPoint(4, -3);
    const QPoint to = view->ImageToClient(QPoint(200, 157)) + QPoint(-5, 2);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    ASSERT_EQ(document.GetMeasureList().size(), 1u);
    // From (148, 52) to (200, 157): 52 across, 105 down.
    EXPECT_NEAR(document.GetMeasureList().front()->GetValue(ValueLength), std::hypot(52.0, 105.0), 1e-9);
}

TEST_F(GridCommandsTest, ClosingTheSystemSettingsRemovesTheGrid)
{
    ASSERT_TRUE(run(40167));
    // Without a grid here, the null check at the end would prove nothing.
    ASSERT_NE(view->GetGrid(), nullptr);
    ScriptedPromptsGuard prompts;
    // Queued before the command that opens the sheet; answering Rejected shows that the grid goes
    // even when the settings are cancelled.
    prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Rejected);
    ASSERT_TRUE(run(40200));
    EXPECT_EQ(view->GetGrid(), nullptr);
}

} // namespace
