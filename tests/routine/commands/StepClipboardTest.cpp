/*
 * Checks how a step is handed from a drag source to a drop target inside one running program. The
 * source writes two lines, a token for the step object and the main window, and the target takes
 * the drop only when both fit this program and the token leads to a living step. The target then
 * holds a pointer to that same step until it is cleared. The last test covers the copy or move
 * answer shown while dragging.
 */
#include "FakeStepServices.h"
#include "routine/commands/CmdObjectDataSource.h"
#include "routine/commands/JumpSteps.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <memory>

namespace {

std::unique_ptr<QMimeData> dataWith(const QByteArray &bytes, const QString &format = cmdobjectformat::MimeType())
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(format, bytes);
    return mime;
}

} // namespace

TEST(StepClipboard, AStepDraggedInsideTheProgramIsTakenAndKeptUntilCleared)
{
    FakeStepServices services;
    CCmdLabel step;
    COleCmdObjectDataSource source(&step);
    QByteArray data;
    EXPECT_FALSE(source.OnRenderGlobalData(QStringLiteral("text/plain"), data));
    EXPECT_TRUE(source.OnRenderGlobalData(cmdobjectformat::MimeType(), data));
    // The exact text matters: on Windows, Qt maps a type of this shape to the native clipboard
    // format named in its value.
    EXPECT_EQ(cmdobjectformat::MimeType(), QStringLiteral("application/x-qt-windows-mime;value=\"CF_CMDOBJECTPOINTER\""));

    const std::unique_ptr<QMimeData> mime(source.CreateMimeData());
    COleCmdObjectDropTarget target;
    EXPECT_EQ(target.GetDroppedStep(), nullptr);
    ASSERT_TRUE(target.OnDrop(mime.get()));
    // The same address shows that the drop hands over the step itself and not a copy.
    EXPECT_EQ(target.GetDroppedStep(), &step);
    target.ClearDroppedStep();
    EXPECT_EQ(target.GetDroppedStep(), nullptr);
}

TEST(StepClipboard, DropsThatDoNotNameALivingStepOfThisProgramAreRefused)
{
    FakeStepServices services;
    auto step = std::make_unique<CCmdLabel>();
    QByteArray valid;
    COleCmdObjectDataSource(step.get()).OnRenderGlobalData(cmdobjectformat::MimeType(), valid);
    // Everything after the line break names the main window. The cases below reuse it, so that a
    // changed token is the one thing wrong with them.
    const QByteArray window = valid.mid(valid.indexOf('\n') + 1);
    ASSERT_FALSE(window.isEmpty());

    struct Case
    {
        const char *what;
        std::unique_ptr<QMimeData> data;
    };
    Case cases[] = {
        {"no data", nullptr},
        {"another format", dataWith(valid, QStringLiteral("text/plain"))},
        {"a null step", dataWith(QByteArray("\n") + window)},
        {"another running copy", dataWith(QByteArray("lumaxis-object:1234abcd:1\n") + window)},
        {"another main window", dataWith(valid.left(valid.indexOf('\n') + 1) + "999999")},
        {"no main window", dataWith(valid.left(valid.indexOf('\n')))},
        {"too short", dataWith(QByteArray("\x01\x02", 2))},
        {"empty", dataWith(QByteArray())},
    };
    COleCmdObjectDropTarget target;
    for (const Case &c : cases)
        EXPECT_FALSE(target.OnDrop(c.data.get())) << c.what;
    // A refused drop must not leave a step behind in the target.
    EXPECT_EQ(target.GetDroppedStep(), nullptr);

    // A step deleted after its drag started.
    const std::unique_ptr<QMimeData> stale = dataWith(valid);
    // The order matters: the bytes are made while the step lives, and its deletion must make their
    // token lead nowhere.
    step.reset();
    EXPECT_FALSE(target.OnDrop(stale.get()));

    // A living object of this program that is no step.
    platform::Trackable other;
    // The token is valid and the window is right, so only the check of the object's type can
    // refuse this drop.
    const QByteArray notAStep = platform::ObjectRef(&other).toTokenText() + '\n' + window;
    EXPECT_FALSE(target.OnDrop(dataWith(notAStep).get()));
}

TEST(StepClipboard, EnteringWithCtrlCopiesAndMovingOverAlwaysMoves)
{
    COleCmdObjectDropTarget target;
    EXPECT_EQ(target.OnDragEnter(Qt::ControlModifier), Qt::CopyAction);
    EXPECT_EQ(target.OnDragEnter(Qt::ControlModifier | Qt::ShiftModifier), Qt::CopyAction);
    EXPECT_EQ(target.OnDragEnter(Qt::NoModifier), Qt::MoveAction);
    // Moving over gets no modifier keys, so Ctrl cannot change this answer as it does on entering.
    EXPECT_EQ(target.OnDragOver(), Qt::MoveAction);
}
