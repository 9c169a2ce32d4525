// The dialogs of object analysis: the threshold dialog's preview and bars, the "Object analysis"
// sheet with its exclusion dialogs.
#include "ScriptedPromptsGuard.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ObjectMeasures.h"
#include "measure/ObjectAnalysisSheet.h"
#include "measure/ThresholdDlg.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <array>
#include <cstdint>

namespace {

// BGR bytes of the preview buffer at a pixel.
std::array<int, 3> previewAt(const std::vector<std::uint8_t> &buffer, int stride, int x, int y)
{
    // A preview pixel takes four bytes, of which the first three are returned. Pixel (2, 1) with a
    // stride of 12 begins at 1 x 12 + 4 x 2 = 20.
    const std::uint8_t *p = buffer.data() + std::size_t(y) * std::size_t(stride) + std::size_t(4 * x);
    return {p[0], p[1], p[2]};
}

// Finds a control by its object name, which is the decimal text of its id. findChild also matches
// the type, so T has to be a class the control really has. EXPECT is used because ASSERT returns
// without a value and would not compile in a function that returns a pointer.
template <typename T>
T *child(QWidget &parent, int id)
{
    T *found = parent.findChild<T *>(QString::number(id));
    EXPECT_NE(found, nullptr) << id;
    return found;
}

// Gives each test a six-pixel picture and a measurement on it with the band 100 to 150. The
// measurement is constructed with the address of the image, so image has to stay declared before
// measure.
class ThresholdDialogTest : public ::testing::Test
{
protected:
    ThresholdDialogTest()
    {
        image.InitImage(3, 2, 0);
        // Row 0: (blue 120, green 130, red 140), white, black; row 1: a mean of 100, 150 and 151.
        const cv::Vec3b pixels[2][3] = {{{120, 130, 140}, {255, 255, 255}, {0, 0, 0}},
                                        {{99, 100, 101}, {150, 150, 150}, {151, 151, 152}}};
        // at takes the row first, then the column. The last pixel sums to 454, whose third,
        // 151.33, is cut to 151, the first integer mean above the band.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                image.mat().at<cv::Vec3b>(y, x) = pixels[y][x];
        measure.SetThresholds(100, 150);
    }

    ScriptedPromptsGuard prompts;
    QWidget view;
    CImageInfo image;
    CLabelMeasure measure{&image, 0, 0.0};
};

// Lower 100, upper 150: the band is marked in full green over a copy limited to 200 per channel.
TEST_F(ThresholdDialogTest, ThePreviewMarksTheBandOverTheClippedCopy)
{
    // The dialog takes its starting band from the measurement, so SetThresholds has to come before
    // the constructor.
    CThresholdDlg dialog(&measure, &image, &image, &view, QRect(0, 0, 3, 2));
    EXPECT_EQ(dialog.GetLowerThreshold(), 100);
    EXPECT_EQ(dialog.GetUpperThreshold(), 150);
    // PreparePreview returns 1 once the buffers are there and 0 when they cannot be had. It has to
    // succeed before the copy or the preview is read, hence ASSERT.
    ASSERT_EQ(dialog.PreparePreview(), 1);
    ASSERT_EQ(dialog.GetStride(), 12);
    const auto &copy = dialog.GetClippedCopy();
    EXPECT_EQ(previewAt(copy, 12, 0, 0), (std::array<int, 3>{120, 130, 140}));
    EXPECT_EQ(previewAt(copy, 12, 1, 0), (std::array<int, 3>{200, 200, 200}));

    // Green becomes 255 where the mean lies in the band, while blue and red stay as they are in
    // the clipped copy. The first pixel has 390 / 3 = 130, so 120, 130, 140 turns into 120, 255,
    // 140.
    dialog.UpdatePreview();
    const auto &preview = dialog.GetPreview();
    const struct
    {
        int x, y;
        std::array<int, 3> bgr;
    } expected[] = {
        {0, 0, {120, 255, 140}}, // mean 130
        {1, 0, {200, 200, 200}}, // mean 255
        {2, 0, {0, 0, 0}},
        {0, 1, {99, 255, 101}},  // mean 100, the lower end
        {1, 1, {150, 255, 150}}, // mean 150, the upper end
        {2, 1, {151, 151, 152}}, // mean 151
    };
    for (const auto &pixel : expected)
        EXPECT_EQ(previewAt(preview, 12, pixel.x, pixel.y), pixel.bgr) << pixel.x << "," << pixel.y;
    // The measurement's bitmap, which the view shows, is the preview.
    const QImage shown = measure.GetD2D1Bitmap();
    ASSERT_EQ(shown.size(), QSize(3, 2));
    // qRgb takes red first, so the BGR triple 120, 255, 140 is written here as 140, 255, 120. The
    // mask drops the alpha byte.
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, qRgb(140, 255, 120) & 0xFFFFFF);

    // Upper 255 marks the white pixel too.
    dialog.OnHScroll(CThresholdDlg::RightEnd, 0, CThresholdDlg::IdUpperBar);
    // Moving a bar redraws the preview without a further call of UpdatePreview. Blue and red keep
    // the copy's limit of 200 and green alone rises to 255.
    EXPECT_EQ(previewAt(dialog.GetPreview(), 12, 1, 0), (std::array<int, 3>{200, 255, 200}));

    // "Show threshold" off shows the clipped copy alone.
    child<QCheckBox>(dialog, CThresholdDlg::IdShowThreshold)->setChecked(false);
    // The whole buffers are compared, so the fourth byte of each pixel has to agree too.
    EXPECT_EQ(dialog.GetPreview(), dialog.GetClippedCopy());
}

// A larger picture against OpenCV's own arithmetic: the copy is min(channel, 200), and the band
// marks green where the integer mean of the three channels is within it.
TEST_F(ThresholdDialogTest, ThePreviewAgreesWithOpenCvOnARandomPicture)
{
    CImageInfo noise;
    noise.InitImage(37, 23, 0);
    // The fixed seed gives the same picture in every run. The upper bound of a uniform fill is
    // exclusive, so 256 yields channel values from 0 to 255.
    cv::RNG rng(7);
    rng.fill(noise.mat(), cv::RNG::UNIFORM, 0, 256);
    CLabelMeasure objects(&noise, 0, 0.0);
    objects.SetThresholds(90, 170);
    CThresholdDlg dialog(&objects, &noise, &noise, &view, QRect(0, 0, 37, 23));
    ASSERT_EQ(dialog.PreparePreview(), 1);
    dialog.UpdatePreview();

    cv::Mat clipped = cv::min(noise.mat(), cv::Scalar(200, 200, 200));
    cv::Mat channels[3];
    cv::split(noise.mat(), channels);
    cv::Mat sum;
    // Three channels can sum to 765. An 8-bit result would saturate at 255, so the sums are kept
    // in 32-bit integers.
    cv::add(channels[0], channels[1], sum, cv::noArray(), CV_32S);
    cv::add(sum, channels[2], sum, cv::noArray(), CV_32S);
    int marked = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const cv::Vec3b c = clipped.at<cv::Vec3b>(y, x);
            // The mean comes from the unclipped picture. Channels of 255, 255 and 30 give 180,
            // outside the band, although their clipped values 200, 200 and 30 would give 143,
            // inside it. The division truncates, so a sum of 512 gives 170 and is still marked.
            const int mean = sum.at<int>(y, x) / 3;
            const bool inBand = mean >= 90 && mean <= 170;
            marked += inBand ? 1 : 0;
            const std::array<int, 3> want{c[0], inBand ? 255 : c[1], c[2]};
            ASSERT_EQ(previewAt(dialog.GetPreview(), dialog.GetStride(), x, y), want) << x << "," << y;
        }
    // Without a marked pixel the loop would have compared nothing but the clipped copy.
    EXPECT_GT(marked, 0);
}

// The bars' rules, each from the start (lower 100, upper 150).
TEST_F(ThresholdDialogTest, TheBarsMoveByTheirRulesAndNeverPassEachOther)
{
    // A line step is 1 and stops at the end of the range. A page step is 10 and is dropped whole
    // if it would leave 0 to 255: from 9 the bar stays at 9, from 246 at 246. The limit set by the
    // other bar works differently: the lower bar paging from 145 reaches 155 and is then cut to
    // the upper's 150. The position counts for the thumb codes; the other rows pass 0.
    const struct
    {
        const char *name;
        int lower, upper; // start
        int bar, code, position;
        int wantLower, wantUpper;
    } cases[] = {
        {"line left", 100, 150, CThresholdDlg::IdLowerBar, CThresholdDlg::LineLeft, 0, 99, 150},
        {"line left at 0", 0, 150, CThresholdDlg::IdLowerBar, CThresholdDlg::LineLeft, 0, 0, 150},
        {"line right at 255", 100, 255, CThresholdDlg::IdUpperBar, CThresholdDlg::LineRight, 0, 100, 255},
        {"page left", 100, 150, CThresholdDlg::IdLowerBar, CThresholdDlg::PageLeft, 0, 90, 150},
        {"page left at 9", 9, 150, CThresholdDlg::IdLowerBar, CThresholdDlg::PageLeft, 0, 9, 150},
        {"page left at 10", 10, 150, CThresholdDlg::IdLowerBar, CThresholdDlg::PageLeft, 0, 0, 150},
        {"page right at 246", 100, 246, CThresholdDlg::IdUpperBar, CThresholdDlg::PageRight, 0, 100, 246},
        {"page right at 245", 100, 245, CThresholdDlg::IdUpperBar, CThresholdDlg::PageRight, 0, 100, 255},
        // The lower is limited to the upper first: the upper takes the lower along.
        {"upper dragged below lower", 100, 150, CThresholdDlg::IdUpperBar, CThresholdDlg::ThumbTrack, 40, 40, 40},
        {"lower dragged past upper", 100, 150, CThresholdDlg::IdLowerBar, CThresholdDlg::ThumbPosition, 200, 150, 150},
        {"lower page right past upper", 145, 150, CThresholdDlg::IdLowerBar, CThresholdDlg::PageRight, 0, 150, 150},
        {"upper to the left end", 100, 150, CThresholdDlg::IdUpperBar, CThresholdDlg::LeftEnd, 0, 0, 0},
        {"right end", 100, 150, CThresholdDlg::IdLowerBar, CThresholdDlg::RightEnd, 0, 150, 150},
        {"end of scroll changes nothing", 100, 150, CThresholdDlg::IdLowerBar, CThresholdDlg::EndScroll, 0, 100, 150},
    };
    for (const auto &c : cases) {
        // Each case gets a new dialog, because the start values are read from the measurement when
        // the dialog is constructed.
        measure.SetThresholds(c.lower, c.upper);
        CThresholdDlg dialog(&measure, &image, &image, &view, QRect(0, 0, 3, 2));
        dialog.OnHScroll(c.code, c.position, c.bar);
        EXPECT_EQ(dialog.GetLowerThreshold(), c.wantLower) << c.name;
        EXPECT_EQ(dialog.GetUpperThreshold(), c.wantUpper) << c.name;
        EXPECT_EQ(child<QLabel>(dialog, CThresholdDlg::IdLowerText)->text(), QString::number(c.wantLower)) << c.name;
        EXPECT_EQ(child<QLabel>(dialog, CThresholdDlg::IdUpperText)->text(), QString::number(c.wantUpper)) << c.name;
        // During ThumbTrack the thresholds and texts must follow at once, but the value of the
        // dragged bar itself is not checked.
        if (c.code != CThresholdDlg::ThumbTrack) {
            const int id = c.bar;
            EXPECT_EQ(child<QScrollBar>(dialog, id)->value(),
                      id == CThresholdDlg::IdLowerBar ? c.wantLower : c.wantUpper)
                << c.name;
        }
    }
}

// The bar itself, as the operator clicks it: a page step to the left from 9 does not move it.
TEST_F(ThresholdDialogTest, TheBarWidgetFollowsTheRules)
{
    measure.SetThresholds(9, 150);
    CThresholdDlg dialog(&measure, &image, &image, &view, QRect(0, 0, 3, 2));
    // The expectation is registered before the dialog runs: the class name identifies the dialog,
    // the lambda acts on it while it is shown, and the given result ends it.
    prompts.expectDialog(QStringLiteral("CThresholdDlg"), QDialog::Rejected, [](QDialog &shown) {
        auto *lower = shown.findChild<QScrollBar *>(QString::number(CThresholdDlg::IdLowerBar));
        // triggerAction takes the same way through the slider as a click on the bar. Left to
        // itself, a QScrollBar would cut a page step of 10 from 9 to its minimum 0, so a value of
        // 9 shows that the dialog's own rule is applied.
        lower->triggerAction(QAbstractSlider::SliderPageStepSub);
        EXPECT_EQ(lower->value(), 9);
        lower->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(lower->value(), 8);
        auto *upper = shown.findChild<QScrollBar *>(QString::number(CThresholdDlg::IdUpperBar));
        // The lower bar stands at 8 here, so moving the upper to 0 has to pull it down by 8.
        upper->triggerAction(QAbstractSlider::SliderToMinimum);
        EXPECT_EQ(upper->value(), 0);
        EXPECT_EQ(lower->value(), 0) << "taken along";
        lower->triggerAction(QAbstractSlider::SliderToMaximum);
        EXPECT_EQ(lower->value(), 0) << "stops at the upper bar";
    });
    EXPECT_EQ(platform::Prompts::current().runDialog(dialog), QDialog::Rejected);
    // Cancel stores nothing.
    EXPECT_EQ(dialog.GetUpperThreshold(), 0);
    // The dialog works on thresholds of its own, which stand at 0 by now, while the measurement
    // still has the pair set before the dialog was made.
    EXPECT_EQ(measure.GetLowerThreshold(), 9);
    EXPECT_EQ(measure.GetUpperThreshold(), 150);
}

// "Calculate" stores the band and leaves the copy without the band in the measurement's bitmap.
TEST_F(ThresholdDialogTest, CalculateStoresTheBand)
{
    CThresholdDlg dialog(&measure, &image, &image, &view, QRect(0, 0, 3, 2));
    // The buffers are made first because the test also looks at the bitmap that the dialog leaves
    // behind.
    ASSERT_EQ(dialog.PreparePreview(), 1);
    prompts.expectDialog(QStringLiteral("CThresholdDlg"), QDialog::Accepted, [](QDialog &shown) {
        // The cast holds because the expectation names this class and the dialog run below is of
        // that type. One line step moves the lower threshold from 100 to 101.
        static_cast<CThresholdDlg &>(shown).OnHScroll(CThresholdDlg::LineRight, 0, CThresholdDlg::IdLowerBar);
    });
    EXPECT_EQ(platform::Prompts::current().runDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(measure.GetLowerThreshold(), 101);
    EXPECT_EQ(measure.GetUpperThreshold(), 150);
    // This pixel's mean of 130 lies inside the stored band 101 to 150, so a green of 130 instead
    // of 255 shows that the marking has been removed.
    EXPECT_EQ(measure.GetD2D1Bitmap().pixel(0, 0) & 0xFFFFFF, qRgb(140, 130, 120) & 0xFFFFFF);
}

// The 3 x 2 preview needs two rows of 12 bytes, 24 in all, which is over the limit of 10.
// PreparePreview then shows an error message, returns 0 and leaves the clipped copy empty.
TEST_F(ThresholdDialogTest, BuffersThatCannotBeHadAreReported)
{
    CThresholdDlg::SetBufferLimit(10);
    CThresholdDlg dialog(&measure, &image, &image, &view, QRect(0, 0, 3, 2));
    prompts.expectMessage(QStringLiteral("Out of memory when trying to allocate 32-bit buffers for the Thresholding function"))
        .withIcon(platform::Prompts::Icon::Error);
    EXPECT_EQ(dialog.PreparePreview(), 0);
    // The limit is static and would hold for later dialogs as well, so it goes back to the largest
    // size_t. The check before it is an EXPECT so that this line is reached even when that check
    // fails.
    CThresholdDlg::SetBufferLimit(std::size_t(-1));
    EXPECT_TRUE(dialog.GetClippedCopy().empty());
    EXPECT_TRUE(prompts.allConsumed());
}

// ---- The sheet

QPushButton *pageButton(QDialog &sheet, int id)
{
    // findChild searches the whole tree below the sheet, so a button is found although it sits on
    // a page and not directly on the sheet.
    return sheet.findChild<QPushButton *>(QString::number(id));
}

// Cancelling the sheet keeps every setting, even when an exclusion dialog inside it ended with OK.
TEST_F(ThresholdDialogTest, CancellingTheSheetKeepsTheSettings)
{
    // A copy, not a reference: it has to keep the old values for the comparison after the sheet
    // has closed.
    const CLabelMeasureSettings before = measure.GetSettings();
    CThresholdDlg dialog(&measure, &image, &image, &view, QRect(0, 0, 3, 2));
    prompts.expectDialog(QStringLiteral("CObjectAnalysisSheet"), QDialog::Rejected, [](QDialog &sheet) {
        sheet.findChild<QCheckBox *>(QStringLiteral("10260"))->setChecked(true);
        // Each click opens a dialog inside the running sheet and returns when that dialog has
        // ended. The expectations below are therefore in the order of the clicks, and all of them
        // are registered before OnSetup.
        pageButton(sheet, CCalculationSetupPage::IdExcludeArea)->click();
        pageButton(sheet, CCalculationSetupPage::IdExcludePosition)->click();
    });
    prompts.expectDialog(QStringLiteral("CExcludeAreaDlg"), QDialog::Accepted, [](QDialog &area) {
        child<QCheckBox>(area, CExcludeObjectDlg::IdExcludeSmaller)->setChecked(true);
        child<QLineEdit>(area, CExcludeObjectDlg::IdSmallerLimit)->setText(QStringLiteral("12.5"));
    });
    prompts.expectDialog(QStringLiteral("CExcludeObjectPositionDlg"), QDialog::Accepted, [](QDialog &position) {
        child<QCheckBox>(position, CExcludeObjectPositionDlg::IdTop)->setChecked(true);
    });
    dialog.OnSetup();
    // This proves that both inner dialogs were opened. If a button did nothing, the settings would
    // be unchanged for the wrong reason.
    EXPECT_TRUE(prompts.allConsumed()) << prompts.remaining().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(measure.GetSettings() == before);
}

// OK takes the exclusion dialogs' values; "Remove all criterias" then switches every exclusion off
// and keeps the limits typed.
TEST_F(ThresholdDialogTest, TheSheetTakesCriteriaAndRemoveAllKeepsTheLimits)
{
    // The unit is set before the sheet opens because the inner dialogs show it: squared for areas,
    // plain for lengths.
    image.SetUnit(QStringLiteral("\u00B5m"));
    image.SetPixelSize(0.5);
    CThresholdDlg dialog(&measure, &image, &image, &view, QRect(0, 0, 3, 2));
    prompts.expectDialog(QStringLiteral("CObjectAnalysisSheet"), QDialog::Accepted, [](QDialog &sheet) {
        pageButton(sheet, CCalculationSetupPage::IdExcludeArea)->click();
        pageButton(sheet, CCalculationSetupPage::IdExcludeFeret)->click();
        sheet.findChild<QCheckBox *>(QStringLiteral("10243"))->setChecked(true); // centre cross, included
        sheet.findChild<QCheckBox *>(QStringLiteral("10261"))->setChecked(true); // initially excluded
    });
    prompts.expectDialog(QStringLiteral("CExcludeAreaDlg"), QDialog::Accepted, [](QDialog &area) {
        auto *smallerUnit = child<QComboBox>(area, CExcludeObjectDlg::IdSmallerUnit);
        // A failed ASSERT leaves this lambda only; the test goes on after the dialog.
        ASSERT_EQ(smallerUnit->count(), 2);
        EXPECT_EQ(smallerUnit->itemText(0), QStringLiteral("\u00B5m\u00B2"));
        EXPECT_EQ(smallerUnit->itemText(1), QStringLiteral("Pixels"));
        // Index 1 is what m_nSmallerUnit is checked for below. The unit of the greater limit is
        // not touched and stays at 0, which shows that the two are stored separately.
        smallerUnit->setCurrentIndex(1);
        child<QCheckBox>(area, CExcludeObjectDlg::IdExcludeSmaller)->setChecked(true);
        // The stored value is later compared for equality, so the text has to come through with
        // all four decimals. The 9999999 typed below is the largest limit accepted.
        child<QLineEdit>(area, CExcludeObjectDlg::IdSmallerLimit)->setText(QStringLiteral("1234.5678"));
        child<QCheckBox>(area, CExcludeObjectDlg::IdExcludeGreater)->setChecked(true);
        child<QLineEdit>(area, CExcludeObjectDlg::IdGreaterLimit)->setText(QStringLiteral("9999999"));
    });
    prompts.expectDialog(QStringLiteral("CExcludeFerretLengthDlg"), QDialog::Accepted, [](QDialog &feret) {
        // The same id belongs to a QComboBox in the area dialog and to a QLabel here, where a
        // length has one unit and no choice.
        EXPECT_EQ(child<QLabel>(feret, CExcludeObjectDlg::IdSmallerUnit)->text(), QStringLiteral("\u00B5m"));
        EXPECT_EQ(child<QLabel>(feret, CExcludeObjectDlg::IdGreaterUnit)->text(), QStringLiteral("\u00B5m"));
        child<QCheckBox>(feret, CExcludeObjectDlg::IdExcludeGreater)->setChecked(true);
        child<QLineEdit>(feret, CExcludeObjectDlg::IdGreaterLimit)->setText(QStringLiteral("0.125"));
    });
    dialog.OnSetup();
    const CalculationSettingsType &taken = measure.GetCalculationSettings();
    EXPECT_EQ(taken.m_area.m_bExcludeSmaller, 1);
    EXPECT_EQ(taken.m_area.m_nSmallerUnit, 1);
    EXPECT_EQ(taken.m_area.m_nGreaterUnit, 0);
    EXPECT_EQ(taken.m_area.m_dSmaller, 1234.5678);
    EXPECT_EQ(taken.m_area.m_dGreater, 9999999.0);
    EXPECT_EQ(taken.m_feret.m_bExcludeGreater, 1);
    EXPECT_EQ(taken.m_feret.m_dGreater, 0.125);
    EXPECT_EQ(measure.GetCalculationShowSettings().m_bIncludedCenter, 1);
    EXPECT_EQ(measure.GetAdvancedCalculationSettings().m_bInitiallyExcluded, 1);

    // The dialogs open with what was stored; "Remove all criterias" and OK.
    prompts.expectDialog(QStringLiteral("CObjectAnalysisSheet"), QDialog::Accepted, [](QDialog &sheet) {
        // The area dialog is opened before everything is removed, so it can still show the
        // exclusion switched on along with its limit and unit.
        pageButton(sheet, CCalculationSetupPage::IdExcludeArea)->click();
        pageButton(sheet, CCalculationSetupPage::IdRemoveAll)->click();
    });
    // The area dialog is cancelled this time, so the exclusions found off below were cleared by
    // the sheet's button and not by this dialog.
    prompts.expectDialog(QStringLiteral("CExcludeAreaDlg"), QDialog::Rejected, [](QDialog &area) {
        EXPECT_EQ(child<QLineEdit>(area, CExcludeObjectDlg::IdSmallerLimit)->text(), QStringLiteral("1234.5678"));
        EXPECT_EQ(child<QComboBox>(area, CExcludeObjectDlg::IdSmallerUnit)->currentIndex(), 1);
        EXPECT_TRUE(child<QCheckBox>(area, CExcludeObjectDlg::IdExcludeSmaller)->isChecked());
    });
    dialog.OnSetup();
    const CalculationSettingsType &cleared = measure.GetCalculationSettings();
    EXPECT_EQ(cleared.m_area.m_bExcludeSmaller, 0);
    EXPECT_EQ(cleared.m_area.m_bExcludeGreater, 0);
    EXPECT_EQ(cleared.m_feret.m_bExcludeGreater, 0);
    EXPECT_EQ(cleared.m_area.m_dSmaller, 1234.5678);
    EXPECT_EQ(cleared.m_area.m_dGreater, 9999999.0);
    EXPECT_EQ(cleared.m_area.m_nSmallerUnit, 1);
    EXPECT_EQ(cleared.m_feret.m_dGreater, 0.125);
    EXPECT_TRUE(prompts.allConsumed());
}

// A limit outside 0 .. 9999999, or no number, is refused and the dialog stays open.
TEST_F(ThresholdDialogTest, ExclusionLimitsOutsideTheRangeAreRefused)
{
    const struct
    {
        const char *typed;
        const char *message;
    } refused[] = {{"10000000", "Enter a number between 0 and 9999999."},
                   {"-1", "Enter a number between 0 and 9999999."},
                   {"ten", "Enter a number."}};
    for (const auto &c : refused) {
        CExcludePerimeterDlg dialog(QStringLiteral("mm"));
        // The other limit gets a value beforehand, to show that a refused entry in one field
        // leaves it alone.
        dialog.m_dGreater = 5.0;
        prompts.expectDialog(QStringLiteral("CExcludePerimeterDlg"), QDialog::Accepted, [&](QDialog &shown) {
            child<QLineEdit>(shown, CExcludeObjectDlg::IdSmallerLimit)->setText(QString::fromLatin1(c.typed));
            // accept is called directly because the check of the fields takes place there. A
            // refusal shows the message and returns with the dialog still visible.
            shown.accept();
            EXPECT_TRUE(shown.isVisible()) << c.typed;
            // Zero is the lower end of the range and is valid, so the dialog can now end with the
            // expected OK.
            child<QLineEdit>(shown, CExcludeObjectDlg::IdSmallerLimit)->setText(QStringLiteral("0"));
        });
        prompts.expectMessage(QString::fromLatin1(c.message));
        EXPECT_EQ(platform::Prompts::current().runDialog(dialog), QDialog::Accepted);
        EXPECT_EQ(dialog.m_dSmaller, 0.0);
        EXPECT_EQ(dialog.m_dGreater, 5.0);
        EXPECT_TRUE(prompts.allConsumed()) << c.typed;
    }
}

} // namespace
