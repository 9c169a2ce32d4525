/*
 * Drives a CLumaxisView by calls, menu commands and Qt events sent straight to it, then judges it
 * by the pixels it paints and the state it and its document keep. Painting is read back with
 * grab(), at points chosen just inside and outside a known shape. Commands that open a dialog run
 * against a script: the expected dialog and the steps to take in it are registered first, then the
 * command is sent. The tests declared with plain TEST need no view and check the text trimming and
 * the two dialog classes directly.
 */
#include "view/LumaxisView.h"

#include "FileLimits.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "ViewTestSupport.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/Annotation.h"
#include "resources/CommandIds.h"
#include "view/SelectBufferIndexDlg.h"
#include "view/SetupFixedSizeROIDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// A filled square of 20 x 20 image pixels at (100, 40), in its own colour.
class SquareAnnotation : public CAnnotation
{
public:
    // The alpha byte is 0xFF, as in the values qRgb() gives, so the constant can be compared
    // directly with a grabbed pixel.
    static constexpr QRgb Colour = 0xFF10C020;
    std::unique_ptr<CAnnotation> clone() const override { return std::make_unique<SquareAnnotation>(*this); }
    void Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const override
    {
        // The scroll offset is in image pixels, so it is subtracted before the zoom is applied.
        // Unscrolled at zoom 1 the square covers x 100..119 and y 40..59.
        painter.fillRect(QRectF((100 - scrollX) * zoom, (40 - scrollY) * zoom, 20 * zoom, 20 * zoom), QColor(Colour));
    }
};

// A document whose current measurement shows a picture of its own in place of the image.
class LabelDocument : public FakeDocument
{
public:
    // Null until a test fills it; with a null picture the view paints its own image.
    QImage bitmap;
    QImage GetCurrentMeasureBitmap() const override { return bitmap; }
};

// A 200 x 150 view showing a 200 x 150 image of one colour with a 20 x 20 block of plane 1.
class LumaxisViewTest : public ::testing::Test
{
protected:
    LumaxisViewTest()
    {
        view.SetDocument(&doc);
        view.SetRenderingMode(0);
        // The view is as large as the image, so at zoom 1 without scrolling a client point is also
        // the image point.
        view.resize(200, 150);
        CImageInfo image;
        image.InitImage(200, 150, RGB(30, 60, 90));
        view.SetImage(&image, 1, 1);
        // The block ends at 69 in both directions: (69, 69) is its last pixel and (70, 70) already
        // lies outside.
        for (int y = 50; y < 70; ++y)
            for (int x = 50; x < 70; ++x)
                view.GetBitplaneBuffer()->SetBitplaneValue(x, y, 0x1, true);
    }

    // QWidget::grab() renders at once, even for a widget that was never shown, so no event loop
    // has to run first.
    QImage grab() { return view.grab().toImage(); }

    // Declared before the view, which was given its address: members are destroyed in reverse
    // order, so the document outlives the view.
    FakeDocument doc;
    CLumaxisView view;
};

TEST_F(LumaxisViewTest, PaintsTheImageWithTheShownPlanes)
{
    QImage picture = grab();
    ASSERT_EQ(picture.size(), QSize(200, 150));
    EXPECT_EQ(picture.pixel(10, 10), qRgb(30, 60, 90));
    EXPECT_EQ(picture.pixel(55, 55), qRgb(30, 60, 90)); // plane 1 not shown yet

    view.SetSelectedBitplanes(0x1);
    picture = grab();
    EXPECT_EQ(picture.pixel(10, 10), qRgb(30, 60, 90));
    EXPECT_EQ(picture.pixel(55, 55), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(69, 69), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(70, 70), qRgb(30, 60, 90));
}

TEST_F(LumaxisViewTest, ZoomAndScrollMoveThePicture)
{
    view.SetSelectedBitplanes(0x1);
    view.SetZoom(2.0);
    view.SetScrollPosition(40, 40, 1);
    // Scroll origin (20, 20): image (55, 55) is at client (70, 70); image (45, 45) at (50, 50).
    const QImage picture = grab();
    // Client 72 is image 20 + 72 / 2 = 56, inside the block; client 47 is 20 + 47 / 2 = 43.5,
    // short of its edge at 50.
    EXPECT_EQ(picture.pixel(72, 72), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(47, 47), qRgb(30, 60, 90));
    // Beyond the image the view is black.
    view.SetZoom(0.5);
    view.SetScrollPosition(0, 0, 1);
    // At zoom 0.5 the image covers only 100 x 75 client pixels, so (150, 100) is past it in both
    // directions.
    EXPECT_EQ(grab().pixel(150, 100), qRgb(0, 0, 0));
}

TEST_F(LumaxisViewTest, TheMagnifierIsFramedInOrangeRed)
{
    view.SetMagnifier(1);
    const QImage picture = grab();
    // The glass is pinned to the top-left corner when the pointer is near it.
    const QPoint cursor = view.mapFromGlobal(QCursor::pos());
    // The pointer may be anywhere when the test runs, so the expected place is computed from its
    // actual position.
    const QRect target = ViewGeometry::magnifierTarget(cursor);
    // The frame is sampled near this corner, which therefore has to lie within the grabbed
    // picture.
    ASSERT_TRUE(QRect(0, 0, 200, 150).contains(target.topLeft()));
    EXPECT_EQ(picture.pixel(target.left(), target.top() + 5), qRgb(255, 66, 0));
}

// Pixels of the region's left edge (column 20, rows 20..119) that are not the image's colour.
int drawnEdgePixels(const QImage &picture)
{
    // Counting over 100 rows, instead of testing one pixel, lets the outline have gaps: the caller
    // asks for more than 30.
    int drawn = 0;
    for (int y = 20; y < 120; ++y)
        drawn += picture.pixel(20, y) != qRgb(30, 60, 90) ? 1 : 0;
    return drawn;
}

TEST_F(LumaxisViewTest, RegionOfInterestIsDrawnInTheDirect2DModeOnly)
{
    // This rectangle has its left edge in column 20, rows 20 to 119, which is what drawnEdgePixels
    // scans.
    view.SetROIRect(QRect(20, 20, 100, 100));
    EXPECT_GT(drawnEdgePixels(grab()), 30);
    view.SetRenderingMode(1);
    EXPECT_EQ(drawnEdgePixels(grab()), 0);
}

TEST_F(LumaxisViewTest, MouseAndKeysReachTheModel)
{
    view.onCommand(ID_DRAW_ROI);
    ASSERT_EQ(doc.tool, ImageViewModel::ToolDrawROI);
    const auto send = [this](QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(point), QPointF(view.mapToGlobal(point)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    // As in real Qt events, the press names its button, the move names none but lists the left one
    // as held, and the release names it while no button is held any more.
    send(QEvent::MouseButtonPress, QPoint(10, 20), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(80, 90), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(80, 90), Qt::LeftButton, Qt::NoButton);
    // The size is the plain difference of the two points, 80 - 10 and 90 - 20, so the release
    // point itself lies outside the region.
    EXPECT_EQ(view.GetROIRect(), QRect(10, 20, 70, 70));
    // One finished region ends the tool; another needs the command again.
    EXPECT_EQ(doc.tool, 0);

    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(&view, &f4);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.2);
    // The last argument marks the event as auto-repeat: holding F4 down zooms only once.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&view, &repeated);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.2);
}

TEST_F(LumaxisViewTest, FixedSizeDialogShowsFieldOfViewInTheRegionsUnit)
{
    ScriptedPromptsGuard prompts;
    view.GetImage()->SetUnit(QStringLiteral("µm"));
    view.GetImage()->SetPixelSize(0.5);
    // The settings spell the unit "um" while the dialog lists it as "µm"; the dialog must treat
    // both as the same unit.
    view.GetFixedSizeRoiSettings() = FixedSizeRoiSettings{10.0, 10.0, QStringLiteral("um"), 0};
    QString fieldWidth;
    QString area;
    prompts.expectDialog(QStringLiteral("CSetupFixedSizeROIDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        auto *unit = dialog.findChild<QComboBox *>(QStringLiteral("RoiUnit"));
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->currentText(), QStringLiteral("µm"));
        // The unit is switched before the sizes are typed, so 0.04 and 0.02 are taken as
        // millimetres.
        unit->setCurrentIndex(CSetupFixedSizeROIDlg::UnitIndex(QStringLiteral("mm")));
        auto *width = dialog.findChild<QLineEdit *>(QStringLiteral("RoiWidth"));
        auto *height = dialog.findChild<QLineEdit *>(QStringLiteral("RoiHeight"));
        width->setText(QLocale().toString(0.04));
        height->setText(QLocale().toString(0.02));
        // setText() does not emit editingFinished, so the signal is sent by hand to make the
        // dialog take over the typed values.
        emit width->editingFinished();
        emit height->editingFinished();
        fieldWidth = dialog.findChild<QLineEdit *>(QStringLiteral("FieldWidth"))->text();
        area = dialog.findChild<QLabel *>(QStringLiteral("AreaText"))->text();
    });
    view.onCommand(ID_FIXED_SIZE_ROI);
    // 200 pixels of 0.5 µm are 0.1 mm.
    EXPECT_EQ(fieldWidth, QLocale().toString(0.1, 'f', 4));
    // 0.04 mm x 0.02 mm = 0.0008 mm², which needs all four decimals.
    EXPECT_EQ(area, QStringLiteral("(%1 mm²)").arg(QLocale().toString(0.0008, 'f', 4)));
    // 0.04 mm is 40 µm, or 80 pixels of 0.5 µm, and 0.02 mm is 40 pixels. The region is centred:
    // (200 - 80) / 2 = 60 and (150 - 40) / 2 = 55.
    EXPECT_EQ(view.GetROIRect(), QRect(60, 55, 80, 40));
    EXPECT_EQ(view.GetFixedSizeRoiSettings().unit, QStringLiteral("mm"));
}

// OK in the fixed size dialog writes its sizes to Config.ini at once; when the file cannot be written
// (a full disk here) the operator is told, and the view keeps the sizes for the next dialog.
TEST_F(LumaxisViewTest, FixedSizeSettingsAreSavedOnOkAndAFailedWriteIsReported)
{
    ScriptedPromptsGuard prompts;
    view.GetFixedSizeRoiSettings() = FixedSizeRoiSettings{10.0, 10.0, QStringLiteral("um"), 0};
    const auto acceptWidth = [&](double width) {
        // The width is captured by value because the script runs later, inside onCommand, when
        // this call has already returned.
        prompts.expectDialog(QStringLiteral("CSetupFixedSizeROIDlg"), QDialog::Accepted, [width](QDialog &dialog) {
            auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("RoiWidth"));
            ASSERT_TRUE(edit);
            edit->setText(QLocale().toString(width));
            emit edit->editingFinished();
        });
    };
    acceptWidth(30.0);
    view.onCommand(ID_FIXED_SIZE_ROI);
    // The file holds the size with six decimals and the unit in its "um" spelling, not as the
    // dialog shows it.
    EXPECT_EQ(settingsstores::configText(QStringLiteral("ROI"), QStringLiteral("XSize")), QStringLiteral("30.000000"));
    EXPECT_EQ(settingsstores::configText(QStringLiteral("ROI"), QStringLiteral("Unit")), QStringLiteral("um"));

    const QByteArray before = settingsstores::configBytes();
    {
        const testenv::FileSizeLimit full(16);
        // Without a working limit the write would succeed and the warning would never come, so the
        // test stops here.
        ASSERT_TRUE(full.active());
        acceptWidth(50.0);
        prompts.expectMessage(QStringLiteral("The fixed size ROI settings could not be saved"))
            .withIcon(platform::Prompts::Icon::Warning);
        view.onCommand(ID_FIXED_SIZE_ROI);
    }
    EXPECT_TRUE(prompts.allConsumed());
    // A failed write must leave the earlier file byte for byte, not a shortened one.
    EXPECT_EQ(settingsstores::configBytes(), before);
    // Rejecting this dialog lets the remembered 50 be read without starting another save.
    prompts.expectDialog(QStringLiteral("CSetupFixedSizeROIDlg"), QDialog::Rejected, [](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("RoiWidth"))->text(), QLocale().toString(50.0));
    });
    view.onCommand(ID_FIXED_SIZE_ROI);
    EXPECT_TRUE(prompts.allConsumed());
}

TEST_F(LumaxisViewTest, FixedSizeDialogOnAnUncalibratedImageShowsPixels)
{
    ScriptedPromptsGuard prompts;
    ASSERT_EQ(view.GetImage()->GetUnit(), QStringLiteral("pixels"));
    view.GetFixedSizeRoiSettings() = FixedSizeRoiSettings{10.0, 10.0, QStringLiteral("um"), 0};
    QStringList field;
    QString label;
    prompts.expectDialog(QStringLiteral("CSetupFixedSizeROIDlg"), QDialog::Rejected, [&](QDialog &dialog) {
        for (const char *name : {"FieldWidth", "FieldHeight", "FieldUnit"})
            field << dialog.findChild<QLineEdit *>(QLatin1String(name))->text();
        const auto *caption = dialog.findChild<QLabel *>(QStringLiteral("FieldOfViewLabel"));
        ASSERT_TRUE(caption);
        label = caption->text();
        // The buddy ties the caption to its edit field, which gets the focus when the caption's
        // shortcut is used.
        EXPECT_EQ(caption->buddy(), dialog.findChild<QLineEdit *>(QStringLiteral("FieldWidth")));
    });
    view.onCommand(ID_FIXED_SIZE_ROI);
    // 200 x 150 pixels, not micrometres.
    EXPECT_EQ(field, (QStringList{QLocale().toString(200.0, 'f', 1), QLocale().toString(150.0, 'f', 1),
                                  QStringLiteral("pixels")}));
    EXPECT_FALSE(label.isEmpty());
}

TEST(LumaxisViewText, TheInformationTextIsTrimmedWithAnEllipsis)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const QString ellipsis(QChar(0x2026));
    // Room for exactly three lines: the two spare pixels are too few for a fourth.
    const QSize area(120, 3 * metrics.lineSpacing() + 2);

    // A short text stays as it is.
    EXPECT_EQ(CLumaxisView::TrimInformationText(QStringLiteral("Steel 4"), metrics, area), QStringLiteral("Steel 4"));
    // A line too long for the width ends in the ellipsis and fits.
    const QString wide = CLumaxisView::TrimInformationText(QString(60, QLatin1Char('W')), metrics, area);
    EXPECT_TRUE(wide.endsWith(ellipsis)) << qPrintable(wide);
    EXPECT_LE(metrics.horizontalAdvance(wide), area.width());
    // Six short lines where three fit: three shown, the third ending in the ellipsis.
    const QString tall = CLumaxisView::TrimInformationText(QStringLiteral("a\nb\nc\nd\ne\nf"), metrics, area);
    // The ellipsis is added to the third line without taking a character from it, as "c" leaves
    // enough width.
    EXPECT_EQ(tall, QStringLiteral("a\nb\nc") + ellipsis);
}

TEST_F(LumaxisViewTest, AnnotationsAreDrawnOverTheImageAndBurntIntoIt)
{
    // The image takes ownership of the annotation.
    view.GetImage()->AddAnnotation(std::make_unique<SquareAnnotation>());
    QImage picture = grab();
    EXPECT_EQ(picture.pixel(110, 50), SquareAnnotation::Colour);
    EXPECT_EQ(picture.pixel(130, 50), qRgb(30, 60, 90));

    // Burnt in: the pixels carry the square, the annotation is gone, the picture is the same.
    view.BurnInAnnotations();
    EXPECT_EQ(view.GetImage()->GetAnnotationCount(), 0);
    const cv::Vec3b burnt = pixelAt(*view.GetImage(), 110, 50);
    // OpenCV pixels are stored blue, green, red, so index 2 is red; the next check lists (90, 60,
    // 30) for the same reason.
    EXPECT_EQ(qRgb(burnt[2], burnt[1], burnt[0]), SquareAnnotation::Colour);
    EXPECT_EQ(pixelAt(*view.GetImage(), 130, 50), cv::Vec3b(90, 60, 30));
    EXPECT_EQ(grab().pixel(110, 50), SquareAnnotation::Colour);
}

TEST_F(LumaxisViewTest, AnAnalysisPictureStandsInForTheImageWhileItIsCurrent)
{
    LabelDocument labels;
    view.SetDocument(&labels);
    EXPECT_EQ(grab().pixel(10, 10), qRgb(30, 60, 90));
    labels.bitmap = QImage(200, 150, QImage::Format_RGB32);
    labels.bitmap.fill(qRgb(200, 0, 200));
    // The picture was put into the document without telling the view, and the next paint already
    // shows it.
    EXPECT_EQ(grab().pixel(10, 10), qRgb(200, 0, 200));
    // The GDI mode paints the image.
    view.SetRenderingMode(1);
    EXPECT_EQ(grab().pixel(10, 10), qRgb(30, 60, 90));
}

TEST_F(LumaxisViewTest, FullScreenShowsTheDisplayCopyOnBlack)
{
    ScriptedPromptsGuard prompts;
    view.SetSelectedBitplanes(0x1);
    QImage shown;
    prompts.expectDialog(QStringLiteral("CFullScreen"), QDialog::Accepted, [&](QDialog &dialog) {
        // A shape wider than the image's 4:3 leaves bars: at 400 x 150 the image keeps 200 x 150
        // in the middle, with 100 black pixels on each side.
        dialog.resize(400, 150);
        shown = dialog.grab().toImage();
    });
    view.onCommand(ID_FULL_SCREEN);
    // Still null if the script never ran, that is if the command opened no dialog.
    ASSERT_FALSE(shown.isNull());
    const QSize size = shown.size();
    const QRect box = ViewGeometry::letterbox(size, QSize(200, 150));
    // The centre shows the image around (100, 75), away from the block of plane 1, so the plain
    // colour is expected.
    EXPECT_EQ(shown.pixel(box.center()), qRgb(30, 60, 90));
    // The bar is only checked if there is one, as the window may not have received the requested
    // size.
    if (box.left() > 0) {
        EXPECT_EQ(shown.pixel(box.left() / 2, size.height() / 2), qRgb(0, 0, 0));
    }
}

TEST(SelectBufferIndexDlg, GivesTheChosenIndex)
{
    ScriptedPromptsGuard prompts;
    CSelectBufferIndexDlg dialog(1);
    prompts.expectDialog(QStringLiteral("CSelectBufferIndexDlg"), QDialog::Accepted, [](QDialog &shown) {
        auto *second = shown.findChild<QRadioButton *>(QStringLiteral("Buffer2"));
        ASSERT_TRUE(second);
        // Indexes count from 0 and button names from 1: index 1 checks Buffer2, and choosing
        // Buffer5 gives 4.
        EXPECT_TRUE(second->isChecked());
        shown.findChild<QRadioButton *>(QStringLiteral("Buffer5"))->setChecked(true);
    });
    ASSERT_EQ(platform::Prompts::current().runDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.m_nIndex, 4);
}

TEST(SetupFixedSizeROIDlg, UnitsAndTexts)
{
    // The order matters, because UnitIndex returns positions in this list.
    EXPECT_EQ(CSetupFixedSizeROIDlg::Units(),
              (QStringList{QStringLiteral("µm"), QStringLiteral("inch"), QStringLiteral("m"), QStringLiteral("mm"),
                           QStringLiteral("thou")}));
    EXPECT_EQ(CSetupFixedSizeROIDlg::UnitIndex(QStringLiteral("um")), 0);
    EXPECT_EQ(CSetupFixedSizeROIDlg::UnitIndex(QStringLiteral("thou")), 4);
    // "µm" and "um" name the same unit, so 12.5 is not converted, only formatted with one decimal.
    EXPECT_EQ(CSetupFixedSizeROIDlg::FieldOfViewText(12.5, QStringLiteral("µm"), QStringLiteral("um")),
              QLocale().toString(12.5, 'f', 1));
}

} // namespace
