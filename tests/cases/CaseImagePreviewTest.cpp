// The case image preview: the layout of its cells (worked by hand from the cell size, the gaps and
// the margin), selection with the mouse and keys, the wheel, and the images of cases from the fixture
// database read after the cells show, withheld images left out.

#include "CaseSearchFixture.h"
#include "ScriptedPromptsGuard.h"
#include "cases/ImagePreviewWnd.h"
#include "libs/casedb/CaseWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

namespace {

TEST(CaseImagePreviewLayout, CellsFillRowsThatFitAndAlwaysTakeTheFirst)
{
    int rows = 0;
    // 400 wide, a 17-pixel scroll bar: the layout ends at 383; cells at 6, 104 and 202, a fourth
    // would end at 396, so it starts the next row 98 lower.
    QList<QRect> cells = CImagePreviewWnd::LayoutCells(QSize(400, 300), 17, 17, QSize(96, 96), 5, rows);
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells.at(0), QRect(6, 6, 96, 96));
    EXPECT_EQ(cells.at(1), QRect(104, 6, 96, 96));
    EXPECT_EQ(cells.at(2), QRect(202, 6, 96, 96));
    EXPECT_EQ(cells.at(3), QRect(6, 104, 96, 96));
    EXPECT_EQ(cells.at(4), QRect(104, 104, 96, 96));
    EXPECT_EQ(rows, 2);
    // Narrower than one cell: one cell a row.
    cells = CImagePreviewWnd::LayoutCells(QSize(60, 300), 17, 17, QSize(96, 96), 3, rows);
    EXPECT_EQ(cells, (QList<QRect>{QRect(6, 6, 96, 96), QRect(6, 104, 96, 96), QRect(6, 202, 96, 96)}));
    EXPECT_EQ(rows, 3);
    // Exactly fitting: 6 + 96 + 2 + 96 = 200 ends at the layout edge 200 (217 less 17).
    CImagePreviewWnd::LayoutCells(QSize(217, 300), 17, 17, QSize(96, 96), 2, rows);
    EXPECT_EQ(rows, 1);
    CImagePreviewWnd::LayoutCells(QSize(216, 300), 17, 17, QSize(96, 96), 2, rows);
    EXPECT_EQ(rows, 2);
    CImagePreviewWnd::LayoutCells(QSize(400, 300), 17, 17, QSize(96, 96), 0, rows);
    EXPECT_EQ(rows, 1);
}

class CaseImagePreviewTest : public CaseSearchFixture
{
protected:
    void SetUp() override
    {
        CaseSearchFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_preview = std::make_unique<CImagePreviewWnd>();
        ASSERT_TRUE(m_preview->CreatePane(nullptr));
        m_preview->resize(400, 300);
        m_preview->show();
    }
    void TearDown() override
    {
        m_preview.reset();
        CaseSearchFixture::TearDown();
    }

    void showCases(const QList<int> &keys)
    {
        QList<CaseListItem> items;
        for (int key : keys)
            items << CaseListItem(-1, -1, key, 0);
        m_preview->SetCases(m_ui.get(), items, 96, 96);
    }

    // The centre of cell i, in the viewport.
    QPoint cell(int i) const
    {
        const QRect rect = m_preview->GetCells().at(std::size_t(i)).rect;
        return rect.center() - QPoint(m_preview->horizontalScrollBar()->value(), m_preview->verticalScrollBar()->value());
    }

    QList<int> selected() const
    {
        QList<int> indexes;
        for (int i = 0; i < int(m_preview->GetCells().size()); ++i) {
            if (m_preview->IsSelected(i))
                indexes << i;
        }
        return indexes;
    }

    int anchor() const
    {
        for (int i = 0; i < int(m_preview->GetCells().size()); ++i) {
            if (m_preview->GetCells().at(std::size_t(i)).data.get() == m_preview->GetAnchor())
                return i;
        }
        return -1;
    }

    std::unique_ptr<CImagePreviewWnd> m_preview;
};

TEST_P(CaseImagePreviewTest, ShowsTheCasesImagesAndReadsThePicturesAfterwards)
{
    showCases({m_steel42, m_sample7});
    const auto &cells = m_preview->GetCells();
    ASSERT_EQ(cells.size(), 3u) << "the withheld image stays out";
    EXPECT_EQ(cells.at(0).data->imageId, m_images.value(QStringLiteral("red 42")));
    EXPECT_EQ(cells.at(1).data->imageId, m_images.value(QStringLiteral("blue 42")));
    EXPECT_EQ(cells.at(2).data->imageId, m_images.value(QStringLiteral("red 7")));
    EXPECT_EQ(cells.at(1).data->caseKey, m_steel42);
    EXPECT_EQ(cells.at(2).data->imageName, QStringLiteral("red"));
    EXPECT_EQ(m_preview->PendingCount(), 3) << "the cells show before their pictures are read";

    // The event loop reads the pictures one by one.
    for (int turn = 0; turn < 10 && m_preview->PendingCount() > 0; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_preview->PendingCount(), 0);
    const QImage &blue = cells.at(1).data->picture;
    ASSERT_FALSE(blue.isNull());
    EXPECT_EQ(blue.size(), QSize(64, 48));
    const QColor centre = blue.pixelColor(32, 24);
    EXPECT_LT(centre.red(), 20);
    EXPECT_GT(centre.blue(), 235);
    EXPECT_FALSE(cells.at(0).data->imageIdentifier.isEmpty());

    // A new set of cases replaces the cells; pictures still waiting for the old set are not read into it.
    showCases({m_sample7});
    showCases({m_brass, m_sample8});
    EXPECT_TRUE(m_preview->GetCells().empty());
    showCases({m_sample7});
    EXPECT_EQ(m_preview->LoadPendingThumbnails(), 1);
    ASSERT_EQ(m_preview->GetCells().size(), 1u);
    EXPECT_EQ(m_preview->GetCells().front().data->imageId, m_images.value(QStringLiteral("red 7")));
}

TEST_P(CaseImagePreviewTest, SelectionWithTheMouseAndKeys)
{
    showCases({m_steel42, m_sample7});
    m_preview->LoadPendingThumbnails();
    ASSERT_EQ(m_preview->GetCells().size(), 3u);
    const QPoint between(103, 50); // in the gap between the first two cells

    m_preview->OnLButtonDown(cell(0), false, false);
    EXPECT_EQ(selected(), (QList<int>{0}));
    EXPECT_EQ(anchor(), 0);
    m_preview->OnLButtonDown(cell(2), true, false);
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(anchor(), 0);
    // Ctrl takes a selected cell out and leaves the anchor where it was.
    m_preview->OnLButtonDown(cell(1), false, true);
    EXPECT_EQ(selected(), (QList<int>{0, 2}));
    EXPECT_EQ(anchor(), 0);
    // A click between cells empties the selection and keeps the anchor for a later Shift-click.
    m_preview->OnLButtonDown(between, false, false);
    EXPECT_EQ(selected(), QList<int>{});
    EXPECT_EQ(anchor(), 0);
    m_preview->OnLButtonDown(cell(1), true, false);
    EXPECT_EQ(selected(), (QList<int>{0, 1}));
    // Shift before the anchor selects back to it; Shift+Ctrl adds the range to what is selected.
    m_preview->OnLButtonDown(cell(2), false, false);
    m_preview->OnLButtonDown(cell(1), true, false);
    EXPECT_EQ(selected(), (QList<int>{1, 2}));
    m_preview->OnLButtonDown(cell(0), false, true);
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2}));
    m_preview->OnLButtonDown(cell(1), false, false);
    m_preview->OnLButtonDown(cell(0), false, true);
    m_preview->OnLButtonDown(cell(2), true, true);
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2}));

    // The right button keeps a multiple selection it presses into, so all of it can be compared.
    m_preview->OnRButtonDown(cell(1), false, false);
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2}));
    m_preview->OnLButtonDown(cell(0), false, false);
    m_preview->OnRButtonDown(cell(2), false, false);
    EXPECT_EQ(selected(), (QList<int>{2}));
    EXPECT_EQ(anchor(), 2);
    m_preview->OnRButtonDown(between, false, false);
    EXPECT_EQ(selected(), QList<int>{});

    // Ctrl+A selects everything; the keys come in display order.
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(m_preview.get(), &ctrlA);
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2}));
    QList<int> keys;
    EXPECT_EQ(m_preview->GetSelectedImages(keys), 3);
    EXPECT_EQ(keys, (QList<int>{m_images.value(QStringLiteral("red 42")), m_images.value(QStringLiteral("blue 42")),
                                m_images.value(QStringLiteral("red 7"))}));
}

TEST_P(CaseImagePreviewTest, WheelScrollsWholeStepsAndKeepsTheRest)
{
    QApplication::setWheelScrollLines(3);
    CImagePreviewWnd preview;
    EXPECT_EQ(preview.GetWheelStep(), 40);
    preview.resize(130, 160);
    preview.show();
    QList<CaseListItem> items{CaseListItem(-1, -1, m_steel42, 0), CaseListItem(-1, -1, m_sample7, 0)};
    preview.SetCases(m_ui.get(), items, 96, 96);
    EXPECT_EQ(preview.GetRows(), 3);
    QScrollBar *bar = preview.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 96);
    EXPECT_EQ(bar->maximum(), qMax(0, 98 * 4 + 12 - preview.viewport()->height()));
    bar->setValue(bar->maximum());
    const int bottom = bar->value();
    preview.OnMouseWheel(120); // one notch: three lines of a third of a cell
    EXPECT_EQ(bar->value(), bottom - 96);
    preview.OnMouseWheel(50); // one line, 10 left for the next notch
    EXPECT_EQ(bar->value(), bottom - 128);
    EXPECT_EQ(preview.GetWheelRemainder(), 10);
    preview.OnMouseWheel(-50);
    EXPECT_EQ(bar->value(), bottom - 96);
    EXPECT_EQ(preview.GetWheelRemainder(), 0);
}

TEST_P(CaseImagePreviewTest, DoubleClickOpensTheCaseAndShowsTheImage)
{
    showCases({m_sample7, m_steel42});
    m_preview->LoadPendingThumbnails();
    ASSERT_EQ(m_preview->GetCells().size(), 3u);
    EXPECT_FALSE(m_preview->OnLButtonDblClk(QPoint(399, 299))) << "nothing under the point";
    EXPECT_TRUE(m_ui->GetOpenCases().isEmpty());
    ASSERT_TRUE(m_preview->OnLButtonDblClk(cell(2)));
    EXPECT_EQ(m_ui->GetOpenCases(), QList<int>{m_steel42});
    CCaseWnd *window = m_ui->GetCaseWindow(m_steel42);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetSelectedImageKey(), m_images.value(QStringLiteral("blue 42")));

    // A case that can no longer be opened is reported, and no image is shown.
    const int gone = m_sample7;
    ASSERT_TRUE(db().DeleteCase(gone));
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("The case could not be opened."));
    EXPECT_FALSE(m_preview->OnLButtonDblClk(cell(0)));
    EXPECT_EQ(m_ui->GetOpenCases(), QList<int>{m_steel42});
}

CASESEARCH_DRIVERS(CaseImagePreviewTest);

} // namespace
