#include "MeasureDocFixture.h"
#include "TestEnvironment.h"
#include "../libs/devices/PseudoTerminal.h"

#include "libs/devices/RS232.h"
#include "libs/devices/RS232Setup.h"
#include "libs/measures/ExcelManualInteractiveMode.h"
#include "libs/measures/InteractiveSheet.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/util/ConfigFile.h"

#include <QDialog>
#include <QDir>
#include <QSpinBox>

#include <cmath>

using namespace measuredoctest;

namespace {

const QString kMeasurementSettings = QStringLiteral("MeasurementSettings");
const QString kSerial = QStringLiteral("Serial");
// One result line: trimmed, µ as one byte, ended by CR LF.
const QByteArray kD1 = QStringLiteral("D1 50.00 \u00B5m").toLatin1() + "\r\n";

// The document with COM1 on a pseudo-terminal and the export mode read from the configuration file.
class ResultExportTest : public MeasureDocTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.isValid());
        routeCom1To(line.slavePath());
    }
    ~ResultExportTest() override
    {
        CMeasureDoc::SetWorkAreaSource({});
        if (CInteractiveSheet *sheet = CMeasure::m_pExcelTemplateExporter ? CMeasure::m_pExcelTemplateExporter->GetSheet() : nullptr)
            sheet->SetModified(false); // the sheet window closes with the document
    }

    static void routeCom1To(const QString &path)
    {
        ASSERT_TRUE(WriteStringToConfigFile(kSerial, QStringLiteral("Port1"), path));
    }
    void exportMode(int mode)
    {
        ASSERT_TRUE(WriteIntToConfigFile(kMeasurementSettings, QStringLiteral("ExportToCOM"), mode));
        doc.LoadExportSettings();
        ASSERT_EQ(doc.m_nExportToCOM, mode);
    }
    // A finished distance of 50 µm, D1, D2, ...
    CMeasure *measureDistance()
    {
        if (doc.GetTool() != CMeasureDoc::ToolDistance)
            command(40388);
        drag({{0, 0}, {100, 0}});
        return doc.GetMeasureList().back().get();
    }

    PseudoTerminal line;
};

TEST_F(ResultExportTest, AFinishedMeasurementGoesOutOnTheLine)
{
    exportMode(1);
    EXPECT_EQ(doc.GetSerialPort(), nullptr); // opened on the first send
    measureDistance();
    EXPECT_EQ(line.read(int(kD1.size())), kD1);
    CRS232 *port = doc.GetSerialPort();
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->IsOpen());
    EXPECT_EQ(port->GetDevicePath(), line.slavePath());

    CMeasure *second = measureDistance();
    EXPECT_EQ(second->GetName(), QStringLiteral("D2"));
    EXPECT_EQ(line.read(int(kD1.size())), QByteArray("D2 50.00 \xB5m\r\n"));
    EXPECT_EQ(doc.GetSerialPort(), port); // the port stays open
}

TEST_F(ResultExportTest, MultiStepToolsSendEachResultOnceItsValueExists)
{
    // Circle, parallel lines and the angle between two lines are filed on every release; only the
    // release that gives them a value sends, and every record ends with CR LF.
    exportMode(1);
    command(41032);
    click({300, 200});
    click({200, 300});
    EXPECT_EQ(line.read(0), QByteArray()) << "no radius yet: nothing";
    click({100, 200}); // radius 100 pixels of 0.5 µm
    const QByteArray r1("R1 50.00 \xB5m\r\n");
    EXPECT_EQ(line.read(int(r1.size())), r1);
    doc.CancelTool();

    command(40374);
    press({100, 100});
    move({300, 100});
    release({300, 100});
    EXPECT_EQ(line.read(0), QByteArray()) << "one line only: nothing";
    click({200, 180}); // 80 pixels across
    const QByteArray p1("P1 40.00 \xB5m\r\n");
    EXPECT_EQ(line.read(int(p1.size())), p1);
    doc.CancelTool();

    command(41014);
    drag({{0, 0}, {100, 0}});
    EXPECT_EQ(line.read(0), QByteArray()) << "one line only: nothing";
    drag({{0, 10}, {100, 110}});
    QByteArray expected;
    for (const auto &m : doc.GetMeasureList())
        if (m->GetName().startsWith(QStringLiteral("DEG")) && std::isfinite(m->GetValue(m->GetMainValueType())))
            expected += m->GetRS232Command().toLatin1() + "\r\n";
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(expected.startsWith("DEG1 45.00 ")) << expected.constData();
    EXPECT_EQ(line.read(int(expected.size())), expected);
}

TEST_F(ResultExportTest, ExportModeOffSendsNothing)
{
    exportMode(0);
    measureDistance();
    EXPECT_EQ(doc.GetSerialPort(), nullptr);
    doc.SendResultRS232(doc.GetCurrentMeasure());
    EXPECT_EQ(doc.GetSerialPort(), nullptr);
}

TEST_F(ResultExportTest, BlankTextSendsNothingAndShowsNothing)
{
    exportMode(1);
    CMeasure blank; // a measurement without values sends its name
    for (const char *name : {"", "   ", " \t \n "}) {
        blank.SetName(QString::fromLatin1(name));
        doc.SendResultRS232(&blank);
    }
    CMeasure padded;
    padded.SetName(QStringLiteral("  P1 7 \t"));
    doc.SendResultRS232(&padded);
    EXPECT_EQ(line.read(6), QByteArray("P1 7\r\n")); // nothing came before it, and no prompt was shown
}

TEST_F(ResultExportTest, OpenFailureShowsTheMessageAndTriesAgainNextTime)
{
    exportMode(1);
    routeCom1To(QStringLiteral("/dev/lumaxis-no-such-port"));
    prompts.expectMessage(10655).withIcon(platform::Prompts::Icon::Information);
    CMeasure *d1 = measureDistance();
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(doc.GetSerialPort(), nullptr);

    prompts.expectMessage(10655);
    doc.SendResultRS232(d1); // still missing: asked again
    EXPECT_TRUE(prompts.allConsumed());

    routeCom1To(line.slavePath());
    doc.SendResultRS232(d1);
    EXPECT_EQ(line.read(int(kD1.size())), kD1);
    EXPECT_TRUE(doc.GetSerialPort());
}

TEST_F(ResultExportTest, SettingsThePortCannotDoAreReportedOnceAndRetried)
{
    struct Case
    {
        const char *name;
        int dataBits;
        int stopBits;
        const char *reason;
    };
    const Case cases[] = {
        {"4 data bits", 4, RS232_Setup::OneStopBit, "4 data bits"},
        {"1.5 stop bits", 8, RS232_Setup::OnePointFiveStopBits, "1.5 stop bits"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exportMode(1); // reads the settings anew
        RS232_Setup setup;
        setup.m_nDataBits = c.dataBits;
        setup.m_nStopBits = c.stopBits;
        setup.Save(kMeasurementSettings);
        // The first result that cannot go out says why, once ...
        prompts.expectMessage(QString::fromLatin1(c.reason)).withIcon(platform::Prompts::Icon::Warning);
        CMeasure *d1 = measureDistance();
        EXPECT_TRUE(prompts.allConsumed());
        EXPECT_EQ(doc.GetSerialPort(), nullptr);
        // ... the next ones try again without asking again.
        doc.SendResultRS232(d1);
        measureDistance();
        EXPECT_EQ(doc.GetSerialPort(), nullptr);

        setup.m_nDataBits = 8;
        setup.m_nStopBits = RS232_Setup::OneStopBit;
        setup.Save(kMeasurementSettings);
        doc.SendResultRS232(d1);
        EXPECT_EQ(line.read(int(kD1.size())), kD1);
        doc.ClearMeasurements();
        doc.ResetLabelCounters();
    }
}

TEST_F(ResultExportTest, WriteFailureShowsTheMessageAndKeepsThePort)
{
    exportMode(1);
    CMeasure *d1 = measureDistance();
    ASSERT_EQ(line.read(int(kD1.size())), kD1);
    CRS232 *port = doc.GetSerialPort();
    ASSERT_TRUE(port);
    port->Close(); // the line went away under the document
    prompts.expectMessage(10656);
    doc.SendResultRS232(d1);
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(doc.GetSerialPort(), port);
}

TEST_F(ResultExportTest, ReloadingTheSettingsClosesThePort)
{
    exportMode(1);
    measureDistance();
    ASSERT_EQ(line.read(int(kD1.size())), kD1);
    ASSERT_TRUE(doc.GetSerialPort());
    exportMode(2);
    EXPECT_EQ(doc.GetSerialPort(), nullptr);
}

TEST_F(ResultExportTest, ModeTwoSendsOnAClickOutsideTheImageOnly)
{
    exportMode(2);
    measureDistance(); // finishing does not send in mode 2; D1 stays current
    ASSERT_EQ(doc.GetCurrentMeasure(), measure(0));
    EXPECT_EQ(doc.GetSerialPort(), nullptr);

    EXPECT_TRUE(press({900, 100})); // right of the image: sends, starts nothing
    EXPECT_EQ(line.read(int(kD1.size())), kD1);
    EXPECT_EQ(measureCount(), 1);
    EXPECT_EQ(doc.GetCurrentMeasure(), measure(0));

    // Zoomed out by half and scrolled: client (450, 10) is image (1000, 120), right of the image.
    view.zoom = 0.5;
    view.scroll = QPoint(100, 100);
    EXPECT_TRUE(press({450, 10}));
    EXPECT_EQ(line.read(int(kD1.size())), kD1);
    EXPECT_EQ(measureCount(), 1);
}

TEST_F(ResultExportTest, ModeTwoClicksOnTheImageNeverSend)
{
    exportMode(2);
    measureDistance();
    ASSERT_EQ(doc.GetCurrentMeasure(), measure(0));
    // With D1 current, clicks on the image measure as usual (D2, 20 µm) and send nothing ...
    drag({{10, 10}, {50, 10}});
    ASSERT_EQ(measureCount(), 2);
    EXPECT_EQ(doc.GetSerialPort(), nullptr);
    // ... so what a click right of the image sends next is D2 alone.
    EXPECT_TRUE(press({900, 100}));
    EXPECT_EQ(line.read(int(kD1.size())), QByteArray("D2 20.00 \xB5m\r\n"));
}

// ---- Spreadsheet interactive mode

class InteractiveModeTest : public ResultExportTest
{
protected:
    void SetUp() override
    {
        ResultExportTest::SetUp();
        view.window.setGeometry(100, 120, 640, 480);
        doc.m_InteractiveConfig = CInteractiveMeasurementConfiguration();
        CMeasureDoc::SetWorkAreaSource([] { return QRect(0, 0, 1920, 1040); });
    }
    CExcelManualInteractiveMode *exporter() const { return CMeasure::m_pExcelTemplateExporter; }
};

TEST_F(InteractiveModeTest, TilingPlacesTheMainWindowAndTurningOffPutsItBack)
{
    const struct
    {
        int direction;
        int size;
        QRect expected;
    } cases[] = {
        {1, 70, QRect(0, 0, 1920, 728)},
        {0, 70, QRect(0, 0, 1344, 1040)},
        {0, 33, QRect(0, 0, 633, 1040)}, // 633.6 truncated
        {2, 50, QRect(0, 0, 1920, 520)}, // any direction but 0 tiles above each other
        {0, 0, QRect(0, 0, 192, 1040)},   // damaged stored sizes stay within 10..100 percent
        {1, 2147483647, QRect(0, 0, 1920, 1040)},
    };
    for (const auto &c : cases) {
        doc.m_InteractiveConfig.m_nTileDirection = c.direction;
        doc.m_InteractiveConfig.m_nWindowSize = c.size;
        ASSERT_TRUE(command(40610));
        EXPECT_TRUE(update(40610).checked);
        ASSERT_TRUE(exporter());
        EXPECT_TRUE(exporter()->GetWindow()->isVisible());
        EXPECT_EQ(exporter()->GetConfiguration(), doc.m_InteractiveConfig);
        EXPECT_EQ(view.window.frameGeometry(), c.expected) << c.direction << " " << c.size;
        EXPECT_EQ(doc.m_rcMainWindow, QRect(100, 120, 640, 480));

        command(40610);
        EXPECT_FALSE(update(40610).checked);
        EXPECT_EQ(exporter(), nullptr);
        EXPECT_EQ(view.window.frameGeometry(), QRect(100, 120, 640, 480));
    }
}

TEST_F(InteractiveModeTest, WithoutTilingTheMainWindowStaysWhereItIs)
{
    doc.m_InteractiveConfig.m_bTileWindows = 0;
    command(40610);
    ASSERT_TRUE(exporter());
    EXPECT_EQ(view.window.frameGeometry(), QRect(100, 120, 640, 480));
    view.window.setGeometry(10, 20, 300, 200); // the operator moves it meanwhile
    command(40610);
    EXPECT_EQ(view.window.frameGeometry(), QRect(10, 20, 300, 200));
}

TEST_F(InteractiveModeTest, AFailedStartDropsTheExporterAndTheNextCommandEndsTheMode)
{
    doc.m_InteractiveConfig.m_nTemplateType = 1;
    doc.m_InteractiveConfig.m_strTemplateName = QDir(testenv::scratchDir()).filePath(QStringLiteral("General.xlsx"));
    prompts.expectMessage(QStringLiteral("General.xlsx")); // the sheet's own message; the document adds none
    command(40610);
    EXPECT_EQ(exporter(), nullptr);
    EXPECT_TRUE(update(40610).checked);
    EXPECT_EQ(view.window.frameGeometry(), QRect(100, 120, 640, 480)); // not tiled
    command(40610);
    EXPECT_FALSE(update(40610).checked);
    EXPECT_EQ(view.window.frameGeometry(), QRect(100, 120, 640, 480));
}

TEST_F(InteractiveModeTest, FinishedMeasurementsFillTheSheetAndAreNotSent)
{
    exportMode(1);
    doc.m_InteractiveConfig.m_bTileWindows = 0;
    command(40610);
    ASSERT_TRUE(exporter());
    measureDistance();
    measureDistance();
    // The program's own sheet: one table under the results window's export header, a line per value.
    const QByteArray header = "Name,Measurement,Field,Step,Quantity,Value,Unit\r\n";
    const auto line = [](const char *name) {
        return QByteArray(name) + ",Distance,1,,Length,50," + QString::fromUtf8("µm").toUtf8() + "\r\n";
    };
    CInteractiveSheet *sheet = exporter()->GetSheet();
    EXPECT_EQ(sheet->ToCsv(), header + line("D1") + line("D2"));
    EXPECT_EQ(sheet->GetCursorRow(), 3);
    EXPECT_FALSE(doc.HasCurrentMeasure()); // released to the sheet
    EXPECT_EQ(doc.GetSerialPort(), nullptr); // and so not sent

    doc.DeleteLastMeasure();
    EXPECT_EQ(sheet->ToCsv(), header + line("D1"));
    EXPECT_EQ(sheet->GetCursorRow(), 2);
    measureDistance();
    EXPECT_EQ(sheet->ToCsv(), header + line("D1") + line("D3"));
}

// Results measured before the mode starts are copied into its sheet, and what is measured next
// continues their table: the same seven columns, a line per value, with the decimals shown.
TEST_F(InteractiveModeTest, TheResultsSoFarAndTheNextOnesShareOneTable)
{
    doc.m_InteractiveConfig.m_bTileWindows = 0;
    command(40388);
    drag({{0, 0}, {100, 100}}); // D1: 100 √2 pixels of 0.5 µm = 70.7106... µm
    ASSERT_EQ(results().GetResultCount(), 1);
    command(40610);
    ASSERT_TRUE(exporter());
    drag({{0, 0}, {30, 40}}); // D2: 50 pixels = 25 µm
    drag({{0, 0}, {10, 20}}); // D3: 10 √5 pixels = 11.1803... µm
    CInteractiveSheet *sheet = exporter()->GetSheet();
    const QByteArray micrometre = QString::fromUtf8("µm").toUtf8();
    // Worked by hand, at the two decimals the program shows.
    EXPECT_EQ(sheet->ToCsv(), "Name,Measurement,Field,Step,Quantity,Value,Unit\r\n"
                              "D1,Distance,1,,Length,70.71," + micrometre + "\r\n"
                              "D2,Distance,1,,Length,25," + micrometre + "\r\n"
                              "D3,Distance,1,,Length,11.18," + micrometre + "\r\n");
    EXPECT_EQ(sheet->GetCursorRow(), 4);
}

TEST_F(InteractiveModeTest, TheSetupDialogChangesTheDocumentAndTheRunningExporter)
{
    doc.m_InteractiveConfig.m_bTileWindows = 0;
    const CInteractiveMeasurementConfiguration before = doc.m_InteractiveConfig;
    prompts.expectDialog(QStringLiteral("CInteractiveMeasurementSetupDlg"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QSpinBox *>(QStringLiteral("windowSize"))->setValue(40);
    });
    command(40712);
    EXPECT_EQ(doc.m_InteractiveConfig, before); // Cancel keeps everything

    command(40610);
    ASSERT_TRUE(exporter());
    prompts.expectDialog(QStringLiteral("CInteractiveMeasurementSetupDlg"), QDialog::Accepted, [](QDialog &dialog) {
        EXPECT_EQ(dialog.parent(), nullptr);
        dialog.findChild<QSpinBox *>(QStringLiteral("windowSize"))->setValue(40);
    });
    command(40712);
    EXPECT_TRUE(update(40712).enabled);
    EXPECT_EQ(doc.m_InteractiveConfig.m_nWindowSize, 40);
    EXPECT_EQ(exporter()->GetConfiguration(), doc.m_InteractiveConfig);
}

TEST_F(InteractiveModeTest, TheDocumentDeletesTheExporterWhenItGoes)
{
    auto other = std::make_unique<CMeasureDoc>();
    ASSERT_TRUE(other->onCommand(40610)); // no view: nothing to tile
    ASSERT_TRUE(exporter());
    other.reset();
    EXPECT_EQ(exporter(), nullptr);
}

} // namespace
