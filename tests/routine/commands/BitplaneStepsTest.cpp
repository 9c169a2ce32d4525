/*
 * Runs the bitplane steps of a routine against a fake view that holds a small image and a 16-bit
 * plane buffer, and compares planes, parameter texts and dialog results with values worked out by
 * OpenCV or by hand. A test usually draws masks into planes with setPlane, makes a step by class
 * name, sets its parameters by key, executes it through the fixture's run and reads the result
 * back with planeMask. Edits are scripted: the expected dialog is queued first, then the edit
 * opens it and the script fills it in. Two tests walk the whole operation table, so newly
 * registered operations are covered as well.
 */
#include "libs/bitplanes/widgets/BitplaneOperations.h"
#include "libs/imaging/BitplaneOperationRegistry.h"
#include "routine/commands/BitplaneSteps.h"
#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepTestDriver.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/Archive.h"
#include "platform/ClassRegistry.h"
#include "resources/StringTable.h"
#include "routine/commands/BitplaneEditSteps.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "view/ShowBitplanesDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QSpinBox>
#include <QToolButton>

#include <opencv2/imgproc.hpp>

#include <limits>

namespace {

using bitplaneoperations::BitplaneOperation;

// The drawings below use fixed coordinates up to column 21 and row 19, so a smaller plane would
// cut them off and change the expected results.
constexpr int W = 24;
constexpr int H = 20;

// One plane of a buffer as an 8-bit mask (255 set).
cv::Mat planeMask(const CBitplaneBuffer &buffer, int index)
{
    cv::Mat mask(buffer.GetHeight(), buffer.GetWidth(), CV_8UC1);
    // Each pixel is one word with a bit per plane, stored row by row. A word of 0x0005 gives 255
    // for index 0 and index 2 and 0 for index 1.
    for (int y = 0; y < buffer.GetHeight(); ++y)
        for (int x = 0; x < buffer.GetWidth(); ++x)
            mask.at<uchar>(y, x) = (buffer.GetBitplanes()[y * buffer.GetWidth() + x] >> index) & 1 ? 255 : 0;
    return mask;
}

// Passes every pixel, the clear ones as false, so what the plane held before does not show
// through. The buffer takes the plane as a bit, 1 << index, not as an index. The mask must be
// 8-bit and at least as large as the buffer, since at() is read for each buffer pixel.
void setPlane(CBitplaneBuffer &buffer, int index, const cv::Mat &mask)
{
    for (int y = 0; y < buffer.GetHeight(); ++y)
        for (int x = 0; x < buffer.GetWidth(); ++x)
            buffer.SetBitplaneValue(x, y, 1 << index, mask.at<uchar>(y, x) != 0);
}

cv::Mat blank()
{
    return cv::Mat::zeros(H, W, CV_8UC1);
}

// Three objects well inside the planes: a 6 x 5 block, a 3 x 3 square and a ring with a hole.
cv::Mat objects()
{
    cv::Mat m = blank();
    cv::rectangle(m, cv::Rect(3, 3, 6, 5), 255, cv::FILLED);
    cv::rectangle(m, cv::Rect(14, 3, 3, 3), 255, cv::FILLED);
    cv::rectangle(m, cv::Rect(12, 10, 7, 7), 255, cv::FILLED);
    // Must come after the 7 x 7 square, which would otherwise cover the hole. The ring keeps 49 -
    // 9 = 40 pixels, a count that the size tests rely on.
    cv::rectangle(m, cv::Rect(14, 12, 3, 3), 0, cv::FILLED);
    return m;
}

// Pixels outside the image count as 0 here. OpenCV's default border value would instead keep the
// outside from eroding an object at the edge.
cv::Mat morph(int op, const cv::Mat &in, int shape, int iterations)
{
    cv::Mat out;
    cv::morphologyEx(in, out, op, cv::getStructuringElement(shape, cv::Size(3, 3)), cv::Point(-1, -1), iterations,
                     cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

// The comparison gives 255 where the masks differ, so a count of 0 means equal. Both masks need
// the same size and a single channel, as countNonZero takes no more.
bool same(const cv::Mat &a, const cv::Mat &b)
{
    return cv::countNonZero(a != b) == 0;
}

// The fixture joins the fake view to its own planes, with a grey image and a region of interest
// that covers everything. GoogleTest builds a new one for each test, so planes, prompts and driver
// answers do not carry over between tests.
class BitplaneSteps : public ::testing::Test
{
protected:
    BitplaneSteps()
    {
        services.view.image.InitImage(W, H, RGB(100, 100, 100));
        services.view.bitplanes = &planes;
        services.view.roi = QRect(0, 0, W, H);
    }
    // Members are destroyed in reverse order, so planes goes before services. The view's pointer
    // is cleared first so that it does not outlive the buffer it points to.
    ~BitplaneSteps() override { services.view.bitplanes = nullptr; }

    // Runs a step on the view's planes as a routine does: 1 when it completed, 0 when it was
    // cancelled, -1 for any other answer.
    int run(CCmdObject &step)
    {
        // The recorder is local, so a run sees only its own answers, and the hub has to run before
        // they are read. Exactly one answer is accepted: a step that answers twice, or not at all,
        // ends in the failure below.
        MessageRecorder answers{describeMessage};
        step.Execute(answers.handle());
        platform::MessageHub::instance().runUntilIdle(1000);
        if (answers.received == QStringList{QStringLiteral("CmdCompleted(0,0)")})
            return 1;
        if (answers.received.size() == 1 && answers.received.front().startsWith(QLatin1String("CmdCancelled")))
            return 0;
        ADD_FAILURE() << answers.received.join(QLatin1Char(' ')).toStdString();
        return -1;
    }

    ScriptedPromptsGuard prompts;
    FakeStepServices services;
    StepTestDriver driver;
    CBitplaneBuffer planes{W, H};
};

// A new step of a registered operation, by its class name.
std::unique_ptr<CRegisteredBitplaneCmd> step(const char *className)
{
    // An unknown class name is recorded as a failure but still returned as null, because EXPECT
    // does not stop the test. A caller that uses the step in a loop over cases therefore asserts
    // on it before the first call.
    std::unique_ptr<CRegisteredBitplaneCmd> made = MakeBitplaneStep(className);
    EXPECT_NE(made, nullptr) << className;
    return made;
}

bool hasParameter(const BitplaneOperation &operation, const char *key)
{
    // Keys are compared by their characters with qstrcmp; == would compare the addresses of two
    // literals.
    for (const registration::Parameter &parameter : operation.parameters)
        if (qstrcmp(parameter.key, key) == 0)
            return true;
    return false;
}

} // namespace

TEST_F(BitplaneSteps, EveryKernelStepOfTheTableNamesItselfAndRuns)
{
    for (const BitplaneOperation *row : bitplaneoperations::Operations()) {
        if (!hasParameter(*row, "kernel"))
            continue;
        SCOPED_TRACE(row->step.className);
        std::unique_ptr<CCmdObject> step = makeStep(row->step.className);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->GetName(), registration::StepName(row->step));
        EXPECT_EQ(step->GetCategory(), CCmdObject::CategoryBitplaneOperators);
        EXPECT_FALSE(step->NeedsInteractiveEdit());
        // A new step: kernel 1 and one cycle.
        const QString text = step->GetParameterText();
        EXPECT_TRUE(text.contains(QStringLiteral("3x3 hexagonal kernel for 1 cycles"))) << text.toStdString();
        driver.answers.clear();
        // The driver keeps the steps of earlier rounds, so the new step's index is the count taken
        // before it is appended. After the move the local pointer is empty, which is why name,
        // category and text are checked first.
        const int row_ = driver.stepCount();
        driver.append(std::move(step));
        driver.execute(row_);
        EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});
    }
}

// Every registered operation's step: its name and its dialog are the registration's, the dialog the
// menu command opens (the size and feature steps open it on the view's planes and image).
TEST_F(BitplaneSteps, EveryRegisteredStepIsNamedAndEditedAsItsRegistrationSays)
{
    for (const BitplaneOperation *operation : bitplaneoperations::Operations()) {
        const BitplaneOperation &row = *operation;
        if (row.menu.command == 0)
            continue; // an abstract base: its edit is the test below
        SCOPED_TRACE(row.step.className);
        std::unique_ptr<CCmdObject> step = makeStep(row.step.className);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->GetName(), registration::StepName(row.step));
        EXPECT_EQ(step->GetCategory(), CCmdObject::CategoryBitplaneOperators);
        const bool onView = step->NeedsInteractiveEdit();
        EXPECT_EQ(onView, row.editOnImage);
        // Queued before the edit begins, because the dialog is checked and rejected from within
        // the edit call. The cast below is not checked at run time: it needs each registered
        // dialog to derive from CBitplaneOperatorDlg.
        prompts.expectDialog(QString::fromLatin1(row.dialog.objectName), QDialog::Rejected, [&](QDialog &dialog) {
            EXPECT_EQ(dialog.windowTitle(), registration::DialogTitle(row.dialog));
            const auto &op = static_cast<CBitplaneOperatorDlg &>(dialog);
            EXPECT_EQ(op.GetBitplaneBuffer() != nullptr, onView);
        });
        driver.answers.clear();
        // A step edited on the view is called directly, with an empty window handle, and only its
        // dialog is checked. The others go through the driver, which also shows the answer they
        // post.
        if (onView) {
            step->EditOnImage(platform::WindowHandle{});
        } else {
            const int at = driver.stepCount();
            driver.append(std::move(step));
            EXPECT_FALSE(driver.edit(at));
            EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
        }
        // Without this a step that opened no dialog would pass, since the checks inside the lambda
        // would never have run.
        EXPECT_TRUE(prompts.allConsumed());
    }
}

TEST_F(BitplaneSteps, KernelStepsGiveWhatOpenCVGivesForTheSameKernel)
{
    struct Case
    {
        const char *className;
        int kernel;
        int cycles;
        int destination; // -1: the source itself
        std::function<cv::Mat(const cv::Mat &)> expected;
    };
    // Kernel 0 is compared with OpenCV's full 3 x 3 square and kernel 3 with its 3 x 3 cross. The
    // delta cases expect just the pixels that changed: eroding the 6 x 5 block leaves 4 x 3 = 12
    // of its 30 pixels, so its delta has 18. Plain subtraction works because an eroded mask lies
    // inside the source and a dilated one contains it.
    const Case cases[] = {
        {"CCmdBitplaneErode", 0, 1, -1, [](const cv::Mat &m) { return morph(cv::MORPH_ERODE, m, cv::MORPH_RECT, 1); }},
        {"CCmdBitplaneDilate", 3, 2, -1, [](const cv::Mat &m) { return morph(cv::MORPH_DILATE, m, cv::MORPH_CROSS, 2); }},
        {"CCmdBitplaneOpen", 0, 1, -1, [](const cv::Mat &m) { return morph(cv::MORPH_OPEN, m, cv::MORPH_RECT, 1); }},
        {"CCmdBitplaneClose", 0, 1, -1, [](const cv::Mat &m) { return morph(cv::MORPH_CLOSE, m, cv::MORPH_RECT, 1); }},
        {"CCmdBitplaneDeltaErode", 0, 1, 4,
         [](const cv::Mat &m) { return m - morph(cv::MORPH_ERODE, m, cv::MORPH_RECT, 1); }},
        {"CCmdBitplaneDeltaDilate", 3, 1, 4,
         [](const cv::Mat &m) { return morph(cv::MORPH_DILATE, m, cv::MORPH_CROSS, 1) - m; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.className);
        planes.ClearAllBitplanes();
        setPlane(planes, 2, objects());
        std::unique_ptr<CRegisteredBitplaneCmd> made = step(c.className);
        ASSERT_NE(made, nullptr);
        made->SetNumber("source", 2);
        made->SetNumber("kernel", c.kernel);
        made->SetNumber("cycles", c.cycles);
        made->SetNumber("destination", c.destination);
        EXPECT_EQ(run(*made), 1);
        // With destination -1 the result replaces the source in plane 2. The result is reported as
        // a mask of bits, so the delta cases, which write plane 4, give 1 << 4 = 16.
        const int written = c.destination < 0 ? 2 : c.destination;
        EXPECT_TRUE(same(planeMask(planes, written), c.expected(objects())));
        EXPECT_EQ(made->GetResultBitplanes(), 1 << written);
        if (written != 2) {
            EXPECT_TRUE(same(planeMask(planes, 2), objects())); // the source stays
        }
    }
}

TEST_F(BitplaneSteps, BySizeAndToEndChooseTheCycles)
{
    // The cycles the operators get "by size", as the step's call gives them.
    const BitplaneOperation &erodeOperation = *bitplaneoperations::ForStepClass("CCmdBitplaneErode");
    services.view.image.SetPixelSize(2.0);
    services.view.image.SetUnit(QStringLiteral("um"));
    const auto erodedCycles = [&](double size) {
        // Erosion of a 21-pixel-wide bar by n cycles of the rectangular kernel leaves 21 - 2n columns.
        CBitplaneOperators operators;
        // The bar covers columns 1 to 21 and rows 2 to 17. Each cycle also takes a row from its
        // top and bottom, so the middle row counted below, row 10, is still set after up to seven
        // cycles; beyond that the formula would no longer give the cycles.
        std::vector<std::uint16_t> words(std::size_t(W) * H, 0);
        for (int y = 2; y < H - 2; ++y)
            for (int x = 1; x < 22; ++x)
                words[std::size_t(y) * W + x] = 1;
        operators.SetBitplaneData(W, H, words.data());
        registration::Values values = bitplaneoperations::DefaultValues(erodeOperation);
        values.setNumber("kernel", 0);
        values.setNumber("bySize", 1);
        values.setReal("size", size);
        // The operation is run directly on operators that hold a copy of the words, not through a
        // step, so the view's planes stay out of this measurement. The image is passed because its
        // pixel size of 2.0 turns the size into cycles.
        EXPECT_NE(erodeOperation.run(operators, values, &services.view.image), 0);
        operators.GetBitplaneData(W, H, words.data());
        int columns = 0;
        for (int x = 0; x < W; ++x)
            columns += words[std::size_t(H / 2) * W + x] & 1;
        return (21 - columns) / 2;
    };
    EXPECT_EQ(erodedCycles(4.0), 2); // 4 / 2 x 1.25 = 2.5: two cycles
    EXPECT_EQ(erodedCycles(1.59), 0); // below 0.8 pixel widths: none
    // The first cycle begins at 0.8 pixel widths: 0.8 x 1.25 = 1, while 0.79 x 1.25 = 0.9875 is
    // cut to none.
    EXPECT_EQ(bitplaneoperations::CyclesForSize(0.8, 1.0), 1);
    EXPECT_EQ(bitplaneoperations::CyclesForSize(0.79, 1.0), 0);
    std::unique_ptr<CRegisteredBitplaneCmd> erode = step("CCmdBitplaneErode");
    erode->SetNumber("bySize", 1);
    EXPECT_TRUE(erode->GetParameterText().endsWith(QStringLiteral("for 1 cycles"))); // the text keeps the cycles

    std::unique_ptr<CRegisteredBitplaneCmd> thin = step("CCmdBitplaneThin");
    thin->SetNumber("toEnd", 1);
    EXPECT_EQ(thin->GetParameterText(), QStringLiteral("Plane(1) with 3x3 hexagonal kernel to end"));
    thin->SetNumber("kernel", 9);
    EXPECT_EQ(thin->GetParameterText(), QStringLiteral("Plane(1) with ?? kernel to end"));

    std::unique_ptr<CRegisteredBitplaneCmd> deltaThin = step("CCmdBitplaneDeltaThin");
    deltaThin->SetNumber("destination", 3);
    EXPECT_EQ(deltaThin->GetParameterText(), QStringLiteral("Plane(1) to Plane(4) with 3x3 hexagonal kernel for 1 cycles"));
    deltaThin->SetNumber("toEnd", 1);
    EXPECT_EQ(deltaThin->GetParameterText(), QStringLiteral("Plane(1) to Plane(4) with 3x3 hexagonal kernel to end"));

    // Thinning to the end leaves a skeleton that one more cycle does not change.
    setPlane(planes, 0, objects());
    // Puts a real kernel back after the 9 that was set for the text. The step still has toEnd set
    // from above, so this run goes on to the end, and only the second run is limited to one cycle.
    thin->SetNumber("kernel", 0);
    EXPECT_EQ(run(*thin), 1);
    const cv::Mat skeleton = planeMask(planes, 0);
    thin->SetNumber("toEnd", 0);
    thin->SetNumber("cycles", 1);
    EXPECT_EQ(run(*thin), 1);
    EXPECT_TRUE(same(planeMask(planes, 0), skeleton));
    // Needed beside the comparison above: a thinning that did nothing would also leave the plane
    // unchanged by one more cycle.
    EXPECT_LT(cv::countNonZero(skeleton), cv::countNonZero(objects()));
}

// An erode or dilate "by size" whose size is not a number (as a routine file may hold it) has no
// cycles to run: its run is cancelled, the planes unchanged, and its dialog does not take the size
// until a number is typed or "By size" is switched off.
TEST_F(BitplaneSteps, ASizeThatIsNotANumberIsRefusedByTheRunAndTheDialog)
{
    setPlane(planes, 0, objects());
    const std::vector<std::uint16_t> before(planes.GetBitplanes(), planes.GetBitplanes() + W * H);
    const QString refusal =
        QStringLiteral("The size is not a number, so no number of cycles can be worked out from it.");
    struct Case
    {
        const char *stepClass;
        const char *dialogClass;
        double size;
        bool keepBySize; // put right by typing a size of 2, else by switching "By size" off
    };
    // Infinity is refused with the same message as a NaN. Both ways out of the dialog are tried:
    // typing a size, which keeps "By size" on, and switching it off.
    const Case cases[] = {
        {"CCmdBitplaneErode", "CBitplaneOpDlgErode", std::numeric_limits<double>::quiet_NaN(), true},
        {"CCmdBitplaneDilate", "CBitplaneOpDlgDilate", std::numeric_limits<double>::quiet_NaN(), false},
        {"CCmdBitplaneErode", "CBitplaneOpDlgErode", std::numeric_limits<double>::infinity(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stepClass << " size " << c.size);
        std::unique_ptr<CRegisteredBitplaneCmd> made = step(c.stepClass);
        ASSERT_NE(made, nullptr);
        made->SetNumber("bySize", 1);
        made->SetReal("size", c.size);
        // The fixture's run is not used here because it returns only 0 for a cancelled step, while
        // this test also needs the reason given in the answer.
        MessageRecorder answers{describeMessage};
        made->Execute(answers.handle());
        platform::MessageHub::instance().runUntilIdle(1000);
        ASSERT_EQ(answers.received.size(), 1);
        EXPECT_TRUE(answers.received.front().startsWith(QLatin1String("CmdCancelled")));
        EXPECT_TRUE(answers.received.front().contains(refusal)) << answers.received.front().toStdString();
        EXPECT_EQ(std::vector<std::uint16_t>(planes.GetBitplanes(), planes.GetBitplanes() + W * H), before);

        bool refused = false;
        prompts.expectDialog(QString::fromLatin1(c.dialogClass), QDialog::Accepted, [&](QDialog &dialog) {
            EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("bySize"))->isChecked());
            EXPECT_EQ(dialog.findChild<QDoubleSpinBox *>(QStringLiteral("size"))->cleanText(), QString());
            // The script presses OK itself while the size is still bad. That first attempt must
            // bring up the refusal and leave the dialog open, which is noted in refused while the
            // dialog still exists. Only then is the size or the check box put right, so that the
            // Accepted given to expectDialog can close it.
            dialog.accept();
            refused = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            if (c.keepBySize)
                dialog.findChild<QDoubleSpinBox *>(QStringLiteral("size"))->setValue(2.0);
            else
                dialog.findChild<QCheckBox *>(QStringLiteral("bySize"))->setChecked(false);
        });
        // Queued before the edit, since the message appears during the accept() inside the
        // dialog's script.
        prompts.expectMessage(refusal).withIcon(platform::Prompts::Icon::Error);
        EXPECT_TRUE(made->Edit(answers.handle()));
        EXPECT_TRUE(prompts.allConsumed());
        EXPECT_TRUE(refused) << "the dialog stayed open";
        EXPECT_EQ(made->GetNumber("bySize"), c.keepBySize ? 1 : 0);
        if (c.keepBySize) {
            EXPECT_EQ(made->GetReal("size"), 2.0);
        }
    }
}

TEST_F(BitplaneSteps, KernelEditTakesBackOnlyWhatTheDialogOffers)
{
    CRegisteredBitplaneCmd &close = driver.add(step("CCmdBitplaneClose"));
    // The close step stores size and "by size" although its dialog does not offer them. Values
    // unlike the defaults show whether the edit leaves them alone.
    close.SetReal("size", 7.5);
    close.SetNumber("bySize", 1);
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgClose"), QDialog::Accepted, [](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QSpinBox *>(QStringLiteral("size")), nullptr);
        dialog.findChild<QSpinBox *>(QStringLiteral("cycles"))->setValue(4);
        auto *kernel = dialog.findChild<QComboBox *>(QStringLiteral("kernel"));
        // The kernel is picked by its text, and the step must then hold its number, here 2.
        kernel->setCurrentIndex(kernel->findText(QStringLiteral("5x5 octagon")));
        dialog.findChild<CSelectBitplaneCtrl *>(QStringLiteral("source"))->GetButton(5)->click(); // plane 6
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(close.GetNumber("cycles"), 4);
    EXPECT_EQ(close.GetNumber("kernel"), 2);
    EXPECT_EQ(close.GetNumber("source"), 5);
    EXPECT_EQ(close.GetReal("size"), 7.5); // kept and still stored
    EXPECT_EQ(close.GetNumber("bySize"), 1);
    EXPECT_TRUE(driver.answers.contains(QStringLiteral("EditCompleted(0,0)")));

    // Cancel: unchanged, "EditCancelled".
    driver.answers.clear();
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgClose"), QDialog::Rejected,
                         [](QDialog &dialog) { dialog.findChild<QSpinBox *>(QStringLiteral("cycles"))->setValue(9); });
    EXPECT_FALSE(driver.edit(0));
    EXPECT_EQ(close.GetNumber("cycles"), 4);
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});

    // OK without a change gives back exactly the values stored, also a kernel the dialog has no name for.
    close.SetNumber("kernel", 7);
    QByteArray before;
    {
        platform::Archive archive(&before);
        close.serialize(archive);
    }
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgClose"), QDialog::Accepted, [](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("kernel"))->currentText(), QStringLiteral("7 (unknown)"));
        EXPECT_TRUE(dialog.findChild<CSelectBitplaneCtrl *>(QStringLiteral("source"))->GetButton(5)->isChecked());
    });
    EXPECT_TRUE(driver.edit(0));
    QByteArray after;
    {
        platform::Archive archive(&after);
        close.serialize(archive);
    }
    // Comparing the serialized bytes covers each value the step stores at once, also those that
    // this test does not read by key.
    EXPECT_EQ(after, before);

    // An abstract base has no dialog: its edit is cancelled at once instead of waiting.
    driver.answers.clear();
    driver.add(step("CCmdBitplaneAllBinaryKernelsDelta"));
    EXPECT_FALSE(driver.edit(1));
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
}

TEST_F(BitplaneSteps, OneAndTwoPlaneStepsMatchBitLogic)
{
    cv::Mat first = objects();
    cv::Mat second = blank();
    // Columns 0 to 11 are set, so the block lies in both planes and the square and the ring in the
    // first only. With the rest of these columns and the empty area to their right, all four pairs
    // of bits occur, which tells the seven operators apart.
    cv::rectangle(second, cv::Rect(0, 0, 12, 20), 255, cv::FILLED);
    // The position in this array is the operator's number: or, and, xor, then their three
    // complements, and last first without second. On masks of 0 and 255 the ~ swaps the two
    // values, so each result is again a mask.
    const cv::Mat results[] = {first | second, first & second, first ^ second, ~(first | second),
                               ~(first & second), ~(first ^ second), first & ~second};
    for (int op = 0; op < 7; ++op) {
        SCOPED_TRACE(op);
        planes.ClearAllBitplanes();
        setPlane(planes, 0, first);
        setPlane(planes, 1, second);
        std::unique_ptr<CRegisteredBitplaneCmd> logic = step("CCmdBitplaneBinaryBoolean");
        logic->SetNumber("first", 0);
        logic->SetNumber("second", 1);
        logic->SetNumber("operator", op);
        logic->SetNumber("destination", 7);
        EXPECT_EQ(run(*logic), 1);
        EXPECT_TRUE(same(planeMask(planes, 7), results[op]));
    }

    // Plane 0 still holds the first mask, because each round of the loop sets it again and writes
    // its result to plane 7. The invert, copy and fill steps below rely on that.
    std::unique_ptr<CRegisteredBitplaneCmd> invert = step("CCmdBitplaneInvert");
    invert->SetNumber("source", 0);
    invert->SetNumber("destination", 3);
    EXPECT_EQ(run(*invert), 1);
    EXPECT_TRUE(same(planeMask(planes, 3), ~first));
    EXPECT_EQ(invert->GetParameterText(), QStringLiteral("Plane(1) to Plane(4)"));
    std::unique_ptr<CRegisteredBitplaneCmd> copy = step("CCmdBitplaneCopy");
    copy->SetNumber("destination", 5);
    EXPECT_EQ(run(*copy), 1);
    EXPECT_TRUE(same(planeMask(planes, 5), first));
    EXPECT_EQ(copy->GetParameterText(), QStringLiteral("Plane(1) to Plane(6) "));

    // Fill holes: the ring's hole is set, nothing else changes.
    std::unique_ptr<CRegisteredBitplaneCmd> fill = step("CCmdBitplaneFill");
    EXPECT_EQ(run(*fill), 1);
    cv::Mat filled = first.clone();
    cv::rectangle(filled, cv::Rect(14, 12, 3, 3), 255, cv::FILLED);
    EXPECT_TRUE(same(planeMask(planes, 0), filled));

    // Border elimination: only the edges whose flag is set count.
    planes.ClearAllBitplanes();
    cv::Mat edge = blank();
    cv::rectangle(edge, cv::Rect(0, 5, 3, 3), 255, cv::FILLED);    // on the left edge
    cv::rectangle(edge, cv::Rect(10, 0, 3, 3), 255, cv::FILLED);   // on the top edge
    cv::rectangle(edge, cv::Rect(10, 10, 3, 3), 255, cv::FILLED);  // inside
    setPlane(planes, 0, edge);
    std::unique_ptr<CRegisteredBitplaneCmd> border = step("CCmdBitplaneBorderElimination");
    // The other edges keep the step's defaults. The object on the left edge must go, while the one
    // on the top edge stays because its edge no longer counts.
    border->SetNumber("top", 0); // not the top
    EXPECT_EQ(run(*border), 1);
    cv::Mat kept = blank();
    cv::rectangle(kept, cv::Rect(10, 0, 3, 3), 255, cv::FILLED);
    cv::rectangle(kept, cv::Rect(10, 10, 3, 3), 255, cv::FILLED);
    EXPECT_TRUE(same(planeMask(planes, 0), kept));

    // Clear multiple: bitplanes 1 and 16, named in that order.
    planes.ClearAllBitplanes();
    setPlane(planes, 0, first);
    setPlane(planes, 15, first);
    setPlane(planes, 4, first);
    CCmdClearBitplanes clear;
    EXPECT_EQ(clear.GetParameterText(), QString());
    EXPECT_EQ(run(clear), 1); // an empty mask clears nothing
    EXPECT_EQ(cv::countNonZero(planeMask(planes, 0)), cv::countNonZero(first));
    // Bits 0 and 15 are set. The text counts planes from 1 and so names them 1 and 16; plane 4,
    // which is drawn but not in the mask, must survive.
    clear.m_nMask = 0x8001;
    EXPECT_EQ(clear.GetParameterText(), QStringLiteral("Plane(1), Plane(16)"));
    EXPECT_EQ(run(clear), 1);
    EXPECT_EQ(cv::countNonZero(planeMask(planes, 0)), 0);
    EXPECT_EQ(cv::countNonZero(planeMask(planes, 15)), 0);
    EXPECT_TRUE(same(planeMask(planes, 4), first));
}

TEST_F(BitplaneSteps, OutOfRangeIndexesAreRefusedAndChangeNothing)
{
    setPlane(planes, 0, objects());
    const std::vector<std::uint16_t> before(planes.GetBitplanes(), planes.GetBitplanes() + W * H);
    std::unique_ptr<CRegisteredBitplaneCmd> erode = step("CCmdBitplaneErode");
    // The buffer's words have 16 bits, so 15 is the last index and 16 the first one refused.
    erode->SetNumber("source", 16);
    EXPECT_EQ(run(*erode), 0);
    erode->SetNumber("source", 0);
    erode->SetNumber("kernel", 6);
    EXPECT_EQ(run(*erode), 0);
    EXPECT_EQ(erode->GetParameterText(), QStringLiteral("Plane(1) with ?? kernel for 1 cycles"));
    // A move with a destination out of range is refused rather than taken as "clear".
    std::unique_ptr<CRegisteredBitplaneCmd> move = step("CCmdBitplaneMoveByPixelSize");
    move->SetNumber("destination", 20);
    // The range 1 to 1000 takes in all three objects, so a move wrongly carried out as a clear
    // would empty plane 0 and show in the comparison at the end.
    move->SetNumber("firstSize", 1);
    move->SetNumber("secondSize", 1000);
    EXPECT_EQ(run(*move), 0);
    std::unique_ptr<CRegisteredBitplaneCmd> copy = step("CCmdBitplaneCopy");
    copy->SetNumber("source", -5);
    EXPECT_EQ(run(*copy), 0);
    // A plane index out of range leaves its name out of the text, so the text begins with the
    // blank before "to".
    EXPECT_EQ(copy->GetParameterText(), QStringLiteral(" to Plane(1) "));
    // One comparison after the last run is enough for all four refused runs, since nothing
    // restores the planes between them.
    EXPECT_EQ(std::vector<std::uint16_t>(planes.GetBitplanes(), planes.GetBitplanes() + W * H), before);
}

TEST_F(BitplaneSteps, ObjectsMoveOrClearBySizeAndIntersection)
{
    // Pixel counts of the three objects, from OpenCV's labelling.
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(objects(), labels, stats, centroids, 8);
    // Label 0 is the background, so three objects give a count of 4 and the areas are read from
    // label 1 on.
    ASSERT_EQ(count, 4);
    std::vector<int> areas;
    for (int i = 1; i < count; ++i)
        areas.push_back(stats.at<int>(i, cv::CC_STAT_AREA));
    ASSERT_EQ(areas, (std::vector<int>{30, 9, 40}));

    setPlane(planes, 0, objects());
    std::unique_ptr<CRegisteredBitplaneCmd> move = step("CCmdBitplaneMoveByPixelSize");
    move->SetNumber("source", 0);
    move->SetNumber("destination", 2);
    // The limits are sorted to 9 and 35 and both ends belong to the range: the square with exactly
    // 9 pixels and the block with 30 are moved, the ring with 40 stays.
    move->SetNumber("firstSize", 35); // either order
    move->SetNumber("secondSize", 9);
    EXPECT_EQ(move->GetParameterText(), QStringLiteral("Plane(1) to Plane(3), size (35 x 9)"));
    EXPECT_EQ(run(*move), 1);
    cv::Mat moved = blank();
    cv::rectangle(moved, cv::Rect(3, 3, 6, 5), 255, cv::FILLED);
    cv::rectangle(moved, cv::Rect(14, 3, 3, 3), 255, cv::FILLED);
    EXPECT_TRUE(same(planeMask(planes, 2), moved));
    EXPECT_TRUE(same(planeMask(planes, 0), objects() - moved));

    // The clear twin clears (destination -1: the operators get 0).
    planes.ClearAllBitplanes();
    setPlane(planes, 0, objects());
    std::unique_ptr<CRegisteredBitplaneCmd> clear = step("CCmdBitplaneClearByPixelSize");
    clear->SetNumber("destination", -1);
    // Equal limits select a single size, so only the 3 x 3 square is cleared.
    clear->SetNumber("firstSize", 9);
    clear->SetNumber("secondSize", 9);
    EXPECT_EQ(clear->GetName(), QStringLiteral("Clear objects, by pixel size"));
    EXPECT_EQ(clear->GetParameterText(), QStringLiteral("Plane(1), size (9 x 9)"));
    EXPECT_EQ(run(*clear), 1);
    cv::Mat small = blank();
    cv::rectangle(small, cv::Rect(14, 3, 3, 3), 255, cv::FILLED);
    EXPECT_TRUE(same(planeMask(planes, 0), objects() - small));

    // Chord size: the longest run along a row or column (6, 3 and 7).
    planes.ClearAllBitplanes();
    setPlane(planes, 0, objects());
    std::unique_ptr<CRegisteredBitplaneCmd> chord = step("CCmdBitplaneMoveByChordSize");
    chord->SetNumber("destination", 1);
    // Only the ring has a run of 7, along its outer rows and columns, so its 40 pixels are what
    // must arrive in plane 1.
    chord->SetNumber("firstSize", 7);
    chord->SetNumber("secondSize", 7);
    EXPECT_EQ(run(*chord), 1);
    EXPECT_EQ(cv::countNonZero(planeMask(planes, 1)), 40);

    // Intersection: the objects touching plane 2.
    planes.ClearAllBitplanes();
    setPlane(planes, 0, objects());
    cv::Mat probe = blank();
    // at() takes the row first, so this is column 15 in row 4, the middle of the 3 x 3 square. One
    // shared pixel is enough to move the whole object.
    probe.at<uchar>(4, 15) = 255;
    setPlane(planes, 1, probe);
    std::unique_ptr<CRegisteredBitplaneCmd> intersect = step("CCmdMoveByIntersection");
    intersect->SetNumber("intersecting", 1);
    intersect->SetNumber("destination", 3);
    EXPECT_EQ(intersect->GetParameterText(), QStringLiteral("Plane(1) intersected by Plane(2) to Plane(4)"));
    EXPECT_EQ(run(*intersect), 1);
    EXPECT_TRUE(same(planeMask(planes, 3), small));
    EXPECT_EQ(step("CCmdClearByIntersection")->GetParameterText(), QStringLiteral("Plane(1) intersected by Plane(1)"));
}

TEST_F(BitplaneSteps, SizeAndFeatureStepsAreEditedOnTheViewAndClearTwinsKeepMinusOne)
{
    std::unique_ptr<CRegisteredBitplaneCmd> clearStep = step("CCmdBitplaneClearByChordSize");
    CRegisteredBitplaneCmd &clear = *clearStep;
    EXPECT_TRUE(clear.NeedsInteractiveEdit());
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgClearByChoordSize"), QDialog::Accepted, [](QDialog &dialog) {
        auto &op = static_cast<CBitplaneOperatorDlg &>(dialog);
        EXPECT_NE(op.GetBitplaneBuffer(), nullptr); // the view's, for the preview
        dialog.findChild<QSpinBox *>(QStringLiteral("firstSize"))->setValue(4);
    });
    EXPECT_EQ(clear.EditInteractively(&planes, nullptr, &services.view.image), 1);
    EXPECT_EQ(clear.GetNumber("firstSize"), 4);
    EXPECT_EQ(clear.GetNumber("destination"), -1);

    CCmdClearByFeatureSize feature;
    EXPECT_EQ(feature.GetParameterText(), QStringLiteral("Plane(1), Area between 0.00 and 0.00 pixels"));
    // A clear step has no destination. The 5 put in here must not reach the dialog, which shows
    // -1, and accepting the dialog writes -1 back to the step.
    feature.m_nDestination = 5;
    // Limits in µm² are tried on an image calibrated in µm; the dialog takes its pixel size.
    services.view.image.SetUnit(QStringLiteral("um"));
    ASSERT_TRUE(services.view.image.SetPixelSize(0.5));
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgClearByFeatureSize"), QDialog::Accepted, [](QDialog &dialog) {
        auto &op = static_cast<CBitplaneOpDlgMoveByFeatureSize &>(dialog);
        EXPECT_EQ(op.m_values.number("destination"), -1);
        // The maximum is entered before the unit is changed, and the step is expected to hold the
        // same 12.5 afterwards: choosing a unit must not convert the number typed.
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("maximum"))->setValue(12.5);
        auto *unit = dialog.findChild<QComboBox *>(QStringLiteral("unit"));
        unit->setCurrentIndex(unit->findData(int(CBitplaneOperatorDlg::UnitMicrometre)));
    });
    EXPECT_EQ(feature.EditInteractively(&planes, nullptr, &services.view.image), 1);
    EXPECT_EQ(feature.m_nDestination, -1);
    EXPECT_EQ(feature.m_dMaximum, 12.5);
    // The step notes the image's pixel size when it is edited, next to limits that were given in a
    // length unit.
    EXPECT_EQ(feature.m_dPixelSizeAtEdit, 0.5);
    EXPECT_EQ(feature.GetParameterText(), QString::fromUtf8("Plane(1), Area between 0.00 and 12.50 \u00b5m\u00b2"));

    // Cancel: nothing changes and nothing is posted.
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgClearByFeatureSize"), QDialog::Rejected);
    EXPECT_EQ(feature.EditInteractively(&planes, nullptr, &services.view.image), 0);
    EXPECT_EQ(feature.m_dMaximum, 12.5);
}

TEST_F(BitplaneSteps, FeatureLimitsConvertBetweenUnits)
{
    using D = CBitplaneOperatorDlg;
    // Lengths: 1 mm is 1000 µm; areas square the factor; pixels go by the pixel size.
    EXPECT_DOUBLE_EQ(D::ConvertDataBetweenUnits(1.0, D::UnitMillimetre, D::UnitMicrometre, 1.0, 1), 1000.0);
    EXPECT_DOUBLE_EQ(D::ConvertDataBetweenUnits(1.0, D::UnitMillimetre, D::UnitMicrometre, 1.0, 2), 1.0e6);
    EXPECT_DOUBLE_EQ(D::ConvertDataBetweenUnits(10.0, D::UnitPixels, D::UnitMicrometre, 0.5, 1), 5.0);
    EXPECT_DOUBLE_EQ(D::ConvertDataBetweenUnits(7.0, D::UnitInch, D::UnitMillimetre, 1.0, 0), 7.0); // no unit
    // A unit number that the conversion does not know leaves the value unchanged.
    EXPECT_DOUBLE_EQ(D::ConvertDataBetweenUnits(3.0, 99, D::UnitMillimetre, 1.0, 1), 3.0);
}

TEST_F(BitplaneSteps, TheSquareGridDrawsCountALinesAcrossFirst)
{
    // The grid is laid over the region of interest, not the whole plane. A region of 21 x 11 has
    // its last column at 20 and its last row at 10, so the lines fall on whole pixels and must end
    // there instead of at column 23 and row 19.
    planes.SetROI(QRect(0, 0, 21, 11));
    std::unique_ptr<CRegisteredBitplaneCmd> grid = step("CCmdSquareGrid");
    EXPECT_EQ(grid->GetParameterText(), QStringLiteral("Plane(1), (2 x 2) "));
    grid->SetNumber("countA", 3);
    grid->SetNumber("countB", 1);
    grid->SetNumber("bitplane", 6);
    EXPECT_EQ(grid->GetParameterText(), QStringLiteral("Plane(7), (3 x 1) "));
    EXPECT_EQ(run(*grid), 1);
    // Hand-worked: columns round(i x 20 / 4) = 5, 10, 15; row round(10 / 2) = 5.
    cv::Mat expected = blank();
    for (int column : {5, 10, 15})
        cv::line(expected, cv::Point(column, 0), cv::Point(column, 10), 255);
    cv::line(expected, cv::Point(0, 5), cv::Point(20, 5), 255);
    EXPECT_TRUE(same(planeMask(planes, 6), expected));

    std::unique_ptr<CRegisteredBitplaneCmd> radial = step("CCmdRadialGrid");
    EXPECT_EQ(radial->GetParameterText(), QStringLiteral("Plane(1), 1 circle(s) and 1 diagonal line(s) "));
    radial->SetNumber("extendToFrame", 1);
    EXPECT_EQ(radial->GetParameterText(),
              QStringLiteral("Plane(1), 1 circle(s) and 1 diagonal line(s) , extend to frame"));
    EXPECT_EQ(run(*radial), 1);
    // Nothing else in this test writes plane 0, so the pixels found there come from the radial
    // grid.
    EXPECT_GT(cv::countNonZero(planeMask(planes, 0)), 0);
}

TEST_F(BitplaneSteps, WatershedBurnInAndClearDialogs)
{
    std::unique_ptr<CRegisteredBitplaneCmd> watershed = step("CCmdBitplaneWatershedSeparate");
    EXPECT_EQ(watershed->GetParameterText(), QStringLiteral("Plane(1), Min variation 1"));
    // Two overlapping discs are cut apart into two objects.
    cv::Mat discs = blank();
    // The centres are 8 apart and the radii add up to 10, so the discs share columns 10 to 12 and
    // form one object before the step. Afterwards the count must be 3, as connectedComponents also
    // counts the background.
    cv::circle(discs, cv::Point(7, 10), 5, 255, cv::FILLED);
    cv::circle(discs, cv::Point(15, 10), 5, 255, cv::FILLED);
    setPlane(planes, 0, discs);
    EXPECT_EQ(run(*watershed), 1);
    cv::Mat labels;
    EXPECT_EQ(cv::connectedComponents(planeMask(planes, 0), labels, 8), 3);

    // Burn in edits its bitplane in the clear-bitplane dialog and merges only that plane.
    CCmdBitplaneBurnInImage &burn = driver.add<CCmdBitplaneBurnInImage>();
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgClear"), QDialog::Accepted,
                         [](QDialog &dialog) {
                             dialog.findChild<CSelectBitplaneCtrl *>(QStringLiteral("source"))->GetButton(2)->click();
                         });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(burn.m_nSource, 2);
    planes.ClearAllBitplanes();
    // One pixel goes into the chosen plane 2 and one into plane 0. After burning in, the first
    // must differ from the grey of the image, whatever the plane's colour, and the second must
    // still have it.
    planes.SetBitplaneValue(1, 1, 1 << 2, true);
    planes.SetBitplaneValue(2, 2, 1 << 0, true);
    CImageInfo image = services.view.image;
    EXPECT_TRUE(burn.BurnIn(planes, image));
    EXPECT_NE(image.mat().at<cv::Vec3b>(1, 1), cv::Vec3b(100, 100, 100));
    EXPECT_EQ(image.mat().at<cv::Vec3b>(2, 2), cv::Vec3b(100, 100, 100));

    // Clear multiple bitplanes edits its mask in the view's bitplane choice.
    CCmdClearBitplanes &clear = driver.add<CCmdClearBitplanes>();
    prompts.expectDialog(QStringLiteral("CShowBitplanesDlg"), QDialog::Accepted, [](QDialog &dialog) {
        // The buttons are named from 1 while the mask counts bits from 0: Bitplane2 and Bitplane3
        // are bits 1 and 2, so the mask is 2 + 4 = 6.
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane2"))->setChecked(true);
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane3"))->setChecked(true);
    });
    EXPECT_TRUE(driver.edit(1));
    EXPECT_EQ(clear.m_nMask, 0x0006);
}
