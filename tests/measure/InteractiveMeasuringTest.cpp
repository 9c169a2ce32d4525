/*
 * Drives the measuring document as a user would, with tool commands and mouse events, and checks
 * what it keeps, files and sends. A command sets the tool, a press starts or extends the current
 * measurement, and a release, a last click or a right click completes it, depending on the tool. A
 * completed measurement is filed as a row in the results window, and filing it again updates that
 * row. It may also go to the spreadsheet or the serial line. The expected numbers rest on an 800 x
 * 600 image with pixels of 0.5 µm.
 */
#include "MeasureDocFixture.h"
#include "../libs/devices/PseudoTerminal.h"

#include "libs/measures/AngleMeasures.h"
#include "libs/measures/CircleMeasures.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/ExcelManualInteractiveMode.h"
#include "libs/measures/GrainSizeMeasures.h"
#include "libs/measures/HardnessMeasures.h"
#include "libs/measures/OutlineMeasures.h"
#include "libs/util/ConfigFile.h"
#include "settings/MeasurementSettings.h"

#include <QImage>
#include <QPainter>

using namespace measuredoctest;

namespace {

// The interactive spreadsheet: takes every measurement, counts cell moves and deletions.
class FakeSheet : public CExcelManualInteractiveMode
{
public:
    int TakeMeasurement(const CMeasure &measure) override
    {
        taken << measure.GetName();
        return 1;
    }
    int GoToNextCell() override { return ++cellMoves; }
    void DeleteMeasurement(const CMeasure &measure) override { deleted << measure.GetName(); }

    QStringList taken;
    QStringList deleted;
    int cellMoves = 0;
};

// The distance road from the first press to the row in the results window.
TEST_F(MeasureDocTest, DistanceFromPressToTheResultsWindow)
{
    ASSERT_TRUE(command(40388));
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolDistance);
    EXPECT_TRUE(update(40388).checked);

    EXPECT_TRUE(press({100, 100}));
    ASSERT_EQ(measureCount(), 1);
    CMeasure *distance = measure(0);
    EXPECT_EQ(distance->GetName(), QStringLiteral("D1"));
    EXPECT_EQ(doc.GetCurrentMeasure(), distance);
    EXPECT_GT(view.freezes, 0); // a live image is frozen first
    EXPECT_TRUE(move({250, 300}));
    EXPECT_EQ(results().GetResultCount(), 0); // nothing filed while it is drawn
    EXPECT_TRUE(release({400, 500}));

    // 500 pixels of 0.5 µm.
    EXPECT_DOUBLE_EQ(distance->GetValue(ValueLength), 250.0);
    ASSERT_EQ(results().GetResultCount(), 1);
    const CMeasure *row = results().GetResult(0);
    EXPECT_EQ(row->GetUUID(), distance->GetUUID());
    EXPECT_DOUBLE_EQ(row->GetValue(ValueLength), 250.0);
    EXPECT_EQ(row->m_nFieldNumber, 1);
    EXPECT_EQ(row->m_nRoutineStep, -1);
    EXPECT_EQ(results().GetStatistics().front().statistics.count, 1);
    EXPECT_EQ(statusText(), QStringLiteral("D1: 250.00 \u00B5m"));
    // Without the spreadsheet the distance stays current and the tool stays on.
    EXPECT_EQ(doc.GetCurrentMeasure(), distance);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolDistance);

    // The next press starts D2.
    drag({{0, 0}, {0, 40}});
    ASSERT_EQ(measureCount(), 2);
    EXPECT_EQ(measure(1)->GetName(), QStringLiteral("D2"));
    EXPECT_EQ(results().GetResultCount(), 2);
}

TEST_F(MeasureDocTest, ZoomedAndScrolledViewMeasuresInImagePixels)
{
    // A window point becomes an image pixel as point / zoom + scroll: (200, 0) gives 200 / 2 + 100
    // = 200 across and 0 + 50 = 50 down.
    view.zoom = 2.0;
    view.scroll = QPoint(100, 50);
    command(40388);
    drag({{0, 0}, {200, 0}}); // 100 image pixels from (100, 50)
    auto *distance = dynamic_cast<CDistanceMeasure *>(measure(0));
    ASSERT_TRUE(distance);
    EXPECT_EQ(distance->GetStart(), QPoint(100, 50));
    EXPECT_EQ(distance->GetEnd(), QPoint(200, 50));
    EXPECT_DOUBLE_EQ(distance->GetValue(ValueLength), 50.0);
}

TEST_F(MeasureDocTest, AreaAndCurveFinishOnRelease)
{
    command(40390);
    // The outline closes from the release at (100, 200) back to its start: 100 x 100 pixels, which
    // at 0.25 µm² a pixel are 2500 µm².
    drag({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    ASSERT_EQ(measureCount(), 1);
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(results().GetResult(0)->GetValue(ValueArea), 2500.0);
    EXPECT_EQ(results().GetResult(0)->GetReportUnit(ValueArea), QStringLiteral("\u00B5m\u00B2"));

    command(40389);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolCurve);
    // 30 across and 40 down make 50 pixels, so 25 µm.
    drag({{0, 0}, {30, 40}});
    EXPECT_EQ(measure(1)->GetName(), QStringLiteral("C1"));
    EXPECT_DOUBLE_EQ(results().GetResult(1)->GetValue(ValueLength), 25.0);
}

TEST_F(MeasureDocTest, ParallelLinesStartTheNextPairWhenComplete)
{
    command(40374);
    // The command only arms the tool; the press moves it on to ToolParallel, with P1 as the one
    // measurement.
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolParallelWaiting);
    EXPECT_TRUE(press({100, 100}));
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolParallel);
    ASSERT_EQ(measureCount(), 1);
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("P1"));
    move({300, 100});
    release({300, 100});
    // The click places the second line. It lies 180 - 100 = 80 pixels from the first, which gives
    // 40 µm.
    click({200, 180});
    auto *first = dynamic_cast<CRotatingParallelDistanceMeasure *>(measure(0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsMeasurementComplete());
    ASSERT_EQ(results().GetResultCount(), 1); // filed on each release, one row
    EXPECT_DOUBLE_EQ(results().GetResult(0)->GetValue(ValueLength), 40.0);

    // P1 is complete, so this press opens a new pair instead of changing the old one.
    press({100, 300});
    ASSERT_EQ(measureCount(), 2);
    EXPECT_EQ(measure(1)->GetName(), QStringLiteral("P2"));
    EXPECT_EQ(doc.GetCurrentMeasure(), measure(1));
}

TEST_F(MeasureDocTest, AngleTakesTwoStrokes)
{
    command(40379);
    // The first stroke runs from (100, 100) to the right, and the second is pressed straight above
    // that point, so the arms meet at 90 degrees. One arm has no angle yet, so the first release
    // files nothing.
    press({100, 100});
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolAngleSecondArm);
    move({200, 100});
    release({200, 100});
    EXPECT_EQ(results().GetResultCount(), 0);
    move({100, 30}, 0);
    press({100, 0});
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolAngle);
    release({100, 0});
    ASSERT_EQ(results().GetResultCount(), 1);
    EXPECT_DOUBLE_EQ(results().GetResult(0)->GetValue(ValueAngle), 90.0);
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("DEG1"));
}

TEST_F(MeasureDocTest, CirclesAndAnglesBetweenLinesContinueUntilDone)
{
    command(41032);
    // The three points lie 100 pixels from (200, 200), so the circle through them has a radius of
    // 50 µm. The second and third click extend the same measurement.
    click({300, 200});
    click({200, 300});
    EXPECT_EQ(measureCount(), 1);
    click({100, 200});
    ASSERT_EQ(measureCount(), 1);
    auto *circle = dynamic_cast<CCircle2Measure *>(measure(0));
    ASSERT_TRUE(circle && circle->IsClosed());
    EXPECT_NEAR(results().GetResult(0)->GetValue(ValueRadius), 50.0, 1e-9);
    press({500, 500}); // a closed circle: the next click starts R2
    EXPECT_EQ(measureCount(), 2);
    EXPECT_EQ(measure(1)->GetName(), QStringLiteral("R2"));

    // A right click on an unfinished circle throws it away.
    release({500, 500});
    rightDown({0, 0});
    EXPECT_EQ(measureCount(), 1);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolCircle);

    command(41014);
    // The first line is level and the second falls 100 pixels over 100, so they meet at 45
    // degrees. The closed circle is still measure(0), which makes this angle measure(1).
    drag({{0, 0}, {100, 0}});
    drag({{0, 10}, {100, 110}});
    ASSERT_EQ(measureCount(), 2);
    EXPECT_DOUBLE_EQ(measure(1)->GetValue(ValueAngle), 45.0);
    press({300, 300});
    EXPECT_EQ(measureCount(), 3);
}

TEST_F(MeasureDocTest, PolygonClosesOnTheRightButton)
{
    command(40391);
    // The corners form a right triangle of 300 x 400 / 2 = 60000 square pixels, which at 0.25 µm²
    // a pixel are 15000 µm². The clicks add corners to one open polygon, and nothing is filed
    // until it closes.
    for (QPoint corner : {QPoint(0, 0), QPoint(300, 0), QPoint(0, 400)})
        click(corner);
    EXPECT_EQ(measureCount(), 1);
    EXPECT_EQ(results().GetResultCount(), 0);
    rightDown({5, 5});
    rightUp({5, 5});
    // Unlike a finished distance, a closed polygon does not stay current.
    EXPECT_FALSE(doc.HasCurrentMeasure());
    ASSERT_EQ(results().GetResultCount(), 1);
    EXPECT_DOUBLE_EQ(results().GetResult(0)->GetValue(ValueArea), 15000.0);
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("PA1"));
}

TEST_F(MeasureDocTest, LineInterceptsFinishOnTheSecondRightClick)
{
    command(40371);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolLineInterceptsArmed);
    drag({{0, 100}, {250, 100}, {500, 100}});
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolLineIntercepts);
    ASSERT_EQ(measureCount(), 1);
    EXPECT_EQ(measure(0)->GetName(), QStringLiteral("LI1"));
    // The clicks fall 2 pixels below the line drawn at y = 100 and still count as intercepts. Five
    // on 500 pixels make a mean intercept of 100 pixels, or 50 µm, and a grain size number of
    // about 5.36.
    for (int x : {50, 150, 250, 350, 450})
        click({x, 102});

    // The first right click ends the line and offers another one, while the measurement stays
    // current and unfiled. The second finishes it, files it and ends the tool.
    rightDown({0, 0});
    EXPECT_TRUE(doc.HasCurrentMeasure());
    EXPECT_EQ(statusText(), QStringLiteral("Draw another ASTM line or finish by clicking the right mouse button again"));
    EXPECT_EQ(results().GetResultCount(), 0);
    rightDown({0, 0});
    EXPECT_FALSE(doc.HasCurrentMeasure());
    EXPECT_EQ(doc.GetTool(), 0);
    ASSERT_EQ(results().GetResultCount(), 1);
    // 250 µm over five intercepts: 0.050 mm.
    EXPECT_NEAR(results().GetResult(0)->GetValue(ValueGrainSize), -6.643856 * std::log10(0.05) - 3.288, 1e-9);
}

TEST_F(MeasureDocTest, CircleInterceptsHideEarlierMeasurements)
{
    // This earlier distance is there to be hidden once a circle is placed. It keeps its row, which
    // is why two results are expected at the end.
    command(40388);
    drag({{0, 0}, {10, 0}});
    command(40372);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolCircleIntercepts);
    click({400, 300});
    EXPECT_FALSE(measure(0)->IsVisible());
    ASSERT_EQ(measureCount(), 2);
    auto *circle = dynamic_cast<CSnyderGraffMeasure *>(measure(1));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->GetName(), QStringLiteral("CI1"));
    EXPECT_TRUE(circle->IsVisible());
    EXPECT_DOUBLE_EQ(circle->GetCalibratedRadius(), 40.0);
    // With 40 µm the radius is 80 pixels, so (400, 380) lies exactly on the circle, straight below
    // its centre. One right click is enough to finish here.
    click({400, 380});
    rightDown({0, 0});
    EXPECT_EQ(doc.GetTool(), 0);
    EXPECT_EQ(results().GetResultCount(), 2);
}

TEST_F(MeasureDocTest, HardnessIndentsFollowEachOtherOnTheRightButton)
{
    // Hardness is refused for an image calibrated in millimetres, with an error message. The
    // distance tool is started first to show that even a refused command ends the tool before it.
    view.image.SetUnit(QStringLiteral("mm"));
    prompts.expectMessage(10826).withIcon(platform::Prompts::Icon::Error);
    command(40388);
    command(40376);
    EXPECT_EQ(doc.GetTool(), 0); // refused, and the earlier tool was cancelled
    EXPECT_EQ(measureCount(), 0);

    view.image.SetUnit(QStringLiteral("\u00B5m"));
    command(40376);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolHardness);
    // The indent exists without any click: the command places it at the centre of the 800 x 600
    // image.
    ASSERT_EQ(measureCount(), 1);
    auto *first = dynamic_cast<CHardnessMeasure *>(measure(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetName(), QStringLiteral("H1"));
    EXPECT_EQ(first->GetCenterPoint(), QPoint(400, 300));
    EXPECT_EQ(first->GetOriginalImage(), &view.image);

    // Dragging a corner resizes the indent and files it.
    drag({{475, 300}, {450, 300}});
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolHardnessPlaced);
    // The corner now lies 450 - 400 = 50 pixels from the centre. The diagonal of 100 is twice
    // that, so the indent stays symmetric about its centre.
    EXPECT_DOUBLE_EQ(first->GetHorizontalDiagonal(), 100.0);
    EXPECT_EQ(results().GetResultCount(), 1);

    // The right click marks the indent ready and places the next one at once, so the tool stays on
    // until its command is chosen again.
    rightDown({0, 0});
    EXPECT_TRUE(first->IsReady());
    ASSERT_EQ(measureCount(), 2);
    EXPECT_EQ(measure(1)->GetName(), QStringLiteral("H2"));
    EXPECT_EQ(doc.GetCurrentMeasure(), measure(1));
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolHardnessPlaced);
    command(40376);
    EXPECT_EQ(doc.GetTool(), 0);
}

TEST_F(MeasureDocTest, HardnessLoadTypedInNewtonsGivesTheStandardsHardness)
{
    // ISO 6507-1: 98.07 N (HV 10) over a mean diagonal of 0.430 mm is HV 0.1891 x 98.07 / 0.430²
    // = 100.30. The load goes from newtons to gram-force and back with the same standard gravity.
    CHardnessSettings hardness;
    hardness.m_dTestLoad = 98.07;
    hardness.m_nTestLoadUnit = CHardnessSettings::UnitNewton;
    hardness.m_nTestMethod = CHardnessSettings::MethodVickers;
    // Saved before the command runs, because the command creates the indent from the stored
    // settings: the Vickers method yields a CVickersHardnessMeasure.
    hardness.Save();

    command(40376);
    auto *indent = dynamic_cast<CVickersHardnessMeasure *>(doc.GetCurrentMeasure());
    ASSERT_TRUE(indent);
    indent->SetDiagonals(860, 860); // pixels of 0.5 µm
    EXPECT_NEAR(indent->GetValue(ValueMeanDiagonal), 430.0, 1e-9);
    EXPECT_NEAR(indent->GetValue(ValueHardness), 0.1891 * 98.07 / (0.430 * 0.430), 0.001);
}

TEST_F(MeasureDocTest, SpreadsheetTakesAndReleasesFinishedMeasurements)
{
    auto *sheet = new FakeSheet;
    CMeasure::m_pExcelTemplateExporter = sheet; // the document deletes it
    // Serial export is switched on so that the missing port below proves something: with a
    // spreadsheet taking the measurement, nothing goes to the line.
    doc.m_nExportToCOM = 1;

    command(40388);
    drag({{0, 0}, {100, 0}});
    EXPECT_EQ(sheet->taken, QStringList{QStringLiteral("D1")});
    EXPECT_EQ(sheet->cellMoves, 1);
    EXPECT_FALSE(doc.HasCurrentMeasure()); // released
    EXPECT_TRUE(measure(0)->IsReady());
    EXPECT_EQ(doc.GetSerialPort(), nullptr); // a released measurement is not sent: the port never opened
    EXPECT_EQ(results().GetResultCount(), 1);

    // Deleting it takes it out of the sheet again while the interactive mode is on.
    doc.m_bInteractiveMode = 1;
    doc.DeleteLastMeasure();
    EXPECT_EQ(sheet->deleted, QStringList{QStringLiteral("D1")});
    EXPECT_EQ(results().GetResultCount(), 0);
}

TEST_F(MeasureDocTest, SerialExportOfFinishedAndOfClickedResults)
{
    PseudoTerminal line;
    ASSERT_TRUE(line.isValid());
    // The port name must be stored before the first send, which needs it to open the port.
    ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("Serial"), QStringLiteral("Port1"), line.slavePath()));
    // In Latin-1 the micro sign is a single byte, so d1.size() is the exact number of bytes to
    // read from the line.
    const QByteArray d1 = QStringLiteral("D1 50.00 \u00B5m").toLatin1() + "\r\n";
    doc.m_nExportToCOM = 1;
    command(40388);
    drag({{0, 0}, {100, 0}});
    EXPECT_EQ(line.read(int(d1.size())), d1);

    // Mode 2: a click past the image's right or bottom edge sends; the last column does not.
    doc.m_nExportToCOM = 2;
    EXPECT_TRUE(press({801, 10}));
    EXPECT_EQ(line.read(int(d1.size())), d1);
    press({800, 10});
    EXPECT_EQ(measureCount(), 2); // that click started D2
    EXPECT_TRUE(press({10, 601}));
    // The expected text comes from the measurement itself, since D2 was pressed but never drawn
    // out. The check of its first characters shows that it is D2 and not D1 again.
    const QByteArray d2 = measure(1)->GetRS232Command().toLatin1() + "\r\n";
    EXPECT_TRUE(d2.startsWith("D2 "));
    EXPECT_EQ(line.read(int(d2.size())), d2); // only the click below the image sent
}

TEST_F(MeasureDocTest, DeletingTheLastMeasurement)
{
    command(40390);
    drag({{0, 0}, {10, 0}, {10, 10}});
    drag({{20, 0}, {30, 0}, {30, 10}});
    ASSERT_EQ(results().GetResultCount(), 2);
    doc.DeleteLastMeasure();
    EXPECT_EQ(measureCount(), 1);
    EXPECT_EQ(results().GetResultCount(), 1);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolArea); // the area tool stays

    command(40388);
    drag({{0, 0}, {10, 0}});
    doc.DeleteLastMeasure();
    EXPECT_EQ(doc.GetTool(), 0); // the distance tool ends
    EXPECT_EQ(measureCount(), 1);
    EXPECT_FALSE(doc.HasCurrentMeasure());
    doc.DeleteLastMeasure();
    doc.DeleteLastMeasure(); // nothing left: nothing happens
    EXPECT_EQ(measureCount(), 0);
}

TEST_F(MeasureDocTest, UndoTakesBackTheLastPointOfTheLastMeasurement)
{
    command(40391);
    for (QPoint corner : {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(0, 10)})
        click(corner);
    // Four clicks, one undone: three corners remain and the polygon itself survives.
    doc.UndoLastAction();
    auto *polygon = dynamic_cast<CPolygonMeasure *>(measure(0));
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->GetPoints().size(), 3u);
}

TEST_F(MeasureDocTest, ResultTextBoxesAreDragged)
{
    command(40388);
    drag({{100, 300}, {300, 300}});
    // A press with the distance tool on starts a new distance, so the tool is ended before the box
    // is touched.
    doc.CancelTool();
    // The box is hit where it was last painted.
    QImage canvas(800, 600, QImage::Format_RGB32);
    QPainter painter(&canvas);
    doc.DrawMeasures(&painter, &view.window, 0, 0, 1.0);
    painter.end();
    CMeasure *distance = measure(0);
    const QPoint lineEnd = distance->GetTextBoxLineEnd();
    // A point 20 right and 5 down of the line's end lies inside the painted box; the next line
    // makes sure of it.
    const QPoint onBox = lineEnd + QPoint(20, 5);
    ASSERT_TRUE(distance->HitTextBox(onBox, 0, 0, 1.0));
    EXPECT_TRUE(doc.HitTestTextBoxes(onBox, 0, 0, 1.0));
    EXPECT_TRUE(move(onBox, 0)); // the size-all cursor over it
    EXPECT_EQ(view.sizeAllCursors, 1);

    ASSERT_TRUE(press(onBox));
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolTextBoxDrag);
    EXPECT_EQ(doc.GetDraggedMeasure(), distance);
    // The box moves by the same (50, 100) as the pointer and does not jump to it, so its line end
    // is expected at the old place plus that offset.
    move(onBox + QPoint(50, 100));
    release(onBox + QPoint(50, 100));
    EXPECT_EQ(doc.GetTool(), 0);
    EXPECT_EQ(doc.GetDraggedMeasure(), nullptr);
    EXPECT_EQ(distance->GetTextBoxLineEnd(), lineEnd + QPoint(50, 100));
    EXPECT_EQ(results().GetResultCount(), 1); // filed again, still one row

    // Its line's start can be dragged onto another point of the figure.
    const QPoint start = distance->GetTextBoxLineStart();
    ASSERT_TRUE(press(start));
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolTextBoxLineDrag);
    // (200, 300) is the middle of the distance from (100, 300) to (300, 300), so the line's start
    // lands on the figure.
    move({200, 300});
    release({200, 300});
    EXPECT_EQ(distance->GetTextBoxLineStart(), QPoint(200, 300));
}

TEST_F(MeasureDocTest, RemovingMeasurements)
{
    command(40388);
    drag({{0, 0}, {10, 0}});
    drag({{0, 10}, {10, 10}});
    // Unlike DeleteLastMeasure, which also takes out the row, this empties the document alone.
    doc.ClearMeasurements();
    EXPECT_EQ(measureCount(), 0);
    EXPECT_FALSE(doc.HasCurrentMeasure());
    EXPECT_EQ(results().GetResultCount(), 2); // the results window keeps its rows
}

} // namespace
