// The case panes in the main window, on the operator's road: log on, search with the pane's Apply,
// pick a case in the list, its images appear in the open case preview, a double click on one puts it
// in the view; the panes' picture (grabbed offscreen) shows the criteria's colours, the locked case's
// padlock and the thumbnails.

#include "app/frame/DockingPanes.h"
#include "app/frame/Mainfrm.h"
#include "app/start/measapp.h"
#include "cases/CaseListListCtrl.h"
#include "cases/CaseListTreeCtrl.h"
#include "cases/ImagePreviewWnd.h"
#include "cases/PropertyGrid.h"
#include "cases/SearchCaseXTPFrameWnd.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/ImageInfo.h"
#include "measure/Measdoc.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "LabFrameFixture.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QTest>

#include <opencv2/core.hpp>

namespace {

using labframe::kPassword;

class CasePanesFrameTest : public ::testing::Test, protected testframe::FrameWithView
{
protected:
    void SetUp() override
    {
        settingsstores::clear();
        CDatabaseConnection connection;
        ASSERT_NO_FATAL_FAILURE(labframe::createLab(connection, [this](CFennixDatabase &database) {
            m_plain = addCase(database, QStringLiteral("Plain"), false);
            m_locked = addCase(database, QStringLiteral("Locked one"), false);
            // A picture whose every pixel tells where it is, to know it in the view.
            cv::Mat bgr(48, 64, CV_8UC3);
            for (int y = 0; y < bgr.rows; ++y)
                for (int x = 0; x < bgr.cols; ++x)
                    bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(200 - x), uchar(y * 4), 30);
            m_pixels = bgr;
            CImageInfo image;
            ASSERT_TRUE(image.SetPixels(bgr));
            image.CreateUniqueImageID();
            ASSERT_TRUE(database.StoreImage(m_plain, image, QStringLiteral("field 1"), m_image));
            CCaseRecord record;
            ASSERT_TRUE(database.GetCase(m_locked, record));
            record.locked = true;
            ASSERT_TRUE(database.UpdateCase(record));
        }));
        ASSERT_NO_FATAL_FAILURE(makeFrame());
        app.GetStartParameters().database = QStringLiteral("Lab");
        app.GetStartParameters().user = QStringLiteral("admin");
        app.GetStartParameters().password = QString::fromLatin1(kPassword);
        frame->LogonDefaultDatabase();
        ASSERT_NE(frame->GetDatabase(), nullptr);
        pane = qobject_cast<CSearchCaseXTPFrameWnd *>(frame->GetPanes().Pane(panes::CaseSearch)->widget());
        preview = dynamic_cast<CImagePreviewWnd *>(frame->GetPanes().Pane(panes::CasePreview)->widget());
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(preview, nullptr);
    }
    void TearDown() override
    {
        destroyFrame();
        settingsstores::clear();
    }

    static int addCase(CFennixDatabase &database, const QString &name, bool locked)
    {
        CCaseRecord draft;
        draft.locked = locked;
        CControl field;
        field.SetName(QStringLiteral("Name"));
        field.SetValueText(name);
        draft.caseFields << field;
        int key = -1;
        EXPECT_TRUE(database.CreateCase(draft, key));
        return key;
    }

    CSearchCaseXTPFrameWnd *pane = nullptr;
    CImagePreviewWnd *preview = nullptr;
    int m_plain = -1;
    int m_locked = -1;
    int m_image = -1;
    cv::Mat m_pixels;
};

TEST_F(CasePanesFrameTest, SearchPickPreviewAndOpenAnImageIntoTheView)
{
    EXPECT_TRUE(pane->GetDatabase() != nullptr) << "the frame handed the logged-on database to the pane";
    ASSERT_TRUE(run(40994));
    ASSERT_TRUE(pane->IsListView());
    CCaseListListCtrl *list = pane->GetList();
    ASSERT_EQ(list->topLevelItemCount(), 2);

    // The list's selection reaches the open preview through the frame's 41004.
    frame->GetPanes().Show(panes::CasePreview);
    ASSERT_TRUE(list->SelectCase(m_plain));
    ASSERT_EQ(preview->GetCells().size(), 1u);
    EXPECT_EQ(preview->LoadPendingThumbnails(), 1);

    // A double click on the thumbnail opens the case and shows its image in the view.
    const QPoint centre = preview->GetCells().front().rect.center();
    ASSERT_TRUE(preview->OnLButtonDblClk(centre));
    EXPECT_EQ(frame->GetDatabase()->GetOpenCases(), QList<int>{m_plain});
    ASSERT_NE(view->GetImage(), nullptr);
    const cv::Mat shown = view->GetImage()->mat();
    ASSERT_EQ(shown.size(), m_pixels.size());
    EXPECT_EQ(cv::norm(shown, m_pixels, cv::NORM_INF), 0.0);

    // Clear Search Criteria goes through the frame to the pane; the tree's Delete rule holds for the frame's menu.
    pane->GetGrid()->SetValueByUser(pane->GetGrid()->FindItem(CSearchCaseXTPFrameWnd::IdCaseId), QString::number(m_plain));
    ASSERT_TRUE(run(41007));
    EXPECT_EQ(pane->GetGrid()->FindItem(CSearchCaseXTPFrameWnd::IdCaseId)->GetValue(), QString());
    ASSERT_TRUE(run(40992));
    EXPECT_FALSE(pane->IsListView());
    QTreeWidgetItem *locked = pane->GetTree()->FindCaseItem(m_locked);
    ASSERT_NE(locked, nullptr);
    pane->GetTree()->setCurrentItem(locked, 0, QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(frame->GetCommandRouter().update(40991).enabled);
    pane->GetTree()->setCurrentItem(pane->GetTree()->FindCaseItem(m_plain), 0, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(frame->GetCommandRouter().update(40991).enabled);
    ASSERT_TRUE(run(40993));
}

// A search selects in the hidden tree too, whose preview command comes after a delay (later still
// under load): in list view it must leave the list's preview and its pictures alone; in tree view it
// fills the preview.
TEST_F(CasePanesFrameTest, TheTreesLateSelectionFillsThePreviewOnlyInTreeView)
{
    frame->GetPanes().Show(panes::CasePreview);
    ASSERT_TRUE(run(40994));
    ASSERT_TRUE(pane->IsListView());
    ASSERT_TRUE(pane->GetList()->SelectCase(m_plain));
    ASSERT_EQ(preview->LoadPendingThumbnails(), 1);
    pane->GetTree()->OnSelectionTimer();
    ASSERT_EQ(preview->GetCells().size(), 1u);
    EXPECT_EQ(preview->PendingCount(), 0) << "the list's picture was thrown away";

    ASSERT_TRUE(run(40992));
    ASSERT_FALSE(pane->IsListView());
    ASSERT_TRUE(pane->GetTree()->SelectCase(m_locked)); // a case without images
    pane->GetTree()->OnSelectionTimer();
    ASSERT_TRUE(preview->GetCells().empty());
    ASSERT_TRUE(pane->GetTree()->SelectCase(m_plain));
    EXPECT_TRUE(preview->GetCells().empty()) << "the tree's command waits for the selection to settle";
    ASSERT_TRUE(pane->GetTree()->IsSelectionTimerActive());
    pane->GetTree()->OnSelectionTimer();
    ASSERT_EQ(preview->GetCells().size(), 1u);
    EXPECT_EQ(preview->LoadPendingThumbnails(), 1);
}

// Ctrl+A is also the main window's key for the arrow's settings: the window, which sees the key
// first, must leave it to the preview while the preview has the focus, and keep it everywhere else.
TEST_F(CasePanesFrameTest, CtrlAThroughTheMainWindowSelectsEveryThumbnailOfTheFocusedPreview)
{
    CImageInfo second;
    ASSERT_TRUE(second.SetPixels(m_pixels));
    second.CreateUniqueImageID();
    int secondKey = -1;
    ASSERT_TRUE(frame->GetDatabase()->GetDatabase()->StoreImage(m_plain, second, QStringLiteral("field 2"), secondKey));
    frame->show();
    QApplication::setActiveWindow(frame.get());
    frame->GetPanes().Show(panes::CasePreview);
    ASSERT_TRUE(run(40994));
    // The search selected in the tree too, whose preview command comes after a delay: it comes now,
    // not in the middle of the key, where it would fill the preview anew.
    if (pane->GetTree()->IsSelectionTimerActive())
        pane->GetTree()->OnSelectionTimer();
    ASSERT_TRUE(pane->GetList()->SelectCase(m_plain));
    ASSERT_EQ(preview->GetCells().size(), 2u);
    QList<int> keys;
    ASSERT_EQ(preview->GetSelectedImages(keys), 0);

    preview->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), preview);
    {
        ScriptedPromptsGuard prompts; // no arrow settings
        QTest::keyClick(frame->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    }
    EXPECT_EQ(preview->GetSelectedImages(keys), 2);
    EXPECT_EQ(QSet<int>(keys.cbegin(), keys.cend()), (QSet<int>{m_image, secondKey}));

    view->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CAnnoPropertiesDlg"), QDialog::Rejected);
        QTest::keyClick(frame->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    }
}

TEST_F(CasePanesFrameTest, PanesPictureShowsCriteriaListAndThumbnails)
{
    frame->GetPanes().Show(panes::CasePreview);
    ASSERT_TRUE(run(40994));
    CCaseListListCtrl *list = pane->GetList();
    ASSERT_TRUE(list->SelectCase(m_plain));
    preview->LoadPendingThumbnails();
    pane->resize(420, 640);
    preview->resize(420, 300);
    QApplication::processEvents();

    // The grid: the Form caption on its light green and Case ID's on yellow, once the operator opened
    // the Advanced category.
    CPropertyGrid *grid = pane->GetGrid();
    grid->FindCategory(QStringLiteral("Project"))->setExpanded(false);
    grid->FindCategoryById(CSearchCaseXTPFrameWnd::IdCaseCategory)->setExpanded(false);
    grid->FindCategory(QStringLiteral("Advanced"))->setExpanded(true);
    frame->show();
    QApplication::processEvents();
    const int captionRight = grid->header()->sectionSize(0) - 3;
    const auto captionColour = [&](int id) {
        QTreeWidgetItem *item = grid->FindItem(id);
        grid->scrollToItem(item);
        QApplication::processEvents();
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect rect = grid->visualItemRect(item);
        return rect.isValid() ? QColor(shot.pixel(captionRight, rect.center().y())) : QColor();
    };
    EXPECT_EQ(captionColour(CSearchCaseXTPFrameWnd::IdForm), QColor(0xF0, 0xFF, 0xF0));
    EXPECT_EQ(captionColour(CSearchCaseXTPFrameWnd::IdCaseId), QColor(0xFF, 0xF8, 0xDC));

    // The list: a padlock (its yellow body) only in the locked case's row.
    const QImage listShot = list->viewport()->grab().toImage();
    const auto hasPadlock = [&](int key) {
        const QRect row = list->visualItemRect(list->topLevelItem(list->FindRow(key)));
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x < row.left() + 40; ++x)
                if (QColor(listShot.pixel(x, y)) == QColor(230, 180, 30))
                    return true;
        return false;
    };
    EXPECT_TRUE(hasPadlock(m_locked));
    EXPECT_FALSE(hasPadlock(m_plain));

    // The preview: the cell's grey frame at (6, 6) and, inside, the picture scaled to fit, never enlarged:
    // 64 x 48 drawn at its own size, centred in the 92 x 92 inside of the cell.
    const QImage previewShot = preview->viewport()->grab().toImage();
    EXPECT_EQ(QColor(previewShot.pixel(6, 50)), QColor(212, 208, 200));
    const QPoint pictureOrigin(6 + 2 + (92 - 64) / 2, 6 + 2 + (92 - 48) / 2);
    for (const QPoint at : {QPoint(5, 5), QPoint(40, 30), QPoint(60, 44)}) {
        const cv::Vec3b bgr = m_pixels.at<cv::Vec3b>(at.y(), at.x());
        const QColor drawn(previewShot.pixel(pictureOrigin + at));
        EXPECT_NEAR(drawn.red(), bgr[2], 3) << at.x() << "," << at.y();
        EXPECT_NEAR(drawn.green(), bgr[1], 3);
        EXPECT_NEAR(drawn.blue(), bgr[0], 3);
    }
    EXPECT_EQ(QColor(previewShot.pixel(pictureOrigin - QPoint(3, 3))), QColor(Qt::white)) << "white round the picture";

    // With no case selected the preview says so.
    list->clearSelection();
    EXPECT_TRUE(preview->GetCells().empty());
}

} // namespace
