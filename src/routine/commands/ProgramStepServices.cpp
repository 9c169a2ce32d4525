// The program's step services: thin forwards to the main frame, the active image view and the active
// measurement document, found anew at each call so a step always meets the objects now active.

#include "routine/commands/ProgramStepServices.h"

#include "libs/casedb/DatabaseUI.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "measure/Measdoc.h"
#include "routine/commands/StepServices.h"
#include "services/Accessors.h"
#include "services/ProgramServices.h"
#include "services/StagePatternServices.h"
#include "settings/BitplaneSettings.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

namespace {

// Empty both when the main frame offers no stage pattern service and when it has no current
// pattern; callers cannot tell the two apart.
std::optional<services::StagePattern> currentPattern()
{
    auto *patterns = services::MainFrameAs<services::IStagePatternServices>();
    return patterns ? patterns->GetCurrentStagePattern() : std::nullopt;
}

// Null when there is no main frame with this interface, for example when a routine runs outside
// the program, so callers test the result before using it.
services::IImageFrameServices *imageFrame()
{
    return services::MainFrameAs<services::IImageFrameServices>();
}

// The open case database while somebody is logged on; null otherwise.
CDatabaseUI *loggedOnDatabase()
{
    // Three things must hold in turn: a frame, a database in it and a logon. Callers then need
    // only one null test.
    services::IImageFrameServices *frame = imageFrame();
    CDatabaseUI *database = frame ? frame->GetDatabase() : nullptr;
    return database && database->IsLoggedOn() ? database : nullptr;
}

// Keeps no pointers of its own; the methods look up the frame, the database or the properties when
// called. If one is missing they return a neutral value, such as an empty handle, false or 0,
// instead of failing.
class ProgramShell final : public IStepShell
{
public:
    // Uses the plain frame interface, so it does not depend on the frame offering the image
    // services.
    platform::WindowHandle GetMainWindow() const override
    {
        const services::IFrameServices *frame = services::MainFrame();
        return frame ? frame->GetFrameHandle() : platform::WindowHandle();
    }

    // An empty handle means either that there is no frame or that the frame has no results window.
    platform::WindowHandle GetResultsWindow() override
    {
        services::IImageFrameServices *frame = imageFrame();
        CMeasureDataXTPFrameWnd *results = frame ? frame->GetResultsWindow() : nullptr;
        return results ? results->handle() : platform::WindowHandle();
    }

    bool SaveImageToFile(const QString &path) override
    {
        services::IImageFrameServices *frame = imageFrame();
        return frame && frame->SaveImageToFile(path);
    }

    // Returns a reference, so there must be an object even when no frame exists.
    CImageInfo &GetRoutineRestoreImage() override
    {
        if (services::IImageFrameServices *frame = imageFrame())
            return frame->RoutineRestoreImage();
        // Without a main window (a routine run outside the program) the buffer lives here.
        static CImageInfo detached;
        // The static image lasts until the program ends, so what one step stores in it is still
        // there for a later step.
        return detached;
    }

    // Without a frame the request is dropped silently, as there is no return value to report it.
    void OpenDatabaseImage(int imageKey) override
    {
        if (services::IImageFrameServices *frame = imageFrame())
            frame->OpenDatabaseImage(imageKey);
    }

    // The index counts within the open case; 0 is returned when nobody is logged on or no database
    // is open.
    int GetOpenCaseImageKey(int index) const override
    {
        const CDatabaseUI *database = loggedOnDatabase();
        return database ? database->GetImageKeyOfOpenCase(index) : 0;
    }

    bool HasCurrentPattern() const override { return currentPattern().has_value(); }
    int GetPatternPositionCount() const override
    {
        // The pattern is fetched once into a local, so the test and the count refer to the same
        // pattern.
        const std::optional<services::StagePattern> pattern = currentPattern();
        return pattern ? pattern->positions() : 0;
    }
    // The position of the current pattern that the main frame's device sequencer has reached.
    int GetPatternPositionCounter() const override
    {
        const auto *patterns = services::MainFrameAs<services::IStagePatternServices>();
        return patterns ? patterns->GetPatternPositionCounter() : 0;
    }

    // True even when nobody is logged on; IsDatabaseLoggedOn adds that condition.
    bool HasDatabase() const override
    {
        services::IImageFrameServices *frame = imageFrame();
        return frame && frame->GetDatabase();
    }

    bool IsDatabaseLoggedOn() const override
    {
        services::IImageFrameServices *frame = imageFrame();
        return frame && frame->GetDatabase() && frame->GetDatabase()->IsLoggedOn();
    }

    // A result of 0 covers both no open case and no logged-on database.
    int GetOpenCaseCount() const override
    {
        const CDatabaseUI *database = loggedOnDatabase();
        return database ? int(database->GetOpenCases().size()) : 0;
    }
    QString GetCaseWord() const override
    {
        const CDatabaseUI *database = loggedOnDatabase();
        return database ? database->GetCaseMenuName() : QString();
    }
    bool StoreImageInOpenCase(const CImageInfo &image, const MeasureList &measures) override
    {
        CDatabaseUI *database = loggedOnDatabase();
        // The list holds bare pointers to measures that stay owned by the caller's list, so they
        // are valid for this call as long as that list is not changed.
        QList<CMeasure *> list;
        for (const auto &measure : measures)
            list << measure.get();
        // The logon is tested first, so without a database the result is false and nothing is
        // stored.
        return database && database->SaveImageInCase(image, list);
    }

    // Finds the folder in two steps: the department role is read first, and its department id then
    // selects the folder. The output parameter is written only on success, so a caller must check
    // the result before using it.
    bool GetNewCaseFolder(int &folder) const override
    {
        const CDatabaseUI *database = loggedOnDatabase();
        if (!database)
            return false;
        CDepartmentRole role;
        const CRetCode read = database->GetDepartmentRole(role);
        // Only a failed read shows a message here; a missing logon returns false without one.
        if (!read) {
            CDatabaseUI::ShowFailure(read, QStringLiteral("No case was created."));
            return false;
        }
        folder = database->GetDepartmentFolder(role.departmentId);
        return true;
    }
    // The case is created by the frame and not directly by the database, and no logon is tested at
    // this point. Without a frame the result is 0.
    int CreateNewCase(int folder) override
    {
        services::IImageFrameServices *frame = imageFrame();
        return frame ? frame->CreateCaseInProject(folder) : 0;
    }
    QList<int> GetOpenCaseIds() const override
    {
        const CDatabaseUI *database = loggedOnDatabase();
        return database ? database->GetOpenCases() : QList<int>();
    }
    // Without a logged-on database it returns false and shows nothing. Otherwise the return code
    // goes to ShowFailure whatever its value, and the result tells whether opening succeeded.
    bool OpenCase(int caseKey) override
    {
        CDatabaseUI *database = loggedOnDatabase();
        if (!database)
            return false;
        // The case window's parent is the frame the database belongs to.
        const CRetCode opened = database->OpenCase(caseKey);
        CDatabaseUI::ShowFailure(opened, QStringLiteral("The case could not be opened."));
        return opened.IsSuccess();
    }
    int CloseAllCases() override
    {
        CDatabaseUI *database = loggedOnDatabase();
        // The fallback is 1 here, not the 0 used by the other integer results of this class.
        return database ? database->CloseAllCases(QString(), 0) : 1;
    }

    QString GetBitplaneDisplayName(int index) const override
    {
        // Without application properties the name comes from default-constructed settings, so a
        // step can still describe its bitplanes.
        if (CLumaxisProperties *properties = GetAppProperties())
            return properties->m_BitplaneSettings.GetDisplayName(index);
        return CBitplaneSettings().GetDisplayName(index);
    }

    // Points at the live settings inside the application's properties, not at a copy. The point
    // counting step's edit writes through this pointer and then saves, so the change is visible to
    // other users of the settings at once.
    CPointCountingSettings *GetPointCountingSettings() override
    {
        CLumaxisProperties *properties = GetAppProperties();
        return properties ? &properties->m_PointCountingSettings : nullptr;
    }

    QString GetRoutinesFolder() const override
    {
        // The fallback follows the same pattern as the bitplane names: a default-constructed
        // settings object supplies the folder.
        if (CLumaxisProperties *properties = GetAppProperties())
            return properties->m_DefaultFoldersSettings.m_strRoutinesFolder;
        return CDefaultFoldersSettings().m_strRoutinesFolder;
    }
};

// Forwards to the view set by View() and does not test the pointer, so it may be used only through
// the result of View(), which is null when there is no active view.
class ProgramView final : public IStepView
{
public:
    CLumaxisView *view = nullptr;

    CImageInfo *GetImage() override { return view->GetImage(); }
    CImageInfo *GetImageForProcessing() override { return view->GetImageForProcessing(); }
    CBitplaneBuffer *GetBitplaneBuffer() override { return view->GetBitplaneBuffer(); }
    void UpdateDisplay(const QRect *area, int unused) override { view->UpdateDisplay(area, unused); }
    void RedrawNow() override { view->RedrawNow(); }
    int Freeze(int grab, int value) override { return view->Freeze(grab, value); }
    void DiscardOverlays() override { view->DiscardOverlays(); }
    void ResetPresentationFilter() override { view->ResetPresentationFilter(); }
    QWidget *GetWindow() override { return view->GetWindow(); }

    int LoadImageFile(const QString &path) override { return view->LoadImageFile(path); }
    // The step interface passes images by reference while the view takes a pointer, hence the
    // address; the pointer is never null.
    int RestoreImageSameSize(const CImageInfo &image) override { return view->RestoreImageSameSize(&image); }
    int RestoreImageClearBitplanes(const CImageInfo &image) override { return view->RestoreImageClearBitplanes(&image); }
    int StoreImageInBuffer(int index) override { return view->StoreImageInBuffer(index); }
    int RestoreImageFromBuffer(int index) override { return view->RestoreImageFromBuffer(index); }
    void ClearImageBuffers() override { view->ClearImageBuffers(); }
    QPoint GetWhiteBalanceReference() const override { return view->GetWhiteBalanceReference(); }
    void OnAutoWhite() override { view->OnAutoWhite(); }
    int ApplyBackgroundCorrection() override { return view->ApplyBackgroundCorrection(); }
    int SaveAsBackgroundImage() override { return view->SaveAsBackgroundImage(); }

    void SetSelectedBitplanes(int mask) override { view->SetSelectedBitplanes(mask); }
    void AddBitplanesToSelection(int mask) override { view->AddBitplanesToSelection(mask); }
    void FitBitplanesToImage() override { view->FitBitplanesToImage(); }
    void RetainBitplanes() override { view->RetainBitplanes(); }
    void RestoreBitplanes() override { view->RestoreBitplanes(); }
    void ClearRetainedBitplanes() override { view->ClearRetainedBitplanes(); }
    void OnClearAllBitplanes() override { view->OnClearAllBitplanes(); }
    void ThresholdIntensity(const IntensityThresholdParams &values) override { view->ThresholdIntensity(values); }
    void ThresholdHLS(const HLSThresholdParams &values) override { view->ThresholdHLS(values); }
    void ThresholdRGB(const RGBThresholdParams &values) override { view->ThresholdRGB(values); }
    int AutoThreshold(int index, int polarity) override { return view->AutoThreshold(index, polarity); }

    QRect GetROIRect() const override { return view->GetROIRect(); }
    void SetROIRect(const QRect &rect) override { view->SetROIRect(rect); }
    int SetFixedSizeROI(double width, double height, const QString &unit) override
    {
        return view->SetFixedSizeROI(width, height, unit);
    }
    void ResetROI(int keepIfItFits) override { view->ResetROI(keepIfItFits); }
    void DrawROIForCommand(platform::WindowHandle window) override { view->DrawROIForCommand(window); }
    void MoveROIForCommand(platform::WindowHandle window) override { view->MoveROIForCommand(window); }
    void CropForCommand(platform::WindowHandle window) override { view->CropForCommand(window); }
    QRect GetLastCropRect() const override { return view->GetLastCropRect(); }

    void SetZoom(double zoom) override { view->SetZoom(zoom); }
    void SetScrollPosition(int x, int y, int updateOverview) override { view->SetScrollPosition(x, y, updateOverview); }
};

// Forwards to the active measurement document under the same rule as ProgramView: the pointer is
// set by Document() and is not tested in the calls.
class ProgramDocument final : public IStepDocument
{
public:
    CMeasureDoc *document = nullptr;

    void SetTool(int tool) override { document->SetTool(tool); }
    void CancelTool() override { document->CancelTool(); }
    void DeleteLastMeasure() override { document->DeleteLastMeasure(); }
    const MeasureList &GetMeasureList() const override { return document->GetMeasureList(); }
    // The document's answer is reduced to 1 or 0, which the steps use as a truth value. The
    // measured value comes back through the result pointer.
    int FieldMeasure(const QString &name, const CBitplaneFieldMeasureSettings *settings, quint16 planes,
                     double *result) override
    {
        return document->FieldMeasure(name, settings, planes, result) ? 1 : 0;
    }
    int ObjectMeasure(const QString &name, const CBitplaneObjectMeasureSettings *settings, quint16 planes) override
    {
        return document->ObjectMeasure(name, settings, planes) ? 1 : 0;
    }
    int RelativeAreaMeasure(const QString &name, int referencePlane, const std::array<int, 16> &planes) override
    {
        return document->RelativeAreaMeasure(name, referencePlane, planes) ? 1 : 0;
    }
    void StartPointCounting(platform::WindowHandle window) override { document->StartPointCounting(window); }
};

} // namespace

namespace programservices {

// The shell has no state tied to a frame, so one static object serves all callers and the result
// is never null.
IStepShell *Shell()
{
    static ProgramShell shell;
    return &shell;
}

// One adapter is shared by all callers, and each call points it at the view active now. A pointer
// from an earlier call therefore follows the change and must not be used once a later call has
// returned null; fetch it anew instead of keeping it.
IStepView *View()
{
    static ProgramView adapter;
    adapter.view = GetActiveImageView();
    return adapter.view ? &adapter : nullptr;
}

// Works like View(): the shared adapter is redirected on each call, so two documents cannot be
// held side by side through this interface.
IStepDocument *Document()
{
    static ProgramDocument adapter;
    adapter.document = GetActiveMeasureDoc();
    return adapter.document ? &adapter : nullptr;
}

} // namespace programservices
