#include "libs/devices/SimulatedStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A stage of 100 x 75 mm and 20 mm of focus travel moving at 10 mm/s, standing at (50, 40, 10).
class SimulatedStageTest : public ::testing::Test
{
protected:
    SimulatedStageTest()
    {
        stage.SetMoveSpeed(10.0);
        stage.SetPosition({50.0, 40.0, 10.0}, 0);
    }
    CSimulatedStage stage;
};

TEST_F(SimulatedStageTest, AMoveTakesTheTimeItsDistanceNeedsAndRunsInAStraightLine)
{
    struct Case
    {
        double x, y;
        qint64 duration; // ms: distance / 10 mm/s, rounded up
    };
    // 3-4-5 triangles worked by hand: 5 mm in 500 ms, 50 mm in 5 s; no distance, no time.
    const Case cases[] = {{53.0, 44.0, 500}, {20.0, 0.0, 5000}, {50.0, 40.0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        stage.SetPosition({50.0, 40.0, 10.0}, 0);
        bool within = false;
        EXPECT_EQ(stage.StartMove(c.x, c.y, 0, within), c.duration);
        EXPECT_TRUE(within);
        // Half-way in time is half-way in space.
        const CSimulatedStage::Position half = stage.GetPosition(c.duration / 2);
        EXPECT_NEAR(half.x, (50.0 + c.x) / 2.0, 1e-9);
        EXPECT_NEAR(half.y, (40.0 + c.y) / 2.0, 1e-9);
        EXPECT_EQ(stage.IsMovingXY(c.duration / 2), c.duration > 0);
        // The axes stop at the target, however long one waits.
        const CSimulatedStage::Position end = stage.GetPosition(c.duration + 10000);
        EXPECT_DOUBLE_EQ(end.x, c.x);
        EXPECT_DOUBLE_EQ(end.y, c.y);
        EXPECT_FALSE(stage.IsMovingXY(c.duration + 10000));
        EXPECT_DOUBLE_EQ(end.z, 10.0) << "a stage move leaves the focus";
    }
}

TEST_F(SimulatedStageTest, TargetsBeyondTheTravelAreCutToItsEnds)
{
    bool within = true;
    stage.StartMove(150.0, -5.0, 0, within);
    EXPECT_FALSE(within);
    stage.FinishMove(1000000);
    const CSimulatedStage::Position end = stage.GetPosition(1000000);
    EXPECT_DOUBLE_EQ(end.x, 100.0);
    EXPECT_DOUBLE_EQ(end.y, 0.0);
}

TEST_F(SimulatedStageTest, AnAbortedMoveStaysWhereItWas)
{
    bool within = false;
    ASSERT_EQ(stage.StartMove(60.0, 40.0, 0, within), 1000);
    stage.AbortMove(300);
    EXPECT_NEAR(stage.GetPosition(5000).x, 53.0, 1e-9);
    EXPECT_FALSE(stage.IsMovingXY(5000));
}

TEST_F(SimulatedStageTest, JogsAndFocusDrivesRunUntilStoppedOrAtTheEndOfTheTravel)
{
    stage.StartJog(-2.0, 1.0, 1000);
    EXPECT_NEAR(stage.GetPosition(3000).x, 46.0, 1e-9);
    EXPECT_NEAR(stage.GetPosition(3000).y, 42.0, 1e-9);
    EXPECT_TRUE(stage.IsMovingXY(3000));
    stage.StopXY(3000);
    EXPECT_NEAR(stage.GetPosition(9000).x, 46.0, 1e-9);
    EXPECT_FALSE(stage.IsMovingXY(9000));

    // Y runs into its end at 75 mm and stays there.
    stage.StartJog(0.0, 10.0, 10000);
    EXPECT_DOUBLE_EQ(stage.GetPosition(20000).y, 75.0);
    EXPECT_FALSE(stage.IsMovingXY(20000));

    stage.StartFocusDrive(-0.5, 0);
    EXPECT_NEAR(stage.GetPosition(2000).z, 9.0, 1e-9);
    EXPECT_TRUE(stage.IsMovingZ(2000));
    stage.StopZ(2000);
    EXPECT_NEAR(stage.GetPosition(60000).z, 9.0, 1e-9);
    stage.StartFocusDrive(-0.5, 60000);
    EXPECT_DOUBLE_EQ(stage.GetPosition(200000).z, 0.0) << "the focus drive stops at the end of its travel";
}

} // namespace
