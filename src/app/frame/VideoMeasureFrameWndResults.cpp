// The image frame's filing of finished measurements: results window, case database and the messages
// the results window and the result pages send.
#include "app/frame/VideoMeasureFrameWnd.h"

#include "libs/casedb/DatabaseUI.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/Measure.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "measure/Measdoc.h"
#include "measure/MeasureDocView.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/StringIds.h"
#include "view/ImageViewModel.h"

namespace {

using namespace platform;

// The five ids handleMessage deals with itself; all others go to HandleImageFrameMessage first.
const MessageId s_resultPageDelete = platform::registeredMessage(messages::imageFrame::ResultPageDeleteMeasurement);
const MessageId s_resultWindowDelete = platform::registeredMessage(messages::imageFrame::ResultWindowDeleteMeasurement);
const MessageId s_updateMeasurement = platform::registeredMessage(messages::imageFrame::UpdateMeasurement);
const MessageId s_updateMeasurementName = platform::registeredMessage(messages::imageFrame::UpdateMeasurementName);
const MessageId s_showMeasurement = platform::registeredMessage(messages::imageFrame::ShowMeasurementObject);

} // namespace

// Creates the window hidden on first use, so results can be filed without it appearing on the
// screen.
CMeasureDataXTPFrameWnd *CVideoMeasureFrameWnd::GetResultsWindow()
{
    if (!m_resultsWindow) {
        auto *window = new CMeasureDataXTPFrameWnd(this);
        window->hide();
        // Makes this frame the receiver of the window's notifications, which arrive in
        // handleMessage.
        window->SetNotifyWindow(handle());
        m_resultsWindow = window;
    }
    return m_resultsWindow.data();
}

// Either function may be empty; RegisterMeasurement then uses its own defaults.
void CVideoMeasureFrameWnd::SetRoutineProgress(std::function<int()> fieldCounter, std::function<int()> currentStep)
{
    m_fieldCounter = std::move(fieldCounter);
    m_currentStep = std::move(currentStep);
}

void CVideoMeasureFrameWnd::RegisterMeasurement(CMeasure *measure)
{
    if (!measure)
        return;
    // Fields are numbered from 1: a counter at 0 gives field 1, and so does having no counter.
    measure->m_nFieldNumber = (m_fieldCounter ? m_fieldCounter() : 0) + 1;
    measure->m_strRoutine.clear();
    // A step of -1 marks a measurement made with no step source set.
    measure->m_nRoutineStep = m_currentStep ? m_currentStep() : -1;
    // Field, routine and step must be filled in before this point, because the database and the
    // results window both receive the measurement with them.
    if (m_pDatabase && m_pDatabase->IsLoggedOn())
        m_pDatabase->StoreMeasurement(*measure);
    GetResultsWindow()->AddResult(measure);
}

// Takes the measurement out of the database and the results window but leaves the document alone.
// The return value is the results window's answer.
int CVideoMeasureFrameWnd::UnregisterMeasurement(CMeasure *measure)
{
    if (!measure)
        return 0;
    if (m_pDatabase && m_pDatabase->IsLoggedOn())
        m_pDatabase->RemoveMeasurement(*measure);
    return GetResultsWindow()->DeleteResult(measure);
}

// Routine and field together select the results, and the same pair is applied to the document, the
// database and the results window so that the three stay in step. The database is skipped when
// nobody is logged on.
void CVideoMeasureFrameWnd::DiscardFieldResults(const QString &routine, int field)
{
    if (CMeasureDoc *document = GetActiveDocument())
        document->RemoveMeasuresOfField(routine, field);
    if (m_pDatabase && m_pDatabase->IsLoggedOn())
        m_pDatabase->DeleteFieldResults(routine, field);
    GetResultsWindow()->DeleteResults(routine, field);
}

// True means the caller may replace the image, either because nothing is unsaved or because the
// user gave it up with No. On false the caller has to stop and leave the view unchanged.
bool CVideoMeasureFrameWnd::KeepUnsavedImage()
{
    CMeasureDoc *document = GetActiveDocument();
    IMeasureDocView *view = document ? document->GetView() : nullptr;
    if (!view || !view->HasUnsavedImage())
        return true;
    switch (platform::Prompts::current().messageBox(IDS_KEEP_UNSAVED_IMAGE, platform::Prompts::Buttons::YesNoCancel,
                                                    platform::Prompts::Icon::Question)) {
    case platform::Prompts::Button::Yes:
        OnSaveImage();
        // Cancelled or failed, the image stays: the operator chose to keep it.
        return !view->HasUnsavedImage();
    case platform::Prompts::Button::No:
        return true;
    default:
        return false;
    }
}

// Brings up the image the measurement belongs to, or a black one if the user agrees, and then adds
// the measurement to the document. Returns 1 only when it was added; 0 also covers a measurement
// that is already there.
int CVideoMeasureFrameWnd::ShowMeasurementObject(CMeasure *measure)
{
    CMeasureDoc *document = GetActiveDocument();
    IMeasureDocView *view = document ? document->GetView() : nullptr;
    CImageInfo *working = view ? view->GetImage() : nullptr;
    if (!measure || !working)
        return 0;
    // When the working image already has the measurement's image id, nothing is replaced and the
    // user is not asked.
    if (!working->HasImageID(measure->GetImageID())) {
        platform::WaitCursor wait;
        // The image the measurement was made on, from the case database (with the user's rights).
        bool shown = false;
        auto *imageView = dynamic_cast<ImageViewModel *>(view);
        if (imageView && m_pDatabase && m_pDatabase->IsLoggedOn()) {
            const int key = m_pDatabase->GetImageKey(measure->GetImageID());
            CImageInfo stored;
            // Loaded into a local image first, so a failed load leaves the view untouched and the
            // question about unsaved work comes only when there is something to show.
            if (key > 0 && m_pDatabase->LoadImage(key, stored)) {
                if (!KeepUnsavedImage())
                    return 0;
                imageView->DiscardOverlays();
                imageView->Freeze(1, 0);
                shown = imageView->SetImage(&stored, 1, 1) != 0;
                // The image came from the database, so replacing it later needs no question.
                if (shown)
                    imageView->MarkImageKept();
                imageView->OnZoomToFit();
            }
        }
        // Reached without a database login, without a stored image, after a failed load or when
        // the view did not take the image.
        if (!shown) {
            if (platform::Prompts::current().messageBox(IDS_SHOW_ON_BLACK_IMAGE, platform::Prompts::Buttons::YesNo,
                                                        platform::Prompts::Icon::Error)
                != platform::Prompts::Button::Yes)
                return 0;
            if (!KeepUnsavedImage())
                return 0;
            view->Freeze(1, 0);
            // The black image keeps the size of the one it replaces.
            const int width = working->GetWidth();
            const int height = working->GetHeight();
            working->InitImage(width, height, RGB(0, 0, 0));
            view->MarkImageKept(); // a black image holds nothing to lose
            view->UpdateDisplay();
            view->DiscardOverlays();
            SendImageToCompare();
        }
    }
    // A measurement the document holds already is shown as it is, never twice.
    if (document->FindMeasureByUUID(measure))
        return 0;
    const int answer = document->AddMeasureCopy(measure) ? 1 : 0;
    view->RedrawNow();
    return answer;
}

// Sorts messages in three stages: the ids of this unit, then HandleImageFrameMessage, then the
// base class for what neither claims.
qint64 CVideoMeasureFrameWnd::handleMessage(const platform::Message &message)
{
    const MessageId id = message.id;
    if (id == s_showMeasurement)
        return ShowMeasurementObject(message.wParam.object<CMeasure>());
    if (id != s_resultPageDelete && id != s_resultWindowDelete && id != s_updateMeasurement
        && id != s_updateMeasurementName) {
        bool handled = false;
        const qint64 result = HandleImageFrameMessage(message, handled);
        return handled ? result : CMeasureFrameWnd::handleMessage(message);
    }

    // The four remaining messages all carry a measurement in wParam; without one there is nothing
    // to do.
    CMeasure *measure = message.wParam.object<CMeasure>();
    if (!measure)
        return 0;
    CMeasureDoc *document = GetActiveDocument();
    IMeasureDocView *view = document ? document->GetView() : nullptr;
    // Tests the view on each call, so the branches below can redraw even when there is no
    // document.
    const auto redrawView = [view] {
        if (view)
            view->RedrawNow();
    };

    // Deleting from a result page removes the measurement from the document and, if it was stored,
    // its database record; the database's answer is returned.
    if (id == s_resultPageDelete) {
        if (document && document->RemoveMeasureByUUID(measure))
            redrawView();
        qint64 result = 0;
        // A measurement never stored has a negative key and touches only the document.
        if (m_pDatabase && measure->m_nDatabaseKey >= 0)
            result = m_pDatabase->DeleteMeasurementRecord(measure->m_nDatabaseKey);
        redrawView();
        return result;
    }
    // Deleting from the results window leaves the database alone here, but the document also has
    // to be told about point counts and leaves the parallel tool.
    if (id == s_resultWindowDelete) {
        if (document && document->RemoveMeasureByUUID(measure))
            update();
        if (document)
            document->PointCountResultDeleted(measure);
        if (document && document->GetTool() == CMeasureDoc::ToolParallel)
            document->SetTool(CMeasureDoc::ToolIdle);
        redrawView();
        return 0;
    }
    if (id == s_updateMeasurement)
        return m_pDatabase ? m_pDatabase->UpdateMeasurement(*measure) : 0;

    // UpdateMeasurementName
    if (document) {
        // The measurement in the message need not be the object the document holds, so the
        // document's own one is found by its id and given the new name.
        if (CMeasure *held = document->FindMeasureByUUID(measure)) {
            held->SetName(measure->GetName());
            update();
        }
    }
    return 0;
}
