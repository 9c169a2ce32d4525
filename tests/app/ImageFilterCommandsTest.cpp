// The image filter, transformation and presentation commands as the operator reaches them: by
// command id through the main frame's router to the image view, with the parameter dialogs answered
// by a script. Every result is compared with the image library's own call on a copy of the image.
#include "ImageCommandsFixture.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/FilterConvolveDlg.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/imaging/FilterParameterObjects.h"
#include "libs/imaging/FilterRegistry.h"
#include "platform/ProfileStore.h"
#include "routine/commands/FilterSteps.h"
#include "routine/commands/StepCatalogue.h"
#include "view/CustomFilterAdjustmentsDlg.h"
#include "view/FilterDialogs.h"
#include "view/PreviewWnd.h"
#include "view/RescaleImageDlg.h"

#include "MessageRecorder.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>

using imagecommands::sampleImage;
using imagecommands::samePixels;
using ImageFilterCommandsTest = imagecommands::ImageCommandsTest;

namespace {

using Operation = std::function<int(CImageInfo &)>;

// Pairs a menu command id with the library call that should give the same pixels. The call works
// in place on the image it is handed, so a test passes it a copy of the start image and compares
// the two results.
struct OneStepCase
{
    int command;
    // Returns the library's own result, where 0 counts as failure. The one-step test asserts on
    // it, so a call that did nothing cannot pass as the expected image.
    Operation operation;
};

} // namespace

// Runs one table of commands through the same steps: set a new sample, work out the expected
// pixels on a copy, run the command, then compare the working image, the change stamp and the
// display. To cover another filter without a dialog, add a row.
TEST_F(ImageFilterCommandsTest, EveryOneStepFilterChangesTheImageAsItsLibraryOperation)
{
    // BlackAndWhiteFilter takes a source image as its first argument, so the lambda passes the
    // image itself to filter it in place, as the other calls do. The three ones switch on all
    // three channels.
    const OneStepCase cases[] = {
        {40739, [](CImageInfo &i) { return i.BlackAndWhiteFilter(i, 1, 1, 1); }},
        {40823, [](CImageInfo &i) { return i.GrayScaleAverageFilter(); }},
        {40738, [](CImageInfo &i) { return i.Invert(); }},
        {40753, [](CImageInfo &i) { return i.EdgeHorizontal(); }},
        {40731, [](CImageInfo &i) { return i.EdgeVertical(); }},
        {40732, [](CImageInfo &i) { return i.Gradient(); }},
        {40735, [](CImageInfo &i) { return i.Kirsh(); }},
        {40736, [](CImageInfo &i) { return i.Laplacian1(); }},
        {40737, [](CImageInfo &i) { return i.Laplacian2(); }},
        {40744, [](CImageInfo &i) { return i.Prewitt(); }},
        {40745, [](CImageInfo &i) { return i.Sharpening1(); }},
        {40746, [](CImageInfo &i) { return i.Sharpening2(); }},
        {40750, [](CImageInfo &i) { return i.Sobel(); }},
    };
    for (const OneStepCase &c : cases) {
        // The loop shares its assertions among all rows, so without this trace a failure would not
        // tell which command it belongs to.
        SCOPED_TRACE(c.command);
        // A new sample for each row keeps the filters from piling up on one another. It also stays
        // unaltered until the end of the pass, where it serves to show that the filter did
        // something.
        const CImageInfo start = sampleImage();
        view->SetImage(&start, 1, 1);
        EXPECT_TRUE(state(c.command).enabled);
        // Read after SetImage and before the command, so a later stamp can come only from the
        // command and not from loading the sample.
        const std::uint64_t stamp = view->GetImage()->GetLastChanged();
        CImageInfo expected = start;
        ASSERT_NE(c.operation(expected), 0);
        ASSERT_TRUE(run(c.command));
        EXPECT_TRUE(samePixels(working(), expected));
        // Guards the comparison above: if the command and the library call both left the pixels
        // alone, they would match each other and prove nothing.
        EXPECT_FALSE(samePixels(working(), start)) << "the filter changed nothing";
        EXPECT_GT(view->GetImage()->GetLastChanged(), stamp);
        // The display shows the filtered pixels.
        EXPECT_TRUE(samePixels(*view->GetDisplayImage(), expected));
    }
}

// All eleven commands open a dialog with the same object name, so the window title is what tells
// them apart. The script sets 3 cycles and the expected image comes from the library call with the
// same 3.
TEST_F(ImageFilterCommandsTest, TheCyclesFiltersTakeTheNumberFromTheirDialog)
{
    struct Case
    {
        int command;
        const char *caption;
        Operation operation;
    };
    // The 3 in these calls must stay equal to the value the script sets on the trackbar below. It
    // differs from the default of 1, so a command that ignored the dialog would give other pixels.
    const Case cases[] = {
        {40729, "Delineate", [](CImageInfo &i) { return i.Delineate(3); }},
        {40733, "Dilate", [](CImageInfo &i) { return i.Dilate(3); }},
        {40734, "Erode", [](CImageInfo &i) { return i.Erode(3); }},
        {40741, "Maximum", [](CImageInfo &i) { return i.Maximum(3); }},
        {40742, "Median", [](CImageInfo &i) { return i.Median(3); }},
        {40743, "Minimum", [](CImageInfo &i) { return i.Minimum(3); }},
        {40747, "Smooth", [](CImageInfo &i) { return i.Smooth(3); }},
        {40748, "Smooth horizontal", [](CImageInfo &i) { return i.SmoothHorizontal(3); }},
        {40749, "Smooth vertical", [](CImageInfo &i) { return i.SmoothVertical(3); }},
        {40751, "Thicken", [](CImageInfo &i) { return i.Thicken(3); }},
        {40752, "Thin", [](CImageInfo &i) { return i.Thin(3); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        const CImageInfo start = sampleImage();
        view->SetImage(&start, 1, 1);
        QString title;
        // No trackbar is expected to show -1, so the check against 1 fails if the script did not
        // get as far as reading it.
        int shownCycles = -1;
        // The script has to be in place before run(), because the command opens the dialog and the
        // lambda answers it while the command is still under way. The title and the value are
        // copied out since the dialog is used only inside the lambda.
        prompts.expectDialog(QStringLiteral("CNbrCyclesDlg"), QDialog::Accepted, [&](QDialog &dialog) {
            auto &cycles = static_cast<CFilterParameterDlg &>(dialog);
            title = cycles.windowTitle();
            shownCycles = cycles.GetTrackbar("cycles")->value();
            cycles.GetTrackbar("cycles")->setValue(3);
        });
        ASSERT_TRUE(run(c.command));
        EXPECT_EQ(title, QString::fromLatin1(c.caption));
        // From the second row on this also shows that the 3 accepted in the row before was not
        // carried over to the next command.
        EXPECT_EQ(shownCycles, 1) << "a new dialog opens with the default";
        CImageInfo expected = start;
        c.operation(expected);
        EXPECT_TRUE(samePixels(working(), expected));
    }
}

namespace {

// Where the middle of one rendering lies in another of the same size, as an offset from where it
// should lie (0, 0 when both show the same place), and how well it matches there (0 is exactly).
std::pair<QPoint, double> offsetOfMiddle(const QImage &shown, const QImage &beneath)
{
    // Both images are brought to three bytes per pixel, which is the layout CV_8UC3 describes
    // below. matchTemplate also needs its two inputs to be of the same type.
    const QImage a = shown.convertToFormat(QImage::Format_RGB888);
    const QImage b = beneath.convertToFormat(QImage::Format_RGB888);
    // The matrix borrows the QImage's memory without copying it, so the converted image must live
    // as long as the matrix. The line length is passed because QImage pads rows to four bytes: 101
    // pixels take 303 bytes of data but 304 bytes of row.
    const cv::Mat in(a.height(), a.width(), CV_8UC3, const_cast<uchar *>(a.constBits()), size_t(a.bytesPerLine()));
    const cv::Mat around(b.height(), b.width(), CV_8UC3, const_cast<uchar *>(b.constBits()), size_t(b.bytesPerLine()));
    // The border cut off on each side is also the largest shift that can be found, 20 pixels
    // either way. Both images must therefore be more than 40 pixels wide and high, or no middle is
    // left.
    constexpr int margin = 20;
    // For a 100 x 100 rendering this is the 60 x 60 block at (20, 20). Slid over the other
    // rendering it has 41 x 41 possible places, so the score matrix has that size.
    const cv::Mat middle = in(cv::Rect(margin, margin, in.cols - 2 * margin, in.rows - 2 * margin));
    cv::Mat scores;
    // With this measure a lower score is a better match, which is why the minimum and its place
    // are read below and the maximum is passed over.
    cv::matchTemplate(around, middle, scores, cv::TM_SQDIFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(scores, &best, nullptr, &at);
    // The block was cut at (margin, margin), so finding it there means no shift. A best place of
    // (23, 20) gives the offset (3, 0).
    return {QPoint(at.x - margin, at.y - margin), best};
}

} // namespace

// The preview window beside a filter dialog shows the part of the image that lies under it, so the
// operator judges the filter on what he sees there: with the view away from the screen's corner,
// zoomed and scrolled, and with the window left of the dialog or, at the screen's left edge, right of it.
TEST_F(ImageFilterCommandsTest, TheFilterPreviewShowsTheImageUnderItsWindow)
{
    // The view starts well right of the screen's left edge, as beside the Database Explorer.
    frame->resize(1400, 900);
    frame->move(320, 40);
    frame->show();
    // The screen positions worked out below hold only once the window is really shown, so the test
    // stops here if it is not.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    const CImageInfo large = sampleImage(1600, 1200);
    view->SetImage(&large, 1, 1);
    QCoreApplication::processEvents();
    // The view's rectangle in screen coordinates, taken once. It serves all the cases because the
    // frame is not moved or resized after this.
    const QRect viewOnScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
    // The cases place the dialog relative to the view and count on room to the left of it for the
    // preview window. If the layout left less than 300 pixels, the first two would no longer test
    // the left side.
    ASSERT_GE(viewOnScreen.left(), 300);

    struct Case {
        const char *where;
        double zoom;
        QPoint scroll;
        QPoint dialogInView; // the dialog's top-left, from the view's
    };
    // The last case undoes the view's own offset to reach the screen edge: with the view at x =
    // 320 the dialog goes to 320 - 320 = 0, which leaves no room on its left.
    const Case cases[] = {
        {"left of a dialog over the view, zoomed and scrolled", 1.5, {300, 200}, {420, 60}},
        {"left of a dialog near the view's left edge, the image at its corner", 1.0, {0, 0}, {120, 60}},
        {"right of a dialog at the screen's left edge", 1.5, {300, 200}, {-viewOnScreen.left(), 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        view->SetZoom(c.zoom);
        view->SetScrollPosition(c.scroll.x(), c.scroll.y(), 1);
        QCoreApplication::processEvents();
        QRect overlap;
        // Values that fail the checks below. If the script returns early because no preview is
        // visible or it does not overlap the view, these stay in place and the test cannot pass by
        // accident.
        std::pair<QPoint, double> found{QPoint(-99, -99), 1.0};
        prompts.expectDialog(QStringLiteral("CNbrCyclesDlg"), QDialog::Rejected, [&](QDialog &dialog) {
            // Moved, then no cycles: the preview is the image itself, taken where the window now is.
            dialog.move(viewOnScreen.topLeft() + c.dialogInView);
            static_cast<CFilterParameterDlg &>(dialog).GetTrackbar("cycles")->setValue(0);
            // Lets the move and the new trackbar value take effect before the preview is looked
            // at. Without it the grab could still show the block from the old position.
            QCoreApplication::processEvents();
            CPreviewWnd *preview = view->GetPreviewWindow();
            if (!preview || !preview->isVisible())
                return;
            // The part of the preview window that lies over the view, and the view beneath it.
            const QRect previewOnScreen = preview->geometry();
            // Both rectangles are in screen coordinates, so their intersection is the part of the
            // preview lying over the view. A preview that hangs over the view's edge is compared
            // only where there is image beneath it.
            overlap = previewOnScreen & viewOnScreen;
            if (overlap.isEmpty())
                return;
            // grab() expects the widget's own coordinates, so each widget's screen origin is
            // subtracted from the same overlap. The two pictures then cover the same screen area
            // and have the same size, as offsetOfMiddle requires.
            const QImage shown = preview->grab(QRect(overlap.topLeft() - previewOnScreen.topLeft(), overlap.size())).toImage();
            const QImage beneath = view->grab(QRect(overlap.topLeft() - viewOnScreen.topLeft(), overlap.size())).toImage();
            // Worked out while the dialog is still open, because the preview closes with it.
            found = offsetOfMiddle(shown, beneath);
        });
        ASSERT_TRUE(run(40742));
        // An empty overlap has width 0 and stops here, before the offsets are judged. The bound
        // also leaves at least 60 columns for the middle block once the margins are cut off.
        ASSERT_GE(overlap.width(), 100) << "the preview window lies over the image view";
        // Within a screen pixel: at a zoom of 1.5 the block starts on an image pixel, the window on a
        // screen pixel.
        EXPECT_LE(std::abs(found.first.x()), 1) << "the preview shows another part of the image than the one under it";
        EXPECT_LE(std::abs(found.first.y()), 1);
        // A small offset alone is not proof, since the search returns some best place even for
        // unrelated pictures. The score has to be near 0 as well.
        EXPECT_LT(found.second, 0.01);
    }
}

// Opens the same dialog twice with the same values, first cancelled and then accepted. The first
// pass shows that the values reach the preview alone, the second that they reach the working
// image.
TEST_F(ImageFilterCommandsTest, ThePreviewNeverTouchesTheWorkingImageAndCancelLeavesItAsItWas)
{
    const CImageInfo start = working();
    // The three flags start as false and are set inside the script, so the checks after the
    // command fail if the dialog did not open.
    bool previewShown = false;
    bool workingUntouched = false;
    bool previewFiltered = false;
    prompts.expectDialog(QStringLiteral("CLUTDlg"), QDialog::Rejected, [&](QDialog &dialog) {
        auto &lut = static_cast<CFilterParameterDlg &>(dialog);
        previewShown = view->IsPreviewWindowOpen() && view->GetPreviewWindow() && view->GetPreviewImage();
        lut.GetTrackbar("gamma")->setValue(250);
        lut.GetTrackbar("brightness")->setValue(40);
        // Has to be checked here, with the trackbars already moved and the dialog still open.
        // After Cancel an untouched image could also be one that had been changed and then
        // restored.
        workingUntouched = samePixels(working(), start);
        // What the view shows beside the dialog is its source through the dialog's values.
        CImageInfo expected = *lut.GetPreviewSource();
        expected.LookupTable(250, 40, 1);
        // The expected image is made from the dialog's own preview source, not from the working
        // image, because the preview covers the source block the dialog holds and may differ from
        // the whole image in size.
        previewFiltered = view->GetPreviewImage() && samePixels(*view->GetPreviewImage(), expected);
    });
    ASSERT_TRUE(run(40740));
    EXPECT_TRUE(previewShown);
    EXPECT_TRUE(workingUntouched);
    EXPECT_TRUE(previewFiltered);
    EXPECT_TRUE(samePixels(working(), start));
    EXPECT_FALSE(view->IsPreviewWindowOpen()) << "the preview closes with the dialog";

    // OK then filters the working image with the same values.
    prompts.expectDialog(QStringLiteral("CLUTDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        auto &lut = static_cast<CFilterParameterDlg &>(dialog);
        EXPECT_EQ(lut.GetTrackbar("gamma")->value(), 100) << "values are not kept from one command to the next";
        lut.GetTrackbar("gamma")->setValue(250);
        lut.GetTrackbar("brightness")->setValue(40);
        // The trackbar holds gamma in hundredths: position 250 reads as 2.50, and the 100 found on
        // opening stands for 1.00.
        EXPECT_EQ(lut.GetReadout("gamma"), QStringLiteral("2.50"));
    });
    ASSERT_TRUE(run(40740));
    CImageInfo expected = start;
    expected.LookupTable(250, 40, 1);
    EXPECT_TRUE(samePixels(working(), expected));
}

// Covers the path from the list entry to the library call, which takes the direction as text, and
// then the path where the library refuses that text.
TEST_F(ImageFilterCommandsTest, EmbossTakesTheDirectionAsTextAndABadDirectionIsReported)
{
    const CImageInfo start = working();
    QString direction;
    prompts.expectDialog(QStringLiteral("CEmbossDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        auto &emboss = static_cast<CFilterParameterDlg &>(dialog);
        EXPECT_EQ(emboss.GetChoice("direction")->currentText(), QStringLiteral("North"));
        const int index = emboss.GetChoice("direction")->findText(QStringLiteral("South-West"));
        emboss.GetChoice("direction")->setCurrentIndex(index);
        // setCurrentIndex does not emit activated(), which Qt sends only when the user picks an
        // entry. The signal is sent by hand so the dialog reacts as it would to the operator.
        emit emboss.GetChoice("direction")->activated(index);
        emboss.GetTrackbar("depth")->setValue(300);
        direction = emboss.GetValues().text("direction");
    });
    ASSERT_TRUE(run(40781));
    EXPECT_EQ(direction, QStringLiteral("South-West"));
    CImageInfo expected = start;
    ASSERT_NE(expected.Emboss(QStringLiteral("South-West"), 300), 0);
    EXPECT_TRUE(samePixels(working(), expected));

    // A direction the library refuses (a damaged routine value) gives the message and leaves the
    // pixels alone.
    const CImageInfo before = working();
    prompts.expectDialog(QStringLiteral("CEmbossDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        // Writes straight into the parameter object behind the dialog, since the list is not the
        // way to get a direction such as "Up" into it. The cast holds because this dialog edits an
        // emboss object.
        static_cast<CEmbossObject &>(static_cast<CFilterParameterDlg &>(dialog).GetObject()).direction =
            QStringLiteral("Up");
    });
    // Announced before the command runs, for the same reason as the dialog script: the message
    // appears while run() is still working.
    prompts.expectMessage(11433);
    ASSERT_TRUE(run(40781));
    EXPECT_TRUE(samePixels(working(), before));
}

// Four stages that build on one another: defaults on the first opening, values stored by OK, the
// stored values shown and then kept on Cancel, and a stored value beyond the range. Their order
// matters because each starts from the profile the last one left.
TEST_F(ImageFilterCommandsTest, SharpenRemembersTheAcceptedValuesInTheProfile)
{
    const CImageInfo start = working();
    prompts.expectDialog(QStringLiteral("CSharpenDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        auto &sharpen = static_cast<CFilterParameterDlg &>(dialog);
        // These three checks hold only if the profile has no differing Sharpen values when the
        // test starts.
        EXPECT_EQ(sharpen.GetTrackbar("amount")->value(), 100);
        EXPECT_EQ(sharpen.GetTrackbar("radius")->value(), 10);
        EXPECT_EQ(sharpen.GetTrackbar("threshold")->value(), 0);
        sharpen.GetTrackbar("amount")->setValue(250);
        sharpen.GetTrackbar("radius")->setValue(3);
        sharpen.GetTrackbar("threshold")->setValue(4);
    });
    ASSERT_TRUE(run(40435));
    CImageInfo expected = start;
    expected.UnsharpMask(250, 3, 4);
    EXPECT_TRUE(samePixels(working(), expected));
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    // The last argument is the fallback for a missing entry. It is 0 here, and none of the values
    // accepted above is 0, so an entry that was not written cannot pass.
    EXPECT_EQ(profile.readInt(QStringLiteral("Sharpen"), QStringLiteral("Amount"), 0), 250);
    EXPECT_EQ(profile.readInt(QStringLiteral("Sharpen"), QStringLiteral("Radius"), 0), 3);
    EXPECT_EQ(profile.readInt(QStringLiteral("Sharpen"), QStringLiteral("Threshold"), 0), 4);

    // The next run opens with them; Cancel leaves the profile and the image.
    const CImageInfo sharpened = working();
    prompts.expectDialog(QStringLiteral("CSharpenDlg"), QDialog::Rejected, [&](QDialog &dialog) {
        auto &sharpen = static_cast<CFilterParameterDlg &>(dialog);
        EXPECT_EQ(sharpen.GetTrackbar("amount")->value(), 250);
        // A value different from the stored 250, so that a Cancel which saved anyway would show up
        // in the profile check below.
        sharpen.GetTrackbar("amount")->setValue(20);
    });
    ASSERT_TRUE(run(40435));
    EXPECT_EQ(profile.readInt(QStringLiteral("Sharpen"), QStringLiteral("Amount"), 0), 250);
    EXPECT_TRUE(samePixels(working(), sharpened));

    // A damaged profile value is held to the trackbar's range.
    profile.writeInt(QStringLiteral("Sharpen"), QStringLiteral("Amount"), 90000);
    prompts.expectDialog(QStringLiteral("CSharpenDlg"), QDialog::Rejected, [&](QDialog &dialog) {
        // The stored 90000 comes back as 500, the top of the trackbar. It is read through
        // GetValues because those are the values the filter would be given, not just what the
        // slider shows.
        EXPECT_EQ(static_cast<CFilterParameterDlg &>(dialog).GetValues().number("amount"), 500);
    });
    ASSERT_TRUE(run(40435));
}

// Works the dialog by clicks, as the operator would, so the enabling and disabling of dependent
// buttons runs too. The expected image comes from one library call with the resulting choices.
TEST_F(ImageFilterCommandsTest, WatershedTakesItsFlagsAndRadioChoices)
{
    const CImageInfo start = working();
    prompts.expectDialog(QStringLiteral("CWatershedDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        auto &watershed = static_cast<CFilterParameterDlg &>(dialog);
        watershed.GetTrackbar("minVariation")->setValue(35);
        watershed.GetOption("eightConnected", 1)->click();
        watershed.GetOption("darkBackground", 1)->click();
        watershed.GetOption("straightLines", 1)->click();
        watershed.GetCheck("lines")->click(); // lines off: the line type buttons are disabled
        EXPECT_FALSE(watershed.GetOption("straightLines", 1)->isEnabled());
        // The second click turns the lines on again, so the filter runs with them as it did on
        // opening and the straight line choice made earlier still counts.
        watershed.GetCheck("lines")->click();
        EXPECT_TRUE(watershed.GetOption("straightLines", 1)->isEnabled());
        watershed.GetCheck("ignoreBackground")->click();
    });
    ASSERT_TRUE(run(40780));
    CImageInfo expected = start;
    ASSERT_NE(expected.WatershedFilter(35, 1, 1, 1, 1, 1, 0), 0);
    EXPECT_TRUE(samePixels(working(), expected));
}

// Enters a kernel of 3 by 1, tries to accept it with a divisor of 0, then corrects the divisor so
// the command can finish. The refusal and the result are thus seen in one run.
TEST_F(ImageFilterCommandsTest, ConvolveUsesTheEditedKernelAndRefusesADivisorOfZero)
{
    const CImageInfo start = working();
    bool stayedOpen = false;
    prompts.expectDialog(QStringLiteral("CFilterConvolveDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        auto &convolve = static_cast<CFilterConvolveDlg &>(dialog);
        // The size is set before the cells are filled, because it decides which cells the table
        // has. item() returns null for a cell without an item, so writing to (0, 2) needs the
        // third column first.
        convolve.GetWidthBox()->setValue(3);
        convolve.GetHeightBox()->setValue(1);
        QTableWidget *table = convolve.GetCoefficientTable();
        table->item(0, 0)->setText(QStringLiteral("-1"));
        table->item(0, 1)->setText(QStringLiteral("0"));
        table->item(0, 2)->setText(QStringLiteral("1"));
        convolve.GetAbsoluteCheck()->setChecked(true);
        convolve.GetDivisorBox()->setValue(0);
        // Called directly in the middle of the script, while the divisor is 0. The dialog must
        // still be visible afterwards, which the next line records.
        convolve.accept();
        stayedOpen = convolve.isVisible();
        // Puts a usable divisor back, since the script ends by accepting the dialog and that would
        // be refused again with 0.
        convolve.GetDivisorBox()->setValue(1);
    });
    ASSERT_TRUE(run(40730));
    EXPECT_TRUE(stayedOpen);
    // The same coefficients as typed into the table, row by row. The two ones at the end of the
    // library call match the divisor of 1 and the checked absolute value.
    const signed char kernel[] = {-1, 0, 1};
    CImageInfo expected = start;
    ASSERT_NE(expected.Convolve(3, 1, kernel, 1, 1), 0);
    EXPECT_TRUE(samePixels(working(), expected));
}

// Brings a simulated camera live, lets one answer through and then runs Invert. The command has to
// end live mode first and work on the frame that was grabbed.
TEST_F(ImageFilterCommandsTest, AFilterChosenWhileLiveActsOnTheFrozenFrame)
{
    app.machines->Add(std::make_unique<CSimulatedMicroscope>());
    bool changed = false;
    app.machines->SetActiveMachine(0, changed);
    // The cast relies on the microscope just added being machine 0, so no other machine may have
    // been added before it.
    auto *camera = static_cast<CSimulatedCamera *>(app.machines->GetMachine(0)->GetVideoInputUnit());
    // With answers held back the test itself decides when one is delivered, through ReleaseAnswer,
    // so the result does not depend on timing.
    camera->HoldAnswers(true);
    ASSERT_TRUE(run(40399)); // live
    ASSERT_TRUE(camera->IsLive());
    ASSERT_TRUE(camera->ReleaseAnswer());

    ASSERT_TRUE(run(40738));
    EXPECT_FALSE(camera->IsLive());
    // The width of the camera's frame shows that the filter worked on the grabbed image and not on
    // the one the view held before.
    EXPECT_EQ(view->GetImage()->GetWidth(), camera->GetFrameSize().width());
    // The grabbed frame, inverted: no pixel of the simulated specimen is white, so no inverted one is
    // black everywhere.
    double minimum = 0;
    double maximum = 0;
    // reshape(1) views the colour values as a single channel, so the maximum is taken over every
    // value of every pixel without copying the image.
    cv::minMaxLoc(view->GetImage()->mat().reshape(1), &minimum, &maximum);
    EXPECT_GT(maximum, 0);
}

// ---- Transformations

TEST_F(ImageFilterCommandsTest, FlipsAndRotationTurnTheBitplanesWithTheImage)
{
    struct Case
    {
        int command;
        Operation operation;
        // cv::flip goes by the sign and would take -2 as a flip about both axes, so the quarter
        // turn has to be picked out before that call.
        int rotateCode; // cv::flip code, or -2 for a clockwise quarter turn
    };
    // cv::flip with 1 reverses the columns and with 0 the rows. FlipX is therefore expected to
    // mirror left to right, and FlipY top to bottom.
    const Case cases[] = {
        {40424, [](CImageInfo &i) { return i.FlipX(); }, 1},
        {40845, [](CImageInfo &i) { return i.FlipY(); }, 0},
        {40425, [](CImageInfo &i) { return i.Rotate(90); }, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const CImageInfo start = sampleImage();
        view->SetImage(&start, 1, 1);
        // The pointer is used again after the command, so the test counts on the view keeping the
        // same buffer and changing its contents and size in place.
        CBitplaneBuffer *planes = view->GetBitplaneBuffer();
        ASSERT_TRUE(planes);
        // Removes the planes left from the row before, whose marks would otherwise mix with the
        // new ones.
        planes->ClearAllBitplanes();
        // Plane 1 on the bright rectangle's corner block, plane 3 on one pixel.
        for (int y = 30; y < 40; ++y)
            for (int x = 40; x < 55; ++x)
                planes->SetBitplaneValue(x, y, 0x1, true);
        // A single pixel in another plane, away from the block. The marks are not symmetrical, so
        // a turn the wrong way or a flip about the other axis puts them somewhere else.
        planes->SetBitplaneValue(200, 150, 0x4, true);
        // The inner matrix only looks at the buffer's 16-bit words, one per pixel. clone() is
        // needed because the command rewrites that memory and the words from before it are the
        // basis for the expected ones.
        cv::Mat words = cv::Mat(planes->GetHeight(), planes->GetWidth(), CV_16UC1, planes->GetBitplanes()).clone();
        cv::Mat expectedWords;
        if (c.rotateCode == -2)
            cv::rotate(words, expectedWords, cv::ROTATE_90_CLOCKWISE);
        else
            cv::flip(words, expectedWords, c.rotateCode);
        document.SetTool(0);

        ASSERT_TRUE(run(c.command));
        CImageInfo expected = start;
        c.operation(expected);
        EXPECT_TRUE(samePixels(working(), expected));
        // The sizes are settled first because the matrix below is laid over the buffer with them.
        // After the quarter turn width and height have changed places.
        ASSERT_EQ(planes->GetWidth(), working().GetWidth());
        ASSERT_EQ(planes->GetHeight(), working().GetHeight());
        const cv::Mat after(planes->GetHeight(), planes->GetWidth(), CV_16UC1, planes->GetBitplanes());
        // The infinity norm is the largest difference between two words, so 0 means that all
        // planes match at every pixel.
        EXPECT_EQ(cv::norm(after, expectedWords, cv::NORM_INF), 0);
    }
}

TEST_F(ImageFilterCommandsTest, FourRotationsRestoreTheImageAndTheFirstDiscardsTheOverlays)
{
    const CImageInfo start = working();
    // The ratio of 2.0 makes horizontal and vertical calibration differ. With equal scales, a turn
    // that swapped the pixel counts but not the calibration would go unnoticed.
    view->GetImage()->SetPixelSize(0.5);
    view->GetImage()->SetXYRatio(2.0);
    const double width = view->GetImage()->GetCalibratedWidth();
    const double height = view->GetImage()->GetCalibratedHeight();
    ASSERT_TRUE(run(40425));
    EXPECT_EQ(working().GetWidth(), start.GetHeight());
    // Calibrated lengths stay true: the turned image is as long as the original was high.
    EXPECT_NEAR(view->GetImage()->GetCalibratedWidth(), height, 1e-9);
    EXPECT_NEAR(view->GetImage()->GetCalibratedHeight(), width, 1e-9);
    // Counts from 1 because the first turn was made above, where the size and calibration were
    // checked. Three more make 4 x 90 = 360 degrees.
    for (int turn = 1; turn < 4; ++turn)
        ASSERT_TRUE(run(40425));
    EXPECT_TRUE(samePixels(working(), start));
}

// The same pattern as the one-step filters, with a new sample per command, but comparing the
// working image alone.
TEST_F(ImageFilterCommandsTest, EqualisationsMatchTheLibrary)
{
    const OneStepCase cases[] = {
        {40383, [](CImageInfo &i) { return i.HistogramEqualize(); }},
        {40384, [](CImageInfo &i) { return i.MinMaxEqualize(); }},
    };
    for (const OneStepCase &c : cases) {
        SCOPED_TRACE(c.command);
        const CImageInfo start = sampleImage();
        view->SetImage(&start, 1, 1);
        ASSERT_TRUE(run(c.command));
        CImageInfo expected = start;
        c.operation(expected);
        EXPECT_TRUE(samePixels(working(), expected));
    }
}

TEST_F(ImageFilterCommandsTest, ResizeScalesImageAndPlanesByTheFactor)
{
    // Odd sizes show which way the halves go: 50 % of 1001 x 751 is 500.5 x 375.5, and the checks
    // below expect 500 x 375, so the fraction is dropped.
    const CImageInfo start = sampleImage(1001, 751);
    view->SetImage(&start, 1, 1);
    CBitplaneBuffer *planes = view->GetBitplaneBuffer();
    for (int y = 100; y < 300; ++y)
        for (int x = 200; x < 600; ++x)
            planes->SetBitplaneValue(x, y, 0x2, true);
    QString current;
    QString shown;
    prompts.expectDialog(QStringLiteral("CRescaleImageDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        auto &rescale = static_cast<CRescaleImageDlg &>(dialog);
        current = rescale.GetCurrentSizeText();
        rescale.GetFactorBox()->setValue(50);
        // Read after the factor was set, so it also shows that the dialog updates its text at once
        // and announces the size the image really gets.
        shown = rescale.GetNewSizeText();
    });
    ASSERT_TRUE(run(40000));
    EXPECT_EQ(current, QStringLiteral("1001x751"));
    EXPECT_EQ(shown, QStringLiteral("500x375"));
    ASSERT_EQ(working().GetWidth(), 500);
    ASSERT_EQ(working().GetHeight(), 375);
    CImageInfo expected = start;
    // The library is given the target size and not the factor, so the comparison also ties the
    // command to the size the dialog showed.
    expected.Rescale(500, 375);
    EXPECT_TRUE(samePixels(working(), expected));
    ASSERT_EQ(planes->GetWidth(), 500);
    ASSERT_EQ(planes->GetHeight(), 375);
    // The marked block is now about half its size: 200 x 100 words.
    int set = 0;
    for (int i = 0; i < 500 * 375; ++i)
        set += (planes->GetBitplanes()[i] & 0x2) ? 1 : 0;
    // The block was 400 x 200 and should now cover about 20000 words. The tolerance of 600 is the
    // length of its outline, one pixel of rounding all the way round.
    EXPECT_NEAR(set, 200 * 100, 2 * (200 + 100));
    // Words are stored row by row, so this is x = 200, y = 100. The halved block spans about 100
    // to 300 across and 50 to 150 down, which puts the point in its middle, while (10, 10) below
    // is well outside.
    EXPECT_TRUE(planes->GetBitplanes()[100 * 500 + 200] & 0x2);
    EXPECT_FALSE(planes->GetBitplanes()[10 * 500 + 10] & 0x2);

    // Factor 100 keeps the size and does nothing.
    const CImageInfo before = working();
    const std::uint64_t stamp = view->GetImage()->GetLastChanged();
    // No lambda is given, so the dialog is accepted just as it opened.
    prompts.expectDialog(QStringLiteral("CRescaleImageDlg"), QDialog::Accepted);
    ASSERT_TRUE(run(40000));
    // Equal pixels would not rule out a rescale to the same size. The unchanged stamp shows that
    // the image was not touched at all.
    EXPECT_EQ(view->GetImage()->GetLastChanged(), stamp);
    EXPECT_TRUE(samePixels(working(), before));
}

// Two refusals at different points: a size of 0 keeps the dialog open, while a size that is too
// large passes the dialog and is turned down by the command with a message.
TEST_F(ImageFilterCommandsTest, ResizeRefusesASizeWithoutPixelsAndOneBeyondTheImageLimit)
{
    // Small enough for 1 % to leave less than one pixel each way: 0.6 x 0.4, which becomes 0 x 0.
    const CImageInfo small = sampleImage(60, 40);
    view->SetImage(&small, 1, 1);
    bool stayedOpen = false;
    prompts.expectDialog(QStringLiteral("CRescaleImageDlg"), QDialog::Rejected, [&](QDialog &dialog) {
        auto &rescale = static_cast<CRescaleImageDlg &>(dialog);
        rescale.GetFactorBox()->setValue(1); // 0 x 0
        rescale.accept();
        stayedOpen = rescale.isVisible();
    });
    ASSERT_TRUE(run(40000));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(samePixels(working(), small));

    // 1000 % of a 3000 x 2500 image would need 2.25 GB: refused before anything is allocated.
    CImageInfo large;
    ASSERT_TRUE(large.InitImage(3000, 2500, 0));
    // Ten times 3000 x 2500 is 30000 x 25000, or 750 million pixels at three bytes each.
    view->SetImage(&large, 1, 1);
    prompts.expectDialog(QStringLiteral("CRescaleImageDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        static_cast<CRescaleImageDlg &>(dialog).GetFactorBox()->setValue(1000);
    });
    prompts.expectMessage(10899).withIcon(platform::Prompts::Icon::Error);
    ASSERT_TRUE(run(40000));
    EXPECT_EQ(working().GetWidth(), 3000);
}

// ---- Presentation filters

TEST_F(ImageFilterCommandsTest, PresentationCommandsToggleAndSwitchTheMode)
{
    const CImageInfo start = working();
    // The check mark follows the mode: 40698 stands for mode 0, where the view starts, and 40699
    // for mode 1.
    ASSERT_TRUE(state(40698).checked);
    ASSERT_TRUE(run(40699));
    EXPECT_EQ(view->GetPresentationFilter(), 1);
    EXPECT_TRUE(state(40699).checked);
    CImageInfo gray = start;
    gray.BlackAndWhiteFilter(gray, 1, 1, 1);
    // The filter shows in the display image, which is kept apart from the working image. That is
    // why the two are compared with different expectations here.
    EXPECT_TRUE(samePixels(*view->GetDisplayImage(), gray));
    EXPECT_TRUE(samePixels(working(), start)) << "a presentation filter leaves the working image";

    // The command for the mode already in force switches it off, so the second run goes back to 0.
    // Chosen from mode 2, as below, the same command goes to 1.
    ASSERT_TRUE(run(40699));
    EXPECT_EQ(view->GetPresentationFilter(), 0);
    ASSERT_TRUE(run(40701));
    EXPECT_EQ(view->GetPresentationFilter(), 2);
    ASSERT_TRUE(run(40699));
    EXPECT_EQ(view->GetPresentationFilter(), 1) << "grayscale while custom is on switches straight over";
    ASSERT_TRUE(run(40698));
    EXPECT_EQ(view->GetPresentationFilter(), 0);
    EXPECT_TRUE(samePixels(*view->GetDisplayImage(), start));
}

// Follows one window through its whole life, and each part starts from the settings the part
// before it left. Expected images are worked out anew from the unfiltered start, as the settings
// do not add up from one display to the next.
TEST_F(ImageFilterCommandsTest, CustomSetupShowsTheWindowAndItsValuesDriveTheDisplay)
{
    const CImageInfo start = working();
    ASSERT_TRUE(run(40700));
    EXPECT_EQ(view->GetPresentationFilter(), 2);
    CCustomFilterAdjustmentsDlg *dialog = view->GetCustomFilterDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(state(40700).checked);
    EXPECT_TRUE(view->IsPreviewWindowOpen());
    // The thumbnail preview: the whole image at 180 pixels wide.
    ASSERT_TRUE(dialog->GetPreviewSource());
    EXPECT_EQ(dialog->GetPreviewSource()->GetWidth(), 180);

    // With "Preview" on, a trackbar step shows at once in the view.
    dialog->GetTrackbar(CCustomFilterAdjustmentsDlg::Red)->setValue(100);
    // The readout is a share of the full 255: 100 / 255 is 39.2 %, shown as 39%.
    EXPECT_EQ(dialog->GetReadout(CCustomFilterAdjustmentsDlg::Red), QStringLiteral("39%"));
    CImageInfo expected;
    expected.ChangeColors(start, 100, 0, 0, 1.0, 0, 100, 1, 1, 1);
    EXPECT_TRUE(samePixels(*view->GetDisplayImage(), expected));
    EXPECT_TRUE(samePixels(working(), start));

    // With it off, the value is stored but the view waits for "Show".
    dialog->GetPreviewCheck()->click();
    // The value is stored although the view does not follow yet, so the settings show -255 while
    // the display still equals the image made with red alone. On this scale -255 reads as -50%.
    dialog->GetTrackbar(CCustomFilterAdjustmentsDlg::Brightness)->setValue(-255);
    EXPECT_EQ(view->GetCustomFilterSettings().brightness, -255);
    EXPECT_EQ(dialog->GetReadout(CCustomFilterAdjustmentsDlg::Brightness), QStringLiteral("-50%"));
    EXPECT_TRUE(samePixels(*view->GetDisplayImage(), expected));
    dialog->OnShow();
    expected.ChangeColors(start, 100, 0, 0, 1.0, -255, 100, 1, 1, 1);
    EXPECT_TRUE(samePixels(*view->GetDisplayImage(), expected));

    // The grayscale check converts with only the active channels.
    dialog->GetActiveCheck(0)->click();
    dialog->GetGrayscaleCheck()->click();
    dialog->OnShow();
    expected.ChangeColors(start, 100, 0, 0, 1.0, -255, 100, 0, 1, 1);
    // Works in place on the colours already changed by the line above, so the order matters: first
    // the adjustments, then the conversion from green and blue.
    expected.BlackAndWhiteFilter(expected, 0, 1, 1);
    EXPECT_TRUE(samePixels(*view->GetDisplayImage(), expected));

    // Reset keeps "Preview" as it is.
    dialog->OnReset();
    EXPECT_FALSE(dialog->GetPreviewCheck()->isChecked());
    EXPECT_EQ(view->GetCustomFilterSettings().gamma, 100);
    EXPECT_EQ(view->GetCustomFilterSettings().redActive, 1);
    EXPECT_EQ(view->GetCustomFilterSettings().blackAndWhite, 0);
    EXPECT_TRUE(samePixels(*view->GetDisplayImage(), start));

    // The command again hides it; the update closes the preview of a hidden window.
    ASSERT_TRUE(run(40700));
    EXPECT_FALSE(dialog->isVisible());
    // Asking for the state runs the command's update, and that is what closes the preview. This
    // line must therefore come before the check that the preview is gone.
    EXPECT_FALSE(state(40700).checked);
    EXPECT_FALSE(view->IsPreviewWindowOpen());
    ASSERT_TRUE(run(40700));
    EXPECT_EQ(view->GetCustomFilterDialog(), dialog) << "made once, then shown and hidden";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(view->IsPreviewWindowOpen());
    // Another mode hides the window at the next update.
    ASSERT_TRUE(run(40698));
    // Here too the update behind state() does the work: it hides the window, so the visibility is
    // checked after it.
    EXPECT_FALSE(state(40700).checked);
    EXPECT_FALSE(dialog->isVisible());
}

// Pins the mapping at both ends and in the middle, then shows where it does not return to its
// start. Position 46 and gamma 100 are a pair that does convert both ways.
TEST(CustomFilterGamma, TheTrackbarMappingIsLogarithmicAndNotExactBothWays)
{
    EXPECT_EQ(CCustomFilterAdjustmentsDlg::GammaFromPosition(46), 100);
    EXPECT_EQ(CCustomFilterAdjustmentsDlg::GammaFromPosition(0), 2);
    EXPECT_EQ(CCustomFilterAdjustmentsDlg::GammaFromPosition(92), 9898);
    EXPECT_EQ(CCustomFilterAdjustmentsDlg::PositionFromGamma(100), 46);
    // The two directions differ at the low end: position 7 gives gamma 3, but gamma 3 gives
    // position 10. Setting the slider from a stored gamma can thus move it.
    EXPECT_EQ(CCustomFilterAdjustmentsDlg::GammaFromPosition(7), 3);
    EXPECT_EQ(CCustomFilterAdjustmentsDlg::PositionFromGamma(3), 10);
    // The lowest seven positions all come back as 6. Position 0, for one, gives gamma 2, and gamma
    // 2 gives position 6.
    for (int position = 0; position <= 6; ++position)
        EXPECT_EQ(CCustomFilterAdjustmentsDlg::PositionFromGamma(CCustomFilterAdjustmentsDlg::GammaFromPosition(position)), 6);
}

// ---- Background correction

namespace {

// A device whose name and objective try to lead the background file out of its folder.
class HostileMachine : public CExternalMachine
{
public:
    HostileMachine()
        : CExternalMachine(QStringLiteral("../../etc/cam"))
    {
    }
    // Returns true so that the name is taken as valid, and gives the same one whatever index is
    // asked for. The slash and the line break both have to be replaced before the name can be part
    // of a file name.
    bool GetObjectiveName(QString &name, int) const override
    {
        name = QStringLiteral("/tmp/x\n10x");
        return true;
    }
};

} // namespace

// Checks the path first as text and then by use: the background is stored, its folder's
// permissions are read, and the correction runs from the stored file.
TEST_F(ImageFilterCommandsTest, TheBackgroundFileStaysInTheUsersOwnFolderWhateverTheDeviceIsCalled)
{
    app.machines->Add(std::make_unique<HostileMachine>());
    bool changed = false;
    app.machines->SetActiveMachine(0, changed);
    const QString path = ImageViewModel::GetBackgroundImagePath();
    // The expected folder hangs on XDG_CACHE_HOME, so the variable has to be set for the test run.
    const QString folder = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/lumaxis/Background");
    // path() is the directory part alone. Had a slash from the device or objective name survived,
    // the directory would be a different one.
    EXPECT_EQ(QFileInfo(path).path(), folder);
    // Dots, slashes and the line break each turn into an underscore. The six characters of
    // "../../" give the six underscores before "etc", and "/tmp/x\n10x" becomes "_tmp_x_10x".
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("LumaxisBackgroundImage______etc_cam_tmp_x_10x.tif"));

    // Correction is offered only once a background exists, so the command is disabled here and
    // enabled after 40867 has written the file. No such file may be left from an earlier run.
    EXPECT_FALSE(state(40868).enabled);
    ASSERT_TRUE(run(40867));
    EXPECT_TRUE(QFileInfo::exists(path));
    // The mask picks the read and write bits of group and others, and the result must be empty.
    // The owner's own bits are not judged.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
    EXPECT_TRUE(state(40868).enabled);

    // Correcting the same image by itself as background gives the library's result.
    const CImageInfo start = working();
    CImageInfo background;
    // Read back from the file and not taken from memory, so the expected result starts from the
    // same stored pixels as the command.
    ASSERT_TRUE(background.LoadImage(path));
    CImageInfo expected = start;
    ASSERT_TRUE(expected.BackgroundCorrection(background));
    ASSERT_TRUE(run(40868));
    EXPECT_TRUE(samePixels(working(), expected));
}

// Edits the title in a cancelled sheet, then title and text in an accepted one. The pixel size,
// image id and pixels must come through both unchanged.
TEST_F(ImageFilterCommandsTest, ImagePropertiesEditTheDescriptiveDataOnlyAfterOk)
{
    view->GetImage()->SetTitle(QStringLiteral("Weld 7"));
    view->GetImage()->SetPixelSize(0.5);
    const CImageInfo start = working();
    prompts.expectDialog(QStringLiteral("ImagePropertiesSheet"), QDialog::Rejected, [](QDialog &sheet) {
        // The field is found by its object name, so renaming it in the sheet breaks this script.
        sheet.findChild<QLineEdit *>(QStringLiteral("title"))->setText(QStringLiteral("changed"));
    });
    ASSERT_TRUE(run(40923));
    EXPECT_EQ(view->GetImage()->GetTitle(), QStringLiteral("Weld 7"));

    QString shownTitle;
    prompts.expectDialog(QStringLiteral("ImagePropertiesSheet"), QDialog::Accepted, [&](QDialog &sheet) {
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Image properties"));
        auto *title = sheet.findChild<QLineEdit *>(QStringLiteral("title"));
        shownTitle = title->text();
        title->setText(QStringLiteral("Weld 7, root"));
        sheet.findChild<QPlainTextEdit *>(QStringLiteral("infoText"))->setPlainText(QStringLiteral("etched 10 s"));
    });
    ASSERT_TRUE(run(40923));
    EXPECT_EQ(shownTitle, QStringLiteral("Weld 7"));
    EXPECT_EQ(view->GetImage()->GetTitle(), QStringLiteral("Weld 7, root"));
    EXPECT_EQ(view->GetImage()->GetInfoText(), QStringLiteral("etched 10 s"));
    EXPECT_DOUBLE_EQ(view->GetImage()->GetPixelSize(), 0.5);
    EXPECT_EQ(view->GetImage()->GetImageID(), start.GetImageID());
    EXPECT_TRUE(samePixels(working(), start));

    // While the image is live the command does nothing (no sheet is expected by the script).
    app.machines->Add(std::make_unique<CSimulatedMicroscope>());
    bool changed = false;
    app.machines->SetActiveMachine(0, changed);
    auto *camera = static_cast<CSimulatedCamera *>(app.machines->GetMachine(0)->GetVideoInputUnit());
    camera->HoldAnswers(true);
    ASSERT_TRUE(run(40399));
    ASSERT_TRUE(camera->IsLive());
    // run() still reports success while live, so the true result does not mean that a sheet was
    // opened.
    ASSERT_TRUE(run(40923));
}

// The update of the custom filter command closes the preview when its own window is hidden. The
// test makes sure it spares a preview that another dialog is using at that moment.
TEST_F(ImageFilterCommandsTest, AHiddenCustomFilterWindowLeavesTheFilterDialogsPreviewOpen)
{
    ASSERT_TRUE(run(40700));
    ASSERT_TRUE(run(40700)); // hidden, custom presentation still on
    ASSERT_EQ(view->GetPresentationFilter(), 2);
    // Called for its effect and not its answer: the update closes the preview left by the hidden
    // window, so the test starts with none open.
    state(40700);
    ASSERT_FALSE(view->IsPreviewWindowOpen());
    bool previewKept = false;
    prompts.expectDialog(QStringLiteral("CLUTDlg"), QDialog::Rejected, [&](QDialog &) {
        // The menu's update runs while the dialog is open.
        EXPECT_FALSE(state(40700).checked);
        // Read after the update on the line above and before the dialog ends, the only time at
        // which the update could have closed the dialog's preview.
        previewKept = view->IsPreviewWindowOpen();
    });
    ASSERT_TRUE(run(40740));
    EXPECT_TRUE(previewKept);
}

// Each registered filter's menu command and its routine step are made from one registration: the
// step given the values its dialog was left with changes the image as the command did.
TEST_F(ImageFilterCommandsTest, EveryRegisteredFilterGivesOneImageFromTheMenuAndFromItsStep)
{
    // Counts the filters really compared. Without the check at the end, an empty registry or one
    // where all entries are skipped would pass.
    int filters = 0;
    for (const filterregistry::Filter *filter : filterregistry::Filters()) {
        // A filter needs both a menu command and a step for the two to be compared, so entries
        // with one of them alone are passed over.
        if (filter->menu.command == 0 || !filter->step.className)
            continue;
        ++filters;
        SCOPED_TRACE(filter->step.className);
        const CImageInfo start = sampleImage();
        view->SetImage(&start, 1, 1);
        // Used as they are for a filter without parameters, which opens no dialog. Otherwise the
        // script replaces them with what the dialog ends up with.
        filterregistry::Values chosen = filterregistry::DefaultValues(*filter);
        if (!filter->parameters.empty()) {
            prompts.expectDialog(QString::fromLatin1(filter->dialog.objectName), QDialog::Accepted, [&](QDialog &d) {
                auto &dialog = static_cast<CFilterParameterDlg &>(d);
                // A third of the way up each trackbar, away from the defaults.
                for (const filterregistry::Parameter &parameter : filter->parameters) {
                    // Not every parameter has a trackbar, and those without one keep the dialog's
                    // default. The division drops the fraction: a range of 1 to 20 gives 1 + 19 /
                    // 3 = 7.
                    if (QSlider *slider = dialog.GetTrackbar(parameter.key))
                        slider->setValue(slider->minimum() + (slider->maximum() - slider->minimum()) / 3);
                }
                // Read back after all trackbars are set, so the step gets the values the dialog
                // holds and not those the script asked for.
                chosen = dialog.GetValues();
            });
        }
        ASSERT_TRUE(run(filter->menu.command));
        // A copy, because the view is given the start image again before the step runs.
        const CImageInfo byMenu = working();

        view->SetImage(&start, 1, 1);
        std::unique_ptr<CCmdObject> made = stepcatalogue::MakeStep(filter->step.className);
        // The cast checks that the catalogue made a registered filter step. Ownership stays with
        // made, which must outlive the use of step.
        auto *step = dynamic_cast<CRegisteredFilterCmd *>(made.get());
        ASSERT_NE(step, nullptr);
        // The values are in the order of the filter's parameters, so one index serves both. Number
        // and text are both handed over, without asking which of the two a parameter uses.
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            step->SetNumber(filter->parameters[i].key, chosen[i].number);
            step->SetText(filter->parameters[i].key, chosen[i].text);
        }
        // Receives the step's answer, so it has to exist before Execute and until the messages
        // have been delivered.
        MessageRecorder answers;
        step->Execute(answers.handle());
        // The answer travels through the message hub, so the hub has to run before the recorder is
        // looked at. Exactly one message, the completion, is accepted.
        platform::MessageHub::instance().runUntilIdle(100);
        EXPECT_EQ(answers.received, QStringList{QStringLiteral("CmdCompleted")});
        EXPECT_TRUE(samePixels(working(), byMenu));
    }
    EXPECT_GE(filters, 28);
}
