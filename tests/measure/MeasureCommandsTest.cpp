/*
 * Sends command ids to the measuring document and checks the tool state they set, the checked and
 * enabled marks they show, and the measurement or message that follows. Choosing a tool's command
 * again ends the tool. Some commands create and even file their measurement at once, others wait
 * for the mouse, and some are refused when the image has no suitable unit. The later tests cover
 * the bitplane tools, the scale bar, the measurements made one per bitplane, and the dialog that
 * edits the tool thicknesses.
 */
#include "MeasureDocFixture.h"

#include "libs/measures/CountMeasure.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/measures/WeldMeasures.h"
#include "platform/ProfileStore.h"
#include "resources/CommandIds.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

#include <QDialog>
#include <QLineEdit>
#include <QToolButton>

using namespace measuredoctest;

namespace {

TEST_F(MeasureDocTest, ToolCommandsToggleAndShowTheirState)
{
    const struct
    {
        int command;
        int state;
    } tools[] = {{40388, 7},  {40374, 8},  {40389, 14}, {40390, 15}, {40373, 16}, {41032, 18},
                 {40379, 19}, {41014, 21}, {40391, 27}, {40585, 38}, {40586, 40}, {40589, 43},
                 {40723, 55}, {40724, 56}, {40756, 57}, {40725, 58}, {41015, 59}, {40726, 60},
                 {40727, 61}};
    view.bitplanes.AddBitplanesToSelection(1); // one plane shown: the paint tools paint in it
    for (const auto &tool : tools) {
        SCOPED_TRACE(tool.command);
        EXPECT_FALSE(update(tool.command).checked);
        EXPECT_TRUE(command(tool.command));
        EXPECT_EQ(doc.GetTool(), tool.state);
        EXPECT_TRUE(update(tool.command).checked);
        EXPECT_TRUE(update(tool.command).enabled);
        // Chosen again it ends the tool and finishes nothing.
        command(tool.command);
        EXPECT_EQ(doc.GetTool(), 0);
        EXPECT_EQ(results().GetResultCount(), 0);
    }
    // Both states of the two-step tools show the command checked.
    doc.SetTool(9);
    // 40374 starts state 8 and must also show checked in 9, its second state; 40391 does the same
    // with 27 and 28.
    EXPECT_TRUE(update(40374).checked);
    doc.SetTool(28);
    EXPECT_TRUE(update(40391).checked);
    doc.SetTool(30);
    EXPECT_TRUE(update(40371).checked);
}

TEST_F(MeasureDocTest, CompositeStateDisablesTheToolsAndItsCommandDoesNothing)
{
    doc.SetTool(CMeasureDoc::ToolComposite);
    for (int id : {40388, 40374, 40196, 40195, 40389, 40390, 40373, 41032, 40379, 41014, 40391, 40392, 40371, 40372,
                   40376, 40439, 40440, 40009, 40723, 40724, 40756, 40725, 41015, 40726, 40727})
        EXPECT_FALSE(update(id).enabled) << id;
    for (int id : {40356, 40585, 40586, 40589, 40590})
        EXPECT_TRUE(update(id).enabled) << id;
    EXPECT_TRUE(update(40368).checked);
    command(40368);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolComposite);

    doc.SetTool(0);
    // Both commands need a measurement: they are disabled in an empty document, and 40380 is
    // enabled after a single click with the distance tool. 40609 then removes that measurement.
    EXPECT_FALSE(update(40380).enabled);
    EXPECT_FALSE(update(40609).enabled);
    command(40388);
    click({0, 0});
    EXPECT_TRUE(update(40380).enabled);
    EXPECT_TRUE(command(40609));
    EXPECT_EQ(measureCount(), 0);
}

TEST_F(MeasureDocTest, HorizontalDistanceReplacesTheEarlierOne)
{
    // The command creates the measurement and files it without a press. Its lines start 267 pixels
    // apart, which is 133.5 µm.
    command(40196);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolHorizontal);
    ASSERT_EQ(measureCount(), 1);
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("PH1"));
    EXPECT_EQ(results().GetResultCount(), 1); // filed at once
    EXPECT_DOUBLE_EQ(results().GetResult(0)->GetValue(ValueLength), 133.5); // 267 pixels
    // The drag moves the line at 266 to 466. The other stands at 266 + 267 = 533, so 67 pixels
    // remain, which is 33.5 µm, in the same row.
    drag({{266, 10}, {466, 10}});
    EXPECT_DOUBLE_EQ(results().GetResult(0)->GetValue(ValueLength), 33.5);

    // The earlier distance is hidden but kept in the document, so measure(0) is still PH1.
    command(40196);
    ASSERT_EQ(measureCount(), 2);
    EXPECT_FALSE(measure(0)->IsVisible());
    EXPECT_TRUE(measure(1)->IsVisible());
    EXPECT_EQ(measure(1)->GetName(), QStringLiteral("PH2"));

    // Vertical distances are numbered on their own, so the first is PV1 although two horizontal
    // ones exist.
    command(40195);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolVertical);
    EXPECT_EQ(measure(2)->GetName(), QStringLiteral("PV1"));
    EXPECT_TRUE(update(40195).checked);
}

TEST_F(MeasureDocTest, GrainSizeToolsNeedALengthCalibration)
{
    // The two intercept tools accept the same units, so one flag serves both. Millimetres are good
    // enough for them but not for hardness, while pixels and inches are refused by all three
    // tools.
    const struct
    {
        const char16_t *unit;
        bool lineIntercepts;
        bool hardness;
    } cases[] = {{u"\u00B5m", true, true}, {u"um", true, true}, {u"thou", true, true},
                 {u"mm", true, false},     {u"pixels", false, false}, {u"inch", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.unit).toStdString());
        view.image.SetUnit(QString::fromUtf16(c.unit));
        if (!c.lineIntercepts)
            prompts.expectMessage(10460).withIcon(platform::Prompts::Icon::Error);
        command(40371);
        EXPECT_EQ(doc.GetTool(), c.lineIntercepts ? CMeasureDoc::ToolLineInterceptsArmed : 0);
        // Ends the tool so that the next command starts from none.
        doc.CancelTool();
        if (!c.lineIntercepts)
            prompts.expectMessage(10827).withIcon(platform::Prompts::Icon::Error);
        command(40372);
        EXPECT_EQ(doc.GetTool(), c.lineIntercepts ? CMeasureDoc::ToolCircleIntercepts : 0);
        doc.CancelTool();
        if (!c.hardness)
            prompts.expectMessage(10826).withIcon(platform::Prompts::Icon::Error);
        command(40376);
        EXPECT_EQ(doc.GetTool(), c.hardness ? CMeasureDoc::ToolHardness : 0);
        doc.CancelTool();
    }
}

TEST_F(MeasureDocTest, WeldCommandsStartTheirMeasurement)
{
    command(40439);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolWeldS);
    ASSERT_NE(dynamic_cast<CMeasureWeldS *>(doc.GetCurrentMeasure()), nullptr);
    EXPECT_EQ(doc.GetCurrentMeasure()->GetName(), QStringLiteral("WS1"));
    // The line lies at y = 100 and the click at y = 160, so the distance is 60 pixels, or 30 µm.
    drag({{0, 100}, {400, 100}});
    click({200, 160});
    EXPECT_DOUBLE_EQ(results().GetResult(0)->GetValue(ValueWeldS), 30.0);
    rightDown({0, 0});
    EXPECT_EQ(doc.GetTool(), 0);

    command(40440);
    EXPECT_EQ(doc.GetCurrentMeasure()->GetName(), QStringLiteral("WA1"));
    EXPECT_EQ(statusText(), QStringLiteral("Draw a line along one of the materials edges."));
    command(40009);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolWeldComplete);
    EXPECT_EQ(doc.GetCurrentMeasure()->GetName(), QStringLiteral("W1"));
    // Three corners are clicked but the outline stays open, so the one row is still that of WS1.
    for (QPoint corner : {QPoint(0, 0), QPoint(200, 0), QPoint(150, 80)})
        click(corner);
    EXPECT_EQ(results().GetResultCount(), 1); // not filed while open
    rightDown({0, 0});
    EXPECT_EQ(doc.GetTool(), 0);
}

TEST_F(MeasureDocTest, ObjectCountingCommand)
{
    command(40392);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolCount);
    auto *count = dynamic_cast<CCountMeasure *>(doc.GetCurrentMeasure());
    ASSERT_TRUE(count);
    EXPECT_EQ(count->GetName(), QStringLiteral("Count1"));
    click({10, 10});
    click({20, 20});
    EXPECT_EQ(count->GetCount(0), 2);
    // A right click takes away a mark instead of finishing the measurement, so here the tool is
    // ended by choosing its command again.
    rightDown({20, 20});
    EXPECT_EQ(count->GetCount(0), 1);
    command(40392);
    EXPECT_EQ(doc.GetTool(), 0);
}

TEST_F(MeasureDocTest, BitplaneToolsShowTheActiveBitplane)
{
    EXPECT_TRUE(command(40950)); // bitplane 4
    EXPECT_EQ(doc.m_dActiveBitplane, 40950u);
    // Starting a paint tool adds the active bitplane to the shown ones and then clears it:
    // bitplane 4 is bit 3, so the mask is 0x8, and none is active afterwards.
    command(40724);
    EXPECT_EQ(doc.GetTool(), 56);
    EXPECT_EQ(view.bitplanes.GetSelectedBitplaneMask(), 0x8);
    EXPECT_EQ(doc.m_dActiveBitplane, quint32(ID_ACTIVE_BITPLANE_NONE));
    EXPECT_EQ(view.toolCursor, 11486);

    command(40725);
    EXPECT_EQ(view.toolCursor, 11487);
    EXPECT_EQ(view.bitplanes.GetSelectedBitplaneMask(), 0x8); // none active: nothing added
    command(40756);
    EXPECT_EQ(view.toolCursor, 11485);
    // Set to 0 by hand, because the cursor left by the tool before would otherwise hide that none
    // was set.
    view.toolCursor = 0;
    command(40727);
    EXPECT_EQ(view.toolCursor, 0); // the eraser sets none
    command(40946);
    EXPECT_EQ(doc.m_dActiveBitplane, quint32(ID_ACTIVE_BITPLANE_NONE));
}

TEST_F(MeasureDocTest, ScaleBarAnchors)
{
    // The bar of this image: 50 µm = 100 pixels wide, 16 + 2 + 4 pixels high.
    const int w = 100;
    const int h = 22;
    // Anchors 0 to 8 run row by row from the top left, with a margin of 10 pixels to the edges of
    // the 800 x 600 image. Anchor 4 centres the bar at (400 - 50, 300 - 11) = (350, 289), and
    // anchor 8 puts it at (690, 568). Values outside that range, here 9 and -1, put it at (0, 0).
    const struct
    {
        int anchor;
        QPoint topLeft;
    } cases[] = {{0, {10, 10}},
                 {1, {400 - w / 2, 10}},
                 {2, {800 - w - 10, 10}},
                 {3, {10, 300 - h / 2}},
                 {4, {400 - w / 2, 300 - h / 2}},
                 {5, {800 - w - 10, 300 - h / 2}},
                 {6, {10, 600 - h - 10}},
                 {7, {400 - w / 2, 600 - h - 10}},
                 {8, {800 - w - 10, 600 - h - 10}},
                 {9, {0, 0}},
                 {-1, {0, 0}}};
    for (const auto &c : cases) {
        // The bar of the previous case must go first, since PlaceScaleBar does not add a second
        // one.
        view.image.RemoveAllAnnotations();
        doc.PlaceScaleBar(c.anchor);
        ASSERT_EQ(view.CountScaleBars(), 1) << c.anchor;
        const auto *ruler = dynamic_cast<const CAnnoRuler *>(view.image.GetAnnotations().front().get());
        ASSERT_TRUE(ruler);
        EXPECT_EQ(ruler->GetBoundsRect(0, 0, 1.0, 1).topLeft(), c.topLeft) << c.anchor;
        EXPECT_EQ(ruler->GetBoundsRect(0, 0, 1.0, 1).size(), QSize(w, h));
        EXPECT_EQ(ruler->m_nMode, 2);
        EXPECT_EQ(view.selected, nullptr); // the view's selection is cleared
    }
    doc.PlaceScaleBar(0); // never a second bar
    EXPECT_EQ(view.CountScaleBars(), 1);
}

TEST_F(MeasureDocTest, ScaleBarCommandPlacesOrArmsTheTool)
{
    // Without automatic placement the command arms the tool and no bar appears yet; choosing it
    // again ends the tool.
    command(40590);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolScaleBar);
    EXPECT_EQ(view.CountScaleBars(), 0);
    command(40590);
    EXPECT_EQ(doc.GetTool(), 0);

    // Both values take effect when the command runs next, with no restart of the document. It then
    // places the bar at once and leaves no tool on.
    platform::ProfileStore::instance().writeInt(QStringLiteral("Ruler"), QStringLiteral("AutoPlacement"), 1);
    platform::ProfileStore::instance().writeInt(QStringLiteral("Ruler"), QStringLiteral("Anchor"), 0);
    command(40590);
    EXPECT_EQ(doc.GetTool(), 0);
    ASSERT_EQ(view.CountScaleBars(), 1);
}

TEST_F(MeasureDocTest, BitplaneMeasurementsOnePerPlane)
{
    // Plane 1: a 10 x 10 square; plane 3: two squares.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            view.bitplanes.SetBitplaneValue(x, y, 0x1, true);
            view.bitplanes.SetBitplaneValue(100 + x, y, 0x4, true);
            view.bitplanes.SetBitplaneValue(200 + x, 100 + y, 0x4, true);
        }
    CBitplaneFieldMeasureSettings settings;
    settings.m_bCalculate[4] = 1; // number of objects
    // Starts at a value no count can have, so a result that was never written would show.
    double result = -1.0;
    // The mask 0x5 holds bits 0 and 2, so planes 1 and 3 are measured, in that order, and both
    // measurements get the same name. The later one overwrites the result, so plane 3 with its two
    // squares decides it.
    EXPECT_TRUE(doc.FieldMeasure(QStringLiteral("Field measure 1"), &settings, 0x5, &result));
    ASSERT_EQ(measureCount(), 2);
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("Field measure 1"));
    EXPECT_EQ(measure(1)->GetName(), QStringLiteral("Field measure 1"));
    EXPECT_EQ(measure(0)->GetColor(), CBitplaneBuffer::GetBitplanesColor(0x1));
    EXPECT_DOUBLE_EQ(result, 2.0); // the second plane's result
    EXPECT_EQ(results().GetResultCount(), 2);
    EXPECT_EQ(doc.GetTool(), 0);

    CBitplaneObjectMeasureSettings objects;
    EXPECT_TRUE(doc.ObjectMeasure(QStringLiteral("Object measure 1"), &objects, 0x4));
    ASSERT_EQ(measureCount(), 1); // the field measurements were cleared
    EXPECT_DOUBLE_EQ(measure(0)->GetValue(ValueObjectCount), 2.0);

    // Here planes are picked by index instead of by mask, so index 2 is plane 3 with its 200
    // pixels. The 0 passed below is the index of the reference, plane 1 with 100 pixels, which
    // makes 200 percent.
    std::array<int, 16> planes{};
    planes[2] = 1;
    EXPECT_TRUE(doc.RelativeAreaMeasure(QStringLiteral("Relative area 1"), 0, planes));
    ASSERT_EQ(measureCount(), 1);
    EXPECT_DOUBLE_EQ(measure(0)->GetValue(ValueAreaFraction), 200.0); // 200 pixels against 100

    // A plane that cannot be measured (here: against an empty reference plane) is dropped and
    // stops the loop.
    planes[0] = 1;
    EXPECT_FALSE(doc.RelativeAreaMeasure(QStringLiteral("Relative area 2"), 9, planes));
    EXPECT_EQ(measureCount(), 0);
    EXPECT_FALSE(doc.HasCurrentMeasure());
}

} // namespace

// ---- Bitplane tool thicknesses (40870)

TEST_F(MeasureDocTest, TheBitplaneToolSettingsCommandEditsTheApplicationsThicknesses)
{
    app.SetProperties(std::make_unique<CLumaxisProperties>());
    CLumaxisProperties *properties = GetAppProperties();
    ASSERT_NE(properties, nullptr);
    // A reference into the application's own settings, so the checks below see what the command
    // stored.
    CEditBitplaneToolsSettings &tools = properties->m_EditBitplaneToolsSettings;
    tools.m_nPenThickness = 2;
    tools.m_nLineThickness = 3;
    tools.m_nErasePenThickness = 5;
    ScriptedPromptsGuard prompts;
    // The reply must be scripted before the command runs, as the dialog opens and closes inside
    // that call.
    prompts.expectDialog(QStringLiteral("CEditBitplaneToolsSettingsPage"), QDialog::Accepted, [](QDialog &dialog) {
        auto *pen = dialog.findChild<QLineEdit *>(QStringLiteral("PenThickness"));
        auto *line = dialog.findChild<QLineEdit *>(QStringLiteral("LineThickness"));
        auto *eraser = dialog.findChild<QLineEdit *>(QStringLiteral("EraserThickness"));
        ASSERT_TRUE(pen && line && eraser);
        EXPECT_EQ(pen->text(), QStringLiteral("2"));
        EXPECT_EQ(line->text(), QStringLiteral("3"));
        EXPECT_EQ(eraser->text(), QStringLiteral("5"));
        // The spin buttons stop at 20; a number typed beyond stays as typed.
        line->setText(QStringLiteral("19"));
        // Three clicks from 19 would reach 22, so the stop at 20 takes effect after the first.
        for (int i = 0; i < 3; ++i)
            dialog.findChild<QToolButton *>(QStringLiteral("LineThicknessUp"))->click();
        EXPECT_EQ(line->text(), QStringLiteral("20"));
        eraser->setText(QStringLiteral("25"));
        dialog.findChild<QToolButton *>(QStringLiteral("PenThicknessDown"))->click();
    });
    EXPECT_TRUE(command(40870));
    EXPECT_EQ(tools.m_nPenThickness, 1);
    EXPECT_EQ(tools.m_nLineThickness, 20);
    EXPECT_EQ(tools.m_nErasePenThickness, 25);

    // The dialog is cancelled this time, so the typed 7 is dropped and the pen keeps the 1 stored
    // by the first run.
    prompts.expectDialog(QStringLiteral("CEditBitplaneToolsSettingsPage"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("PenThickness"))->setText(QStringLiteral("7"));
    });
    EXPECT_TRUE(command(40870));
    EXPECT_EQ(tools.m_nPenThickness, 1);
}
