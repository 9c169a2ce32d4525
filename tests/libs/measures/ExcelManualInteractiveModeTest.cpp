/*
 * Drives the interactive result sheet end to end: a mode object is built from a configuration,
 * started and shown, measurements are written into its cells, and the cells are read back. The
 * fixture holds one distance and one area on a calibrated image, and start() turns a configuration
 * into a running mode. Results arrive either by TakeMeasurement() or by SaveToExcel() on a
 * measurement, which needs the exporter pointer in CMeasure set first. Writing and moving are
 * separate calls, so GoToNextCell() has to stand between two results meant for different lines.
 * Further tests cover templates, the window's life after its mode, and the dialog that edits the
 * configuration.
 */
#include "MeasureTestSupport.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/ExcelManualInteractiveMode.h"
#include "libs/measures/InteractiveMeasurementSetupDlg.h"
#include "libs/measures/InteractiveSheet.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/measures/OutlineMeasures.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>

using namespace measuretest;

namespace {

// A distance of 50 µm (D1) and an area of 12.5 µm² with a perimeter of 10 + 5 √2 µm (A1), on an
// image of 0.5 µm per pixel; the library's exporter is cleared again at the end.
class InteractiveExport : public ::testing::Test
{
protected:
    InteractiveExport()
        : distance(&image, RGB(255, 0, 0), 10)
        , area(&image, RGB(255, 0, 0))
    {
        // The drag covers 100 pixels along one axis; at 0.5 µm per pixel that gives the 50 µm
        // expected of D1.
        drag(distance, {{0, 0}, {100, 0}});
        distance.SetName(QStringLiteral("D1"));
        // A right triangle with legs of 10 pixels, 5 µm each: the area is 5 · 5 / 2 = 12.5 µm² and
        // the perimeter 5 + 5 + 5 √2, about 17.07 µm.
        drag(area, {{0, 0}, {10, 0}, {10, 10}});
        area.SetName(QStringLiteral("A1"));
    }
    ~InteractiveExport() override
    {
        // This body runs before the members are destroyed, so the library lets go of the pointer
        // while the mode it points to still exists.
        CMeasure::m_pExcelTemplateExporter = nullptr;
        // A test may never have called start(), and a mode may have no window, so both are checked
        // first. A window with unsaved results would outlive the mode, hence the flag is cleared.
        if (exporter && exporter->GetWindow())
            exporter->GetSheet()->SetModified(false); // the window closes with it
    }

    std::unique_ptr<CExcelManualInteractiveMode> start(const CInteractiveMeasurementConfiguration &config)
    {
        // The mode must be started before it is shown, since showing an idle one returns 0. The
        // checks are EXPECT rather than ASSERT because an ASSERT leaves by a plain return, which a
        // function with a return value cannot do; a failed start is therefore reported and the
        // mode handed back all the same.
        auto made = std::make_unique<CExcelManualInteractiveMode>(config);
        EXPECT_NE(made->StartApplication(), 0);
        EXPECT_NE(made->ShowApplication(), 0);
        return made;
    }
    // Row and column count from zero. Neither the mode nor its sheet is tested for null, so a
    // start must have succeeded first.
    QVariant cell(int row, int column) const { return exporter->GetSheet()->GetCell(row, column); }
    // A template that holds nothing: the results start at A1, each on a line of label and values.
    static CInteractiveMeasurementConfiguration blankTemplate(CInteractiveMeasurementConfiguration config = {})
    {
        const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("Blank.csv"));
        // Opening for writing creates the file with no content, and the destructor closes it on
        // return, before the mode loads it.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Type 1 makes the mode load the named file, where type 0 builds the program's own table.
        // The other settings of the configuration passed in, such as the move direction, are kept.
        config.m_nTemplateType = 1;
        config.m_strTemplateName = path;
        return config;
    }

    LibraryDefaults defaults;
    ScriptedPromptsGuard prompts;
    // Members are destroyed in reverse order, so the order here matters: the mode goes first,
    // while the measurements still exist, and the image outlives the two measurements that were
    // given its address.
    CImageInfo image = calibratedImage(800, 600, kMicrons, 0.5);
    CDistanceMeasure distance;
    CAreaMeasure area;
    std::unique_ptr<CExcelManualInteractiveMode> exporter;
};

TEST_F(InteractiveExport, NothingIsTakenBeforeTheSheetStarts)
{
    CExcelManualInteractiveMode idle;
    EXPECT_EQ(idle.ShowApplication(), 0);
    EXPECT_EQ(idle.TakeMeasurement(distance), 0);
    EXPECT_EQ(idle.GoToNextCell(), 0);
    idle.DeleteMeasurement(distance); // harmless
    EXPECT_EQ(idle.GetSheet(), nullptr);
    // Relies on each fixture clearing the library's pointer when it ends; one left by an earlier
    // test would be used here.
    EXPECT_EQ(distance.SaveToExcel(), 0); // no exporter in the library
}

// The program's own sheet (template type 0) is one table under the results window's export header:
// a measurement takes a line per value, with the decimals the program shows, and the cursor moves
// past its lines; deleting it empties them.
TEST_F(InteractiveExport, TheProgramsOwnSheetIsOneTableOfResultLines)
{
    exporter = start({}); // defaults: the program's sheet, automatic move down
    ASSERT_TRUE(exporter->GetWindow());
    EXPECT_TRUE(exporter->GetWindow()->isVisible());
    EXPECT_EQ(exporter->GetSheet()->GetName(), QStringLiteral("Measurements"));
    const QStringList header = {"Name", "Measurement", "Field", "Step", "Quantity", "Value", "Unit"};
    for (int column = 0; column < header.size(); ++column)
        EXPECT_EQ(cell(0, column), QVariant(header.at(column))) << column;
    // The header fills row 0, so results begin at row 1. Writing the header does not count as a
    // change, which lets a sheet without results close unasked.
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 1);
    EXPECT_FALSE(exporter->GetSheet()->IsModified());
    // SaveToExcel() reaches the mode through this pointer and returns 0 while it is null.
    CMeasure::m_pExcelTemplateExporter = exporter.get();

    area.m_nFieldNumber = 2;
    // The step appears one higher than it is stored, 4 becoming 5, while the field number 2
    // appears unchanged. D1 sets neither and gets field 0 and an empty step cell.
    area.m_nRoutineStep = 4;
    EXPECT_EQ(area.SaveToExcel(), 1);
    EXPECT_EQ(exporter->GoToNextCell(), 1);
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 3) << "past the area's two lines";
    EXPECT_EQ(distance.SaveToExcel(), 1);
    EXPECT_EQ(exporter->GoToNextCell(), 1);
    const struct
    {
        int row;
        const char *name;
        double field;
        // A variant rather than a number, because a missing step must read as an empty cell and
        // not as 0.
        QVariant step;
        double value; // worked by hand, at two decimals
        const char *unit;
    } lines[] = {
        {1, "A1", 2, 5.0, 12.5, "µm²"},
        {2, "A1", 2, 5.0, 17.07, "µm"}, // the perimeter 10 + 5 √2 = 17.0710678...
        {3, "D1", 0, QVariant(), 50.0, "µm"},
    };
    for (const auto &line : lines) {
        SCOPED_TRACE(line.row);
        EXPECT_EQ(cell(line.row, 0), QVariant(QString::fromUtf8(line.name)));
        // The texts for kind and quantity are tested for presence alone, so their wording can
        // change without breaking this test.
        EXPECT_FALSE(cell(line.row, 1).toString().isEmpty()) << "the kind";
        EXPECT_EQ(cell(line.row, 2), QVariant(line.field));
        EXPECT_EQ(cell(line.row, 3), line.step);
        EXPECT_FALSE(cell(line.row, 4).toString().isEmpty()) << "the quantity";
        // The cell holds the rounded number itself, not a full one merely displayed short:
        // 17.0710678 would not pass as 17.07 here.
        EXPECT_DOUBLE_EQ(cell(line.row, 5).toDouble(), line.value);
        EXPECT_EQ(cell(line.row, 6), QVariant(QString::fromUtf8(line.unit)));
    }
    // D1 took the single line at row 3, so the second move went from 3 to 4.
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 4);

    // Deleting does not depend on where the cursor stands, here row 4. Rows 1 and 2 are emptied
    // but not closed up, so D1 stays at row 3, and the cursor returns to the first line set free.
    exporter->DeleteMeasurement(area);
    for (int row : {1, 2})
        for (int column = 0; column < 7; ++column)
            EXPECT_FALSE(cell(row, column).isValid()) << row << ", " << column;
    EXPECT_EQ(cell(3, 0), QVariant(QStringLiteral("D1")));
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 1);
}

// The decimals the program shows results with are the sheet's.
TEST_F(InteractiveExport, ValuesHaveTheDecimalsTheProgramShows)
{
    const struct
    {
        int decimals;
        double perimeter; // 10 + 5 √2 = 17.0710678...
    } cases[] = {{0, 17.0}, {1, 17.1}, {3, 17.071}, {6, 17.071068}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.decimals);
        // With -1 as the first argument the values stay in micrometres, so the cases differ in
        // their decimals alone.
        BrevmoorDLL_SetUnit(-1, c.decimals);
        for (const CInteractiveMeasurementConfiguration &config : {CInteractiveMeasurementConfiguration(), blankTemplate()}) {
            exporter = start(config);
            exporter->TakeMeasurement(area);
            const bool table = config.m_nTemplateType == 0;
            // The perimeter is the area's second value. The table gives it a line of its own, row
            // 2, with the number in column 5; on a template it follows the label and the area in
            // row 0, at column 2.
            EXPECT_DOUBLE_EQ(table ? cell(2, 5).toDouble() : cell(0, 2).toDouble(), c.perimeter);
            // The next pass replaces the mode, and a sheet still marked as modified would leave
            // its window open behind it.
            exporter->GetSheet()->SetModified(false);
        }
    }
}

TEST_F(InteractiveExport, ResultsFillRowsCellByCellWhenMovingDown)
{
    // A blank template has no header, so the first label goes to row 0. A result takes one row
    // here however many values it has, and a move goes down by one.
    exporter = start(blankTemplate()); // a template's lines: automatic move down
    CMeasure::m_pExcelTemplateExporter = exporter.get();

    // Every kind goes through the one library road: label, then its values in the report unit.
    EXPECT_EQ(distance.SaveToExcel(), 1);
    EXPECT_EQ(cell(0, 0), QVariant(QStringLiteral("D1")));
    EXPECT_EQ(cell(0, 1), QVariant(50.0));
    EXPECT_EQ(exporter->GoToNextCell(), 1);
    EXPECT_EQ(area.SaveToExcel(), 1);
    EXPECT_EQ(cell(1, 0), QVariant(QStringLiteral("A1")));
    EXPECT_DOUBLE_EQ(cell(1, 1).toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(cell(1, 2).toDouble(), 17.07) << "10 + 5 √2 at two decimals";
    EXPECT_EQ(exporter->GoToNextCell(), 1);
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 2);
    // Values are written to the right of the label without moving the cursor, so the next result
    // starts in column 0 again.
    EXPECT_EQ(exporter->GetSheet()->GetCursorColumn(), 0);

    // Report units apply: millimetres.
    BrevmoorDLL_SetUnit(1, 3);
    // The cursor stands at row 2 after two moves. 50 µm is 0.05 mm, which fits in three decimals
    // without loss.
    distance.SaveToExcel();
    EXPECT_EQ(cell(2, 1), QVariant(0.05));
}

TEST_F(InteractiveExport, ResultsFillColumnsWhenMovingRight)
{
    CInteractiveMeasurementConfiguration config;
    // Direction 0 turns the layout as well as the move: a result runs down one column from its
    // label, and the next one starts a column to the right.
    config.m_nMoveDirection = 0;
    exporter = start(blankTemplate(config));
    exporter->TakeMeasurement(area);
    exporter->GoToNextCell();
    exporter->TakeMeasurement(distance);
    EXPECT_EQ(cell(0, 0), QVariant(QStringLiteral("A1")));
    EXPECT_DOUBLE_EQ(cell(1, 0).toDouble(), 12.5);
    EXPECT_TRUE(cell(2, 0).isValid());
    EXPECT_EQ(cell(0, 1), QVariant(QStringLiteral("D1")));
    EXPECT_EQ(cell(1, 1), QVariant(50.0));
    // There was one move between the two results; taking the second did not move the cursor again.
    EXPECT_EQ(exporter->GetSheet()->GetCursorColumn(), 1);
}

TEST_F(InteractiveExport, WithoutAutomaticMoveTheCursorStays)
{
    CInteractiveMeasurementConfiguration config;
    config.m_bAutoMove = 0;
    exporter = start(blankTemplate(config));
    // C5 is row 4 and column 2 counted from zero. The grid's current cell becomes the sheet's
    // cursor, which decides where the next result goes.
    exporter->GetWindow()->GetGrid()->setCurrentCell(4, 2); // the operator clicks C5
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 4);
    EXPECT_EQ(exporter->GetSheet()->GetCursorColumn(), 2);
    exporter->TakeMeasurement(distance);
    // With automatic move off the call returns 0 and the cursor stays, so the area's label
    // replaces D1 in column 2 and 12.5 replaces 50 in column 3.
    EXPECT_EQ(exporter->GoToNextCell(), 0);
    exporter->TakeMeasurement(area); // overwrites
    EXPECT_EQ(cell(4, 2), QVariant(QStringLiteral("A1")));
    EXPECT_DOUBLE_EQ(cell(4, 3).toDouble(), 12.5);
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 4);
}

TEST_F(InteractiveExport, DeletingAMeasurementEmptiesItsCellsAndTheCursorTakesItsPlace)
{
    exporter = start(blankTemplate());
    exporter->TakeMeasurement(distance);
    exporter->GoToNextCell();
    exporter->TakeMeasurement(area);
    exporter->GoToNextCell();
    // D1 holds row 0, the area row 1, and the cursor waits at row 2. The delete clears all three
    // cells of the area and brings the cursor back to row 1, ready for a repeat.
    exporter->DeleteMeasurement(area);
    EXPECT_FALSE(cell(1, 0).isValid());
    EXPECT_FALSE(cell(1, 1).isValid());
    EXPECT_FALSE(cell(1, 2).isValid());
    EXPECT_EQ(cell(0, 0), QVariant(QStringLiteral("D1")));
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 1);
    // The area has no cells left to give up, and a repeated delete must not reach D1's line above.
    exporter->DeleteMeasurement(area); // a second time: nothing
    EXPECT_EQ(cell(0, 0), QVariant(QStringLiteral("D1")));
}

TEST_F(InteractiveExport, DeletingAfterTheDirectionChangedEmptiesTheCellsItWroteTo)
{
    exporter = start(blankTemplate()); // lines across the row, the cursor moving down
    exporter->TakeMeasurement(distance);
    exporter->GoToNextCell();
    exporter->TakeMeasurement(area);
    CInteractiveMeasurementConfiguration right = exporter->GetConfiguration();
    right.m_nMoveDirection = 0;
    // Changing the configuration of a running mode leaves the cells already written where they
    // are.
    exporter->SetConfiguration(right);

    // Read with the new direction, D1 would cover rows 0 and 1 of column 0, and clearing those
    // would take the area's label. The delete has to follow the direction in force when D1 was
    // written: row 0, columns 0 and 1.
    exporter->DeleteMeasurement(distance);
    EXPECT_FALSE(cell(0, 0).isValid());
    EXPECT_FALSE(cell(0, 1).isValid());
    EXPECT_EQ(cell(1, 0), QVariant(QStringLiteral("A1"))); // the area's label below stays
    EXPECT_DOUBLE_EQ(cell(1, 1).toDouble(), 12.5);
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 0);
    EXPECT_EQ(exporter->GetSheet()->GetCursorColumn(), 0);
}

TEST_F(InteractiveExport, TheSheetSavesAsWorkbookAndCsv)
{
    exporter = start(blankTemplate());
    exporter->TakeMeasurement(distance);
    exporter->GoToNextCell();
    // The area fills three columns and D1 only two. The CSV pads rows to the full used width, so
    // D1's line ends in an empty field.
    exporter->TakeMeasurement(area);
    const QString folder = testenv::scratchDir();
    const QString csv = QDir(folder).filePath(QStringLiteral("sheet.csv"));
    const QString xlsx = QDir(folder).filePath(QStringLiteral("sheet.xlsx"));
    // The answer must be queued before SaveAs() asks for a file name. The suffix of that name
    // selects the format, so the same call writes a CSV here and a workbook further down.
    prompts.expectSaveFile(csv);
    ASSERT_TRUE(exporter->GetWindow()->SaveAs());
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 10 + 5 * sqrt(2) at the two decimals shown, as Python's repr() writes it: the shortest text that
    // reads back the same.
    EXPECT_EQ(file.readAll(), QByteArray("D1,50,\r\nA1,12.5,17.07\r\n"));
    prompts.expectSaveFile(xlsx);
    ASSERT_TRUE(exporter->GetWindow()->SaveAs());
    CInteractiveSheet loaded;
    ASSERT_TRUE(loaded.Load(xlsx));
    // The workbook holds numbers to 16 significant digits (the writer library's own number format).
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QVariant saved = exporter->GetSheet()->GetCell(row, column);
            const QVariant read = loaded.GetCell(row, column);
            // Numbers are compared as text of 16 digits, since the last bits may differ after the
            // workbook. Texts and the empty cell in row 0, column 2 must match exactly.
            if (saved.typeId() == QMetaType::Double)
                EXPECT_EQ(QString::number(read.toDouble(), 'g', 16), QString::number(saved.toDouble(), 'g', 16));
            else
                EXPECT_EQ(read, saved);
        }
    }
    EXPECT_FALSE(exporter->GetSheet()->IsModified());
}

TEST_F(InteractiveExport, ATemplateStartsTheSheetAndNamesIt)
{
    const QString folder = testenv::scratchDir();
    CInteractiveSheet layout;
    layout.SetCell(0, 0, QStringLiteral("Label"));
    layout.SetCell(0, 1, QStringLiteral("Value"));
    layout.SetCell(1, 0, QStringLiteral("Sample 7"));
    // Square brackets are not allowed in a worksheet name. The sheet takes its name from the file
    // without the suffix, with each bracket turned into an underscore.
    const QString path = QDir(folder).filePath(QStringLiteral("Weld [A].xlsx"));
    ASSERT_TRUE(layout.Save(path));
    // The bytes are kept from before the start, and the lambda closes the file before the mode
    // opens it.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    CInteractiveMeasurementConfiguration config;
    config.m_nTemplateType = 1;
    config.m_strTemplateName = path;
    exporter = start(config);
    EXPECT_EQ(exporter->GetSheet()->GetName(), QStringLiteral("Weld _A_"));
    EXPECT_EQ(cell(1, 0), QVariant(QStringLiteral("Sample 7")));
    EXPECT_FALSE(exporter->GetSheet()->IsModified());
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 2); // below what the template holds
    exporter->TakeMeasurement(distance);
    EXPECT_EQ(cell(2, 0), QVariant(QStringLiteral("D1")));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before); // the template is never written

    // Moving right, results start in the first free column.
    config.m_nMoveDirection = 0;
    // The template fills columns 0 and 1 of the first rows, so the first free place to the right
    // is row 0, column 2.
    exporter = start(config);
    EXPECT_EQ(exporter->GetSheet()->GetCursorRow(), 0);
    EXPECT_EQ(exporter->GetSheet()->GetCursorColumn(), 2);
}

TEST_F(InteractiveExport, AMissingTemplateFailsTheStart)
{
    CInteractiveMeasurementConfiguration config;
    config.m_nTemplateType = 1;
    config.m_strTemplateName = QDir(testenv::scratchDir()).filePath(QStringLiteral("General.xlsx"));
    // Built directly, because start() expects success. No file of this name has been created.
    CExcelManualInteractiveMode failing(config);
    // The message appears inside StartApplication(), so the expectation has to be in place before
    // the call.
    prompts.expectMessage(QStringLiteral("General.xlsx")).withIcon(platform::Prompts::Icon::Error);
    EXPECT_EQ(failing.StartApplication(), 0);
    EXPECT_EQ(failing.GetSheet(), nullptr);
    EXPECT_EQ(failing.ShowApplication(), 0);
}

TEST_F(InteractiveExport, ATemplateReachingTooFarFailsTheStart)
{
    const QString folder = testenv::scratchDir();
    // A workbook with a stray value in its last cell, and a CSV whose lines and fields span more
    // than the window can hold; both files are small.
    CInteractiveSheet far;
    far.SetCell(0, 0, QStringLiteral("Label"));
    // The position is the last one a sheet accepts, so saving works, but the used area then spans
    // the full grid. A template is judged by that span and not by its two filled cells.
    far.SetCell(CInteractiveSheet::MaxRows - 1, CInteractiveSheet::MaxColumns - 1, QStringLiteral("stray"));
    const QString xlsx = QDir(folder).filePath(QStringLiteral("Far.xlsx"));
    ASSERT_TRUE(far.Save(xlsx));
    const QString csv = QDir(folder).filePath(QStringLiteral("Wide.csv"));
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The commas put x in column 2000, and the line ends put y in row 2000. Two values in
        // about 4 kB thus span 2001 · 2001, a little over four million cells.
        file.write(QByteArray(2000, ',') + "x" + QByteArray(2000, '\n') + "y\n");
    }
    for (const QString &path : {xlsx, csv}) {
        CInteractiveMeasurementConfiguration config;
        config.m_nTemplateType = 1;
        config.m_strTemplateName = path;
        CExcelManualInteractiveMode failing(config);
        // Each pass queues one message; the final check that none remains proves that both files
        // brought theirs up.
        prompts.expectMessage(QStringLiteral("cannot be used as a template")).withIcon(platform::Prompts::Icon::Error);
        EXPECT_EQ(failing.StartApplication(), 0) << path.toStdString();
        EXPECT_TRUE(failing.GetLastError().contains(QFileInfo(path).fileName())) << path.toStdString();
        EXPECT_EQ(failing.GetSheet(), nullptr);
    }
    EXPECT_TRUE(prompts.remaining().isEmpty());
}

TEST_F(InteractiveExport, ResultsNotSavedOutliveTheMode)
{
    exporter = start({});
    // A QPointer turns null when its window is destroyed, so it can be tested after the mode is
    // gone.
    QPointer<CInteractiveSheetWnd> empty = exporter->GetWindow();
    exporter.reset();
    EXPECT_TRUE(empty.isNull()); // nothing to keep: it closes

    exporter = start({});
    exporter->TakeMeasurement(distance);
    QPointer<CInteractiveSheetWnd> kept = exporter->GetWindow();
    // Destroying the mode with an unsaved result releases the window instead of closing it. From
    // then on the window looks after itself and asks before it closes.
    exporter.reset();
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_TRUE(kept->IsReleased());

    // Closing it asks first; Cancel keeps it, No drops the results.
    prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::Cancel);
    EXPECT_FALSE(kept->close());
    EXPECT_TRUE(kept->isVisible());
    prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::No);
    EXPECT_TRUE(kept->close());
    // Closing only schedules the deletion. No event loop runs in this test, so the pending
    // deletion has to be delivered by hand before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull());
}

TEST_F(InteractiveExport, ClosingTheWindowWhileInUseOnlyHidesIt)
{
    exporter = start({});
    CInteractiveSheetWnd *window = exporter->GetWindow();
    // While a mode uses the window, close() is refused and the window merely disappears from view,
    // without a question. Its sheet stays valid for further results.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(exporter->TakeMeasurement(distance), 1); // still writes
    EXPECT_NE(exporter->ShowApplication(), 0);
    EXPECT_TRUE(window->isVisible());
}

TEST(InteractiveMeasurementSetupDlg, ShowsAndReturnsTheConfiguration)
{
    CInteractiveMeasurementConfiguration config;
    config.m_nTemplateType = 1;
    config.m_strTemplateName = QStringLiteral("/srv/templates/Hardness.xlsx");
    config.m_bTileWindows = 1;
    config.m_nTileDirection = 1;
    config.m_nWindowSize = 60;
    config.m_bAutoMove = 0;
    config.m_nMoveDirection = 0;

    CInteractiveMeasurementSetupDlg dialog;
    dialog.SetConfiguration(config);
    // The whole configuration must come back from the controls before anything is edited.
    EXPECT_EQ(dialog.GetConfiguration(), config);
    EXPECT_FALSE(dialog.findChild<QComboBox *>(QStringLiteral("moveDirection"))->isEnabled()); // no automatic move

    // The controls are found by their object names, so renaming one in the dialog makes the lookup
    // return null here.
    dialog.findChild<QComboBox *>(QStringLiteral("templateType"))->setCurrentIndex(0);
    dialog.findChild<QCheckBox *>(QStringLiteral("tileWindows"))->setChecked(false);
    dialog.findChild<QSpinBox *>(QStringLiteral("windowSize"))->setValue(80);
    dialog.findChild<QCheckBox *>(QStringLiteral("autoMove"))->setChecked(true);
    dialog.findChild<QComboBox *>(QStringLiteral("moveDirection"))->setCurrentIndex(1);
    // Template type 0 needs no file and unticked tiling needs no size, so both fields are
    // disabled. Their contents are still returned below: the old path and the new size of 80.
    EXPECT_FALSE(dialog.findChild<QLineEdit *>(QStringLiteral("templateName"))->isEnabled());
    EXPECT_FALSE(dialog.findChild<QSpinBox *>(QStringLiteral("windowSize"))->isEnabled());

    const CInteractiveMeasurementConfiguration changed = dialog.GetConfiguration();
    EXPECT_EQ(changed.m_nTemplateType, 0);
    EXPECT_EQ(changed.m_strTemplateName, config.m_strTemplateName);
    EXPECT_EQ(changed.m_bTileWindows, 0);
    // No control was changed for this one, so the value from the configuration has to survive the
    // other edits.
    EXPECT_EQ(changed.m_nTileDirection, 1);
    EXPECT_EQ(changed.m_nWindowSize, 80);
    EXPECT_EQ(changed.m_bAutoMove, 1);
    EXPECT_EQ(changed.m_nMoveDirection, 1);

    // A stored value no entry offers is kept.
    config.m_nTemplateType = 7;
    // The index of a combo box alone could not give 7 back, so the dialog must carry such a value
    // through until the operator picks an entry.
    dialog.SetConfiguration(config);
    EXPECT_EQ(dialog.GetConfiguration().m_nTemplateType, 7);
}

} // namespace
