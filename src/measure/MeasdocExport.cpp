// Result export of the document: the result line on the serial port and the interactive
// spreadsheet mode with its settings.
#include "measure/Measdoc.h"

#include "libs/devices/RS232.h"
#include "libs/devices/RS232Setup.h"
#include "libs/measures/ExcelManualInteractiveMode.h"
#include "libs/measures/InteractiveMeasurementSetupDlg.h"
#include "libs/measures/InteractiveSheet.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/measures/Measure.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/util/ConfigFile.h"
#include "measure/MeasureDocView.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/FrameServices.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Ends every result line, so that a host can tell one result from the next.
const QByteArray kRecordEnd = QByteArrayLiteral("\r\n");
// Announces bytes arriving on the port to the view; nothing in the program answers it.
constexpr platform::MessageId kSerialNotification = 11139;

const QString kMeasurementSettings = QStringLiteral("MeasurementSettings");

// Places a window so that its outer frame covers `outer`.
void placeWindow(QWidget *window, const QRect &outer)
{
    const QRect inner = window->geometry();
    const QRect frame = window->frameGeometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    window->setGeometry(outer.marginsRemoved(margins));
}

} // namespace

CMeasureDoc::WorkAreaSource &CMeasureDoc::workAreaSource()
{
    static WorkAreaSource source;
    return source;
}

void CMeasureDoc::SetWorkAreaSource(WorkAreaSource source)
{
    workAreaSource() = std::move(source);
}

// ---- Serial export

void CMeasureDoc::LoadExportSettings()
{
    m_nExportToCOM = GetIntFromConfigFile(kMeasurementSettings, QStringLiteral("ExportToCOM"), 0);
    m_pRS232.reset(); // closes it; the next send opens it with the settings then stored
    m_serialSetupReported = false;
}

void CMeasureDoc::SendResultRS232(CMeasure *measure)
{
    if (m_nExportToCOM == 0 || !measure)
        return;
    if (!m_pRS232) {
        RS232_Setup setup;
        setup.Load(kMeasurementSettings);
        platform::WindowHandle notify;
        if (auto *target = dynamic_cast<platform::MessageTarget *>(m_pView))
            notify = target->handle();
        auto port = std::make_unique<CRS232>();
        // Settings the platform cannot do (4 data bits, 1.5 stop bits) are refused here. The
        // operator is told once, with the reason, rather than losing every result silently; the
        // next send tries again, and reading the settings anew tells again.
        if (port->Setup(setup.m_nPort, setup.m_nBaudRate, setup.m_nDataBits, setup.m_nStopBits, setup.m_nParity,
                        setup.m_nFlowControl, notify, kSerialNotification)
            != 1) {
            if (!m_serialSetupReported) {
                m_serialSetupReported = true;
                platform::Prompts::current().messageBox(
                    platform::formatString(IDS_COMM_SETUP_REFUSED, qUtf8Printable(port->GetLastError())),
                    platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
            }
            return;
        }
        if (port->Open() != 1) {
            platform::Prompts::current().messageBox(IDS_COMM_PORT_OPEN_FAILED, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Information);
            return;
        }
        m_pRS232 = std::move(port);
    }
    const QString text = measure->GetRS232Command().trimmed();
    if (text.isEmpty())
        return;
    // Hosts on the line read single-byte text: µ, ° and ² go out as Latin-1 bytes.
    if (m_pRS232->Write(text.toLatin1() + kRecordEnd) != 1)
        platform::Prompts::current().messageBox(IDS_COMM_SEND_FAILED, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Warning);
}

// ---- Interactive spreadsheet mode

void CMeasureDoc::registerExportCommands()
{
    addCommand(ID_EXCEL_INTERACTIVE_MODE, [this] { onInteractiveMode(); });
    addUpdate(ID_EXCEL_INTERACTIVE_MODE, [this](platform::CommandUpdate &update) {
        update.enabled = true;
        update.checked = m_bInteractiveMode != 0;
    });
    addCommand(ID_EXCEL_INTERACTIVE_MODE_SETUP, [this] { onInteractiveModeSetup(); });
    addUpdate(ID_EXCEL_INTERACTIVE_MODE_SETUP, [](platform::CommandUpdate &update) { update.enabled = true; });
}

void CMeasureDoc::onInteractiveMode()
{
    m_bInteractiveMode = m_bInteractiveMode ? 0 : 1;
    QWidget *mainWindow = GetFirstView() ? GetFirstView()->window() : nullptr;

    if (!m_bInteractiveMode) {
        delete CMeasure::m_pExcelTemplateExporter;
        CMeasure::m_pExcelTemplateExporter = nullptr;
        if (!m_rcMainWindow.isNull() && mainWindow) {
            placeWindow(mainWindow, m_rcMainWindow);
            if (m_bMainWindowWasMaximized)
                mainWindow->showMaximized();
        }
        m_rcMainWindow = QRect();
        m_bMainWindowWasMaximized = false;
        return;
    }

    delete CMeasure::m_pExcelTemplateExporter;
    auto *exporter = new CExcelManualInteractiveMode(m_InteractiveConfig);
    CMeasure::m_pExcelTemplateExporter = exporter; // owned by the library
    if (!exporter->StartApplication()) {
        // The flag stays set: the next command turns the mode off.
        delete CMeasure::m_pExcelTemplateExporter;
        CMeasure::m_pExcelTemplateExporter = nullptr;
        return;
    }
    // The program's own sheet starts with the results so far; the next results continue their table.
    CMeasureDataXTPFrameWnd *results = frame() ? frame()->GetResultsWindow() : nullptr;
    if (m_InteractiveConfig.m_nTemplateType == 0 && results && results->GetResultCount() > 0) {
        CInteractiveSheet &sheet = *exporter->GetSheet();
        const QString name = sheet.GetName();
        results->FillExportSheet(sheet, CMeasureDataXTPFrameWnd::SheetUse::Measuring);
        sheet.SetName(name);
        sheet.SetCursor(sheet.GetUsedRows(), 0);
        sheet.SetModified(false); // the results window still holds them
        exporter->GetWindow()->Refresh();
    }
    exporter->ShowApplication();
    if (!m_InteractiveConfig.m_bTileWindows || !mainWindow)
        return;

    QRect area;
    if (workAreaSource()) {
        area = workAreaSource()();
    } else if (QScreen *screen = mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // A maximised window takes no place of its own: it is made normal first, and maximised again when
    // the mode ends.
    m_bMainWindowWasMaximized = mainWindow->isMaximized();
    if (m_bMainWindowWasMaximized)
        mainWindow->showNormal();
    m_rcMainWindow = m_bMainWindowWasMaximized ? area : mainWindow->frameGeometry();
    // A damaged stored size must neither collapse the main window nor overflow: the dialog's range.
    const int percent = std::clamp(m_InteractiveConfig.m_nWindowSize, 10, 100);
    const bool sideBySide = m_InteractiveConfig.m_nTileDirection == 0;
    const QSize size = sideBySide ? QSize(area.width() * percent / 100, area.height())
                                  : QSize(area.width(), area.height() * percent / 100);
    const QRect mainPlace(area.topLeft(), size);
    placeWindow(mainWindow, mainPlace);
    mainWindow->update();
    // The worksheet takes the rest of the work area, beside or below the main window as placed (it may
    // not get narrower than its least size).
    const QRect placed = mainWindow->frameGeometry();
    const QRect rest = sideBySide ? QRect(placed.right() + 1, area.top(), area.right() - placed.right(), area.height())
                                  : QRect(area.left(), placed.bottom() + 1, area.width(), area.bottom() - placed.bottom());
    if (CInteractiveSheetWnd *sheetWindow = exporter->GetWindow(); sheetWindow && rest.width() > 0 && rest.height() > 0)
        placeWindow(sheetWindow, rest);
}

void CMeasureDoc::onInteractiveModeSetup()
{
    CInteractiveMeasurementSetupDlg dialog;
    dialog.SetConfiguration(m_InteractiveConfig);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return;
    m_InteractiveConfig = dialog.GetConfiguration();
    if (CMeasure::m_pExcelTemplateExporter)
        CMeasure::m_pExcelTemplateExporter->SetConfiguration(m_InteractiveConfig);
}
