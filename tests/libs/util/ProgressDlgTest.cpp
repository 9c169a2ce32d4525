// The progress window of synchronous work: its bar's positions, and the window over its parent.
#include "libs/util/widgets/ProgressDlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>

namespace {

// The show delay is static, so a value set in one test would carry over to the next. The
// destructor puts 400 back even when a test ends early on a failed assertion.
class ProgressDlgTest : public ::testing::Test
{
protected:
    ~ProgressDlgTest() override { CProgressDlg::SetShowDelay(400); }
};

TEST_F(ProgressDlgTest, StepsMoveThroughTheRangeAndPastTheEndStartOver)
{
    QWidget parent;
    CProgressDlg progress(&parent);
    progress.SetRange(10, 14);
    EXPECT_EQ(progress.GetPos(), 10);
    progress.SetStep(2);
    progress.StepIt();
    EXPECT_EQ(progress.GetPos(), 12);
    progress.StepIt();
    EXPECT_EQ(progress.GetPos(), 14);
    progress.StepIt(); // 16 is two past 14: round to the start and one on
    EXPECT_EQ(progress.GetPos(), 11);
    // Setting or offsetting a position stops at the ends of the range, while stepping wraps: 99
    // becomes 14, and 14 - 20 = -6 becomes 10.
    progress.SetPos(99);
    EXPECT_EQ(progress.GetPos(), 14) << "held to the range";
    progress.OffsetPos(-20);
    EXPECT_EQ(progress.GetPos(), 10);
    progress.SetRange(0, 3);
    EXPECT_EQ(progress.GetPos(), 3) << "a narrower range holds the position in it";
}

TEST_F(ProgressDlgTest, TheWindowAppearsOverItsParentModalToItAndGoesWithTheObject)
{
    // With no delay the window can be checked at once, without real time having to pass.
    CProgressDlg::SetShowDelay(0);
    QWidget parent;
    parent.show();
    {
        CProgressDlg progress(&parent, QStringLiteral("Selecting..."));
        progress.SetRange(0, 4);
        progress.StepIt();
        auto *dialog = parent.findChild<QProgressDialog *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->maximum(), 4);
        EXPECT_EQ(dialog->value(), 1);
        EXPECT_TRUE(dialog->findChildren<QPushButton *>().isEmpty()) << "nothing to cancel half done";
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Selecting..."));
    }
    // The inner block has destroyed the progress object, and its dialog must no longer be a child
    // of the parent.
    EXPECT_EQ(parent.findChild<QProgressDialog *>(), nullptr);
}

TEST_F(ProgressDlgTest, ManyStepsDrawTheBarOncePerHundredthOfTheRange)
{
    QWidget parent;
    parent.show();
    CProgressDlg progress(&parent);
    progress.SetRange(0, 100000);
    // The dialog is already a child of the parent before the first step, so the counter below sees
    // the bar's changes from the start.
    auto *dialog = parent.findChild<QProgressDialog *>();
    ASSERT_NE(dialog, nullptr);
    auto *bar = dialog->findChild<QProgressBar *>();
    ASSERT_NE(bar, nullptr);
    int changes = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, [&changes] { ++changes; });
    for (int i = 0; i < 100000; ++i)
        progress.StepIt();
    EXPECT_EQ(bar->value(), 100000) << "the end is always shown";
    // A hundredth of 100000 is 1000 steps, so the full run makes about 100 changes; the upper
    // bound leaves room for one more.
    EXPECT_LE(changes, 101) << "once per hundredth of the range, not per step";
    EXPECT_GE(changes, 100);
}

} // namespace
