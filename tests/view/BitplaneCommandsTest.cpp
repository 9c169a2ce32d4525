// The view's bitplane commands through the command router: showing, hiding and clearing planes,
// the threshold dialogs with their live preview, and the operator dialogs, whose planes must equal
// those of the library calls with the same parameters.
#include "view/ImageViewModel.h"

#include "../libs/imaging/SkeletonChecks.h"
#include "FeatureLimitCases.h"
#include "FileLimits.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "ViewTestSupport.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/bitplanes/widgets/BitplaneOperations.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/util/ConfigFile.h"
#include "platform/CommandRouter.h"
#include "resources/CommandIds.h"
#include "view/BitplanePropertiesDlg.h"
#include "view/ShowBitplanesDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QGroupBox>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace {

// Width and height differ, so an exchange of rows and columns shows up as wrong words; a buffer of
// this size holds 64 * 48 = 3072 of them.
constexpr int W = 64;
constexpr int H = 48;

// Copies the planes out as one 16-bit word per pixel, row by row, with plane n in bit n - 1. A
// comparison of two such vectors therefore covers all sixteen planes at once, including planes the
// command should have left alone.
std::vector<std::uint16_t> words(const CBitplaneBuffer &planes)
{
    return {planes.GetBitplanes(), planes.GetBitplanes() + std::size_t(planes.GetWidth()) * planes.GetHeight()};
}

// The object name of a command's dialog, as its registration gives it; null for another command.
const char *dialogClassOf(int command)
{
    // The name comes from the same registration that the menu command uses, so the tests that call
    // this helper check that the dialog opens, while the tables with names written by hand check
    // the name itself.
    const bitplaneoperations::BitplaneOperation *operation = bitplaneoperations::ForCommand(command);
    return operation ? operation->dialog.objectName : nullptr;
}

// Finds a control of a dialog by type and object name. A control that is missing or of another
// type is reported by its name; an ASSERT cannot be used here, because it needs a function that
// returns void.
template <typename T>
T *child(QWidget &parent, const char *name)
{
    T *widget = parent.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Gives each test a view with a 64 x 48 image and a router whose chain holds that view alone, so a
// command reaches the view just as one from the menu does. The operator tests paint objects, copy
// the planes into a CBitplaneOperators, make the library call on the copy, run the command with a
// scripted dialog and compare the two sets of words.
class BitplaneCommands : public ::testing::Test
{
protected:
    BitplaneCommands()
        : router([this] { return platform::CommandRouter::Chain{&view}; })
    {
        // Without a stored "Thresholds" section the threshold dialogs open at 0..128 for every
        // plane, which the tests below take as their starting point.
        QFile::remove(GetConfigFilePath());
        view.SetImage(&image, 1, 1);
    }

    // Plane 1: objects of 1, 9, 25 and 100 pixels and a bar touching the left edge; plane 3: a block
    // crossing two of them.
    void paintObjects()
    {
        // The last argument of fill is a mask and not a plane number: 1 is plane 1 and 4 is plane
        // 3. The block on plane 3 covers x 22..35 and y 7..22, so it shares 9 pixels with the 5 x
        // 5 object and 18 with the 10 x 10 one, and touches no other. The bar has 12 * 3 = 36
        // pixels.
        CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
        const auto fill = [&](int x0, int y0, int w, int h, int plane) {
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    planes.SetBitplaneValue(x, y, plane, true);
        };
        fill(5, 5, 1, 1, 1);
        fill(10, 5, 3, 3, 1);
        fill(20, 5, 5, 5, 1);
        fill(30, 20, 10, 10, 1);
        fill(0, 40, 12, 3, 1);
        fill(22, 7, 14, 16, 4);
    }

    // A fresh copy of the view's planes as operators, with the view's region, as a library caller
    // makes them.
    void loadOperators(CBitplaneOperators &operators)
    {
        // Takes the planes and the region as they stand at the call, so call it after painting and
        // after SetROIRect, and before the command runs. Taken later, the reference would start
        // from planes that the command has already changed.
        const CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
        operators.SetBitplaneData(planes.GetWidth(), planes.GetHeight(), planes.GetBitplanes());
        operators.SetROI(planes.GetROI());
        operators.SetCalibration(image.GetPixelWidth() / image.GetScaleFactor(),
                                 image.GetPixelHeight() / image.GetScaleFactor(), image.GetUnit());
    }

    // The order of these members matters: the view is given a pointer to the image and the
    // router's chain a pointer to the view, so each must be built before its user and destroyed
    // after it.
    CImageInfo image = positionImage(W, H);
    TestView view;
    platform::CommandRouter router;
};

// Runs the toggles through the router and reads the result back twice, as the mask of shown planes
// and as the check mark of the menu item.
TEST_F(BitplaneCommands, ToggleShowsAndHidesAPlaneAndTheItemOfAShownPlaneIsChecked)
{
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    // Starts with no plane shown, so that the masks below come from the toggles alone: plane 3
    // gives 0b100, plane 16 adds 0x8000 to make 0x8004, and plane 3 once more leaves 0x8000.
    planes.SetSelectedtBitplanes(0);
    EXPECT_TRUE(router.execute(ID_VIEW_BITPLANE_FIRST + 2));
    EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0b100);
    EXPECT_TRUE(router.update(ID_VIEW_BITPLANE_FIRST + 2).checked);
    EXPECT_FALSE(router.update(ID_VIEW_BITPLANE_FIRST + 3).checked);
    EXPECT_TRUE(router.execute(ID_VIEW_BITPLANE_LAST));
    EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0x8004);
    EXPECT_TRUE(router.execute(ID_VIEW_BITPLANE_FIRST + 2));
    EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0x8000);
    // The refresh toggles nothing and is never checked.
    EXPECT_TRUE(router.execute(ID_REFRESH_BITPLANES));
    EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0x8000);
    const platform::CommandUpdate refresh = router.update(ID_REFRESH_BITPLANES);
    EXPECT_TRUE(refresh.enabled);
    EXPECT_FALSE(refresh.checked);
}

TEST_F(BitplaneCommands, ThePopupOfPlanesNineToSixteenTogglesThePlaneChosen)
{
    // Overrides the call that would open the menu, which would otherwise wait for a click. It
    // records the mask it was given and returns the command that the test has set as the answer.
    struct PopupView : TestView
    {
        int shownMaskSeen = -1;
        int answer = 0;
        int RunExtraBitplanesMenu(int shownMask) override
        {
            shownMaskSeen = shownMask;
            return answer;
        }
    } popupView;
    popupView.SetImage(&image, 1, 1);
    // 0x0201 shows planes 1 and 10. The answer below is the command of plane 10, so the toggle
    // hides that plane and leaves 0x0001.
    popupView.GetBitplaneBuffer()->SetSelectedtBitplanes(0x0201);
    popupView.answer = ID_VIEW_BITPLANE_FIRST + 9;
    EXPECT_TRUE(popupView.onCommand(ID_EXTRA_BITPLANES));
    EXPECT_EQ(popupView.shownMaskSeen, 0x0201);
    EXPECT_EQ(popupView.GetBitplaneBuffer()->GetSelectedBitplaneMask(), 0x0001);
    // A command outside planes 9..16 is not run.
    popupView.answer = ID_VIEW_BITPLANE_FIRST;
    // The answer is now the command of plane 1, which is shown. Had it been run, the mask would
    // have dropped to 0.
    popupView.onCommand(ID_EXTRA_BITPLANES);
    EXPECT_EQ(popupView.GetBitplaneBuffer()->GetSelectedBitplaneMask(), 0x0001);

    // The library's popup lists planes 9..16, checked where shown, each with its command.
    std::array<int, 8> commands{};
    for (int i = 0; i < 8; ++i)
        commands[std::size_t(i)] = 40938 + i;
    // The mask 0x0300 has bits 8 and 9 set, so the first two items, planes 9 and 10, are checked.
    // The last item carries 40938 + 7 = 40945. The menu gets no parent, so the unique_ptr has to
    // delete it.
    std::unique_ptr<QMenu> menu(CSelectBitplaneCtrl::CreateExtraBitplanesMenu(0x0300, commands, nullptr));
    const QList<QAction *> items = menu->actions();
    ASSERT_EQ(items.size(), 8);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[2]->isChecked());
    EXPECT_EQ(items[7]->data().toInt(), 40945);
    EXPECT_TRUE(items[7]->text().endsWith(QStringLiteral("(16)")));
}

// Two menus each have a command for clearing everything; both must empty the planes and repaint
// the view.
TEST_F(BitplaneCommands, ClearingAllPlanesFromTheBitplanesMenuAndTheOperatorsMenu)
{
    for (int command : {int(ID_CLEAR_ALL_BITPLANES), int(ID_BITPLANE_CLEAR_ALL)}) {
        paintObjects();
        // Shows that there is something to clear; on empty planes the comparison after the command
        // would hold whatever the command did.
        ASSERT_NE(words(*view.GetBitplaneBuffer()), std::vector<std::uint16_t>(W * H, 0));
        const int repaintsBefore = view.repaints;
        EXPECT_TRUE(router.execute(command)) << command;
        EXPECT_EQ(words(*view.GetBitplaneBuffer()), std::vector<std::uint16_t>(W * H, 0)) << command;
        EXPECT_GT(view.repaints, repaintsBefore) << command;
    }
}

// Compares the enabled state of the same commands before and after the view goes live, and then
// checks a second group that must stay enabled while live.
TEST(BitplaneCommandsLive, WhileTheImageIsLiveOnlyTheShowingAndErasingCommandsAreDisabled)
{
    CSimulatedCamera camera(QStringLiteral("Simulated microscope"), QSize(160, 120), 256);
    camera.HoldAnswers(true);
    TestView view;
    view.SetInputDevice(&camera);
    platform::CommandRouter router([&view] { return platform::CommandRouter::Chain{&view}; });
    // The check while frozen comes first so that the disabled state found below can only be due to
    // the live image, and not to a command that is never enabled.
    for (int id : {40929, 40930, 40945, 40850, 40757, 40758, 40761})
        EXPECT_TRUE(router.update(id).enabled) << id << " frozen";
    view.Freeze(0);
    // An ASSERT, because the checks that follow mean nothing unless the view has really gone live.
    ASSERT_EQ(view.IsLive(), 1);
    for (int id : {40929, 40930, 40945, 40850, 40757, 40758, 40761})
        EXPECT_FALSE(router.update(id).enabled) << id << " live";
    for (int id : {40914, 40713, 40760, 40759, 40796, 40802, 40849})
        EXPECT_TRUE(router.update(id).enabled) << id << " live";
    // Takes the camera's pointer back from the view while both objects still exist.
    view.SetInputDevice(nullptr);
}

// ---- Thresholds

// A low limit above the high one would empty the plane without a word: the boxes show it at once, and
// OK says so and keeps the dialog open until the limits are put right; nothing is stored meanwhile.
TEST_F(BitplaneCommands, IntensityThresholdWithTheLowLimitAboveTheHighOneSaysSo)
{
    ScriptedPromptsGuard prompts;
    // The handler runs while the dialog is open and can add further expectations. Accepted is how
    // the script closes the dialog once the handler returns, which works here because the limits
    // are in order again by then.
    prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        auto *low = child<QSpinBox>(dialog, "Low1");
        auto *high = child<QSpinBox>(dialog, "High1");
        EXPECT_TRUE(low->toolTip().isEmpty());
        low->setValue(200);
        high->setValue(100);
        EXPECT_FALSE(low->toolTip().isEmpty()) << "marked while the operator types";
        EXPECT_FALSE(high->styleSheet().isEmpty());
        // Expected only now, just before OK: a message that came up while the limits were being
        // typed would be unexpected and fail the test. It must also be queued before accept(),
        // which shows the message before it returns.
        prompts.expectMessage(QStringLiteral("Bitplane 1: the low limit (200) is above the high limit (100)"))
            .withIcon(platform::Prompts::Icon::Warning);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << "the operator puts the limits right";
        // The default -1 is outside the levels used here, so reading it back means that the key is
        // not in the file.
        EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityLow_0"), -1), -1);
        low->setValue(90);
        EXPECT_TRUE(low->toolTip().isEmpty());
    });
    EXPECT_TRUE(router.execute(ID_THRESHOLD_INTENSITY));
    EXPECT_TRUE(prompts.allConsumed());
    // The stored pair is the corrected low limit, 90, with the high limit of 100 that was typed
    // before the refusal.
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityLow_0"), -1), 90);
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityHigh_0"), -1), 100);
}

// Follows the thresholds from the live preview through OK to the stored levels, and checks the
// planes in two ways: against the library call and against a grey image computed by OpenCV.
TEST_F(BitplaneCommands, IntensityThresholdPreviewsLiveStoresItsLevelsAndEqualsTheLibraryCall)
{
    ScriptedPromptsGuard prompts;
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    // With nothing shown beforehand, the masks read below hold just the planes that the dialog
    // itself shows: 0b1 on opening and 0b101 once plane 3 is ticked.
    planes.SetSelectedtBitplanes(0);
    prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        // No "Thresholds" section: every plane starts at 0..128, plane 1 chosen and already shown.
        EXPECT_TRUE(child<QCheckBox>(dialog, "Bitplane1")->isChecked());
        EXPECT_EQ(child<QSpinBox>(dialog, "Low5")->value(), 0);
        EXPECT_EQ(child<QSpinBox>(dialog, "High5")->value(), 128);
        EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0b1);
        child<QCheckBox>(dialog, "Bitplane3")->setChecked(true);
        child<QSpinBox>(dialog, "Low3")->setValue(50);
        child<QSpinBox>(dialog, "High3")->setValue(200);
        // The preview has thresholded plane 3 before OK.
        EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0b101);
        // The first and the last pixel of the image must fall on different sides of the range
        // 50..200, which shows that the preview wrote a real threshold and did not fill or empty
        // the whole plane.
        EXPECT_NE(planes.GetBitplanes()[0] & 0b100, planes.GetBitplanes()[W * H - 1] & 0b100);
    });
    EXPECT_TRUE(router.execute(ID_THRESHOLD_INTENSITY));

    // The arrays count from 0, so plane 3 is element 2 and bit 2 of the mask. Plane 1 keeps the
    // opening range 0..128, because the dialog changes only plane 3.
    IntensityRanges levels;
    levels.mask = 0b101;
    levels.high.fill(128);
    levels.low[2] = 50;
    levels.high[2] = 200;
    // A separate buffer of the same size. All words are compared, so a bit set in any plane
    // besides 1 and 3 would be found as well.
    CBitplaneBuffer expected(W, H);
    expected.ThresholdBWToMultipleBitplanes(image, levels);
    EXPECT_EQ(words(planes), words(expected));
    // And against a grey conversion of OpenCV's own.
    cv::Mat grey;
    cv::cvtColor(image.mat(), grey, cv::COLOR_BGR2GRAY);
    int mismatches = 0;
    // Each wrong bit adds one. Both limits belong to the range: grey 128 sets plane 1 and 129 does
    // not, while 50 and 200 both set plane 3. Counting gives one result for the image instead of a
    // failure for each pixel.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int g = grey.at<std::uint8_t>(y, x);
            const std::uint16_t word = planes.GetBitplanes()[y * W + x];
            mismatches += ((word & 1) != 0) != (g <= 128);
            mismatches += ((word & 4) != 0) != (g >= 50 && g <= 200);
        }
    EXPECT_EQ(mismatches, 0);
    // The keys count from 0 like the arrays, so plane 3 is stored under _2. The last of these
    // three reads shows that OK also stores planes that were not touched: plane 16 gets its
    // opening limit of 128.
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityLow_2"), -1), 50);
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityHigh_2"), -1), 200);
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityHigh_15"), -1), 128);
}

// The preview changes the view's own planes, so Cancel has to bring back both the words and the
// mask of shown planes, and must leave no levels in the file.
TEST_F(BitplaneCommands, CancelOfTheIntensityThresholdWritesNoLevelsAndPutsThePlanesBack)
{
    ScriptedPromptsGuard prompts;
    paintObjects();
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    planes.SetSelectedtBitplanes(0b1000);
    // Taken after painting and before the command, so that it holds the state that Cancel must
    // restore.
    const std::vector<std::uint16_t> before = words(planes);
    prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Rejected, [&](QDialog &dialog) {
        child<QCheckBox>(dialog, "Bitplane4")->setChecked(true);
        child<QSpinBox>(dialog, "High1")->setValue(30);
        // Proves that the preview did change the planes; without this, the comparison after Cancel
        // could pass with no restoring at all.
        EXPECT_NE(words(planes), before);
    });
    EXPECT_TRUE(router.execute(ID_THRESHOLD_INTENSITY));
    EXPECT_EQ(words(planes), before);
    EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0b1000);
    // Config.ini may exist or not after Cancel, since only the level matters. The expectation
    // fails just when the file is there and the key holds something other than -1.
    EXPECT_FALSE(QFile::exists(GetConfigFilePath())
                 && GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityHigh_0"), -1) != -1);
}

// OK while Config.ini cannot be written (a full disk here): the planes are thresholded, the operator is
// told that the levels are not saved, and the dialog opens with them again; OK once there is room
// saves them.
TEST_F(BitplaneCommands, IntensityLevelsThatCannotBeSavedAreReportedAndKept)
{
    // Puts one level into Config.ini first, so that the failed save meets a file with content, and
    // the test can tell whether the old content survived.
    ASSERT_TRUE(WriteIntToConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityLow_0"), 5));
    const QByteArray before = settingsstores::configBytes();
    ScriptedPromptsGuard prompts;
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    planes.SetSelectedtBitplanes(0);
    {
        // The limit belongs to this block: the first run must fail to write, while the second one,
        // after the block, must succeed.
        const testenv::FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Accepted, [&](QDialog &dialog) {
            child<QCheckBox>(dialog, "Bitplane3")->setChecked(true);
            child<QSpinBox>(dialog, "Low3")->setValue(50);
            child<QSpinBox>(dialog, "High3")->setValue(200);
        });
        // Expected after the dialog, because the levels are written once OK has closed it. The
        // planes are thresholded in spite of the failure, as checked below.
        prompts.expectMessage(QStringLiteral("The threshold levels could not be saved"))
            .withIcon(platform::Prompts::Icon::Warning);
        EXPECT_TRUE(router.execute(ID_THRESHOLD_INTENSITY));
    }
    EXPECT_TRUE(prompts.allConsumed());
    // The file must be the same byte for byte. A save that emptied or shortened it before failing
    // would have lost the level of plane 1 as well.
    EXPECT_EQ(settingsstores::configBytes(), before);
    EXPECT_NE(planes.GetBitplanes()[0] & 0b100, planes.GetBitplanes()[W * H - 1] & 0b100) << "plane 3 is thresholded";

    prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        // The file still lacks the levels of plane 3, so 50 and 200 can only come from what the
        // program kept in memory. The 5 of plane 1 is the level that was stored before the
        // failure.
        EXPECT_EQ(child<QSpinBox>(dialog, "Low3")->value(), 50);
        EXPECT_EQ(child<QSpinBox>(dialog, "High3")->value(), 200);
        EXPECT_EQ(child<QSpinBox>(dialog, "Low1")->value(), 5);
    });
    EXPECT_TRUE(router.execute(ID_THRESHOLD_INTENSITY));
    EXPECT_TRUE(prompts.allConsumed());
    // With room to write again, OK without a further change saves the kept levels, next to the one
    // that was already there.
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityLow_2"), -1), 50);
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityHigh_2"), -1), 200);
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityLow_0"), -1), 5);
}

// The keys count from 0 and the boxes from 1, so the levels stored under _7 must appear in Low8
// and High8. Cancel is enough, as only the opening values matter.
TEST_F(BitplaneCommands, TheLevelsOfTheConfigurationFileOpenTheIntensityDialog)
{
    WriteIntToConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityLow_7"), 12);
    WriteIntToConfigFile(QStringLiteral("Thresholds"), QStringLiteral("IntensityHigh_7"), 34);
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Rejected, [&](QDialog &dialog) {
        EXPECT_EQ(child<QSpinBox>(dialog, "Low8")->value(), 12);
        EXPECT_EQ(child<QSpinBox>(dialog, "High8")->value(), 34);
    });
    router.execute(ID_THRESHOLD_INTENSITY);
}

// Runs each colour dialog twice with the same input, first cancelled and then accepted, so that
// the first run shows the restoring and the second one the result.
TEST_F(BitplaneCommands, ColourThresholdsEqualTheLibraryCallsAndCancelPutsThePlaneBack)
{
    struct Case
    {
        int command;
        const char *dialog;
        // Box names and values go in pairs by position: boxes[i] receives values[i].
        std::array<const char *, 6> boxes;
        std::array<int, 6> values;
        std::function<void(CBitplaneBuffer &, const CImageInfo &)> library;
    };
    // The RGB dialog lists red, green and blue, while ChannelRanges takes its channels as blue,
    // green and red. Red 20..90, green 5..40 and blue 10..60 therefore become the lows {10, 5, 20}
    // and the highs {60, 40, 90}. The HLS values keep the order of the boxes. The mask 0x20 is
    // plane 6, the one whose button is clicked.
    const std::vector<Case> cases = {
        {ID_THRESHOLD_RGB,
         "CColorRGBThresholdDlg",
         {"Redlow", "Redhigh", "Greenlow", "Greenhigh", "Bluelow", "Bluehigh"},
         {20, 90, 5, 40, 10, 60},
         [](CBitplaneBuffer &b, const CImageInfo &i) {
             b.ThresholdRGBToSingleBitplane(0x20, i, ChannelRanges{{10, 5, 20}, {60, 40, 90}});
         }},
        {ID_THRESHOLD_HLS,
         "CHLSThresholdDlg",
         {"Huestart", "Hueend", "Intensitylow", "Intensityhigh", "Saturationlow", "Saturationhigh"},
         {10, 200, 20, 220, 0, 255},
         [](CBitplaneBuffer &b, const CImageInfo &i) {
             b.ThresholdHLSToSingleBitplane(0x20, i, ChannelRanges{{10, 20, 0}, {200, 220, 255}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
        // Each case starts from empty planes with none shown, because the view is shared by both
        // and the first leaves its result behind.
        planes.ClearAllBitplanes();
        planes.SetSelectedtBitplanes(0);
        ScriptedPromptsGuard prompts;
        const auto fill = [&](QDialog &dialog) {
            child<QToolButton>(dialog, "Bitplane6")->click();
            for (std::size_t i = 0; i < 6; ++i)
                child<QSpinBox>(dialog, c.boxes[i])->setValue(c.values[i]);
        };
        // The filled dialog is cancelled first. Empty planes and an empty mask afterwards mean
        // that both the preview's pixels and the showing of plane 6 have been undone.
        prompts.expectDialog(QString::fromLatin1(c.dialog), QDialog::Rejected, fill);
        EXPECT_TRUE(router.execute(c.command));
        EXPECT_EQ(words(planes), std::vector<std::uint16_t>(W * H, 0));
        EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0);

        // The second run starts from the state that Cancel restored, so that its words can be
        // compared with a new buffer on which only the library call was made.
        prompts.expectDialog(QString::fromLatin1(c.dialog), QDialog::Accepted, fill);
        EXPECT_TRUE(router.execute(c.command));
        CBitplaneBuffer expected(W, H);
        c.library(expected, image);
        EXPECT_EQ(words(planes), words(expected));
        EXPECT_NE(words(expected), std::vector<std::uint16_t>(W * H, 0)) << "the case thresholds something";
        EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0x20);
    }
}

// ---- Operators

TEST_F(BitplaneCommands, EveryOperatorCommandOpensItsDialogAndCancelRefreshesNothing)
{
    // Goes through the operator commands by number, opens each dialog and cancels it. Neither a
    // repaint nor a changed word may result.
    const std::vector<int> commands = {40761, 40782, 40783, 40784, 40847, 40863, 40785, 40786, 40787, 40788, 40789, 40790,
                                       40791, 40792, 40793, 40794, 40795, 40796, 40797, 40843, 40798, 40799, 40800, 40801,
                                       40848, 40802, 40803, 40804, 40805, 40806, 40860, 40807, 40808, 40809, 40849};
    // Guards the list itself: a row lost in an edit would otherwise pass unnoticed.
    ASSERT_EQ(commands.size(), 35u);
    paintObjects();
    const std::vector<std::uint16_t> before = words(*view.GetBitplaneBuffer());
    for (int command : commands) {
        const char *dialogClass = dialogClassOf(command);
        // Stops before the null could be turned into a dialog name, and tells which command has no
        // registration.
        ASSERT_NE(dialogClass, nullptr) << command;
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QString::fromLatin1(dialogClass), QDialog::Rejected);
        // Read anew for each command, so that a repaint is charged to the command that caused it.
        const int repaintsBefore = view.repaints;
        EXPECT_TRUE(router.execute(command)) << command;
        EXPECT_EQ(view.repaints, repaintsBefore) << command;
        // A leftover expectation means that the command opened no dialog.
        EXPECT_TRUE(prompts.allConsumed()) << command;
    }
    EXPECT_EQ(words(*view.GetBitplaneBuffer()), before);
    // The counterpart to the loop: a command that is no registered operator gives null.
    EXPECT_EQ(dialogClassOf(40914), nullptr);
}

// Each row fills a dialog and names the library call that must give the same planes. Dialog and
// library count planes differently, which the rows spell out.
TEST_F(BitplaneCommands, OperatorsFromTheMenuGiveThePlanesOfTheLibraryCallsWithTheSameParameters)
{
    using O = CBitplaneOperators;
    struct Case
    {
        int command;
        std::function<void(QDialog &)> fill;
        std::function<int(O &)> library;
        int shown; // planes shown afterwards besides those shown before
    };
    // Chooses the way of setting a value by the type of control that carries the name: the button
    // of a plane picker, the entry of a list found by its data, or the number in a spin box. If
    // none of them exists, child reports the name.
    const auto set = [](QDialog &d, const char *name, int value) {
        if (auto *picker = d.findChild<CSelectBitplaneCtrl *>(QString::fromLatin1(name)))
            picker->GetButton(value)->click(); // a plane: its button on the coloured picker
        else if (auto *choice = d.findChild<QComboBox *>(QString::fromLatin1(name)))
            choice->setCurrentIndex(choice->findData(value)); // a kernel or an operator: its name
        else
            child<QSpinBox>(d, name)->setValue(value);
    };
    const auto tick = [](QDialog &d, const char *name, bool on) { child<QCheckBox>(d, name)->setChecked(on); };
    // The dialogs count planes from 0 and the library from 1: source 0 and destination 6 become
    // planes 1 and 7, shown as bit 6. Where a dialog has no destination, as in the clearing
    // operations, the library gets 0 in its place. Ticking "toEnd" corresponds to a cycle count of
    // -1.
    const std::vector<Case> cases = {
        {40796, [&](QDialog &d) { set(d, "source", 0); set(d, "cycles", 2); set(d, "kernel", 3); },
         [](O &o) { return o.DoBinaryErode(1, 1, 3, 2); }, 0b1},
        {40795, [&](QDialog &d) { set(d, "source", 0); set(d, "cycles", 1); set(d, "kernel", 2); },
         [](O &o) { return o.DoBinaryDilate(1, 1, 2, 1); }, 0b1},
        {40790, [&](QDialog &d) { set(d, "source", 0); set(d, "destination", 6); set(d, "cycles", 2); set(d, "kernel", 0); },
         [](O &o) { return o.DoBinaryDeltaDilate(1, 7, 0, 2); }, 0b1000000},
        {40808, [&](QDialog &d) { set(d, "source", 0); tick(d, "toEnd", true); set(d, "kernel", 0); },
         [](O &o) { return o.DoBinaryThin(1, 0, -1); }, 0b1},
        {40761, [&](QDialog &d) { set(d, "first", 0); set(d, "second", 2); set(d, "operator", 2); set(d, "destination", 9); },
         [](O &o) { return o.DoBinaryBoolean(1, 3, 2, 10); }, 1 << 9},
        {40809, [&](QDialog &d) { set(d, "source", 0); set(d, "destination", 1); set(d, "firstSize", 5); set(d, "secondSize", 30); },
         [](O &o) { return o.DoBinaryTrap(1, 2, 5, 30); }, 0b11},
        {40849, [&](QDialog &d) { set(d, "source", 0); set(d, "firstSize", 1); set(d, "secondSize", 9); },
         [](O &o) { return o.DoBinaryTrap(1, 0, 1, 9); }, 0b1},
        {40848, [&](QDialog &d) { set(d, "source", 0); set(d, "intersecting", 2); },
         [](O &o) { return o.DoBinaryIntersectTransfer(1, 3, 0); }, 0b1},
        {40783, [&](QDialog &d) { set(d, "source", 0); tick(d, "top", false); tick(d, "right", false); tick(d, "bottom", false); tick(d, "left", true); },
         [](O &o) { return o.DoBinaryBorderElimination(1, 0, 0, 0, 1); }, 0b1},
        {40800, [&](QDialog &d) { set(d, "bitplane", 11); set(d, "countA", 3); set(d, "countB", 2); tick(d, "withFrame", true); },
         [](O &o) { return o.DrawGrid(12, 3, 2, 1, 1); }, 1 << 11},
        {40806, [&](QDialog &d) { set(d, "source", 0); }, [](O &o) { return o.DoBinarySeparate(1, 0); }, 0b1},
        {40788, [&](QDialog &d) { set(d, "source", 2); set(d, "destination", 15); },
         [](O &o) { return o.DoBinaryCopy(3, 16); }, 0x8000},
    };
    // The planes are cleared, painted again and loaded into a new reference for each row, so no
    // row depends on the result of the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
        planes.ClearAllBitplanes();
        planes.SetSelectedtBitplanes(0);
        paintObjects();
        O reference;
        loadOperators(reference);
        // A library call that returns 0 ends the test, since equal planes would then say nothing
        // about the operation.
        ASSERT_NE(c.library(reference), 0);
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QString::fromLatin1(dialogClassOf(c.command)),
                             QDialog::Accepted, c.fill);
        const int repaintsBefore = view.repaints;
        EXPECT_TRUE(router.execute(c.command));
        // Compares all sixteen planes, so the command must also leave the planes alone that the
        // library call does not change.
        EXPECT_EQ(words(planes), reference.GetWords());
        EXPECT_EQ(planes.GetSelectedBitplaneMask(), c.shown);
        EXPECT_GT(view.repaints, repaintsBefore) << "refreshed after OK";
    }
}

// Every kernel operation from the menu: its dialog (name, title, the values it offers) and the
// library call it makes, written out here by hand for all fifteen (a kernel registration without a row
// fails); source plane 1, destination plane 7 where the operation has one, kernel 2, three cycles.
TEST_F(BitplaneCommands, EveryKernelOperationFromTheMenuOffersItsValuesAndMakesItsLibraryCall)
{
    using O = CBitplaneOperators;
    // One row for each kernel operation. The two flags tell which optional values its dialog
    // offers, and the handler below checks both their presence and their absence.
    struct Case
    {
        int command;
        const char *dialogClass;
        const char *title;
        bool destination;
        bool toEnd;
        std::function<int(O &)> library;
    };
    // The calls repeat what the handler sets in every dialog: plane 1, kernel 2 and three cycles,
    // with 7 as the destination where there is one. The call for Seed takes no cycles, so the
    // number set in its dialog must make no difference there.
    const std::vector<Case> cases = {
        {ID_BITPLANE_ERODE, "CBitplaneOpDlgErode", "Erode", false, false, [](O &o) { return o.DoBinaryErode(1, 1, 2, 3); }},
        {ID_BITPLANE_DILATE, "CBitplaneOpDlgDilate", "Dilate", false, false, [](O &o) { return o.DoBinaryDilate(1, 1, 2, 3); }},
        {ID_BITPLANE_CLOSE, "CBitplaneOpDlgClose", "Close", false, false, [](O &o) { return o.DoBinaryClose(1, 1, 2, 3); }},
        {ID_BITPLANE_OPEN, "CBitplaneOpDlgOpen", "Open", false, false, [](O &o) { return o.DoBinaryOpen(1, 1, 2, 3); }},
        {ID_BITPLANE_CONVEX_HULL, "CBitplaneOpDlgConvexHull", "Convex hull", false, false,
         [](O &o) { return o.DoBinaryConvexHull(1, 2, 3); }},
        {ID_BITPLANE_SEED, "CBitplaneOpDlgSeed", "Seed", false, false, [](O &o) { return o.DoBinarySeed(1, 2); }},
        {ID_BITPLANE_DELTA_DILATE, "CBitplaneOpDlgDeltaDilate", "Delta dilate", true, false,
         [](O &o) { return o.DoBinaryDeltaDilate(1, 7, 2, 3); }},
        {ID_BITPLANE_DELTA_ERODE, "CBitplaneOpDlgDeltaErode", "Delta erode", true, false,
         [](O &o) { return o.DoBinaryDeltaErode(1, 7, 2, 3); }},
        {ID_BITPLANE_DELTA_CONVEX_HULL, "CBitplaneOpDlgDeltaConvexHull", "Delta convex hull", true, false,
         [](O &o) { return o.DoBinaryDeltaConvexHull(1, 7, 2, 3); }},
        {ID_BITPLANE_PRUNE, "CBitplaneOpDlgPrune", "Prune", false, true, [](O &o) { return o.DoBinaryPrune(1, 2, 3); }},
        {ID_BITPLANE_THICKEN, "CBitplaneOpDlgThick", "Thick", false, true, [](O &o) { return o.DoBinaryThicken(1, 2, 3); }},
        {ID_BITPLANE_THIN, "CBitplaneOpDlgThin", "Thin", false, true, [](O &o) { return o.DoBinaryThin(1, 2, 3); }},
        {ID_BITPLANE_DELTA_PRUNE, "CBitplaneOpDlgDeltaPrune", "Delta prune", true, true,
         [](O &o) { return o.DoBinaryDeltaPrune(1, 7, 2, 3); }},
        {ID_BITPLANE_DELTA_THICKEN, "CBitplaneOpDlgDeltaThick", "Delta thick", true, true,
         [](O &o) { return o.DoBinaryDeltaThicken(1, 7, 2, 3); }},
        {ID_BITPLANE_DELTA_THIN, "CBitplaneOpDlgDeltaThin", "Delta thin", true, true,
         [](O &o) { return o.DoBinaryDeltaThin(1, 7, 2, 3); }},
    };
    // Every kernel registration is a row here.
    std::set<int> registered;
    // Collects the commands of all registrations that have a "kernel" parameter and a menu
    // command. Those whose command is 0 cannot be run through the router and are passed over.
    for (const bitplaneoperations::BitplaneOperation *operation : bitplaneoperations::Operations()) {
        for (const registration::Parameter &parameter : operation->parameters)
            if (qstrcmp(parameter.key, "kernel") == 0 && operation->menu.command != 0)
                registered.insert(operation->menu.command);
    }
    std::set<int> written;
    for (const Case &c : cases)
        written.insert(c.command);
    // Works in both directions: a registration without a row fails, and so does a row whose
    // operation is no longer registered. As these are sets, the order of the rows plays no part.
    EXPECT_EQ(written, registered);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialogClass);
        CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
        planes.ClearAllBitplanes();
        planes.SetSelectedtBitplanes(0);
        paintObjects();
        O reference;
        loadOperators(reference);
        c.library(reference);
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QString::fromLatin1(c.dialogClass), QDialog::Accepted, [&](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), QString::fromLatin1(c.title));
            // On the planes alone a size cannot become cycles: cycles only.
            EXPECT_EQ(d.findChild<QWidget *>(QStringLiteral("size")), nullptr);
            EXPECT_EQ(d.findChild<QWidget *>(QStringLiteral("bySize")), nullptr);
            EXPECT_EQ(d.findChild<QWidget *>(QStringLiteral("toEnd")) != nullptr, c.toEnd);
            auto *destination = d.findChild<CSelectBitplaneCtrl *>(QStringLiteral("destination"));
            // An ASSERT leaves only this handler, not the test. It stands before the clicks
            // because they differ between dialogs with a destination and those without one.
            ASSERT_EQ(destination != nullptr, c.destination);
            d.findChild<CSelectBitplaneCtrl *>(QStringLiteral("source"))->GetButton(0)->click();
            if (destination)
                destination->GetButton(6)->click();
            auto *kernel = child<QComboBox>(d, "kernel");
            // Finds the entry by the kernel's number, which it carries as data, so the choice does
            // not depend on the order or the wording of the names.
            kernel->setCurrentIndex(kernel->findData(2));
            child<QSpinBox>(d, "cycles")->setValue(3);
        });
        EXPECT_TRUE(router.execute(c.command));
        EXPECT_TRUE(prompts.allConsumed());
        EXPECT_EQ(words(planes), reference.GetWords());
        // The mask was 0 before the command, so exactly one plane may be shown: the destination,
        // plane 7, where there is one, and otherwise the source, plane 1.
        EXPECT_EQ(planes.GetSelectedBitplaneMask(), c.destination ? 1 << 6 : 0b1);
    }
}

// Every other registered operation from the menu: its dialog (name, title and the values it offers,
// written out here by hand) and the library call it makes, on objects of plane 1 with a block on
// plane 3 and a region that cuts some of them; the planes it shows afterwards. Together with the
// kernel operations' table above, the tables cover every registration.
TEST_F(BitplaneCommands, EveryOperationFromTheMenuOffersItsValuesAndMakesItsLibraryCall)
{
    using O = CBitplaneOperators;
    // A row holds everything that is expected of one operation: its dialog, the names of the
    // values on it, how to fill it, the library call with the same values, and the mask of planes
    // shown afterwards.
    struct Case
    {
        int command;
        const char *dialogClass;
        const char *title;
        QStringList offered; // the form's values, by object name
        std::function<void(QDialog &)> fill;
        std::function<int(O &)> library;
        int shown;
    };
    const auto plane = [](QDialog &d, const char *name, int index) {
        child<CSelectBitplaneCtrl>(d, name)->GetButton(index)->click();
    };
    const auto number = [](QDialog &d, const char *name, int value) { child<QSpinBox>(d, name)->setValue(value); };
    const auto tick = [](QDialog &d, const char *name, bool on) { child<QCheckBox>(d, name)->setChecked(on); };
    // Sets the feature limits shared by the two feature operations: an area from 2 to 30 with the
    // first unit of the list, which the library calls write as "pixels". The limit type stays as
    // the dialog opens, matching the 0 in those calls.
    const auto limits = [&](QDialog &d) {
        auto *feature = child<QComboBox>(d, "feature");
        feature->setCurrentIndex(feature->findData(int(ObjectFeature::Area)));
        child<QComboBox>(d, "unit")->setCurrentIndex(0);
        child<QDoubleSpinBox>(d, "minimum")->setValue(2.0);
        child<QDoubleSpinBox>(d, "maximum")->setValue(30.0);
    };
    const auto src = [&](QDialog &d) { plane(d, "source", 0); };
    // The lists from here on are parts that several rows join together, because operations of one
    // family offer the same values. The order within them does not matter, as both sides are
    // sorted before they are compared.
    const QStringList source = {QStringLiteral("source")};
    const QStringList feature = {QStringLiteral("feature"), QStringLiteral("limitType"), QStringLiteral("minimum"),
                                 QStringLiteral("maximum"), QStringLiteral("unit"), QStringLiteral("pixelSize")};
    const QStringList sizes = {QStringLiteral("firstSize"), QStringLiteral("secondSize")};
    const QStringList moved = {QStringLiteral("source"), QStringLiteral("destination")};
    // Moving objects shows both planes, since the source changes too: 1 << 6 | 0b1. Copy and
    // Invert show the destination alone, and Clear shows plane 3, which it has emptied. For the
    // radial grid the library takes the diagonals before the circles, so 3 circles and 2 diagonals
    // are passed as 2, 3.
    const std::vector<Case> cases = {
        {ID_BITPLANE_BOUNDARY_FILL, "CBitplaneOpDlgBoundaryFill", "Boundary fill", source, src,
         [](O &o) { return o.DoBinaryBoundaryFill(1); }, 0b1},
        {ID_BITPLANE_BORDER_ELIMINATION, "CBitplaneOpDlgBorderElimination", "Border elimination",
         source + QStringList{"top", "right", "bottom", "left"},
         [&](QDialog &d) { src(d); tick(d, "top", true); tick(d, "right", false); tick(d, "bottom", true); tick(d, "left", true); },
         [](O &o) { return o.DoBinaryBorderElimination(1, 1, 0, 1, 1); }, 0b1},
        {ID_BITPLANE_CLEAR, "CBitplaneOpDlgClear", "Clear bitplane", source, [&](QDialog &d) { plane(d, "source", 2); },
         [](O &o) { return o.DoBinaryClear(3); }, 0b100},
        {ID_BITPLANE_FILL_HOLES, "CBitplaneOpDlgFill", "Fill holes", source, src, [](O &o) { return o.DoBinaryFill(1); }, 0b1},
        {ID_BITPLANE_SEPARATE, "CBitplaneOpDlgSeparate", "Separate", source, src,
         [](O &o) { return o.DoBinarySeparate(1, 0); }, 0b1},
        {ID_BITPLANE_WATERSHED_SEPARATION, "CBitplaneOpDlgWatershedSeparate", "Watershed separation",
         source + QStringList{"minVariation"}, [&](QDialog &d) { src(d); number(d, "minVariation", 2); },
         [](O &o) { return o.DoBinaryWatershedSeparate(1, 2); }, 0b1},
        {ID_BITPLANE_CLEAR_OUTSIDE_ROI, "CBitplaneOpDlgClearOutsideROI", "Clear outside ROI",
         source + QStringList{"clearTouching"}, [&](QDialog &d) { src(d); tick(d, "clearTouching", true); },
         [](O &o) { return o.DoBinaryClearOutsideROI(1, 1); }, 0b1},
        {ID_BITPLANE_COPY, "CBitplaneOpDlgCopy", "Copy", moved, [&](QDialog &d) { src(d); plane(d, "destination", 6); },
         [](O &o) { return o.DoBinaryCopy(1, 7); }, 1 << 6},
        {ID_BITPLANE_INVERT, "CBitplaneOpDlgInvert", "Invert", moved,
         [&](QDialog &d) { src(d); plane(d, "destination", 6); }, [](O &o) { return o.DoBinaryInvert(1, 7); }, 1 << 6},
        {ID_BITPLANE_LOGICAL_OPERATORS, "CBitplaneOpDlgBinaryBoolean", "Logical operators",
         QStringList{"first", "second", "operator", "destination"},
         [&](QDialog &d) {
             plane(d, "first", 0);
             plane(d, "second", 2);
             plane(d, "destination", 6);
             auto *operation = child<QComboBox>(d, "operator");
             operation->setCurrentIndex(operation->findData(6));
         },
         [](O &o) { return o.DoBinaryBoolean(1, 3, 6, 7); }, 1 << 6},
        {ID_BITPLANE_MOVE_BY_CHORD_SIZE, "CBitplaneOpDlgMoveByChoordSize", "Move objects, by Chord size", moved + sizes,
         [&](QDialog &d) { src(d); plane(d, "destination", 6); number(d, "firstSize", 2); number(d, "secondSize", 6); },
         [](O &o) { return o.DoBinaryChordSize(1, 7, 2, 6); }, 1 << 6 | 0b1},
        {ID_BITPLANE_CLEAR_BY_CHORD_SIZE, "CBitplaneOpDlgClearByChoordSize", "Clear objects, by Chord size", source + sizes,
         [&](QDialog &d) { src(d); number(d, "firstSize", 2); number(d, "secondSize", 6); },
         [](O &o) { return o.DoBinaryChordSize(1, 0, 2, 6); }, 0b1},
        {ID_BITPLANE_MOVE_BY_PIXEL_SIZE, "CBitplaneOpDlgMoveByPixelSize", "Move objects, by pixel size", moved + sizes,
         [&](QDialog &d) { src(d); plane(d, "destination", 6); number(d, "firstSize", 5); number(d, "secondSize", 30); },
         [](O &o) { return o.DoBinaryTrap(1, 7, 5, 30); }, 1 << 6 | 0b1},
        {ID_BITPLANE_CLEAR_BY_PIXEL_SIZE, "CBitplaneOpDlgClearByPixelSize", "Clear objects, by pixel size", source + sizes,
         [&](QDialog &d) { src(d); number(d, "firstSize", 5); number(d, "secondSize", 30); },
         [](O &o) { return o.DoBinaryTrap(1, 0, 5, 30); }, 0b1},
        {ID_BITPLANE_MOVE_BY_INTERSECTION, "CBitplaneOpDlgMoveByIntersection", "Move objects, by intersection",
         moved + QStringList{"intersecting"},
         [&](QDialog &d) { src(d); plane(d, "intersecting", 2); plane(d, "destination", 6); },
         [](O &o) { return o.DoBinaryIntersectTransfer(1, 3, 7); }, 1 << 6 | 0b1},
        {ID_BITPLANE_CLEAR_BY_INTERSECTION, "CBitplaneOpDlgClearByIntersection", "Clear objects, by intersection",
         source + QStringList{"intersecting"}, [&](QDialog &d) { src(d); plane(d, "intersecting", 2); },
         [](O &o) { return o.DoBinaryIntersectTransfer(1, 3, 0); }, 0b1},
        {ID_BITPLANE_MOVE_BY_FEATURE, "CBitplaneOpDlgMoveByFeatureSize", "Move objects, by feature", moved + feature,
         [&](QDialog &d) { src(d); plane(d, "destination", 6); limits(d); },
         [&](O &o) { return o.DoObjectTransferByLimit(1, 7, int(ObjectFeature::Area), &image, 0, 2.0, 30.0, QStringLiteral("pixels")); },
         1 << 6 | 0b1},
        {ID_BITPLANE_CLEAR_BY_FEATURE, "CBitplaneOpDlgClearByFeatureSize", "Clear objects, by feature", source + feature,
         [&](QDialog &d) { src(d); limits(d); },
         [&](O &o) { return o.DoObjectTransferByLimit(1, 0, int(ObjectFeature::Area), &image, 0, 2.0, 30.0, QStringLiteral("pixels")); },
         0b1},
        {ID_BITPLANE_RADIAL_GRID, "CBitplaneOpDlgRadialGrid", "Radial grid",
         QStringList{"bitplane", "circles", "diagonals", "extendToFrame"},
         [&](QDialog &d) { plane(d, "bitplane", 11); number(d, "circles", 3); number(d, "diagonals", 2); tick(d, "extendToFrame", true); },
         [](O &o) { return o.DrawRadialGrid(12, 2, 3, 1, 1); }, 1 << 11},
        {ID_BITPLANE_SQUARE_GRID, "CBitplaneOpDlgSquareGrid", "Square grid",
         QStringList{"bitplane", "countA", "countB", "withFrame"},
         [&](QDialog &d) { plane(d, "bitplane", 11); number(d, "countA", 4); number(d, "countB", 2); tick(d, "withFrame", false); },
         [](O &o) { return o.DrawGrid(12, 4, 2, 0, 1); }, 1 << 11},
    };
    // The kernel operations are the other test's; every other registration is a row here.
    std::set<int> registered;
    // The opposite choice to the kernel test: an operation counts here when none of its parameters
    // is called "kernel". Together the two conditions place each registration that has a menu
    // command in just one of the two tables.
    for (const bitplaneoperations::BitplaneOperation *operation : bitplaneoperations::Operations()) {
        bool kernel = false;
        for (const registration::Parameter &parameter : operation->parameters)
            kernel |= qstrcmp(parameter.key, "kernel") == 0;
        if (operation->menu.command != 0 && !kernel)
            registered.insert(operation->menu.command);
    }
    std::set<int> written;
    for (const Case &c : cases)
        written.insert(c.command);
    // A new registration without a row fails here, before any dialog is opened, and the two sets
    // in the message show which command it is.
    EXPECT_EQ(written, registered);

    // The names a form may carry, whichever operation it belongs to. Looking for all of them on
    // each dialog also finds a value that is offered but should not be, and not only a missing
    // one.
    const QStringList names = {"source", "first", "bitplane", "destination", "second", "intersecting", "operator",
                               "operation", "cycles", "kernel", "bySize", "size",
                               "toEnd", "minVariation", "top", "right", "bottom", "left", "firstSize", "secondSize",
                               "circles", "diagonals", "extendToFrame", "countA", "countB", "withFrame",
                               "clearTouching", "feature", "limitType", "minimum", "maximum", "unit", "pixelSize"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialogClass);
        CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
        planes.ClearAllBitplanes();
        planes.SetSelectedtBitplanes(0);
        paintObjects();
        // The region covers x 2..51 and y 2..41, so it cuts the bar at x 0..11 and y 40..42 on the
        // left and at the bottom, while the other objects lie inside it. It has to be set before
        // loadOperators, which hands the region on to the reference.
        view.SetROIRect(QRect(2, 2, 50, 40));
        O reference;
        loadOperators(reference);
        // Each row must do something with these objects within this region; a library call that
        // returns 0 would make the comparison empty.
        ASSERT_NE(c.library(reference), 0);
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QString::fromLatin1(c.dialogClass), QDialog::Accepted, [&](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), QString::fromLatin1(c.title));
            QStringList offered;
            for (const QString &name : names)
                if (d.findChild<QWidget *>(name))
                    offered.append(name);
            QStringList expected = c.offered;
            // Both lists are sorted because one follows the order of the names above and the other
            // the order in which the row was written.
            offered.sort();
            expected.sort();
            EXPECT_EQ(offered, expected);
            // The form is filled only after its values have been listed, so that the comparison
            // sees the dialog as it opens.
            c.fill(d);
        });
        EXPECT_TRUE(router.execute(c.command));
        EXPECT_TRUE(prompts.allConsumed());
        EXPECT_EQ(words(planes), reference.GetWords());
        EXPECT_EQ(planes.GetSelectedBitplaneMask(), c.shown);
    }
}

// "Thin" to the end from the menu, with every kernel the dialog offers, on bars of every width from 1
// to 21 (flat, upright and turned), crosses, L shapes, discs, rings and a quadrilateral: a connected
// centre line one pixel wide that keeps every line end, checked against scikit-image's skeleton
// (skeletontest::skeletonFaults). The horizontal and vertical kernels work from two sides only: an
// upright (flat) bar becomes its middle column (row), worked out by hand.
TEST_F(BitplaneCommands, ThinToTheEndGivesACentreLineOfEveryShapeWithEveryKernel)
{
    // The fixture holds all shapes in one image, with a reference skeleton of the same size and a
    // cell for each shape. The checks here stop the test when the data could not be loaded, since
    // the loop over the shapes would then pass without testing anything.
    const skeletontest::Fixture fixture = skeletontest::loadFixture();
    ASSERT_FALSE(fixture.lines.empty());
    ASSERT_EQ(fixture.reference.size(), fixture.lines.size());
    ASSERT_FALSE(fixture.shapes.empty());
    CImageInfo scene;
    ASSERT_TRUE(scene.InitImage(fixture.lines.cols, fixture.lines.rows, RGB(0, 0, 0)));
    // The view now works on an image of the fixture's size, and the width checked below shows that
    // its planes have followed, so that the fixture's coordinates fit them.
    view.SetImage(&scene, 1, 1);
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    ASSERT_EQ(planes.GetWidth(), fixture.lines.cols);

    // The numbers 0 to 5 are the data of the six entries in the kernel list. All shapes are drawn
    // afresh for each kernel, because thinning replaces them in plane 1.
    for (int kernel = 0; kernel <= 5; ++kernel) {
        SCOPED_TRACE(testing::Message() << "kernel " << kernel);
        planes.ClearAllBitplanes();
        for (int y = 0; y < fixture.lines.rows; ++y)
            for (int x = 0; x < fixture.lines.cols; ++x)
                if (fixture.lines.at<uchar>(y, x))
                    planes.SetBitplaneValue(x, y, 0x1, true);
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CBitplaneOpDlgThin"), QDialog::Accepted, [kernel](QDialog &d) {
            child<CSelectBitplaneCtrl>(d, "source")->GetButton(0)->click();
            child<QCheckBox>(d, "toEnd")->setChecked(true);
            auto *kernels = child<QComboBox>(d, "kernel");
            kernels->setCurrentIndex(kernels->findData(kernel));
            // findData returns -1 for a number that the list does not have, so the choice is read
            // back before the dialog is accepted.
            ASSERT_EQ(kernels->currentData().toInt(), kernel);
        });
        ASSERT_TRUE(router.execute(40808));
        ASSERT_TRUE(prompts.allConsumed());
        // Turns plane 1 back into an image of 0 and 255, the form in which the fixture's masks and
        // the checks work.
        cv::Mat thin(fixture.lines.size(), CV_8UC1);
        for (int y = 0; y < thin.rows; ++y)
            for (int x = 0; x < thin.cols; ++x)
                thin.at<uchar>(y, x) = planes.GetBitplanes()[std::size_t(y) * thin.cols + x] & 0x1 ? 255 : 0;

        for (const skeletontest::Shape &shape : fixture.shapes) {
            SCOPED_TRACE(shape.name.toStdString());
            // Only a view into the whole image, without a copy of the pixels; the same rectangle
            // cuts out the drawn shape and the reference.
            const cv::Mat cell = thin(shape.cell);
            QStringList faults;
            // Kernels 0 to 3 must give a full skeleton. Kernel 4 is judged by the middle line on
            // upright shapes only, and kernel 5 on flat ones. For the remaining pairs no centre
            // line can be expected, so only the objects before and after are compared, and the
            // list of faults stays empty.
            if (kernel <= 3)
                faults = skeletontest::skeletonFaults(shape, fixture.lines(shape.cell), cell, fixture.reference(shape.cell));
            else if ((kernel == 4 && shape.upright()) || (kernel == 5 && shape.flat()))
                faults = skeletontest::directionalFaults(shape, cell);
            else
                EXPECT_EQ(skeletontest::objects(cell), skeletontest::objects(fixture.lines(shape.cell)));
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        }
    }
}

// One cycle of "Thick" grows every object by one layer, as one cycle of "Thin" takes one away: on
// objects far apart, n cycles give n dilations with the kernel's neighbours (the rectangle and the
// octagon work from all eight, the hexagon from its six, the cross from four, the horizontal and
// vertical kernels from two). A 41 x 41 square, a disc of radius 10 and a right triangle with legs of
// 20, thickened from the menu ("Thick", and "Delta thick" into plane 7), against OpenCV's dilate (the
// hexagon's neighbours by row as docs/bitplanes.md gives them) and against the pixel counts and
// boxes scipy.ndimage.binary_dilation gives for the same (the hexagon dilated by hand in numpy).
// Before, each side grew from the pixels the sides before it had added: the square came out
// 47 x 47 after one cycle of the rectangle.
TEST_F(BitplaneCommands, ThickGrowsOneLayerACycleWithEveryKernel)
{
    // The shapes keep their distance even after three cycles: the square then ends at x 51, the
    // disc spans 67..93 and the triangle begins at 97. None of them meets another or the border,
    // so growth is never cut short or merged.
    constexpr int width = 128, height = 72;
    cv::Mat source(height, width, CV_8UC1, cv::Scalar(0));
    source(cv::Rect(8, 10, 41, 41)).setTo(255);
    // Writes the background too, but only in columns 60 to 99, so the square, which ends at x 48,
    // is left as it is.
    for (int y = 0; y < height; ++y)
        for (int x = 60; x < 100; ++x)
            source.at<uchar>(y, x) = (x - 80) * (x - 80) + (y - 30) * (y - 30) <= 100 ? 255 : 0;
    for (int y = 40; y < 60; ++y)
        source(cv::Rect(100, y, y - 40 + 1, 1)).setTo(255);
    // Checks the drawing by hand count: 41 * 41 = 1681 for the square, 317 for the disc and 1 + 2
    // + ... + 20 = 210 for the triangle, together 2208.
    ASSERT_EQ(cv::countNonZero(source), 2208);

    // The dilations worked out here: OpenCV with the kernel's neighbours, the hexagon by row.
    const auto dilated = [](const cv::Mat &mask, int kernel, int cycles) {
        // Works on a clone, since copying a cv::Mat shares its pixels and the caller needs the
        // source unchanged.
        cv::Mat out = mask.clone();
        for (int c = 0; c < cycles; ++c) {
            if (kernel != 1) {
                // The cross has four neighbours; one row of three works sideways and one column of
                // three up and down. Kernels 0 and 2 both use the full 3 x 3 block, which is why
                // they have the same counts in the table below.
                const cv::Mat element = kernel == 3   ? cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3))
                                        : kernel == 4 ? cv::Mat(cv::Mat::ones(1, 3, CV_8UC1))
                                        : kernel == 5 ? cv::Mat(cv::Mat::ones(3, 1, CV_8UC1))
                                                      : cv::Mat(cv::Mat::ones(3, 3, CV_8UC1));
                cv::dilate(out, out, element);
                continue;
            }
            // Even rows: the pixels above and below and the ones to their left; odd rows: to their right.
            cv::Mat grown = out.clone();
            // Reads from out and writes to grown. Writing into the image being read would let
            // pixels added in this cycle grow again in the same cycle, which is more than one
            // layer.
            for (int y = 0; y < out.rows; ++y)
                for (int x = 0; x < out.cols; ++x) {
                    if (!out.at<uchar>(y, x))
                        continue;
                    // Rows of a hexagonal grid are shifted by half a pixel in turn, so the second
                    // neighbour above and below lies to the left on even rows and to the right on
                    // odd ones.
                    const int side = y % 2 == 0 ? -1 : 1;
                    for (const cv::Point d : {cv::Point(-1, 0), cv::Point(1, 0), cv::Point(0, -1), cv::Point(side, -1),
                                              cv::Point(0, 1), cv::Point(side, 1)}) {
                        const cv::Point p(x + d.x, y + d.y);
                        if (p.x >= 0 && p.y >= 0 && p.x < out.cols && p.y < out.rows)
                            grown.at<uchar>(p) = 255;
                    }
                }
            out = grown;
        }
        return out;
    };
    struct Case
    {
        int kernel;
        int cycles;
        int pixels;      // scipy
        cv::Size square; // the square's box
    };
    // Kernel 4 shows how the counts arise: each row of a shape gains one pixel at either end, so
    // one cycle adds 2 * (41 + 21 + 20) = 164 and gives 2372, and three cycles give 2208 + 492 =
    // 2700. The square grows to 43 and 47 in width and keeps its height of 41. Kernel 5 does the
    // same with columns.
    const Case cases[] = {
        {0, 1, 2548, {43, 43}}, {0, 3, 3300, {47, 47}}, {1, 1, 2521, {43, 43}}, {1, 3, 3193, {47, 47}},
        {2, 1, 2548, {43, 43}}, {2, 3, 3300, {47, 47}}, {3, 1, 2493, {43, 43}}, {3, 3, 3099, {47, 47}},
        {4, 1, 2372, {43, 41}}, {4, 3, 2700, {47, 41}}, {5, 1, 2372, {41, 43}}, {5, 3, 2700, {41, 47}},
    };
    CImageInfo scene;
    ASSERT_TRUE(scene.InitImage(width, height, RGB(0, 0, 0)));
    view.SetImage(&scene, 1, 1);
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    // Cuts one plane out as an image of 0 and 255. The index counts from 0, so plane(6) is plane
    // 7, the destination of the delta operation.
    const auto plane = [&](int index) {
        cv::Mat mask(height, width, CV_8UC1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                mask.at<uchar>(y, x) = planes.GetBitplanes()[std::size_t(y) * width + x] >> index & 1 ? 255 : 0;
        return mask;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kernel " << c.kernel << ", " << c.cycles << " cycles");
        const cv::Mat expected = dilated(source, c.kernel, c.cycles);
        // The dilation worked out here must agree with the count in the table before the command
        // is measured against it, so that an error in the helper is not taken for one in the
        // program.
        ASSERT_EQ(cv::countNonZero(expected), c.pixels);
        // Both commands get the same source and settings, so their results must fit together: one
        // holds the grown objects, the other only what was added.
        for (const bool delta : {false, true}) {
            SCOPED_TRACE(delta ? "Delta thick" : "Thick");
            planes.ClearAllBitplanes();
            // Writes true and false alike, so that plane 1 equals the source in every pixel.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    planes.SetBitplaneValue(x, y, 0x1, source.at<uchar>(y, x) != 0);
            ScriptedPromptsGuard prompts;
            prompts.expectDialog(QString::fromLatin1(delta ? "CBitplaneOpDlgDeltaThick" : "CBitplaneOpDlgThick"),
                                 QDialog::Accepted, [&](QDialog &d) {
                                     child<CSelectBitplaneCtrl>(d, "source")->GetButton(0)->click();
                                     if (delta)
                                         child<CSelectBitplaneCtrl>(d, "destination")->GetButton(6)->click();
                                     auto *kernels = child<QComboBox>(d, "kernel");
                                     kernels->setCurrentIndex(kernels->findData(c.kernel));
                                     child<QSpinBox>(d, "cycles")->setValue(c.cycles);
                                 });
            ASSERT_TRUE(router.execute(delta ? ID_BITPLANE_DELTA_THICKEN : ID_BITPLANE_THICKEN));
            ASSERT_TRUE(prompts.allConsumed());
            if (delta) {
                // The delta plane must hold the added pixels alone, that is the dilation without
                // the source: for kernel 0 and one cycle 2548 - 2208 = 340. The comparison marks
                // each differing pixel, so a count of 0 means that the images are equal.
                EXPECT_EQ(cv::countNonZero(plane(6) != (expected & ~source)), 0);
                EXPECT_EQ(cv::countNonZero(plane(6)), c.pixels - 2208);
                EXPECT_EQ(cv::countNonZero(plane(0) != source), 0) << "the source stays";
                continue;
            }
            const cv::Mat thick = plane(0);
            // The plain command replaces the source plane, so plane 1 itself must now equal the
            // dilation.
            EXPECT_EQ(cv::countNonZero(thick != expected), 0);
            EXPECT_EQ(cv::countNonZero(thick), c.pixels);
            // The first 60 columns hold the square alone, even at its largest, so the bounding box
            // is that of the square and not of all three shapes.
            EXPECT_EQ(cv::boundingRect(thick(cv::Rect(0, 0, 60, height))).size(), c.square);
        }
    }
}

// Checks that a feature limit uses the view's image and region: the library call gets the same
// image, and the region reaches the reference through loadOperators.
TEST_F(BitplaneCommands, ObjectsByFeatureAreJudgedOnTheWorkingImageWithinTheRegion)
{
    paintObjects();
    // The region takes in the four compact objects, with the 10 x 10 one just reaching its corner
    // at x 39, y 29. The bar, which begins at y 40, lies outside.
    view.SetROIRect(QRect(0, 0, 40, 30));
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    ASSERT_EQ(planes.GetROI(), QRect(0, 0, 40, 30));
    CBitplaneOperators reference;
    loadOperators(reference);
    // Area 2 to 30 picks the objects of 9 and 25 pixels, and leaves those of 1 and 100 pixels
    // where they are.
    ASSERT_NE(reference.DoObjectTransferByLimit(1, 3, int(ObjectFeature::Area), &image, 0, 2.0, 30.0), 0);
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgMoveByFeatureSize"), QDialog::Accepted, [&](QDialog &d) {
        // Only the destination is clicked. The source stays at the plane that the dialog opens
        // with, which must be plane 1 for the result to agree with the reference.
        child<CSelectBitplaneCtrl>(d, "destination")->GetButton(2)->click();
        auto *feature = child<QComboBox>(d, "feature");
        feature->setCurrentIndex(feature->findData(int(ObjectFeature::Area)));
        EXPECT_EQ(feature->currentText(), QStringLiteral("Area"));
        child<QDoubleSpinBox>(d, "minimum")->setValue(2.0);
        child<QDoubleSpinBox>(d, "maximum")->setValue(30.0);
    });
    EXPECT_TRUE(router.execute(40797));
    EXPECT_EQ(words(planes), reference.GetWords());
    // Objects of 9 and 25 pixels moved; the single pixel and the large ones stayed.
    EXPECT_TRUE(planes.GetBitplanes()[6 * W + 11] & 0b100);
    // The pixel x 11, y 6 is the centre of the 3 x 3 object. The block painted on plane 3 begins
    // at x 22, so the bit found there can only come from the move, and it must be gone from plane
    // 1.
    EXPECT_FALSE(planes.GetBitplanes()[6 * W + 11] & 0b1);
    EXPECT_TRUE(planes.GetBitplanes()[5 * W + 5] & 0b1);
}

// The limits are taken in the unit the dialog gives them in, whatever the image's calibration; a
// length unit on an image without one is refused in the dialog, which stays open.
TEST_F(BitplaneCommands, ObjectsByFeaturePickedInTheLimitsUnitOnEveryCalibration)
{
    using namespace featurelimits;
    // Drawn once and copied into plane 1 for each row, because the operations take objects out of
    // it.
    const cv::Mat drawn = plane();
    for (const Case &c : cases()) {
        SCOPED_TRACE(describe(c).toStdString());
        // A row without a selection is one that the dialog must refuse, so there is nothing for
        // OpenCV to confirm. For the others the expected text is checked first, independently of
        // the program.
        if (c.selected) {
            ASSERT_EQ(expectedByOpenCv(c).toStdString(), c.selected) << "the row as OpenCV's components give it";
        }
        // The calibration is complete before SetImage, and the view gets a new image for each row,
        // so no row sees the unit or pixel size of the one before.
        CImageInfo calibrated = positionImage(Width, Height);
        calibrated.SetUnit(QString::fromUtf8(c.calibration->unit));
        ASSERT_TRUE(calibrated.SetPixelSize(c.calibration->pixelWidth));
        ASSERT_TRUE(calibrated.SetXYRatio(c.calibration->xyRatio));
        ASSERT_EQ(view.SetImage(&calibrated, 1, 1), 1);
        CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
        ASSERT_EQ(planes.GetWidth(), Width);
        planes.ClearAllBitplanes();
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                planes.SetBitplaneValue(x, y, 0b1, drawn.at<uchar>(y, x) != 0);
        // Needed for the refused rows, whose planes must be the same after the command.
        const std::vector<std::uint16_t> before = words(planes);

        ScriptedPromptsGuard prompts;
        const QString dialog = c.clear ? QStringLiteral("CBitplaneOpDlgClearByFeatureSize")
                                       : QStringLiteral("CBitplaneOpDlgMoveByFeatureSize");
        // A refused dialog stays open after OK, so the script has to leave it by Cancel; a row
        // with a selection is accepted in the usual way.
        prompts.expectDialog(dialog, c.selected ? QDialog::Accepted : QDialog::Rejected, [&](QDialog &d) {
            // The dialog starts in the image's unit, with its pixel size.
            auto *unit = child<QComboBox>(d, "unit");
            auto *pixelSize = child<QDoubleSpinBox>(d, "pixelSize");
            EXPECT_EQ(unit->currentData().toInt(), c.calibration->dialogUnit);
            // Only rows with a length calibration have a pixel size to compare, and there the box
            // must be read-only, because the image itself supplies the value.
            if (c.calibration->micrometresPerPixel > 0) {
                EXPECT_NEAR(pixelSize->value(), c.calibration->micrometresPerPixel, 1e-9);
                EXPECT_TRUE(pixelSize->isReadOnly());
            }
            child<CSelectBitplaneCtrl>(d, "source")->GetButton(0)->click();
            if (!c.clear)
                child<CSelectBitplaneCtrl>(d, "destination")->GetButton(2)->click();
            auto *feature = child<QComboBox>(d, "feature");
            feature->setCurrentIndex(feature->findData(c.feature));
            auto *limitType = child<QComboBox>(d, "limitType");
            limitType->setCurrentIndex(limitType->findData(c.limitType));
            // The unit is chosen before the limits are entered, so that the numbers are meant in
            // that unit. Reading the minimum back shows that the box keeps it without rounding or
            // limiting it.
            unit->setCurrentIndex(unit->findData(c.unit));
            child<QDoubleSpinBox>(d, "minimum")->setValue(c.minimum);
            child<QDoubleSpinBox>(d, "maximum")->setValue(c.maximum);
            EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(d, "minimum")->value(), c.minimum) << "the limit as typed";
            if (!c.selected) {
                // Queued right before OK, since the message must come from accept() and from
                // nothing earlier in the dialog.
                prompts.expectMessage(QStringLiteral("not calibrated in a length unit"))
                    .withIcon(platform::Prompts::Icon::Error);
                d.accept();
                EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
            }
        });
        EXPECT_TRUE(router.execute(c.clear ? ID_BITPLANE_CLEAR_BY_FEATURE : ID_BITPLANE_MOVE_BY_FEATURE));
        if (!c.selected) {
            EXPECT_EQ(words(planes), before) << "nothing changed";
            // No objects were picked in a refused row, so the comparison below does not apply to
            // it.
            continue;
        }
        cv::Mat source(Height, Width, CV_8UC1);
        cv::Mat destination(Height, Width, CV_8UC1);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                // Bit 0 is the source, plane 1, and bit 2 the destination, plane 3. Both are
                // needed to tell which objects moved; for the clearing rows the flag passed on
                // below says that there is no destination.
                const std::uint16_t word = planes.GetBitplanes()[y * Width + x];
                source.at<uchar>(y, x) = word & 0b1 ? 255 : 0;
                destination.at<uchar>(y, x) = word & 0b100 ? 255 : 0;
            }
        EXPECT_EQ(selectedObjects(source, destination, c.clear).toStdString(), c.selected);
    }
}

// Takes the destination away and presses OK: the dialog must show its message and remain open, so
// the script closes it by Cancel afterwards.
TEST_F(BitplaneCommands, AnOperatorDialogWithoutItsPlaneStaysOpenAndAsksForOne)
{
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgDeltaErode"), QDialog::Rejected, [&](QDialog &dialog) {
        // The picker opens with a plane chosen, so the choice has to be cleared explicitly to
        // reach the refusal.
        child<CSelectBitplaneCtrl>(dialog, "destination")->ClearSelection();
        prompts.expectMessage(11173).withIcon(platform::Prompts::Icon::Error);
        static_cast<QDialog &>(dialog).accept();
        EXPECT_TRUE(dialog.isVisible());
    });
    router.execute(40791);
    EXPECT_TRUE(prompts.allConsumed());
}

// The operator dialogs of the Bitplanes menu name the planes 1..16 on the coloured picker, as every
// other place does, and the kernels and logical operators by their names.
TEST_F(BitplaneCommands, OperatorDialogsShowPlanesOneToSixteenAndNamesOfKernelsAndOperators)
{
    // Reads all entries in their order, so that one comparison covers the wording, the number and
    // the order of the names.
    const auto texts = [](QComboBox *box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgFill"), QDialog::Rejected, [](QDialog &d) {
        auto *source = child<CSelectBitplaneCtrl>(d, "source");
        EXPECT_TRUE(source->GetButton(0)->isChecked()) << "the first plane, shown as 1";
        // Buttons are addressed from 0 but labelled from 1, so button 15 must read "16".
        EXPECT_EQ(source->GetButton(0)->text(), QStringLiteral("1"));
        EXPECT_EQ(source->GetButton(15)->text(), QStringLiteral("16"));
        EXPECT_EQ(d.findChild<QSpinBox *>(), nullptr) << "no plane typed as a number 0..15";
    });
    EXPECT_TRUE(router.execute(40798)); // Fill holes
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgErode"), QDialog::Rejected, [&](QDialog &d) {
        auto *kernel = child<QComboBox>(d, "kernel");
        EXPECT_EQ(texts(kernel), (QStringList{"3x3 rectangular", "3x3 hexagonal", "5x5 octagon", "3x3 cross",
                                              "1x3 horizontal", "1x3 vertical"}));
        // Erode opens with kernel number 1 chosen. The number is read from the entry's data, the
        // value that the operation is given, and not from its position in the list.
        EXPECT_EQ(kernel->currentData().toInt(), 1);
    });
    EXPECT_TRUE(router.execute(40796)); // Erode
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgBinaryBoolean"), QDialog::Rejected, [&](QDialog &d) {
        // Only the names are checked here; that a chosen operator reaches the library is covered
        // by the tables of operations above.
        EXPECT_EQ(texts(child<QComboBox>(d, "operator")),
                  (QStringList{"OR", "AND", "XOR", "NOR", "NAND", "NXOR", "Minus"}));
    });
    EXPECT_TRUE(router.execute(40761)); // Logical operators
    EXPECT_TRUE(prompts.allConsumed());
}

// ---- Pickers

TEST(BitplanePickers, TheSinglePickerClosesOnTheFirstPlaneClickAndRefusesNoPlane)
{
    // The script would cancel the dialog, yet the run below must return Accepted: the click on a
    // plane has already accepted and closed it by then. With Accepted in the script, a picker that
    // did not close by itself would go unnoticed.
    ScriptedPromptsGuard prompts;
    CSelectSingleBitplaneDlg dialog;
    dialog.m_strCaption = QStringLiteral("Select a bitplane to paint in");
    // The mask holds planes 3 and 4, but the picker takes a single plane, so only the lower one
    // may be pressed.
    dialog.m_nMask = 0b1100;
    prompts.expectDialog(QStringLiteral("CSelectSingleBitplaneDlg"), QDialog::Rejected, [](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Select a bitplane to paint in"));
        EXPECT_TRUE(child<QToolButton>(d, "Bitplane3")->isChecked()) << "the lowest plane of the mask";
        EXPECT_FALSE(child<QToolButton>(d, "Bitplane4")->isChecked());
        child<QToolButton>(d, "Bitplane7")->click();
    });
    EXPECT_EQ(platform::Prompts::current().runDialog(dialog), QDialog::Accepted);
    // The click on plane 7 replaces the choice instead of adding to it: just bit 6 is set.
    EXPECT_EQ(dialog.m_nMask, 0b1000000);

    // A new picker starts with an empty mask and so with no plane pressed. OK is refused, and
    // after Cancel the mask is still 0.
    CSelectSingleBitplaneDlg none;
    prompts.expectDialog(QStringLiteral("CSelectSingleBitplaneDlg"), QDialog::Rejected, [&](QDialog &d) {
        prompts.expectMessage(11173).withIcon(platform::Prompts::Icon::Error);
        d.accept();
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_EQ(platform::Prompts::current().runDialog(none), QDialog::Rejected);
    EXPECT_EQ(none.m_nMask, 0);
}

// Uses one dialog object for both runs, so that the mask accepted in the first is what Cancel must
// leave alone in the second.
TEST(BitplanePickers, TheShowPickerOpensWithItsPlanesAndCancelKeepsTheCallersMask)
{
    ScriptedPromptsGuard prompts;
    CShowBitplanesDlg dialog(QStringLiteral("Clear multiple bitplanes"), QStringLiteral("Select which bitplanes to clear"));
    // Planes 1 and 16 are the two ends of the mask. The clicks take plane 1 out and add plane 5,
    // which turns 0x8001 into 0x8010.
    dialog.m_nMask = 0x8001;
    prompts.expectDialog(QStringLiteral("CShowBitplanesDlg"), QDialog::Accepted, [](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Clear multiple bitplanes"));
        EXPECT_EQ(child<QGroupBox>(d, "Group")->title(), QStringLiteral("Select which bitplanes to clear"));
        EXPECT_TRUE(child<QToolButton>(d, "Bitplane1")->isChecked());
        EXPECT_TRUE(child<QToolButton>(d, "Bitplane16")->isChecked());
        EXPECT_FALSE(child<QToolButton>(d, "Bitplane2")->isChecked());
        child<QToolButton>(d, "Bitplane1")->click();
        child<QToolButton>(d, "Bitplane5")->click();
        EXPECT_TRUE(d.isVisible()) << "plane clicks only change the choice";
    });
    platform::Prompts::current().runDialog(dialog);
    EXPECT_EQ(dialog.m_nMask, 0x8010);
    prompts.expectDialog(QStringLiteral("CShowBitplanesDlg"), QDialog::Rejected,
                         [](QDialog &d) { child<QToolButton>(d, "Bitplane2")->click(); });
    platform::Prompts::current().runDialog(dialog);
    // Plane 2 was clicked before Cancel; had the click reached the mask, it would be 0x8012 now.
    EXPECT_EQ(dialog.m_nMask, 0x8010);
}

// Covers the preview of the picked plane, the values handed back, and the refusal when no plane is
// pressed.
TEST(BitplanePickers, TheAutoThresholdPickerShowsThePickedPlaneAndRefusesNoPlane)
{
    CBitplaneBuffer planes(8, 8);
    // Plane 1 is shown before the dialog opens and has to stay shown while the picked plane
    // changes.
    planes.SetSelectedtBitplanes(0b1);
    ScriptedPromptsGuard prompts;
    // The first value is the polarity and the second the plane, counted from 0: {0, 4} opens with
    // "Brighter" and plane 5 pressed.
    CAutoThresholdSettingsDlg dialog(&planes, AutoThresholdParams{0, 4});
    prompts.expectDialog(QStringLiteral("CAutoThresholdSettingsDlg"), QDialog::Accepted, [&](QDialog &d) {
        EXPECT_TRUE(child<QToolButton>(d, "Bitplane5")->isChecked());
        EXPECT_TRUE(child<QAbstractButton>(d, "Brighter")->isChecked());
        child<QToolButton>(d, "Bitplane9")->click();
        // 0x101 is plane 1 together with the newly picked plane 9. Plane 5, pressed on opening,
        // must not remain shown.
        EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0x101);
        child<QAbstractButton>(d, "Darker")->click();
    });
    platform::Prompts::current().runDialog(dialog);
    // The plane comes back counted from 0, so plane 9 is 8, and "Darker" is polarity 1.
    EXPECT_EQ(dialog.GetValues().bitplane, 8);
    EXPECT_EQ(dialog.GetValues().polarity, 1);

    // From a damaged routine file: no plane pressed.
    CAutoThresholdSettingsDlg damaged(&planes, AutoThresholdParams{1, 16});
    prompts.expectDialog(QStringLiteral("CAutoThresholdSettingsDlg"), QDialog::Rejected, [&](QDialog &d) {
        prompts.expectMessage(11173).withIcon(platform::Prompts::Icon::Error);
        d.accept();
        EXPECT_TRUE(d.isVisible());
    });
    platform::Prompts::current().runDialog(damaged);
}

// ---- Names

TEST(BitplaneNamesPage, ShowsTheNamesWithASwatchOfEachPlanesColourAndHandsTheEditedNamesBack)
{
    // Names are indexed from 0 and the edit boxes from 1, so the name set at index 2 has to appear
    // in Name3.
    CBitplaneSettings names;
    names.SetName(2, QStringLiteral("Ferrite"));
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("BitplanesSheet"), QDialog::Accepted, [](QDialog &sheet) {
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Bitplanes"));
        auto *page = sheet.findChild<CBitplanePropertiesDlg *>();
        // An ASSERT, because the swatches below are reached through this pointer; the sheet holds
        // the page as a child.
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(child<QLineEdit>(sheet, "Name3")->text(), QStringLiteral("Ferrite"));
        for (int i = 0; i < 16; ++i) {
            QWidget *swatch = page->GetSwatch(i);
            ASSERT_NE(swatch, nullptr);
            // Draws the swatch into an image and reads its middle pixel, away from any frame at
            // the edge. The expected colour is asked for by mask, 1 << i, and its parts are taken
            // out one by one to build a QColor.
            const QImage shot = swatch->grab().toImage();
            const COLORREF c = CBitplaneBuffer::GetBitplanesColor(1 << i);
            EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(GetRValue(c), GetGValue(c), GetBValue(c)))
                << i;
        }
        child<QLineEdit>(sheet, "Name16")->setText(QStringLiteral("Pores"));
    });
    EXPECT_TRUE(CBitplanePropertiesDlg::RunSheet(names, nullptr));
    // The edited name arrives in the caller's object, while a name that was only displayed comes
    // back unchanged.
    EXPECT_EQ(names.GetName(15), QStringLiteral("Pores"));
    EXPECT_EQ(names.GetName(2), QStringLiteral("Ferrite"));

    // The second run edits a name and cancels: RunSheet returns false, and the name at index 0
    // must still be the default.
    prompts.expectDialog(QStringLiteral("BitplanesSheet"), QDialog::Rejected,
                         [](QDialog &sheet) { child<QLineEdit>(sheet, "Name1")->setText(QStringLiteral("x")); });
    EXPECT_FALSE(CBitplanePropertiesDlg::RunSheet(names, nullptr));
    EXPECT_EQ(names.GetName(0), CBitplaneSettings::GetDefaultName(0));
}

} // namespace
