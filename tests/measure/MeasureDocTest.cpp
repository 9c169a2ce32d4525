/*
 * Checks the measurement document itself: its labels, tool numbers and list of measures, its
 * effect on views and devices, and the settings it loads. Many cases use the shared fixture and
 * make measures the way a user does, choosing a tool by command and then dragging. The device test
 * needs an application with its own device list, so it repeats the fixture's wiring by hand. The
 * settings tests need just a document and work on the profile and configuration stores, which
 * outlive it.
 */
#include "MeasureDocFixture.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/util/ConfigFile.h"
#include "platform/ProfileStore.h"

#include <QDir>

using namespace measuredoctest;

namespace {

// An input device that counts the refreshes it is asked for.
class RecordingDevice : public CExternalMachine
{
public:
    RecordingDevice()
        : CExternalMachine(QStringLiteral("Recorder"))
    {
    }
    void Refresh() override { ++refreshes; }
    int refreshes = 0;
};

// An application that hands out its own device list through the virtual getter, so a test can fill
// the list and choose the active device.
class DeviceListApp : public CMeasureApp
{
public:
    CMachineList *GetMachineList() const override { return machines.get(); }
    std::unique_ptr<CMachineList> machines = std::make_unique<CMachineList>();
};

TEST(MeasureDocDeviceTest, ViewsAndTheCurrentInputDeviceAreRefreshedTogether)
{
    ScriptedPromptsGuard prompts;
    DeviceListApp app;
    // The list takes ownership; the cast back is valid because the returned device is the one just
    // passed in. The pointer is used to read the counter for the rest of the test.
    auto *device = static_cast<RecordingDevice *>(app.machines->Add(std::make_unique<RecordingDevice>()));
    bool changed = false;
    // Index 0 is the single device added above. Without an active device no refresh would reach
    // it, as the end of this test shows.
    ASSERT_TRUE(app.machines->SetActiveMachine(0, changed));
    CVideoMeasureFrameWnd frame;
    app.SetMainWnd(&frame);
    frame.OnCreate();
    FakeView view;
    CMeasureDoc doc;
    frame.SetActiveDocument(&doc);
    doc.SetView(&view);

    doc.UpdateAllViewsAndDevice();
    EXPECT_EQ(device->refreshes, 1);
    // The roads that update views and device: a button released, the last measurement deleted,
    // all removed.
    int before = device->refreshes;
    // 40388 chooses the distance tool. The press and release that follow finish one measure
    // without a move between them, which gives DeleteLastMeasure something to delete.
    doc.onCommand(40388);
    doc.OnLButtonDown(MouseLeftButton, {0, 0}, &view.window);
    doc.OnLButtonUp(0, {10, 0}, &view.window);
    // Only growth is checked, so one action may refresh the device more than once.
    EXPECT_GT(device->refreshes, before);
    before = device->refreshes;
    doc.DeleteLastMeasure();
    EXPECT_GT(device->refreshes, before);
    before = device->refreshes;
    doc.ClearMeasurements();
    EXPECT_GT(device->refreshes, before);

    // Without a current input device only the views.
    app.machines->Deselect();
    before = device->refreshes;
    doc.UpdateAllViewsAndDevice();
    EXPECT_EQ(device->refreshes, before);
    // There is no fixture destructor here to detach the view, so the test does it before its
    // locals are destroyed.
    doc.SetView(nullptr);
}

TEST_F(MeasureDocTest, LabelsCountPerKindAndStartAgainAfterAReset)
{
    EXPECT_EQ(doc.TakeLabel(CMeasureDoc::LabelDistance), QStringLiteral("D1"));
    EXPECT_EQ(doc.TakeLabel(CMeasureDoc::LabelDistance), QStringLiteral("D2"));
    EXPECT_EQ(doc.TakeLabel(CMeasureDoc::LabelAngle), QStringLiteral("DEG1"));
    EXPECT_EQ(doc.TakeLabel(CMeasureDoc::LabelCount), QStringLiteral("Count1"));
    EXPECT_EQ(doc.TakeLabel(CMeasureDoc::LabelFieldMeasure), QStringLiteral("Field measure 1"));
    EXPECT_EQ(doc.TakeLabel(CMeasureDoc::LabelObjectMeasure), QStringLiteral("Object measure 1"));
    EXPECT_EQ(doc.TakeLabel(CMeasureDoc::LabelRelativeArea), QStringLiteral("Relative area 1"));
    EXPECT_EQ(doc.TakeLabel(CMeasureDoc::LabelPointCounting), QStringLiteral("PC1"));
    EXPECT_EQ(doc.TakeLabel(CMeasureDoc::LabelHorizontal), QStringLiteral("PH1"));

    // Drawing takes its names from the same counter as TakeLabel. The two distance labels taken
    // above used up 1 and 2, so the first distance drawn is D3.
    command(40388);
    drag({{0, 0}, {10, 0}});
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("D3"));
    doc.ResetLabelCounters();
    drag({{0, 20}, {10, 20}});
    EXPECT_EQ(measure(1)->GetName(), QStringLiteral("D1"));
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("D3")); // older ones keep their names
}

TEST_F(MeasureDocTest, ToolFamilies)
{
    // Walks through the tool numbers. The three families are separate ranges, and a nonzero number
    // outside them is a measuring tool: 37 measures, 38 annotates, 45 belongs to the view.
    for (int state = 0; state <= 64; ++state) {
        doc.SetTool(state);
        const bool annotation = state >= 38 && state <= 44;
        const bool viewTool = state >= 45 && state <= 53;
        const bool bitplaneTool = state >= 55 && state <= 61;
        EXPECT_EQ(doc.IsAnnotationTool(), annotation) << state;
        EXPECT_EQ(doc.IsViewTool(), viewTool) << state;
        EXPECT_EQ(doc.IsBitplaneEditTool(), bitplaneTool) << state;
        EXPECT_EQ(doc.IsMeasureToolActive(), state != 0 && !annotation && !viewTool && !bitplaneTool) << state;
    }
    // These numbers lie between and just after the families, where a range one too wide would
    // swallow them: 54 follows the view tools and 62 the bitplane tools.
    for (int state : {54, 62, 63, 64}) {
        doc.SetTool(state);
        EXPECT_TRUE(doc.IsMeasureToolActive()) << state;
    }
    // The previous tool is the one that the last SetTool replaced, here 7.
    doc.SetTool(7);
    doc.SetTool(15);
    EXPECT_EQ(doc.GetPreviousTool(), 7);
    EXPECT_EQ(doc.GetTool(), 15);
}

TEST_F(MeasureDocTest, MeasureInProgressByState)
{
    command(40388);
    press({0, 0}); // a distance in progress, not ready
    ASSERT_TRUE(doc.HasCurrentMeasure());
    // Two groups are told apart. The first reports progress just while the current measure is not
    // ready; the second, 23 and 32 to 36, reports it whatever the state of the measure.
    for (int state = 0; state <= 64; ++state) {
        doc.SetTool(state);
        const bool whileNotReady = (state >= 8 && state <= 9) || state == 11 || state == 13
                                   || (state >= 18 && state <= 21) || (state >= 27 && state <= 31);
        const bool always = state == 23 || (state >= 32 && state <= 36);
        EXPECT_EQ(doc.IsMeasureInProgress(), whileNotReady || always) << state;
    }
    // Making the measure ready changes the first group only: state 9 turns false, while 33 stays
    // true.
    doc.GetCurrentMeasure()->SetReady();
    doc.SetTool(9);
    EXPECT_FALSE(doc.IsMeasureInProgress());
    doc.SetTool(33);
    EXPECT_TRUE(doc.IsMeasureInProgress());
}

TEST_F(MeasureDocTest, MeasurementsByIdentity)
{
    command(40388);
    drag({{0, 0}, {10, 0}});
    CMeasure *first = measure(0);
    EXPECT_EQ(doc.FindMeasureByUUID(first), nullptr); // never itself

    // A clone keeps the UUID, so it stands for the first measure in the lookups below although it
    // is another object.
    std::unique_ptr<CMeasure> copy = first->Clone();
    EXPECT_EQ(doc.FindMeasureByUUID(copy.get()), first);
    EXPECT_FALSE(doc.AddMeasureCopy(copy.get())); // that identity is there already
    EXPECT_EQ(measureCount(), 1);

    // Built directly and not drawn, so it has a UUID of its own and is not in the document's list
    // yet.
    CDistanceMeasure other(&view.image, 0, 10);
    EXPECT_TRUE(doc.AddMeasureCopy(&other));
    ASSERT_EQ(measureCount(), 2);
    EXPECT_EQ(measure(1)->GetUUID(), other.GetUUID());
    EXPECT_NE(measure(1), &other);
    EXPECT_FALSE(doc.AddMeasureCopy(&other)); // added once only
    EXPECT_FALSE(doc.AddMeasureCopy(nullptr));

    // Removing clears the pointers to it.
    ASSERT_EQ(doc.GetCurrentMeasure(), first);
    // The clone is passed, since the match goes by UUID and not by address. From here on first
    // points to a removed measure and must not be used.
    EXPECT_TRUE(doc.RemoveMeasureByUUID(copy.get()));
    EXPECT_EQ(doc.GetCurrentMeasure(), nullptr);
    EXPECT_FALSE(doc.RemoveMeasureByUUID(copy.get()));
    EXPECT_EQ(measureCount(), 1);
}

TEST_F(MeasureDocTest, MeasurementsDrawnIntoTheDisplayRebuildItOnceWhenRemoved)
{
    CLabelMeasure objects(&view.image, 0, 0.0);
    objects.m_nFieldNumber = 2;
    ASSERT_TRUE(doc.AddMeasureCopy(&objects));
    EXPECT_EQ(view.displayUpdates, 1);
    CDistanceMeasure distance(&view.image, 0, 10);
    distance.m_nFieldNumber = 2;
    doc.AddMeasureCopy(&distance);
    CDistanceMeasure kept(&view.image, 0, 10);
    kept.m_nFieldNumber = 1;
    doc.AddMeasureCopy(&kept);

    // Field 2 holds the label measure and one distance, so two measures go and the one in field 1
    // stays. The text argument does not affect the choice here.
    doc.RemoveMeasuresOfField(QStringLiteral("ignored"), 2);
    ASSERT_EQ(measureCount(), 1);
    EXPECT_EQ(measure(0)->GetUUID(), kept.GetUUID());
    // One update came from adding the label measure and one from the removal as a whole. The
    // distances added none.
    EXPECT_EQ(view.displayUpdates, 2);
}

TEST_F(MeasureDocTest, NewDocumentEmptiesTheListAndEndsTheTool)
{
    command(40390);
    drag({{0, 0}, {10, 0}, {10, 10}});
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.IsModified());
    // The modified flag does not hold this back: the call succeeds, empties the list and ends the
    // tool.
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(measureCount(), 0);
    EXPECT_EQ(doc.GetTool(), 0);
    EXPECT_FALSE(doc.HasCurrentMeasure());
}

TEST(MeasureDocSettings, InteractiveModeDefaultsAndWriteBack)
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    // With the section gone, the document below has to fall back on its defaults. The section name
    // must be spelled exactly as the document uses it.
    profile.removeSection(QStringLiteral("InteractiveMeasurmentMode"));
    {
        // The inner scope is needed: the settings are written when this document is destroyed, so
        // the store may be read only after the block.
        CMeasureDoc doc;
        const CInteractiveMeasurementConfiguration &config = doc.m_InteractiveConfig;
        EXPECT_EQ(config.m_nTemplateType, 0);
        EXPECT_EQ(config.m_strTemplateName,
                  QDir(GetCommonAppDataFolder()).filePath(QStringLiteral("Excel Interactive Measurement Templates/General.xlsx")));
        EXPECT_EQ(config.m_bTileWindows, 1);
        EXPECT_EQ(config.m_nTileDirection, 0);
        EXPECT_EQ(config.m_nWindowSize, 70);
        EXPECT_EQ(config.m_bAutoMove, 1);
        EXPECT_EQ(config.m_nMoveDirection, 1);
        doc.m_InteractiveConfig.m_nWindowSize = 55;
    }
    EXPECT_EQ(profile.readInt(QStringLiteral("InteractiveMeasurmentMode"), QStringLiteral("WindowSize"), 0), 55);
    // Values that nobody changed are written as well; a missing key would give the fallback 0
    // here.
    EXPECT_EQ(profile.readInt(QStringLiteral("InteractiveMeasurmentMode"), QStringLiteral("AutoMove"), 0), 1);
    EXPECT_TRUE(profile.contains(QStringLiteral("InteractiveMeasurmentMode"), QStringLiteral("TemplateName")));
    // A new document loads the written 55 and not the default 70.
    CMeasureDoc again;
    EXPECT_EQ(again.m_InteractiveConfig.m_nWindowSize, 55);
}

TEST(MeasureDocSettings, ExportModeComesFromTheConfigurationFile)
{
    // Written before the document exists, because the constructor loads it.
    ASSERT_TRUE(WriteIntToConfigFile(QStringLiteral("MeasurementSettings"), QStringLiteral("ExportToCOM"), 2));
    CMeasureDoc doc;
    EXPECT_EQ(doc.m_nExportToCOM, 2);
    WriteIntToConfigFile(QStringLiteral("MeasurementSettings"), QStringLiteral("ExportToCOM"), 0);
    // An open document does not notice a changed file by itself; it has to load the settings
    // again.
    doc.LoadExportSettings();
    EXPECT_EQ(doc.m_nExportToCOM, 0);
}

} // namespace
