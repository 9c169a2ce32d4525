#include "routine/editor/CmdObjectExecutor.h"

#include "libs/annotations/AnnoRuler.h"
#include "libs/annotations/RulerProperties.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/EventLogger.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/CaseSteps.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"
#include "services/ProgramServices.h"
#include "services/ProgressServices.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

#include <algorithm>

namespace {

namespace rm = platform::messages;

// The main window's command the runners send.
// Steps on images at least this large show their progress: their library work takes more than a
// moment there.
constexpr qint64 kProgressPixels = 2'000'000;

void post(platform::WindowHandle window, platform::MessageId id, qint64 wParam = 0, qint64 lParam = 0)
{
    platform::MessageHub::instance().post(window, id, wParam, lParam);
}

// A failure carries its reason to the step list, which tells the operator.
void postResult(platform::WindowHandle notify, int result, const QString &reason)
{
    if (result != 0)
        post(notify, stepprotocol::CmdCompleted());
    else
        stepprotocol::PostCmdCancelled(notify, reason);
}

const QString kNoImage = QStringLiteral("There is no image with bitplanes to work on.");

services::IStatusProgress *statusProgress()
{
    auto *frame = services::MainFrameAs<services::IProgressServices>();
    return frame ? frame->GetStatusProgress() : nullptr;
}

// Shows a step's progress on the status bar while its library work runs on a large image, unless the
// bar already shows a longer work (a run over fields); the bar goes when the step is done.
class StepProgress
{
public:
    StepProgress(const CCmdObject &step, const CImageInfo *image)
    {
        if (!image || qint64(image->GetWidth()) * image->GetHeight() < kProgressPixels)
            return;
        m_progress = statusProgress();
        if (!m_progress || m_progress->IsProgressShown()) {
            m_progress = nullptr;
            return;
        }
        m_progress->ShowProgress(true, step.GetName());
        m_progress->SetProgressRange(1);
    }
    ~StepProgress()
    {
        if (!m_progress)
            return;
        m_progress->StepProgress();
        m_progress->ShowProgress(false, QString());
    }
    StepProgress(const StepProgress &) = delete;
    StepProgress &operator=(const StepProgress &) = delete;

private:
    services::IStatusProgress *m_progress = nullptr;
};

void showPlanes(CBitplaneBuffer &buffer, int mask)
{
    if (mask != 0)
        buffer.AddBitplanesToSelection(mask & 0xFFFF);
}

} // namespace

namespace executorprotocol {

platform::MessageId ExecuteCommandObject()
{
    static const platform::MessageId id = platform::registeredMessage(rm::imageFrame::ExecuteCommandObject);
    return id;
}

platform::MessageId EditCommandObject()
{
    static const platform::MessageId id = platform::registeredMessage(rm::imageFrame::EditCommandObject);
    return id;
}

platform::MessageId UndoCommand()
{
    static const platform::MessageId id = platform::registeredMessage(rm::imageFrame::UndoCommand);
    return id;
}

platform::MessageId CmdUndone()
{
    static const platform::MessageId id = platform::registeredMessage(rm::noHandler::CmdUndone);
    return id;
}

} // namespace executorprotocol

CCmdObjectExecutor::CCmdObjectExecutor()
    : m_pImageSnapshot(std::make_unique<CImageInfo>())
    , m_pBitplaneSnapshot(std::make_unique<CBitplaneBuffer>(2, 2))
{
}

CCmdObjectExecutor::~CCmdObjectExecutor() = default;

// ---- Requests

void CCmdObjectExecutor::ExecuteCommand(CCmdObject *step, platform::WindowHandle notify)
{
    if (!step) {
        // The step went before its request was handled: nothing can run it.
        post(notify, stepprotocol::CmdCancelled());
        return;
    }
    if (!step->IsEnabled()) {
        post(notify, stepprotocol::CmdCompleted());
        return;
    }
    LOG_EVENT(4, QStringLiteral("Execute ") + step->GetName(), QStringLiteral("CCmdObjectExecutor::ExecuteCommand"));
    if (step->Execute(notify) != CCmdObject::HandBack)
        return;
    switch (step->GetCategory()) {
    case CCmdObject::CategoryThreshold:
        CompleteCommand(*step, notify);
        break;
    case CCmdObject::CategoryBitplaneOperators:
        RunBitplaneOperation(*step, notify);
        break;
    case CCmdObject::CategoryMeasure:
        RunMeasureCommand(*step, notify);
        break;
    case CCmdObject::CategoryProgram:
        RunMiscCommand(*step, notify);
        break;
    default:
        // No step of another category hands its work back (the step base refuses to).
        break;
    }
}

void CCmdObjectExecutor::EditCommand(CCmdObject *step, platform::WindowHandle notify)
{
    if (!step) {
        post(notify, stepprotocol::EditCancelled());
        return;
    }
    if (!step->NeedsInteractiveEdit()) {
        step->Edit(notify);
        return;
    }
    m_bUndoAvailable = false;
    if (IStepView *view = StepServices::View()) {
        CImageInfo *image = view->GetImage();
        CBitplaneBuffer *planes = view->GetBitplaneBuffer();
        if (image && !image->IsEmpty()) {
            if (planes)
                *m_pBitplaneSnapshot = *planes;
            *m_pImageSnapshot = *image;
            m_bUndoAvailable = planes != nullptr;
        }
    }
    step->EditOnImage(notify);
}

void CCmdObjectExecutor::Undo(CCmdObject *, platform::WindowHandle notify)
{
    bool restored = false;
    IStepView *view = StepServices::View();
    if (m_bUndoAvailable && view && view->GetImage() && view->GetBitplaneBuffer()) {
        *view->GetBitplaneBuffer() = *m_pBitplaneSnapshot;
        *view->GetImage() = *m_pImageSnapshot;
        m_bUndoAvailable = false;
        view->UpdateDisplay();
        view->RedrawNow();
        restored = true;
    }
    post(notify, executorprotocol::CmdUndone(), restored ? 1 : 0);
}

// ---- Runners

void CCmdObjectExecutor::CompleteCommand(CCmdObject &, platform::WindowHandle notify)
{
    post(notify, stepprotocol::CmdCompleted());
}

void CCmdObjectExecutor::RunBitplaneOperation(CCmdObject &step, platform::WindowHandle notify)
{
    const auto *operation = dynamic_cast<const IBitplaneOperation *>(&step);
    IStepView *view = StepServices::View();
    if (!operation) {
        // A bitplane step that does its own work never comes here; one that does is done.
        post(notify, stepprotocol::CmdCompleted());
        return;
    }
    if (!view) {
        stepprotocol::PostCmdCancelled(notify, kNoImage);
        return;
    }
    view->Freeze(1, 0);
    CBitplaneBuffer *planes = view->GetBitplaneBuffer();
    CImageInfo *image = view->GetImage();
    if (!planes || !image) {
        stepprotocol::PostCmdCancelled(notify, kNoImage);
        return;
    }
    StepProgress progress(step, image);

    // The burn-in changes the image, not the planes.
    if (const auto *burnIn = dynamic_cast<const CCmdBitplaneBurnInImage *>(&step)) {
        const int shown = planes->GetSelectedBitplaneMask();
        showPlanes(*planes, burnIn->GetResultBitplanes());
        const bool burnt = burnIn->BurnIn(*planes, *image);
        planes->AddBitplanesToSelection(shown);
        view->UpdateDisplay();
        postResult(notify, burnt ? 1 : 0, QStringLiteral("The bitplanes could not be burnt into the image."));
        return;
    }

    std::unique_ptr<CBitplaneOperators> operators = bitplanesteps::MakeOperators(view->GetROIRect(), *planes, *image);
    if (!operators) {
        stepprotocol::PostCmdCancelled(notify, QStringLiteral("The bitplane operations could not start."));
        return;
    }
    if (const auto *boolean = dynamic_cast<const CCmdBitplaneBinaryBoolean *>(&step)) {
        // The sources go out of sight before the result shows, whatever the operation answers.
        const int sources = CBitplaneBuffer::GetBitplaneFromIndex(boolean->m_nFirst)
                            | CBitplaneBuffer::GetBitplaneFromIndex(boolean->m_nSecond);
        planes->RemoveBitplanesFromSelection(sources);
        showPlanes(*planes, boolean->GetResultBitplanes());
    }
    const int result = operation->RunBitplaneOperation(*operators, *image);
    QString refusal = operators->GetRefusal();
    if (refusal.isEmpty())
        refusal = QStringLiteral("The bitplane library refused the operation.");
    operators->GetBitplaneData(planes->GetWidth(), planes->GetHeight(), planes->GetBitplanes());
    operators.reset();
    if (!dynamic_cast<const CCmdBitplaneBinaryBoolean *>(&step))
        showPlanes(*planes, operation->GetResultBitplanes());
    view->UpdateDisplay();
    postResult(notify, result, refusal);
}

void CCmdObjectExecutor::RunMeasureCommand(CCmdObject &step, platform::WindowHandle notify)
{
    int result = 1;
    IStepDocument *document = StepServices::Document();
    if (auto *objects = dynamic_cast<CCmdObjectMeasure *>(&step)) {
        IStepView *view = StepServices::View();
        StepProgress progress(step, view ? view->GetImage() : nullptr);
        result = document ? document->ObjectMeasure(QString(objects->m_strMeasurementName), &objects->m_objectSettings,
                                                    objects->m_nBitplaneMask)
                          : 0;
    } else if (auto *relative = dynamic_cast<CCmdRelativeBitplaneAreaMeasure *>(&step)) {
        result = document ? document->RelativeAreaMeasure(QString(relative->m_strMeasurementName),
                                                          relative->m_nReferenceBitplane, relative->m_selectedBitplanes)
                          : 0;
    }
    postResult(notify, result, QStringLiteral("The measurement could not be made on the image's bitplanes."));
}

void CCmdObjectExecutor::RunMiscCommand(CCmdObject &step, platform::WindowHandle notify)
{
    int result = 1;
    IStepShell *shell = StepServices::Shell();
    IStepView *view = StepServices::View();
    auto &hub = platform::MessageHub::instance();
    platform::Prompts &prompts = platform::Prompts::current();
    const bool loggedOn = shell && shell->IsDatabaseLoggedOn();

    if (dynamic_cast<CCmdNewCase *>(&step)) {
        // The new case goes where the department's new cases go, as the frame's own command puts it.
        int folder = -1;
        if (!loggedOn) {
            prompts.messageBox(casesteps::NoDatabaseText());
            result = 0;
        } else if (!shell->GetNewCaseFolder(folder)) {
            result = 0;
        } else {
            result = shell->CreateNewCase(folder) > 0 ? 1 : 0;
        }
    } else if (auto *ruler = dynamic_cast<CCmdBurnRuler *>(&step)) {
        CImageInfo *image = view ? view->GetImage() : nullptr;
        if (image && !image->IsEmpty()) {
            BurnScaleBar(*image, ruler->GetRuler().position);
            view->UpdateDisplay();
        }
    } else if (auto *openCase = dynamic_cast<CCmdOpenCase *>(&step)) {
        if (!loggedOn) {
            prompts.messageBox(casesteps::NoDatabaseText());
        } else {
            QList<qint32> ids = openCase->GetCaseIds();
            if (ids.isEmpty()) {
                // A step left empty by its edit takes the cases the user opened meanwhile.
                const QList<int> open = shell->GetOpenCaseIds();
                ids = QList<qint32>(open.begin(), open.end());
                openCase->SetCaseIds(ids);
            } else {
                // A case that cannot be opened does not keep the others closed.
                for (qint32 id : std::as_const(ids)) {
                    if (!shell->OpenCase(id))
                        result = 0;
                }
            }
            QList<qint32> kept = openCase->GetCaseIds();
            std::sort(kept.begin(), kept.end());
            std::sort(ids.begin(), ids.end());
            openCase->SetCaseIds(kept);
            if (kept == ids)
                openCase->SetConfigured();
        }
    } else if (dynamic_cast<CCmdCloseCases *>(&step)) {
        // Nothing is open without a database.
        if (loggedOn)
            result = shell->CloseAllCases();
    } else if (dynamic_cast<CCmdExportToExcel *>(&step)) {
        static const platform::MessageId exportToExcel = platform::registeredMessage(rm::resultsWindow::ExportToExcel);
        if (shell)
            hub.send(shell->GetResultsWindow(), exportToExcel, qint64(0), qint64(0));
    } else if (dynamic_cast<CCmdClearResultWindow *>(&step)) {
        static const platform::MessageId deleteAll = platform::registeredMessage(rm::resultsWindow::DeleteAll);
        if (shell)
            hub.send(shell->GetResultsWindow(), deleteAll, qint64(0), qint64(0));
    } else if (dynamic_cast<CCmdShowStatistics *>(&step)) {
        if (shell)
            hub.send(shell->GetMainWindow(), stepprotocol::Command, qint64(ID_SHOW_STATISTICS_WINDOW), qint64(0));
    } else if (auto *show = dynamic_cast<CCmdShowBitplanes *>(&step)) {
        if (view)
            view->SetSelectedBitplanes(show->GetMask());
    } else if (dynamic_cast<CCmdSaveImageAsBackgroundImage *>(&step)) {
        result = view ? view->SaveAsBackgroundImage() : 0;
    }
    // The case steps and the background image have told the operator why already.
    postResult(notify, result, QString());
}

void CCmdObjectExecutor::BurnScaleBar(CImageInfo &image, int position)
{
    CRulerProperties properties;
    properties.LoadProperties(QStringLiteral("Ruler"), image.GetMagnification());
    CAnnoRuler ruler(QPoint(0, 0), image.GetPixelWidth(), image.GetPixelHeight(), image.GetScaleFactor(),
                     image.GetWidth(), image.GetHeight(), image.GetUnit(), image.GetMagnification(), properties);
    const QRect bounds = ruler.GetBoundsRect(0, 0, 1.0, 1).normalized();
    const int w = bounds.width();
    const int h = bounds.height();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    int x = 0;
    int y = 0;
    bool move = true;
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
    if (move)
        ruler.Move(x - bounds.left(), y - bounds.top());
    cv::Mat &pixels = image.mat();
    QImage target(pixels.data, pixels.cols, pixels.rows, qsizetype(pixels.step), QImage::Format_BGR888);
    QPainter painter(&target);
    ruler.Draw(painter, 0, 0, 1.0);
}
