/*
 * Runs the routine steps that shape a routine's rows, drive the results and statistics windows,
 * burn a scale bar, save images and choose bitplanes. Execute fetches the main frame, view or
 * document from StepServices at each call, does its work and reports through a posted completed or
 * cancelled message; its return value is 0 either way. Edit methods answer in the same manner, and
 * a changed path or mask is stored before that answer goes out. Steps with a file share
 * CPathCmdObject, which stores the chosen path on editing and resolves it again at run time. Each
 * serialize runs the base level first and then its own versioned level, an order that reading and
 * writing both depend on.
 */
#include "routine/commands/ProgramSteps.h"

#include "libs/annotations/AnnoRuler.h"
#include "libs/annotations/RulerProperties.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/RoutinePaths.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"
#include "view/FilterDialogs.h"
#include "view/ShowBitplanesDlg.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

namespace {

// Sends a registered message to the results window; it has done its work when this returns.
void sendToResultsWindow(const char *message)
{
    // Without a main frame the message is dropped, and the steps that call this still post their
    // completion.
    if (IStepShell *shell = StepServices::Shell())
        platform::MessageHub::instance().send(shell->GetResultsWindow(), stepprotocol::Registered(message), qint64(0),
                                              qint64(0));
}

} // namespace

// The second argument names the base step. The two path steps give CCmdObject although they derive
// from CPathCmdObject, because that class has no LUMAXIS_SERIAL of its own; their serialize
// methods skip it in the same way. The older scale bar step carries NotInPalette where the others
// have a number.
LUMAXIS_IMPLEMENT_STEP(CCmdBlankLine, CCmdObject, 0, 1020)
LUMAXIS_IMPLEMENT_STEP(CCmdComment, CCmdObject, 0, 1010)
LUMAXIS_IMPLEMENT_STEP(CCmdBurnRuler, CCmdObject, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdBurnRulerWithSerialize, CCmdBurnRuler, 0, 1060)
LUMAXIS_IMPLEMENT_STEP(CCmdShowResultWindow, CCmdObject, 0, 1130)
LUMAXIS_IMPLEMENT_STEP(CCmdHideResultWindow, CCmdObject, 0, 1140)
LUMAXIS_IMPLEMENT_STEP(CCmdClearResultWindow, CCmdObject, 0, 1150)
LUMAXIS_IMPLEMENT_STEP(CCmdShowStatistics, CCmdObject, 0, 1120)
LUMAXIS_IMPLEMENT_STEP(CCmdDeleteLastMeasurement, CCmdObject, 0, 1030)
LUMAXIS_IMPLEMENT_STEP(CCmdExportToExcel, CCmdObject, 0, 1100)
LUMAXIS_IMPLEMENT_STEP(CCmdExportToExcelTemplate, CCmdObject, 0, 1110)
LUMAXIS_IMPLEMENT_STEP(CCmdSaveImage, CCmdObject, 0, 1000)
LUMAXIS_IMPLEMENT_STEP(CCmdSaveImageAsBackgroundImage, CCmdObject, 0, 1160)
LUMAXIS_IMPLEMENT_STEP(CCmdShowBitplanes, CMilCmdObject, 0, 1040)

// ---- Rows, the results window, the background image

CCmdBlankLine::CCmdBlankLine()
    : CCmdObject(IDS_BLANK_LINE, QString(), 0)
{
}

// Hides the name handed to the base constructor, which other steps show in this column.
QString CCmdBlankLine::GetDisplayName() const
{
    return {};
}

// The completion is posted although there is nothing to do: a step's end is told by this message,
// not by the return value.
int CCmdBlankLine::Execute(platform::WindowHandle notify)
{
    PostCmdCompleted(notify);
    return 0;
}

int CCmdBlankLine::GetCategory() const
{
    return CategoryProgram;
}

CCmdComment::CCmdComment()
    : CCmdObject(IDS_COMMENT, QString(), 0)
{
}

int CCmdComment::Execute(platform::WindowHandle notify)
{
    PostCmdCompleted(notify);
    return 0;
}

int CCmdComment::GetCategory() const
{
    return CategoryProgram;
}

CCmdClearResultWindow::CCmdClearResultWindow()
    : CCmdObject(IDS_CLEAR_RESULT_WINDOW, QString(), 0)
{
}

int CCmdClearResultWindow::Execute(platform::WindowHandle notify)
{
    // The clearing comes before the completion, so whatever reacts to the completed step finds the
    // window already empty.
    sendToResultsWindow(platform::messages::resultsWindow::DeleteAll);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdClearResultWindow::GetCategory() const
{
    return CategoryProgram;
}

CCmdExportToExcel::CCmdExportToExcel()
    : CCmdObject(IDS_EXPORT_TO_EXCEL, QString(), 0)
{
}

int CCmdExportToExcel::Execute(platform::WindowHandle notify)
{
    // Sent and finished before the completion is posted; otherwise a "Clear result window" step
    // placed next could empty the rows before they were exported.
    sendToResultsWindow(platform::messages::resultsWindow::ExportToExcel);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdExportToExcel::GetCategory() const
{
    return CategoryProgram;
}

CCmdSaveImageAsBackgroundImage::CCmdSaveImageAsBackgroundImage()
    : CCmdObject(IDS_SAVE_AS_BACKGROUND, QString(), 0)
{
}

int CCmdSaveImageAsBackgroundImage::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    // A missing view counts like a failed save: both cancel the step, whereas the results window
    // steps complete regardless.
    if (view && view->SaveAsBackgroundImage())
        PostCmdCompleted(notify);
    else
        PostCmdCancelled(notify);
    return 0;
}

int CCmdSaveImageAsBackgroundImage::GetCategory() const
{
    return CategoryProgram;
}

// ---- Scale bar

CCmdBurnRuler::CCmdBurnRuler()
    : CCmdObject(IDS_BURN_RULER, QString(), 0)
{
}

QStringList CCmdBurnRuler::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("position=%1").arg(m_ruler.position);
}

// The resource string lists the place names separated by '|'. Their order has to match the codes
// in the switch of BurnScaleBar, or the row would name a different place from the one used.
QString CCmdBurnRuler::GetParameterText() const
{
    // A position outside the nine places (a damaged file) has no name.
    const QStringList names = platform::loadString(IDS_RULER_POSITIONS).split(QLatin1Char('|'));
    return m_ruler.position >= 0 && m_ruler.position < names.size() ? names.at(m_ruler.position) : QString();
}

bool CCmdBurnRuler::NeedsInteractiveEdit() const
{
    return true;
}

// The window passed in is not used; the answer goes out through EndEdit. The dialog works from
// m_ruler, but only the position is taken back from it, and only after OK.
void CCmdBurnRuler::EditOnImage(platform::WindowHandle)
{
    IStepView *view = StepServices::View();
    CRulerDlg dialog(m_ruler, view ? view->GetWindow() : nullptr);
    const bool ok = platform::Prompts::current().runDialog(dialog) == QDialog::Accepted;
    if (ok)
        m_ruler.position = dialog.GetObject().position;
    // Reached after OK and after Cancel alike, so the edit is ended on both paths.
    EndEdit(ok, 0);
}

int CCmdBurnRuler::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    CImageInfo *image = view ? view->GetImage() : nullptr;
    // Without a view, or with an empty image, nothing is burned and the step still completes, so
    // the run is not stopped here.
    if (image && !image->IsEmpty()) {
        BurnScaleBar(*image, m_ruler.position);
        // BurnScaleBar writes straight into the image's pixels, so the view has to be told to show
        // them.
        view->UpdateDisplay();
    }
    PostCmdCompleted(notify);
    return 0;
}

// Builds the bar at the origin, measures it, moves it to the wanted place and paints it into the
// image's own memory. It uses no state of the step, so it works for any image that has pixels and
// a calibration.
void CCmdBurnRuler::BurnScaleBar(CImageInfo &image, int position)
{
    CRulerProperties properties;
    // The properties are loaded for the image's magnification and must be ready before the ruler
    // is built from them.
    properties.LoadProperties(QStringLiteral("Ruler"), image.GetMagnification());
    CAnnoRuler ruler(QPoint(0, 0), image.GetPixelWidth(), image.GetPixelHeight(), image.GetScaleFactor(),
                     image.GetWidth(), image.GetHeight(), image.GetUnit(), image.GetMagnification(), properties);
    // Measured at zoom 1.0, so the bounds are in image pixels. They need not begin at (0, 0),
    // which is why the move below subtracts their corner.
    const QRect bounds = ruler.GetBoundsRect(0, 0, 1.0, 1).normalized();
    const int w = bounds.width();
    const int h = bounds.height();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    int x = 0;
    int y = 0;
    bool move = true;
    // The codes run row by row: 0 to 2 along the top, 3 to 5 across the middle, 6 to 8 along the
    // bottom. Places 0 to 7 touch the image edge or are centred; only 8 keeps a margin. For an
    // image of 1000 x 800 and a bar of 200 x 30, code 1 gives x = 500 - 100 = 400 and y = 0, while
    // code 8 gives x = 1000 - 200 - 40 = 760 and y = 800 - 30 - 40 = 730. A bar wider than the
    // image gets a negative x for code 2, and the painter clips what lies outside.
    switch (position) {
    case 0: x = 0; y = 0; break;
    case 1: x = width / 2 - w / 2; y = 0; break;
    case 2: x = width - w; y = 0; break;
    case 3: x = 0; y = height / 2 - h / 2; break;
    case 4: x = width / 2 - w / 2; y = height / 2 - h / 2; break;
    case 5: x = width - w; y = height / 2 - h / 2; break;
    case 6: x = 0; y = height - h; break;
    case 7: x = width / 2 - w / 2; y = height - h; break;
    case 8: x = width - w - 40; y = height - h - 40; break;
    default: move = false; break;
    }
    // Move takes a shift, not a target. With a target x of 760 and bounds that begin at -5, the
    // shift is 765.
    if (move)
        ruler.Move(x - bounds.left(), y - bounds.top());
    cv::Mat &pixels = image.mat();
    // The QImage wraps the matrix memory without copying, so painting on it changes the image
    // itself. The data pointer must stay non-const, since QImage would otherwise copy the pixels
    // at the first write and the bar would be lost. The row length comes from step because rows
    // may be padded, and the format requires 8-bit pixels with three channels in BGR order.
    QImage target(pixels.data, pixels.cols, pixels.rows, qsizetype(pixels.step), QImage::Format_BGR888);
    // Declared after target, so the painter is destroyed first, as Qt requires of a painter and
    // its device.
    QPainter painter(&target);
    ruler.Draw(painter, 0, 0, 1.0);
}

int CCmdBurnRuler::GetCategory() const
{
    return CategoryProgram;
}

void CCmdBurnRulerWithSerialize::serialize(platform::Archive &archive)
{
    // CCmdBurnRuler defines no serialize, so this runs the inherited one, which knows nothing of
    // the position. The position is kept by the ruler's own record, written after the version.
    CCmdBurnRuler::serialize(archive);
    Fields(archive).version(1);
    m_ruler.serialize(archive);
}

// ---- Results windows

CCmdShowResultWindow::CCmdShowResultWindow()
    : CCmdObject(IDS_SHOW_RESULT_WINDOW, QString(), 0)
{
}

int CCmdShowResultWindow::Execute(platform::WindowHandle notify)
{
    stepprotocol::SendCommand(ID_SHOW_RESULTS_WINDOW);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdShowResultWindow::GetCategory() const
{
    return CategoryProgram;
}

CCmdHideResultWindow::CCmdHideResultWindow()
    : CCmdObject(IDS_HIDE_RESULT_WINDOWS, QString(), 0)
{
}

int CCmdHideResultWindow::Execute(platform::WindowHandle notify)
{
    stepprotocol::SendCommand(ID_HIDE_RESULTS_WINDOW);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdHideResultWindow::GetCategory() const
{
    return CategoryProgram;
}

CCmdShowStatistics::CCmdShowStatistics()
    : CCmdObject(IDS_SHOW_STATISTICS, QString(), 0)
{
}

void CCmdShowStatistics::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    // Two LONGs written as 3 and 2 and passed over when read.
    qint32 first = 3;
    // Both are plain locals because the same chain reads and writes: a read overwrites them and
    // the values vanish on return. The two fields must stay, or whatever follows in the archive
    // would be read from the wrong place.
    qint32 second = 2;
    Fields(archive).version(1).field(first).field(second);
}

int CCmdShowStatistics::Execute(platform::WindowHandle notify)
{
    stepprotocol::SendCommand(ID_SHOW_STATISTICS_WINDOW);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdShowStatistics::GetCategory() const
{
    return CategoryProgram;
}

CCmdDeleteLastMeasurement::CCmdDeleteLastMeasurement()
    : CCmdObject(IDS_DELETE_LAST_MEASUREMENT, QString(), 0)
{
}

void CCmdDeleteLastMeasurement::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    // This level holds a version and nothing else, but it still takes up room in the archive and
    // has to be passed through.
    Fields(archive).version(1);
}

bool CCmdDeleteLastMeasurement::Edit(platform::WindowHandle notify)
{
    // Answered at once with no dialog; nothing is changed, so NotifyChanged is not called.
    PostEditCompleted(notify);
    return true;
}

int CCmdDeleteLastMeasurement::Execute(platform::WindowHandle notify)
{
    IStepDocument *document = StepServices::Document();
    // Only a missing document cancels the step. The outcome of the deletion itself is not looked
    // at.
    if (!document) {
        PostCmdCancelled(notify);
        return 0;
    }
    document->DeleteLastMeasure();
    PostCmdCompleted(notify);
    return 0;
}

int CCmdDeleteLastMeasurement::GetCategory() const
{
    return CategoryProgram;
}

// ---- Steps with a file path

CPathCmdObject::CPathCmdObject(int nameId, const QString &variable)
    : CCmdObject(nameId, QString(), 0)
{
    // A name only: the step never gives it a value.
    m_strVariableName = variable;
}

CPathCmdObject::CPathCmdObject(const QString &name, const QString &variable)
    : CCmdObject(name, QString(), 0)
{
    // As in the constructor above, for a step named by text instead of a resource id.
    m_strVariableName = variable;
}

QStringList CPathCmdObject::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("path=") + m_strPath;
}

QString CPathCmdObject::GetParameterText() const
{
    return m_strPath;
}

// Hands over the routine's path, the stored path and the routines folder; the folder is empty when
// there is no main frame.
QString CPathCmdObject::GetInitialFileLocation() const
{
    const IStepShell *shell = StepServices::Shell();
    return routinepaths::GetInitialFileLocation(m_strRoutinePath, m_strPath,
                                                shell ? shell->GetRoutinesFolder() : QString());
}

// Expects text whose variables have already been replaced; the Execute methods call
// ReplaceVariables first, since a variable can change what the path looks like.
QString CPathCmdObject::GetAbsolutePath(const QString &text) const
{
    return routinepaths::GetAbsolutePath(m_strRoutinePath, text);
}

// Call it after CCmdObject::serialize. The flag matters for version 1 records: "Save image" ends
// there after the path, so reading the LONG would swallow bytes of the next item, while the Excel
// template step has it and would leave it unread without the flag.
void CPathCmdObject::SerializePathLevel(platform::Archive &archive, bool reservedInEveryVersion)
{
    qint32 reserved = 0;
    platform::RecordFields fields = Fields(archive);
    fields.version(2).field(m_strPath);
    if (reservedInEveryVersion || fields.since(2))
        fields.field(reserved);
}

// An empty choice means the dialog was cancelled: the old path stays, the edit is answered as
// cancelled and the result is false.
bool CPathCmdObject::EditPath(platform::WindowHandle notify, bool save, const QString &key, const QString &location,
                              const QString &filter, const QString &defaultExtension)
{
    const QString chosen = routinepaths::ChooseStepFile(save, key, location, m_strPath, filter, defaultExtension);
    if (chosen.isEmpty()) {
        PostEditCancelled(notify);
        return false;
    }
    // Counterpart of GetAbsolutePath: the choice is stored relative to the routine where possible,
    // so a routine moved together with its file still finds it. The path is set before
    // NotifyChanged so that listeners read the new one.
    m_strPath = routinepaths::PathToStore(m_strRoutinePath, chosen);
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

CCmdExportToExcelTemplate::CCmdExportToExcelTemplate()
    : CPathCmdObject(IDS_EXPORT_TO_EXCEL_TEMPLATE, QStringLiteral("#ExcelPath"))
{
}

void CCmdExportToExcelTemplate::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    SerializePathLevel(archive, true); // the LONG is there whatever the version word says
}

bool CCmdExportToExcelTemplate::Edit(platform::WindowHandle notify)
{
    return EditPath(notify, false, QStringLiteral("ExcelTemplate"), GetInitialFileLocation(),
                    QStringLiteral("Excel files (*.xlsx *.xltx *.xls *.xlt *.xslt);;All files (*)"),
                    QStringLiteral("xslt"));
}

int CCmdExportToExcelTemplate::Execute(platform::WindowHandle notify)
{
    const QString path = GetAbsolutePath(ReplaceVariables(m_strPath));
    // A folder or a missing file fails this test. The user then gets a message, but the step
    // completes and the run goes on.
    if (QFileInfo(path).isFile()) {
        // The results window exports before the send returns.
        IStepShell *shell = StepServices::Shell();
        // Looked up on the first run and kept for later ones.
        static const platform::MessageId exportToTemplate =
            stepprotocol::Registered(platform::messages::resultsWindow::ExportToExcelTemplate);
        if (shell)
            platform::MessageHub::instance().send(shell->GetResultsWindow(), exportToTemplate, path, qint64(0));
    } else {
        platform::Prompts::current().messageBox(IDS_FILE_NOT_FOUND);
    }
    PostCmdCompleted(notify);
    return 0;
}

int CCmdExportToExcelTemplate::GetCategory() const
{
    return CategoryProgram;
}

CCmdSaveImage::CCmdSaveImage()
    : CPathCmdObject(IDS_SAVE_IMAGE, QStringLiteral("#Path"))
{
}

void CCmdSaveImage::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    // With false, a version 1 record is read as the path alone.
    SerializePathLevel(archive, false);
}

bool CCmdSaveImage::Edit(platform::WindowHandle notify)
{
    // The dialog starts where it was last used for images.
    return EditPath(notify, true, QStringLiteral("ImageFile"), QString(),
                    QStringLiteral("JPEG (*.jpg *.jpeg);;TIFF (*.tif *.tiff);;Bitmap (*.bmp);;PNG (*.png)"),
                    QStringLiteral("jpg"));
}

int CCmdSaveImage::Execute(platform::WindowHandle notify)
{
    // A failed save has been reported by the frame; the run goes on.
    if (IStepShell *shell = StepServices::Shell())
        shell->SaveImageToFile(GetAbsolutePath(ReplaceVariables(m_strPath)));
    PostCmdCompleted(notify);
    return 0;
}

int CCmdSaveImage::GetCategory() const
{
    return CategoryProgram;
}

// ---- Show bitplanes

CCmdShowBitplanes::CCmdShowBitplanes()
    : CMilCmdObject(IDS_SHOW_BITPLANES, QString(), 0)
{
}

void CCmdShowBitplanes::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nMask);
}

QStringList CCmdShowBitplanes::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("mask=%1").arg(m_nMask);
}

QString CCmdShowBitplanes::GetParameterText() const
{
    // Lists the selected planes by name: a mask of 5 has bits 0 and 2 set and gives the names of
    // indexes 0 and 2, joined by a comma. The text is empty for mask 0, and also without a main
    // frame, which supplies the names.
    const IStepShell *shell = StepServices::Shell();
    QStringList names;
    for (int index = 0; index < 16; ++index) {
        if (shell && (m_nMask & CBitplaneBuffer::GetBitplaneFromIndex(index)))
            names << shell->GetBitplaneDisplayName(index);
    }
    return names.join(QStringLiteral(", "));
}

bool CCmdShowBitplanes::Edit(platform::WindowHandle notify)
{
    CShowBitplanesDlg dialog{QString(), QString()};
    dialog.m_nMask = m_nMask;
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    // The cast keeps the low 16 bits, which are the planes that GetParameterText goes through and
    // the record can hold.
    m_nMask = quint16(dialog.m_nMask);
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdShowBitplanes::Execute(platform::WindowHandle notify)
{
    // Without a view the mask has no effect, yet the step completes.
    if (IStepView *view = StepServices::View())
        view->SetSelectedBitplanes(m_nMask);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdShowBitplanes::GetCategory() const
{
    return CategoryProgram;
}
