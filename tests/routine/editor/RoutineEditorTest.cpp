// The routine editor's windows: the command palette, the step list window (drops, keys, comments,
// context menu, drawing) and the multi-field setup page, driven through their own events and commands.

#include "CommandListFixture.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "resources/CommandIds.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/CmdObjectDataSource.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/editor/CommandListWnd.h"
#include "routine/editor/OperationsTree.h"
#include "routine/editor/RoutineFieldsSetupPage.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "routine/editor/StepDrag.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using Button = platform::Prompts::Button;

// Receives what the palette sends and keeps the new steps.
class PaletteParent : public platform::MessageTarget
{
public:
    // Stands in for the window that owns the palette. The message carries the new step as an
    // object; by taking it or not, this parent decides whether the step outlives the send.
    qint64 handleMessage(const platform::Message &message) override
    {
        if (message.id != COperationsTree::CmdTreeItemSelectedMessage())
            return 0;
        CCmdObject *offered = message.wParam.object<CCmdObject>();
        // Take moves the step into this parent's ownership. Otherwise only a reference is noted,
        // which reads as null once the step has been deleted.
        if (keep)
            received.push_back(stepdrag::Take(offered));
        else
            offeredOnly.push_back(platform::ObjectRef(offered));
        // The answer is the same in both cases, so it does not tell the sender whether the step
        // was taken.
        return 1;
    }
    // Cleared by a test that wants to see an untaken step deleted.
    bool keep = true;
    std::vector<std::unique_ptr<CCmdObject>> received;
    std::vector<platform::ObjectRef> offeredOnly;
};

// A drag that drops on a widget at a point, as the system's drag would, and gives the drop's action.
struct DropAt
{
    // Without a target the drag ends as one dropped nowhere.
    QWidget *target = nullptr;
    // In the target's own coordinates, which for the list window means its viewport.
    QPoint point;

    // Has the signature of a stepdrag::Runner, so it can be called directly or installed through
    // RunnerGuard. The events are sent and not posted, so the drop is over when it returns.
    Qt::DropAction operator()(CCmdObject *step, QWidget *) const
    {
        if (!target)
            return Qt::IgnoreAction;
        COleCmdObjectDataSource data(step);
        std::unique_ptr<QMimeData> mime(data.CreateMimeData());
        // Offers all three actions and leaves the choice to the widget.
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        // The drag enters first: it makes the widget the drop's target.
        QDragEnterEvent enter(point, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A widget that refuses the enter gets no drop, as in a real drag.
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent drop(QPointF(point), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
};

// Replaces the function that carries out drags for one scope. The destructor sets an empty runner
// and does not restore an earlier one, so two guards must not be nested.
class RunnerGuard
{
public:
    explicit RunnerGuard(stepdrag::Runner runner) { stepdrag::SetRunner(std::move(runner)); }
    ~RunnerGuard() { stepdrag::SetRunner({}); }
};

// A null step gives an empty name, so a comparison fails instead of crashing.
QString className(const CCmdObject *step)
{
    return step ? QString::fromLatin1(step->classInfo().name) : QString();
}

// Reads the steps from the list and not from the window's cells. The end row is not counted as a
// step and so has no name here.
QStringList stepNames(const CCommandListCtrl &list)
{
    QStringList names;
    for (int row = 0; row < list.GetStepCount(); ++row)
        names << list.GetStepAt(row)->GetName();
    return names;
}

// The list window over a fixture's list, sized so every row is visible.
struct ListWindow : CommandListFixture
{
    // Declared before the window, so it is there for as long as the window is. The list comes from
    // the base class and outlives both.
    ScriptedPromptsGuard prompts;
    CCommandListWnd window{list};

    ListWindow()
    {
        // Mouse positions below are worked out from the rows' rectangles, so the window needs a
        // size and must be shown before a test asks for them.
        window.resize(600, 400);
        window.show();
    }

    // A point in viewport coordinates, centred across the cell and `fraction` of the way down. For
    // a row 20 pixels high whose top is at 40, 0.25 gives y = 45, in the upper half, and 0.75
    // gives y = 55, in the lower half.
    QPoint cellPoint(int row, int column, double fraction = 0.5) const
    {
        const QRect rect = window.visualRect(window.model()->index(row, column));
        return QPoint(rect.center().x(), rect.top() + int(rect.height() * fraction));
    }

    void select(int row)
    {
        // Cleared first, so that exactly one row is selected whatever an earlier step of the test
        // had chosen.
        window.clearSelection();
        window.selectRow(row);
    }

    void press(int key)
    {
        // Sent straight to the window, so the test does not depend on which widget has the focus.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    }
};

} // namespace

// ---- The palette

TEST(OperationsTreeTest, EveryPaletteClassInItsFolderSortedByText)
{
    PaletteParent parent;
    COperationsTree palette;
    palette.Create(parent.handle());
    EXPECT_EQ(palette.windowTitle(), QStringLiteral("Operation Builder"));
    EXPECT_EQ(palette.GetPrototypeCount(), int(stepcatalogue::PaletteClasses().size()))
        << "every palette class can be made by its name";

    ASSERT_EQ(palette.topLevelItemCount(), 1);
    QTreeWidgetItem *root = palette.topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Commands"));
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 8);

    // The folders in category order, with an item for each palette class of the category.
    const char *const folders[] = {"Capture", "Image filters", "Threshold", "Bitplane operators",
                                   "Measure", "Program",       "Execution", "Stage"};
    // The expected number of items per folder, counted apart from the palette by making one step
    // of each class and asking for its category.
    int items[8] = {};
    for (const platform::ClassInfo *info : stepcatalogue::PaletteClasses()) {
        const std::unique_ptr<platform::Serializable> made = info->create();
        const auto *step = dynamic_cast<const CCmdObject *>(made.get());
        ASSERT_NE(step, nullptr) << info->name;
        // The category is used as an index into items[8], so its range is asserted before it is
        // used.
        ASSERT_GE(step->GetCategory(), 0) << info->name;
        ASSERT_LT(step->GetCategory(), 8) << info->name;
        ++items[step->GetCategory()];
    }
    for (int category = 0; category < 8; ++category) {
        QTreeWidgetItem *folder = root->child(category);
        EXPECT_EQ(folder->text(0), QLatin1String(folders[category]));
        EXPECT_EQ(folder->childCount(), items[category]) << folders[category];
        EXPECT_GT(folder->childCount(), 0) << folders[category];
        // Folders carry no prototype, which is how a folder is told from an item.
        EXPECT_EQ(palette.GetPrototype(folder), nullptr);
        for (int i = 0; i < folder->childCount(); ++i) {
            const CCmdObject *prototype = palette.GetPrototype(folder->child(i));
            ASSERT_NE(prototype, nullptr);
            EXPECT_EQ(prototype->GetCategory(), category);
            EXPECT_EQ(folder->child(i)->text(0), prototype->GetName());
            EXPECT_EQ(palette.GetToolTipText(folder->child(i)), prototype->GetDescription());
            if (i > 0) {
                // Equal texts are allowed side by side; only a wrong order fails.
                EXPECT_LE(QString::compare(folder->child(i - 1)->text(0), folder->child(i)->text(0), Qt::CaseInsensitive),
                          0);
            }
        }
    }
    EXPECT_NE(palette.FindClassItem(QStringLiteral("CCmdLabel")), nullptr);
    EXPECT_EQ(palette.FindClassItem(QStringLiteral("CCmdFreezeImage")), nullptr) << "older classes have no item";
}

// The palette is made from the step classes' own registrations: each class of the catalogue that has
// a palette rank has one item, in its category's folder, and the prototypes follow the ranks; a class
// without a rank has none; no item is there twice or without a catalogue class.
TEST(OperationsTreeTest, PaletteAndCatalogueAgree)
{
    PaletteParent parent;
    COperationsTree palette;
    palette.Create(parent.handle());

    const std::vector<const platform::ClassInfo *> &catalogue = stepcatalogue::StepClasses();
    // Filled from the tree first and checked against the catalogue afterwards, so that both an
    // item without a class and a class without its item are found.
    std::map<QString, int> itemsOfClass;
    for (int category = 0; category < CCmdObject::CategoryCount; ++category) {
        QTreeWidgetItem *folder = palette.GetFolder(category);
        ASSERT_NE(folder, nullptr);
        for (int i = 0; i < folder->childCount(); ++i) {
            const CCmdObject *prototype = palette.GetPrototype(folder->child(i));
            ASSERT_NE(prototype, nullptr);
            const QString name = QLatin1String(prototype->classInfo().name);
            ++itemsOfClass[name];
            EXPECT_EQ(prototype->GetCategory(), category) << name.toStdString();
            // Compares addresses: the prototype must refer to the very ClassInfo that the
            // catalogue lists, not to another of the same name.
            EXPECT_NE(std::find(catalogue.begin(), catalogue.end(), &prototype->classInfo()), catalogue.end())
                << name.toStdString() << " is offered but not in the catalogue";
        }
    }

    std::map<int, const platform::ClassInfo *> byRank;
    int offered = 0;
    for (const platform::ClassInfo *info : catalogue) {
        SCOPED_TRACE(info->name);
        const int rank = stepcatalogue::PaletteRank(*info);
        QTreeWidgetItem *item = palette.FindClassItem(QLatin1String(info->name));
        if (rank == stepcatalogue::NotInPalette) {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(itemsOfClass.count(QLatin1String(info->name)), 0u);
            continue;
        }
        ++offered;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(itemsOfClass[QLatin1String(info->name)], 1) << "once";
        // emplace reports false when the rank is already a key, which would mean two classes share
        // it.
        EXPECT_TRUE(byRank.emplace(rank, info).second) << "rank " << rank << " is taken twice";
    }
    // Three counts must agree: prototypes held, classes that have a rank, and different classes
    // seen in the folders.
    EXPECT_EQ(palette.GetPrototypeCount(), offered);
    EXPECT_EQ(int(itemsOfClass.size()), offered);

    // The prototypes in rank order: the item of the n-th rank holds the n-th prototype.
    int index = 0;
    // The map runs in ascending rank, and only the order counts: ranks 10, 20 and 40 would belong
    // to prototypes 0, 1 and 2.
    for (const auto &[rank, info] : byRank) {
        const QTreeWidgetItem *item = palette.FindClassItem(QLatin1String(info->name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->data(0, COperationsTree::PrototypeRole).toInt(), index) << info->name << " of rank " << rank;
        ++index;
    }
}

TEST(OperationsTreeTest, DoubleClickAndKeysSendANewStepOfTheClassOnlyFromItems)
{
    PaletteParent parent;
    COperationsTree palette;
    palette.Create(parent.handle());
    palette.resize(300, 600);
    palette.show();
    QTreeWidgetItem *execution = palette.GetFolder(CCmdObject::CategoryExecution);
    // The items of a closed folder have no rectangle to click on, so the folder is opened first.
    execution->setExpanded(true);
    QTreeWidgetItem *label = palette.FindClassItem(QStringLiteral("CCmdLabel"));
    ASSERT_NE(label, nullptr);

    // A folder: double click only opens or closes it; Enter does nothing.
    palette.setCurrentItem(execution);
    QTest::mouseDClick(palette.viewport(), Qt::LeftButton, {}, palette.visualItemRect(execution).center());
    QTest::keyClick(&palette, Qt::Key_Return);
    EXPECT_TRUE(parent.received.empty());

    palette.setCurrentItem(label);
    QTest::mouseDClick(palette.viewport(), Qt::LeftButton, {}, palette.visualItemRect(label).center());
    QTest::keyClick(&palette, Qt::Key_Return);
    QTest::keyClick(&palette, Qt::Key_Space);
    // One step each from the double click, Enter and Space.
    ASSERT_EQ(parent.received.size(), 3u);
    for (const auto &step : parent.received) {
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(className(step.get()), QStringLiteral("CCmdLabel"));
        EXPECT_NE(step.get(), palette.GetPrototype(label)) << "a new step, not the prototype";
        EXPECT_FALSE(step->IsConfigured()) << "with the class's defaults";
    }
    // Each send makes its own step, so editing one cannot change another.
    EXPECT_NE(parent.received[0].get(), parent.received[1].get());

    // A step the parent does not take goes when the send is over.
    parent.keep = false;
    QTest::keyClick(&palette, Qt::Key_Return);
    ASSERT_EQ(parent.offeredOnly.size(), 1u);
    // The reference has gone null, which shows that the palette deleted the step nobody took.
    EXPECT_EQ(parent.offeredOnly[0].as<CCmdObject>(), nullptr);
}

TEST(OperationsTreeTest, PressStartsTheDragTimerAndAnUndroppedDragDeletesItsStep)
{
    PaletteParent parent;
    COperationsTree palette;
    palette.Create(parent.handle());
    palette.resize(300, 600);
    palette.show();
    palette.GetFolder(CCmdObject::CategoryExecution)->setExpanded(true);
    QTreeWidgetItem *label = palette.FindClassItem(QStringLiteral("CCmdLabel"));

    platform::ObjectRef dragged;
    bool draggedLabel = false;
    // The class name is noted inside the runner because the step no longer exists when the checks
    // run. The guard is declared after the two variables its lambda refers to, so it goes before
    // them.
    RunnerGuard runner([&](CCmdObject *step, QWidget *) {
        dragged = platform::ObjectRef(step);
        draggedLabel = className(step) == QStringLiteral("CCmdLabel");
        return Qt::IgnoreAction;
    });
    QTest::mousePress(palette.viewport(), Qt::LeftButton, {}, palette.visualItemRect(label).topLeft() + QPoint(30, 4));
    QTest::mouseRelease(palette.viewport(), Qt::LeftButton, {}, palette.visualItemRect(label).topLeft() + QPoint(30, 4));
    EXPECT_TRUE(palette.GetDragTimer().isActive()) << "the drag starts even though the button is up";
    EXPECT_EQ(palette.GetDragTimer().interval(), 100);
    // Called directly, so the test need not wait out the 100 ms.
    palette.OnDragTimer();
    EXPECT_FALSE(palette.GetDragTimer().isActive());
    EXPECT_TRUE(draggedLabel) << "a new step of the item's class was dragged";
    EXPECT_EQ(dragged.as<CCmdObject>(), nullptr) << "the undropped step is gone";
}

TEST(OperationsTreeTest, WithTheButtonUpTheSystemsDragEndsAtOnceWithoutADrop)
{
    // The window system's drag would take the mouse (and the second click of a double click); with
    // the button released it is not started, as the system's drag ends at once then.
    PaletteParent parent;
    COperationsTree palette;
    palette.Create(parent.handle());
    palette.resize(300, 600);
    palette.show();
    palette.GetFolder(CCmdObject::CategoryExecution)->setExpanded(true);
    QTreeWidgetItem *label = palette.FindClassItem(QStringLiteral("CCmdLabel"));
    const QPoint onLabel = palette.visualItemRect(label).topLeft() + QPoint(30, 4);
    QTest::mouseClick(palette.viewport(), Qt::LeftButton, {}, onLabel);
    ASSERT_TRUE(palette.GetDragTimer().isActive());
    // The rest of the test rests on this: Run looks at whether the button is really held.
    ASSERT_FALSE(QGuiApplication::mouseButtons().testFlag(Qt::LeftButton));
    // Run gets only a bare pointer; the step still belongs to the test after the refused drag.
    auto held = std::make_unique<FakeStep>(QStringLiteral("dragged"));
    EXPECT_EQ(stepdrag::Run(held.get(), &palette), Qt::IgnoreAction);
    // The same through the palette's own path. No runner is installed in this test, so this goes
    // through the ordinary drag code.
    palette.OnDragTimer();
    EXPECT_TRUE(parent.received.empty());
    // The double click that follows still sends its step.
    QTest::mouseDClick(palette.viewport(), Qt::LeftButton, {}, onLabel);
    EXPECT_EQ(parent.received.size(), 1u);
}

// ---- Drops on the list window

TEST(CommandListWndTest, DropsOfPaletteStepsAndMovesLandWhereTheRowsSay)
{
    // Rows s0..s4 unless a case says otherwise; the expected order after the drop.
    const struct
    {
        // Named in the trace, so that a failure tells which case it belongs to.
        const char *name;
        int moveRow;     // -1: a new step "new" from the palette
        int targetRow;   // -1: below the rows
        double fraction; // where in the target row's height
        QStringList expected;
        bool modified;
    } cases[] = {
        {"new below the rows", -1, -1, 0.5, {"s0", "s1", "s2", "s3", "s4", "new"}, true},
        {"new on the upper half of row 2", -1, 2, 0.25, {"s0", "s1", "new", "s2", "s3", "s4"}, true},
        {"new on the lower half of row 2", -1, 2, 0.75, {"s0", "s1", "s2", "new", "s3", "s4"}, true},
        {"new on the end row", -1, 5, 0.25, {"s0", "s1", "s2", "s3", "s4", "new"}, true},
        {"step 0 onto the lower half of row 3", 0, 3, 0.75, {"s1", "s2", "s3", "s4", "s0"}, true},
        {"step 0 onto the upper half of row 3", 0, 3, 0.25, {"s1", "s2", "s3", "s0", "s4"}, true},
        {"step 4 onto the upper half of row 1", 4, 1, 0.25, {"s0", "s4", "s1", "s2", "s3"}, true},
        {"step 2 onto its own row", 2, 2, 0.75, {"s0", "s1", "s2", "s3", "s4"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, since the drop changes the list.
        ListWindow fixture;
        fixture.addSteps(5);
        // Clears what adding the steps may have set, so that the flag checked below speaks for the
        // drop alone.
        fixture.list.SetModified(false);
        // Beyond the rows when the target is -1.
        const QPoint point = c.targetRow < 0 ? QPoint(100, fixture.window.viewport()->height() - 2)
                                             : fixture.cellPoint(c.targetRow, 1, c.fraction);
        // Guards the geometry: rowAt gives -1 below the rows, the same value the case uses for "no
        // row".
        ASSERT_EQ(fixture.window.rowAt(point.y()), c.targetRow);
        CCmdObject *step = nullptr;
        if (c.moveRow >= 0) {
            step = fixture.list.GetStepAt(c.moveRow);
        } else {
            // Hold keeps a new step alive through the drag until someone takes it; a moved step
            // stays in the list's ownership.
            step = stepdrag::Hold(std::make_unique<FakeStep>(QStringLiteral("new")));
        }
        const Qt::DropAction action = DropAt{fixture.window.viewport(), point}(step, nullptr);
        // Drops a step that is still held. A step the list has taken, or one that was the list's
        // from the start, is left alone, as reading the names below shows.
        stepdrag::Discard(step);
        // Dropping a step on its own row is accepted too; it just changes nothing.
        EXPECT_NE(action, Qt::IgnoreAction);
        // The upper half of row n gives place n and the lower half n + 1, and a moved step is
        // taken out before it is put in at that place. So s0 on the lower half of row 3 goes to
        // place 4 of the remaining s1 to s4, behind s4, whereas a new step dropped on a lower half
        // lands directly behind that row.
        EXPECT_EQ(stepNames(fixture.list), c.expected);
        EXPECT_EQ(fixture.list.IsModified(), c.modified);
        // The numbers follow the rows.
        for (int row = 0; row < fixture.list.GetStepCount(); ++row)
            EXPECT_EQ(fixture.window.item(row, 0)->text(), QString::number(row + 1));
    }
}

TEST(CommandListWndTest, MovingAStepFromBeforeTheCurrentOneKeepsTheCurrentStep)
{
    ListWindow fixture;
    fixture.addSteps(5);
    // Two steps forward, each reported as completed, bring the current step to 2.
    fixture.command(ID_ROUTINE_STEP_FORWARD);
    fixture.completed();
    fixture.command(ID_ROUTINE_STEP_FORWARD);
    fixture.completed();
    ASSERT_EQ(fixture.list.GetCurrentStep(), 2);
    // Kept as a pointer, so that the check at the end is about the same object and not just an
    // equal name.
    CCmdObject *current = fixture.list.GetStepAt(2);
    // Step 0 dragged by its number to below the rows: s2 stays current, now at row 1.
    RunnerGuard runner(DropAt{fixture.window.viewport(), QPoint(100, fixture.window.viewport()->height() - 2)});
    // Pressing on the number column starts the drag, and the installed runner drops at once, so
    // the move is finished when mousePress returns.
    QTest::mousePress(fixture.window.viewport(), Qt::LeftButton, {}, fixture.cellPoint(0, 0));
    EXPECT_EQ(stepNames(fixture.list), (QStringList{"s1", "s2", "s3", "s4", "s0"}));
    // One step has left from before the current one, so its row falls from 2 to 1.
    EXPECT_EQ(fixture.list.GetCurrentStep(), 1);
    EXPECT_EQ(fixture.list.GetStepAt(1), current);
}

TEST(CommandListWndTest, ANewStepDroppedIsEditedWhenStepsAreEditedAsAdded)
{
    ListWindow fixture;
    fixture.addSteps(3);
    // The setting is read from the profile store, so it has to be there before the drop.
    platform::ProfileStore::instance().writeInt(QStringLiteral("RoutineWnd"), QStringLiteral("EditCommandsWhenAdded"), 1);
    CCmdObject *added = stepdrag::Hold(std::make_unique<FakeStep>(QStringLiteral("new")));
    DropAt{fixture.window.viewport(), fixture.cellPoint(2, 1, 0.25)}(added, nullptr);
    // The edit is not asked for during the drop itself; draining lets the request arrive.
    fixture.drain();
    EXPECT_EQ(stepNames(fixture.list), (QStringList{"s0", "s1", "new", "s2"}));
    // The row in a request counts from 0, so 2 is the new step between s1 and s2.
    EXPECT_EQ(fixture.takeRequests(), QStringList{"Edit 2"});
    // Ends the edit, so that the move below starts with no edit open.
    fixture.editCompleted();
    // A moved step is not edited.
    DropAt{fixture.window.viewport(), fixture.cellPoint(0, 1, 0.25)}(fixture.list.GetStepAt(3), nullptr);
    fixture.drain();
    EXPECT_EQ(stepNames(fixture.list), (QStringList{"s2", "s0", "s1", "new"}));
    EXPECT_TRUE(fixture.takeRequests().isEmpty());
}

TEST(CommandListWndTest, ADropOfAnotherProgramsDataIsRefused)
{
    ListWindow fixture;
    fixture.addSteps(2);
    QMimeData mime;
    // The format's name is right but the content matches no step here. Entering looks only at the
    // format; the content is judged at the drop.
    mime.setData(cmdobjectformat::MimeType(), QByteArray("12345\n999"));
    QDragEnterEvent enter(fixture.cellPoint(0, 1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fixture.window.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the format is offered";
    QDropEvent drop(QPointF(fixture.cellPoint(0, 1)), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fixture.window.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted()) << "but names no step of this program";
    EXPECT_EQ(stepNames(fixture.list), (QStringList{"s0", "s1"}));
}

// ---- Keys, comments and the context menu

TEST(CommandListWndTest, DeleteAsksOnlyForStepsAndKeepsTheFollowerCurrent)
{
    ListWindow fixture;
    fixture.addSteps(3);
    // Only the end row selected: nothing is asked, nothing goes.
    fixture.select(3);
    // No message is queued for this key press, because the end row is not a step and there is
    // nothing to confirm.
    fixture.press(Qt::Key_Delete);
    EXPECT_EQ(fixture.list.GetStepCount(), 3);

    fixture.select(0);
    fixture.prompts.expectMessage(11122, Button::No).withButtons(platform::Prompts::Buttons::YesNo);
    fixture.press(Qt::Key_Delete);
    // "No" leaves the steps and the selection as they were, so the next key press asks about row 0
    // again.
    EXPECT_EQ(fixture.list.GetStepCount(), 3);

    fixture.prompts.expectMessage(11122, Button::Yes);
    fixture.press(Qt::Key_Delete);
    EXPECT_EQ(stepNames(fixture.list), (QStringList{"s1", "s2"}));
    // The current row is still 0, but it now holds s1, the step that followed the deleted one.
    EXPECT_EQ(fixture.list.GetCurrentStep(), 0);
    // The number cells are written anew after the deletion, so s1 shows 1 and not 2.
    EXPECT_EQ(fixture.window.item(0, 0)->text(), QStringLiteral("1"));
}

TEST(CommandListWndTest, CommentEditorCommitsOnEnterAndCancelsOnEscape)
{
    ListWindow fixture;
    fixture.addSteps(2);
    fixture.list.SetModified(false);
    // A click in the Comments cell opens the editor over it.
    QTest::mouseClick(fixture.window.viewport(), Qt::LeftButton, {}, fixture.cellPoint(1, 3));
    // The editor exists only while a comment is being edited. The pointer must be fetched again
    // each time, as it is after F2 below.
    QLineEdit *editor = fixture.window.GetCommentEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("check focus"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(fixture.window.GetCommentEditor(), nullptr);
    // Drained before the check, so that an edit request set off by the same Enter would have
    // arrived.
    fixture.drain();
    EXPECT_TRUE(fixture.takeRequests().isEmpty()) << "Enter ends the comment, it does not edit the step";
    EXPECT_EQ(fixture.list.GetStepAt(1)->GetComment(), QStringLiteral("check focus"));
    EXPECT_EQ(fixture.window.item(1, 3)->text(), QStringLiteral("check focus"));
    EXPECT_TRUE(fixture.list.IsModified());

    // F2 on the selected step; Escape keeps the comment as it was.
    fixture.select(1);
    ASSERT_EQ(fixture.list.GetSelectedRows(), QList<int>{1});
    fixture.press(Qt::Key_F2);
    editor = fixture.window.GetCommentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("check focus"));
    editor->setText(QStringLiteral("thrown away"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(fixture.window.GetCommentEditor(), nullptr);
    EXPECT_EQ(fixture.list.GetStepAt(1)->GetComment(), QStringLiteral("check focus"));
}

TEST(CommandListWndTest, ContextMenuEnablesByTheSelectionAndPostsItsCommand)
{
    ListWindow fixture;
    fixture.addSteps(3);
    // Gives the "Always interactive" entry something to show as checked.
    fixture.list.GetStepAt(1)->SetAlwaysEdit(true);
    fixture.select(1);
    QMenu *menu = fixture.window.ShowContextMenu(fixture.cellPoint(1, 1));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QList<bool> enabled;
    for (QAction *action : menu->actions()) {
        // Separators are kept as "-", so that the positions in `texts` are those in the menu's
        // actions.
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        enabled << action->isEnabled();
    }
    EXPECT_EQ(texts, (QStringList{"Edit", "Edit comment", "Always interactive", "Delete...", "-", "Set breakpoint",
                                  "Enable/disable step"}));
    EXPECT_TRUE(menu->actions().at(2)->isChecked());

    // With only the end row selected just "Enable/disable step" is offered.
    fixture.select(3);
    menu = fixture.window.ShowContextMenu(fixture.cellPoint(3, 1));
    QList<bool> endRow;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            endRow << action->isEnabled();
    // Six values for seven actions, as the separator was left out.
    EXPECT_EQ(endRow, (QList<bool>{false, false, false, false, false, true}));

    // "Set breakpoint" on step 2: the command is posted, then run.
    fixture.select(2);
    menu = fixture.window.ShowContextMenu(fixture.cellPoint(2, 1));
    // Position 5 counts the separator at position 4, so this is "Set breakpoint".
    menu->actions().at(5)->trigger();
    EXPECT_FALSE(fixture.list.GetStepAt(2)->IsBreakpoint()) << "posted, not run at once";
    // Returning to the event loop delivers the posted command.
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_TRUE(fixture.list.GetStepAt(2)->IsBreakpoint());
    // The row's image has to follow the step's breakpoint.
    EXPECT_EQ(fixture.list.GetRowStateImage(2), 3);
}

TEST(CommandListWndTest, DoubleClickAndEnterEditTheStep)
{
    ListWindow fixture;
    fixture.addSteps(3);
    QTest::mouseDClick(fixture.window.viewport(), Qt::LeftButton, {}, fixture.cellPoint(1, 1));
    fixture.drain();
    EXPECT_EQ(fixture.takeRequests(), QStringList{"Edit 1"});
    // The edit is reported as finished before the next one is asked for.
    fixture.editCompleted();
    fixture.select(2);
    fixture.press(Qt::Key_Return);
    fixture.drain();
    EXPECT_EQ(fixture.takeRequests(), QStringList{"Edit 2"});
    fixture.editCompleted();
    // A double click in the Comments column edits the comment, not the step.
    QTest::mouseDClick(fixture.window.viewport(), Qt::LeftButton, {}, fixture.cellPoint(0, 3));
    fixture.drain();
    // Column 3 holds the comments, and a double click there must not reach the step's editor.
    EXPECT_TRUE(fixture.takeRequests().isEmpty());
}

// ---- Drawing

TEST(ParameterTextTest, BitplaneNamesBecomeBoxesOfTheirNumber)
{
    QStringList names;
    for (int i = 0; i < 16; ++i)
        names << QStringLiteral("P%1(%2)").arg(i).arg(i + 1);
    names[1] = QStringLiteral("Grain(2)");
    names[3] = QStringLiteral("a(1)x(4)"); // starts where bitplane 0's name would, if it were "a(1)"

    // Writes plain runs as [text] and bitplane runs as <index|text>, so one string shows both the
    // cuts and the bitplanes. `names` is captured by reference, so the change made to it further
    // down takes effect.
    const auto runs = [&names](const QString &text) {
        QStringList out;
        for (const parametertext::Run &run : parametertext::Split(text, names))
            out << (run.bitplane < 0 ? QStringLiteral("[%1]").arg(run.text)
                                     : QStringLiteral("<%1|%2>").arg(run.bitplane).arg(run.text));
        return out.join(QString());
    };
    // Only the "(2)" at the end of a name becomes a box, with the text " 2 "; "Grain" stays in the
    // plain run before it. The box number counts from 1 and the bitplane index from 0.
    EXPECT_EQ(runs(QStringLiteral("Source Grain(2)")), QStringLiteral("[Source Grain]<1| 2 >"));
    EXPECT_EQ(runs(QStringLiteral("No bitplane here")), QStringLiteral("[No bitplane here]"));
    EXPECT_EQ(runs(QStringLiteral("Grain(2) to P4(5), then")), QStringLiteral("[Grain]<1| 2 >[ to P4]<4| 5 >[, then]"));
    names[0] = QStringLiteral("a(1)");
    // Both names[0], "a(1)", and names[3], "a(1)x(4)", match at the start. Index 3 wins, so the
    // "(1)" stays plain text and only "(4)" becomes a box.
    EXPECT_EQ(runs(QStringLiteral("a(1)x(4)")), QStringLiteral("[a(1)x]<3| 4 >")) << "at one place the higher wins";
    // An empty text gives no runs at all, not one empty run.
    EXPECT_EQ(runs(QString()), QString());

    // Black on the four light colours, white on the others.
    EXPECT_EQ(parametertext::BoxTextColour(QColor(255, 128, 0)), QColor(Qt::black));
    EXPECT_EQ(parametertext::BoxTextColour(QColor(0, 255, 0)), QColor(Qt::black));
    EXPECT_EQ(parametertext::BoxTextColour(QColor(255, 255, 0)), QColor(Qt::black));
    EXPECT_EQ(parametertext::BoxTextColour(QColor(0, 255, 255)), QColor(Qt::black));
    EXPECT_EQ(parametertext::BoxTextColour(QColor(255, 0, 0)), QColor(Qt::white));
    EXPECT_EQ(parametertext::BoxTextColour(QColor(0, 0, 255)), QColor(Qt::white));
}

TEST(CommandListWndTest, TheFieldBlockIsShadedOnlyWithAStartStep)
{
    ListWindow fixture;
    fixture.addSteps(6);
    CRoutineMultifieldSetup setup;
    fixture.list.SetMultifieldSetup(setup);
    // Rows 0 to 5 are the steps and row 6 is the end row, which is tested as well.
    for (int row = 0; row <= 6; ++row)
        EXPECT_FALSE(fixture.window.IsInFieldBlock(row));
    setup.m_nStartStep = 2;
    fixture.list.SetMultifieldSetup(setup);
    // Without an end step the block runs to the last step, row 5, but leaves out the end row.
    const QList<bool> openEnd{false, false, true, true, true, true, false};
    for (int row = 0; row <= 6; ++row)
        EXPECT_EQ(fixture.window.IsInFieldBlock(row), openEnd[row]) << row;
    setup.m_nEndStep = 3;
    fixture.list.SetMultifieldSetup(setup);
    // The end step belongs to the block: start 2 and end 3 shade two rows.
    const QList<bool> closed{false, false, true, true, false, false, false};
    for (int row = 0; row <= 6; ++row)
        EXPECT_EQ(fixture.window.IsInFieldBlock(row), closed[row]) << row;

    // The shade is what the Command cell shows.
    const QImage shot = fixture.window.viewport()->grab().toImage();
    // The points are in widget coordinates and the image is in device pixels, so the two agree at
    // a device pixel ratio of 1.
    const QPoint inBlock = fixture.cellPoint(2, 1);
    const QPoint outside = fixture.cellPoint(0, 1);
    EXPECT_EQ(QColor(shot.pixel(inBlock.x() + 50, inBlock.y())), CCommandListWnd::BlockColour());
    EXPECT_NE(QColor(shot.pixel(outside.x() + 50, outside.y())), CCommandListWnd::BlockColour());
}

// ---- The multi-field setup page

TEST(RoutineFieldsSetupPageTest, OpensShowingStepsOneBasedAndStoresThemBack)
{
    ScriptedPromptsGuard prompts;
    {
        // Unset start and end on 12 steps: both checks clear, 0 and 12 shown; OK stores -1 and -1.
        CRoutineMultifieldSetup setup;
        // The page keeps a pointer to the setup and writes to it in Apply, so the setup must
        // outlive the page.
        CRoutineFieldsSetupPage page(&setup, 12);
        // The check boxes are found by their order: 0 is the start and 1 the end.
        EXPECT_FALSE(page.findChildren<QCheckBox *>().at(0)->isChecked());
        EXPECT_FALSE(page.findChildren<QCheckBox *>().at(1)->isChecked());
        EXPECT_EQ(page.GetStartEdit()->GetEdit()->text(), QStringLiteral("0"));
        EXPECT_EQ(page.GetEndEdit()->GetEdit()->text(), QStringLiteral("12"));
        EXPECT_FALSE(page.GetStartEdit()->isEnabled());
        ASSERT_TRUE(page.Apply());
        // The 0 and 12 on display are not stored; a clear check box means -1 whatever its edit
        // shows.
        EXPECT_EQ(setup.m_nStartStep, -1);
        EXPECT_EQ(setup.m_nEndStep, -1);
    }
    {
        // Ticking the start, 3 typed: start step 2.
        CRoutineMultifieldSetup setup;
        CRoutineFieldsSetupPage page(&setup, 12);
        page.findChildren<QCheckBox *>().at(0)->click();
        EXPECT_TRUE(page.GetStartEdit()->isEnabled());
        page.GetStartEdit()->GetEdit()->setText(QStringLiteral("3"));
        ASSERT_TRUE(page.Apply());
        // The edit counts from 1 and the setup from 0, so 3 is stored as 2. The end was never
        // ticked and stays unset.
        EXPECT_EQ(setup.m_nStartStep, 2);
        EXPECT_EQ(setup.m_nEndStep, -1);
    }
    {
        // A set end step 4 shows as 5; the arrows stay inside start..steps.
        CRoutineMultifieldSetup setup;
        setup.m_nStartStep = 1;
        setup.m_nEndStep = 4;
        CRoutineFieldsSetupPage page(&setup, 6);
        EXPECT_EQ(page.GetStartEdit()->GetEdit()->text(), QStringLiteral("2"));
        EXPECT_EQ(page.GetEndEdit()->GetEdit()->text(), QStringLiteral("5"));
        // The start step 1 is shown as 2, and the end may not go below it.
        EXPECT_EQ(page.GetEndEdit()->GetMinimum(), 2);
        // 5 + 5 would be 10, but the arrows stop at the 6 steps there are.
        page.GetEndEdit()->StepBy(5);
        EXPECT_EQ(page.GetEndEdit()->GetEdit()->text(), QStringLiteral("6"));
        ASSERT_TRUE(page.Apply());
        EXPECT_EQ(setup.m_nStartStep, 1);
        // 6 as shown, stored as 5.
        EXPECT_EQ(setup.m_nEndStep, 5);
    }
}

TEST(RoutineFieldsSetupPageTest, FixedNumberIsClampedWhileTypingAndSetsTheFieldCounts)
{
    ScriptedPromptsGuard prompts;
    // Only mode 1 uses the fixed number, as a single row of that many fields; modes 0 and 2 give
    // 100 x 100.
    const struct
    {
        int mode;
        int fixed;
        int x;
        int y;
    } cases[] = {{1, 7, 7, 1}, {2, 7, 100, 100}, {0, 3, 100, 100}};
    for (const auto &c : cases) {
        CRoutineMultifieldSetup setup;
        CRoutineFieldsSetupPage page(&setup, 4);
        // The radio buttons stand in the order of the modes, so the mode serves as the index.
        page.findChildren<QRadioButton *>().at(c.mode)->click();
        EXPECT_EQ(page.GetFixedNumberEdit()->isEnabled(), c.mode == 1);
        // Only the enabled box takes what is typed.
        QLineEdit *fixed = page.GetFixedNumberEdit()->GetEdit();
        fixed->selectAll();
        // Real key events, because a disabled edit ignores them, whereas setText would change it
        // all the same.
        QTest::keyClicks(fixed, QString::number(c.fixed));
        // In the other modes the box keeps its first value, 1.
        EXPECT_EQ(fixed->text(), c.mode == 1 ? QString::number(c.fixed) : QStringLiteral("1"));
        ASSERT_TRUE(page.Apply());
        EXPECT_EQ(setup.m_nMode, c.mode);
        EXPECT_EQ(setup.m_nFieldCountX, c.x);
        EXPECT_EQ(setup.m_nFieldCountY, c.y);
        EXPECT_EQ(setup.m_nSteppingKind, 2);
    }
    CRoutineMultifieldSetup setup;
    CRoutineFieldsSetupPage page(&setup, 4);
    page.findChildren<QRadioButton *>().at(1)->click();
    QLineEdit *fixed = page.GetFixedNumberEdit()->GetEdit();
    fixed->selectAll();
    // Clamped while typing, so the text reads 1000 before Apply is called or the focus leaves the
    // box.
    QTest::keyClicks(fixed, QStringLiteral("5000"));
    EXPECT_EQ(fixed->text(), QStringLiteral("1000"));

    // Custom field counts win over the mode.
    CRoutineMultifieldSetup custom;
    custom.m_bUseCustomFieldCounts = true;
    custom.m_nCustomFieldCountX = 3;
    custom.m_nCustomFieldCountY = 4;
    // Mode 1 alone would give a single row; the 3 x 4 below shows that the custom counts were used
    // instead.
    custom.m_nMode = 1;
    CRoutineFieldsSetupPage customPage(&custom, 4);
    ASSERT_TRUE(customPage.Apply());
    EXPECT_EQ(custom.m_nFieldCountX, 3);
    EXPECT_EQ(custom.m_nFieldCountY, 4);
    // Custom counts also change the stepping kind: 0 here, 2 in the cases above.
    EXPECT_EQ(custom.m_nSteppingKind, 0);
}

TEST(RoutineFieldsSetupPageTest, TheListsSetupChangesOnlyOnOk)
{
    CommandListFixture fixture;
    ScriptedPromptsGuard prompts;
    fixture.addSteps(5);
    fixture.list.SetModified(false);
    // A copy, so that it keeps the old values whatever the sheet does.
    const CRoutineMultifieldSetup before = fixture.list.GetMultifieldSetup();

    // Cancel after choosing another mode: nothing changes.
    prompts.expectDialog(QStringLiteral("CRoutineFieldsSetupSheet"), 0, [](QDialog &dialog) {
        dialog.findChildren<QRadioButton *>().at(2)->click();
    });
    fixture.list.MultifieldSetup();
    // The click was made on the sheet but must not reach the list's setup when the sheet is
    // cancelled.
    EXPECT_EQ(fixture.list.GetMultifieldSetup(), before);
    EXPECT_FALSE(fixture.list.IsModified());

    // A text that is no integer keeps the sheet open; then OK stores the start step.
    prompts.expectDialog(QStringLiteral("CRoutineFieldsSetupSheet"), 1, [](QDialog &dialog) {
        // The cast relies on the class name given to expectDialog.
        auto &sheet = static_cast<CRoutineFieldsSetupSheet &>(dialog);
        sheet.GetPage()->findChildren<QCheckBox *>().at(0)->click();
        sheet.GetPage()->GetStartEdit()->GetEdit()->setText(QStringLiteral("two"));
        // Called from inside the callback while the text is bad: it brings up the message queued
        // below and leaves the sheet open. The prompts then end the sheet with the answer 1, once
        // the text is good.
        sheet.accept();
        EXPECT_TRUE(sheet.isVisible()) << "still open";
        sheet.GetPage()->GetStartEdit()->GetEdit()->setText(QStringLiteral("2"));
    });
    // Queued after the dialog's script but before MultifieldSetup opens the sheet, so it is ready
    // when accept needs it.
    prompts.expectMessage(QStringLiteral("integer"));
    fixture.list.MultifieldSetup();
    // The typed 2 counts from 1 and is stored as 1.
    EXPECT_EQ(fixture.list.GetMultifieldSetup().m_nStartStep, 1);
    EXPECT_TRUE(fixture.list.IsModified());
}
