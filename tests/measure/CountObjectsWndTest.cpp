// The object counting panel on the road the operator takes: the counting command opens it, clicks
// in the view count into the category picked in its list, shares refer to the grid shown, "Next
// FoV" starts the next field, "Finish" and Escape end the count.

#include "MeasureDocFixture.h"

#include "libs/measures/CountMeasure.h"
#include "measure/CountObjectsWnd.h"
#include "measure/Grid.h"

#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace measuredoctest;

namespace {

// Starts every test here with a factory that builds the real panel, so the document's counting
// command opens the window under test. The helpers work as an operator would, through commands and
// mouse clicks on the list and buttons, and read results back as the text of the cells.
class CountObjectsWndTest : public MeasureDocTest
{
protected:
    CountObjectsWndTest()
    {
        // The factory belongs to the class CMeasureDoc and not to one document, so it outlives
        // this fixture unless the destructor clears it, and would then reach tests that do not
        // expect a panel.
        CMeasureDoc::SetCountWindowFactory([](CMeasureDoc &document, QWidget *parent) {
            return std::make_unique<CCountObjectsWnd>(document, parent);
        });
    }
    ~CountObjectsWndTest() override
    {
        CMeasureDoc::SetCountWindowFactory({});
        // Widgets released for later deletion go only when their DeferredDelete event is
        // delivered. Sending those events here destroys them while the base fixture's document and
        // view still exist, because this body runs before the base destructor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts counting through its command; the panel the document made.
    CCountObjectsWnd *startCounting()
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result. The cast
        // gives null when there is no panel or one of another type, so callers assert the pointer
        // before using it.
        EXPECT_TRUE(command(40392));
        EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolCount);
        return dynamic_cast<CCountObjectsWnd *>(doc.GetCountWindow());
    }
    static QString cell(CCountObjectsWnd *panel, int row, int column)
    {
        QTreeWidgetItem *item = panel->GetList()->topLevelItem(row);
        // A missing row gives a readable text, so a comparison fails with a message instead of
        // dereferencing null.
        return item ? item->text(column) : QStringLiteral("(no row)");
    }
    static void pickCategory(CCountObjectsWnd *panel, int row)
    {
        QTreeWidget *list = panel->GetList();
        // The rectangle is in viewport coordinates, which is why the click goes to the viewport
        // and not to the tree widget itself.
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    static void press(CCountObjectsWnd *panel, const char *name)
    {
        auto *button = panel->findChild<QPushButton *>(QString::fromLatin1(name));
        // ASSERT leaves only this helper; the calling test carries on after the failure.
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

// With 100 fields one object weighs exactly one percent, so the expected shares can be read
// straight off the counts: 3 of 100 is 3.0%. The second half checks what "Next FoV" resets and
// what it keeps.
TEST_F(CountObjectsWndTest, SharesOfTheFieldsOfATenByTenGrid)
{
    C10x10Grid grid;
    view.grid = &grid;
    CCountObjectsWnd *panel = startCounting();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    auto *count = panel->GetCountMeasure();
    ASSERT_TRUE(count);
    EXPECT_EQ(count->GetNofFieldsInGrid(), 100);
    EXPECT_EQ(panel->GetList()->headerItem()->text(CCountObjectsWnd::ColumnCategory), QStringLiteral("Category"));
    EXPECT_EQ(cell(panel, 2, CCountObjectsWnd::ColumnCategory), QStringLiteral("Category 3"));
    EXPECT_FALSE(panel->GetList()->topLevelItem(0)->icon(0).isNull());

    // No category has been picked yet, so these three go to index 0. The click after the pick goes
    // to index 2, which leaves index 1 at zero as a check that nothing spills over.
    click({10, 10});
    click({20, 20});
    click({30, 30});
    pickCategory(panel, 2);
    EXPECT_EQ(count->GetCurrentCategory(), 2);
    click({40, 40});
    EXPECT_EQ(count->GetCount(0), 3);
    EXPECT_EQ(count->GetCount(2), 1);
    EXPECT_EQ(panel->GetTotal(0), 3);
    // Total and field columns agree while only the first field has been counted. They part after
    // "Next FoV", where the total stays at 3 and the field count drops to 0.
    const struct
    {
        int row;
        const char *total, *totalShare, *field, *fieldShare;
    } rows[] = {{0, "3", "3.0%", "3", "3.0%"}, {1, "0", "0.0%", "0", "0.0%"}, {2, "1", "1.0%", "1", "1.0%"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(cell(panel, row.row, CCountObjectsWnd::ColumnTotal), QString::fromLatin1(row.total));
        EXPECT_EQ(cell(panel, row.row, CCountObjectsWnd::ColumnTotalShare), QString::fromLatin1(row.totalShare));
        EXPECT_EQ(cell(panel, row.row, CCountObjectsWnd::ColumnField), QString::fromLatin1(row.field));
        EXPECT_EQ(cell(panel, row.row, CCountObjectsWnd::ColumnFieldShare), QString::fromLatin1(row.fieldShare));
    }
    // Every column fits its widest text: at least 40, the category column with room for the icon.
    QTreeWidget *list = panel->GetList();
    // Measured with the list's own font, so the expected width follows whatever font the platform
    // supplies.
    const QFontMetrics metrics = list->fontMetrics();
    EXPECT_EQ(list->columnWidth(CCountObjectsWnd::ColumnCategory),
              std::max(metrics.horizontalAdvance(QStringLiteral("Category 1")) + 41, 40));
    EXPECT_GE(list->columnWidth(CCountObjectsWnd::ColumnTotalShare), 40);

    // Next field of view: back to the live image, the field counts start again, category 1.
    view.freezes = 0;
    press(panel, "NextFoV");
    EXPECT_EQ(view.lastFreezeGrab, 0);
    // Fields of view are numbered from 0, so 1 is the second one.
    EXPECT_EQ(count->GetCurrentFieldOfView(), 1);
    EXPECT_EQ(count->GetCurrentCategory(), 0);
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_EQ(cell(panel, 0, CCountObjectsWnd::ColumnTotal), QStringLiteral("3"));
    EXPECT_EQ(cell(panel, 0, CCountObjectsWnd::ColumnField), QStringLiteral("0"));
    // The picked third category was dropped by the change of field, so this click lands in the
    // first: total 3 + 1 = 4, field 0 + 1 = 1, and 1 of 100 fields gives 1.0%.
    click({50, 50});
    EXPECT_EQ(cell(panel, 0, CCountObjectsWnd::ColumnTotal), QStringLiteral("4"));
    EXPECT_EQ(cell(panel, 0, CCountObjectsWnd::ColumnFieldShare), QStringLiteral("1.0%"));
}

namespace {

// The pixels of a cell that stand out from its background (the cell's most frequent colour) by more
// than a faint anti-aliasing edge: the text the operator reads.
int textPixels(const QImage &shot, const QRect &cell, QColor *background)
{
    // Finds the background by counting how often each colour occurs. This holds as long as the
    // background covers more of the cell than any single text colour does.
    QHash<QRgb, int> counts;
    // QRect's bottom and right are the last pixels inside it, hence the inclusive loops here and
    // below.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++counts[shot.pixel(x, y)];
    // If colour 0 does not occur, its count reads as 0 and the first entry met replaces it. On a
    // tie the colour met first stays.
    QRgb mode = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(mode))
            mode = it.key();
    *background = QColor(mode);
    int text = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            // The distance is the sum of the three channel differences, from 0 to 765, with alpha
            // left out. On white, black text scores 765 and counts, while a light grey of 200
            // scores 3 × 55 = 165 and does not.
            if (std::abs(qRed(pixel) - qRed(mode)) + std::abs(qGreen(pixel) - qGreen(mode))
                    + std::abs(qBlue(pixel) - qBlue(mode))
                > 200)
                ++text;
        }
    }
    return text;
}

} // namespace

// The row of the category the clicks count into shows its name, total and share as readably as the
// other rows: the panel as drawn, the selected row's text pixels against its own background.
TEST_F(CountObjectsWndTest, TheCurrentCategorysRowShowsItsTextOverTheSelection)
{
    C10x10Grid grid;
    view.grid = &grid;
    CCountObjectsWnd *panel = startCounting();
    ASSERT_TRUE(panel);
    // Row 1 becomes the current one so that row 0 stays unselected for comparison. The click then
    // gives it "1" and "1.0%" against "0" and "0.0%", texts of equal length.
    pickCategory(panel, 1);
    click({10, 10});
    QTreeWidget *list = panel->GetList();
    ASSERT_TRUE(list->topLevelItem(1)->isSelected());
    // Handles pending events first, so the picture shows the state after the click.
    QCoreApplication::processEvents();
    // Only the viewport is grabbed, so that the item rectangles and header positions used below
    // share its origin.
    const QImage shot = list->viewport()->grab().toImage();
    const auto cellRect = [&](int row, int column) {
        const QRect line = list->visualItemRect(list->topLevelItem(row));
        int left = list->header()->sectionViewportPosition(column);
        // The category's icon is not its text.
        if (column == CCountObjectsWnd::ColumnCategory)
            left += list->iconSize().width() + 6;
        // The rectangle is cut short on its sides to keep edges out of the count. A column at 100
        // that is 50 wide ends at pixel 149, and its cell here at 147.
        const int right = list->header()->sectionViewportPosition(column) + list->columnWidth(column) - 3;
        return QRect(QPoint(left, line.top() + 1), QPoint(right, line.bottom() - 2));
    };
    QColor unselected;
    QColor selected;
    for (int column : {CCountObjectsWnd::ColumnCategory, CCountObjectsWnd::ColumnTotal, CCountObjectsWnd::ColumnTotalShare}) {
        SCOPED_TRACE(column);
        const int plain = textPixels(shot, cellRect(0, column), &unselected);
        const int current = textPixels(shot, cellRect(1, column), &selected);
        EXPECT_GE(plain, 10) << "an ordinary row's text shows";
        // Half is enough because the compared texts differ in their digits, and a "1" has fewer
        // pixels than a "0". If the plain row shows 40 pixels, the selected one needs 20.
        EXPECT_GE(current, plain / 2) << "the current category's text shows on its selection ("
                                      << qPrintable(selected.name()) << ")";
    }
    // Both colours are overwritten for each column, so this compares the backgrounds of the last
    // one, the total share.
    EXPECT_NE(selected, unselected) << "the current category's row is marked";
}

// With no grid the number of fields is 0 and there is nothing to divide by. Counting itself still
// works; only the two share columns lose their text and width.
TEST_F(CountObjectsWndTest, WithoutGridTheShareColumnsCollapse)
{
    CCountObjectsWnd *panel = startCounting();
    ASSERT_TRUE(panel);
    click({10, 10});
    EXPECT_EQ(panel->GetCountMeasure()->GetNofFieldsInGrid(), 0);
    EXPECT_EQ(cell(panel, 0, CCountObjectsWnd::ColumnTotal), QStringLiteral("1"));
    for (int column : {CCountObjectsWnd::ColumnTotalShare, CCountObjectsWnd::ColumnFieldShare}) {
        EXPECT_EQ(cell(panel, 0, column), QString());
        EXPECT_EQ(panel->GetList()->columnWidth(column), 0);
    }
}

TEST_F(CountObjectsWndTest, ARectangleNetCountsTheColumnsOfItsLastDrawing)
{
    CRectangleGrid net;
    net.SetValues(100.0, 100.0, 0, 0, 0, 0);
    GridPlacement placement;
    placement.imageSize = QSize(800, 600);
    placement.toClient = [](const QPoint &p) { return p; };
    // Called for its effect on the net, not for the lines it returns: the number of columns comes
    // from the last drawing, so this has to precede the start of the count.
    net.GetLines(placement); // lines at x = 0, 100, ..., 700
    view.grid = &net;
    CCountObjectsWnd *panel = startCounting();
    ASSERT_TRUE(panel);
    // Only columns count: 800 / 100 gives 8, and the rows of the 600 pixel height do not multiply
    // it. One object is then 1 / 8 = 12.5%.
    EXPECT_EQ(panel->GetCountMeasure()->GetNofFieldsInGrid(), 8);
    click({10, 10});
    EXPECT_EQ(cell(panel, 0, CCountObjectsWnd::ColumnTotalShare), QStringLiteral("12.5%"));
}

TEST_F(CountObjectsWndTest, FinishEndsAtOnceEscapeAsksFirst)
{
    CCountObjectsWnd *panel = startCounting();
    ASSERT_TRUE(panel);
    click({10, 10});
    // The answer must be queued before the key press, since the question comes up while the key is
    // being handled.
    prompts.expectMessage(11300, platform::Prompts::Button::No);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolCount);
    EXPECT_TRUE(panel->isVisible());
    prompts.expectMessage(11300, platform::Prompts::Button::No);
    // Closing the window takes the same road as Escape: it asks, and No keeps the panel open.
    panel->close();
    EXPECT_TRUE(panel->isVisible());
    prompts.expectMessage(11300, platform::Prompts::Button::Yes);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_EQ(doc.GetCountWindow(), nullptr);
    // A confirmed end files the count as one result; the two refusals before it filed none.
    EXPECT_EQ(results().GetResultCount(), 1);

    // The next count makes a new panel; "Finish" asks nothing.
    panel = startCounting();
    ASSERT_TRUE(panel);
    click({10, 10});
    // A QPointer turns null when its object is destroyed, so the last check can be made whether or
    // not the panel still exists.
    const QPointer<CCountObjectsWnd> finished(panel);
    press(panel, "Finish");
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_EQ(doc.GetCountWindow(), nullptr);
    EXPECT_EQ(results().GetResultCount(), 2);
    EXPECT_TRUE(!finished || !finished->isVisible()); // hidden, and deleted once the click has returned
}

TEST_F(CountObjectsWndTest, ANewImageStartsTheNextFieldOnItsFirstClick)
{
    view.image.SetImageID(QStringLiteral("first"));
    CCountObjectsWnd *panel = startCounting();
    ASSERT_TRUE(panel);
    click({10, 10});
    // The new ID alone changes nothing; the next click notices it and opens field 1 before
    // counting. The total then spans both fields, 1 + 1 = 2, while the field column shows 1.
    view.image.SetImageID(QStringLiteral("second")); // e.g. the stage moved and a frame was frozen
    click({20, 20});
    EXPECT_EQ(panel->GetCountMeasure()->GetCurrentFieldOfView(), 1);
    EXPECT_EQ(cell(panel, 0, CCountObjectsWnd::ColumnTotal), QStringLiteral("2"));
    EXPECT_EQ(cell(panel, 0, CCountObjectsWnd::ColumnField), QStringLiteral("1"));
}

TEST_F(CountObjectsWndTest, AttachingNoCountLeavesThePanelHidden)
{
    // Built directly, without command or factory, to test attaching and detaching on their own.
    CCountObjectsWnd panel(doc, &view.window);
    panel.AttachCountMeasure(nullptr, 100);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.HasCountMeasure());
    panel.OnNextFieldOfView(); // nothing attached: nothing happens
    EXPECT_EQ(view.freezes, 0);
    EXPECT_EQ(panel.GetList()->topLevelItemCount(), 0);

    CCountMeasure count(&view.image, 255);
    panel.AttachCountMeasure(&count, 25);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(count.GetNofFieldsInGrid(), 25);
    // Detaching hands back the same pointer. The count is a local declared after the panel and so
    // destroyed before it, which is why the panel must let go of it first.
    EXPECT_EQ(panel.DetachCountMeasure(), &count);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.HasCountMeasure());
}

} // namespace
