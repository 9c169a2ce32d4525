#include "app/Lumaxis.h"

#include "app/Accessors.h"
#include "app/Mainfrm.h"
#include "view/LumaxisView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

namespace {

TEST(LumaxisStart, ShowsTheMainFrameWithTheImageViewInItsCentre)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());

    CMainFrame *frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(app.GetMainWnd(), frame);
    auto *view = qobject_cast<CLumaxisView *>(frame->centralWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetActiveImageView(), view);
    EXPECT_EQ(GetActiveMeasureDoc(), app.GetDocument());
    EXPECT_NE(GetAppProperties(), nullptr);
    EXPECT_NE(GetMachineList(), nullptr);
    EXPECT_NE(GetMainStatusBar(), nullptr);
}

TEST(LumaxisStart, RunsUntilTheMainWindowIsClosedThenEndsCleanly)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit,
                     Qt::UniqueConnection);
    // Close the window from inside the running loop, as the operator would.
    QTimer::singleShot(0, app.GetMainFrame(), [&] { app.GetMainFrame()->close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(GetActiveImageView(), nullptr) << "no view outlives the program";
    EXPECT_EQ(GetMachineList(), nullptr);
}

} // namespace
