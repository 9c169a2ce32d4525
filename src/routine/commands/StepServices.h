#pragma once

#include "libs/bitplanes/ThresholdParams.h"
#include "platform/WindowHandle.h"
#include "resources/CommandIds.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class CBitplaneBuffer;
class CCmdObject;
class CImageInfo;
class CMeasure;
class CPointCountingSettings;
class QWidget;
struct CBitplaneFieldMeasureSettings;
struct CBitplaneObjectMeasureSettings;

// What routine steps use of the program around them, as four narrow interfaces: the routine that holds
// them (the step list), the application shell and main frame, the active image view and the
// measurement document. The program's implementations forward to the real objects through the
// program-wide accessors; tests install fakes. Operations keep the names of the objects they stand for.

// The routine: the rows of the step list (its steps, then the end row), its current step, its field
// counter and the number of fields of its multi-field setup.
class IStepRoutine
{
public:
    virtual ~IStepRoutine() = default;

    // The rows, the end row after the last step included.
    virtual int GetRowCount() const = 0;
    // The step of a row; null on the end row and outside the rows.
    virtual CCmdObject *GetStepAt(int row) const = 0;
    // The step that runs, or runs next.
    virtual int GetCurrentStep() const = 0;
    // Fields accepted so far in a run over fields.
    virtual int GetFieldCounter() const = 0;
    // The fixed number of fields of the routine's multi-field setup.
    virtual int GetNumberOfFields() const = 0;
};

// The application shell and the main frame: the windows steps talk to, the main frame's routine
// image buffer, stage pattern and case database, and the settings the steps read.
class IStepShell
{
public:
    using MeasureList = std::vector<std::unique_ptr<CMeasure>>;

    virtual ~IStepShell() = default;

    // The main window: stage messages are posted and commands (WM_COMMAND) sent to it.
    virtual platform::WindowHandle GetMainWindow() const = 0;
    // The results window of the measurement library; a null handle when there is none.
    virtual platform::WindowHandle GetResultsWindow() = 0;

    // Saves the view's image to the path with the frame's checks; false when refused or failed (the
    // frame has said why).
    virtual bool SaveImageToFile(const QString &path) = 0;
    // The routine image buffer the capture steps fill and the restore steps read.
    virtual CImageInfo &GetRoutineRestoreImage() = 0;
    // Loads an image of the open case database into the view.
    virtual void OpenDatabaseImage(int imageKey) = 0;
    // The database's key of image `index` (0 the first) of the one open case; below 1 when there is no
    // such image.
    virtual int GetOpenCaseImageKey(int index) const = 0;

    // The current stage pattern: whether one is selected, its columns x rows, and the pattern
    // position counter (0 at the start position, k after the k-th move to the next position).
    virtual bool HasCurrentPattern() const = 0;
    virtual int GetPatternPositionCount() const = 0;
    virtual int GetPatternPositionCounter() const = 0;

    // The open case database: whether one is open with somebody logged on, how many cases are open,
    // its own word for a case, and storing an image with its measurements in the one open case
    // (false when the database refused; it has said why).
    virtual bool IsDatabaseLoggedOn() const = 0;
    virtual bool HasDatabase() const = 0;
    virtual int GetOpenCaseCount() const = 0;
    virtual QString GetCaseWord() const = 0;
    virtual bool StoreImageInOpenCase(const CImageInfo &image, const MeasureList &measures) = 0;
    // The case work of the new-case, open-case and close-cases steps, done while somebody is logged
    // on: the folder (project) that new cases of the user's current department go to (false when the
    // user's role cannot be read; -1 for none); a new case in that folder as the main frame makes one
    // (its key; -1 when refused, 0 without a database); the ids of the open cases; opening one case
    // (false when refused, after saying why); closing every open case (0 when the user kept them).
    virtual bool GetNewCaseFolder(int &folder) const = 0;
    virtual int CreateNewCase(int folder) = 0;
    virtual QList<int> GetOpenCaseIds() const = 0;
    virtual bool OpenCase(int caseKey) = 0;
    virtual int CloseAllCases() = 0;

    // Settings of the properties container: the display name of a bitplane ("%s(%d)"; empty outside
    // 0..15), the point-counting settings the "@" variables change, and the routines folder.
    virtual QString GetBitplaneDisplayName(int index) const = 0;
    virtual CPointCountingSettings *GetPointCountingSettings() = 0;
    virtual QString GetRoutinesFolder() const = 0;
};

// The active image view: its working image and bitplanes, the thresholds, the image buffers, the
// region of interest and the tools that answer a step later.
class IStepView
{
public:
    virtual ~IStepView() = default;

    virtual CImageInfo *GetImage() = 0;
    virtual CImageInfo *GetImageForProcessing() = 0;
    // Null while the view has no bitplanes.
    virtual CBitplaneBuffer *GetBitplaneBuffer() = 0;
    // Rebuilds the display from the working image and repaints the area (the whole image without one).
    virtual void UpdateDisplay(const QRect *area = nullptr, int unused = 0) = 0;
    // Repaints the view window at once.
    virtual void RedrawNow() = 0;
    // grab 1: freeze with a new frame of a live device; 0: go live. Nothing without a ready device.
    virtual int Freeze(int grab, int value) = 0;
    virtual void DiscardOverlays() = 0;
    virtual void ResetPresentationFilter() = 0;
    // The window dialogs of the steps are opened over.
    virtual QWidget *GetWindow() = 0;

    virtual int LoadImageFile(const QString &path) = 0;
    virtual int RestoreImageSameSize(const CImageInfo &image) = 0;
    virtual int RestoreImageClearBitplanes(const CImageInfo &image) = 0;
    virtual int StoreImageInBuffer(int index) = 0;
    virtual int RestoreImageFromBuffer(int index) = 0;
    virtual void ClearImageBuffers() = 0;
    virtual QPoint GetWhiteBalanceReference() const = 0;
    // The auto-white pipette (the view's command ID_AUTO_WHITE): a click on the image white-balances it there
    // and becomes the reference point. Chosen again while on, it ends.
    virtual void OnAutoWhite() = 0;
    // The stored background of the current device and objective applied to the working image, and the
    // working image stored as that background; non-zero on success, else the view has said why.
    virtual int ApplyBackgroundCorrection() = 0;
    virtual int SaveAsBackgroundImage() = 0;

    virtual void SetSelectedBitplanes(int mask) = 0;
    virtual void AddBitplanesToSelection(int mask) = 0;
    virtual void FitBitplanesToImage() = 0;
    virtual void RetainBitplanes() = 0;
    virtual void RestoreBitplanes() = 0;
    virtual void ClearRetainedBitplanes() = 0;
    virtual void OnClearAllBitplanes() = 0;
    // The thresholds with their values as stored (levels and limits held to 0..255 as they are
    // compared): intensity into the planes enabled, the colour ones into their bitplane.
    virtual void ThresholdIntensity(const IntensityThresholdParams &values) = 0;
    virtual void ThresholdHLS(const HLSThresholdParams &values) = 0;
    virtual void ThresholdRGB(const RGBThresholdParams &values) = 0;
    // polarity 1: objects darker than the background, 0: brighter. The cut-off found; 0 without bitplanes.
    virtual int AutoThreshold(int index, int polarity) = 0;

    virtual QRect GetROIRect() const = 0;
    virtual void SetROIRect(const QRect &rect) = 0;
    virtual int SetFixedSizeROI(double width, double height, const QString &unit) = 0;
    virtual void ResetROI(int keepIfItFits) = 0;
    // Tools that answer the window once the operator has finished.
    virtual void DrawROIForCommand(platform::WindowHandle window) = 0;
    virtual void MoveROIForCommand(platform::WindowHandle window) = 0;
    virtual void CropForCommand(platform::WindowHandle window) = 0;
    virtual QRect GetLastCropRect() const = 0;

    virtual void SetZoom(double zoom) = 0;
    virtual void SetScrollPosition(int x, int y, int updateOverview) = 0;
};

// The measurement document.
class IStepDocument
{
public:
    using MeasureList = IStepShell::MeasureList;

    virtual ~IStepDocument() = default;

    virtual void SetTool(int tool) = 0;
    virtual void CancelTool() = 0;
    virtual void DeleteLastMeasure() = 0;
    virtual const MeasureList &GetMeasureList() const = 0;
    virtual int FieldMeasure(const QString &name, const CBitplaneFieldMeasureSettings *settings, quint16 planes,
                             double *result) = 0;
    virtual int ObjectMeasure(const QString &name, const CBitplaneObjectMeasureSettings *settings,
                              quint16 planes) = 0;
    virtual int RelativeAreaMeasure(const QString &name, int referencePlane, const std::array<int, 16> &planes) = 0;
    // The point count posts "CmdCompleted" to the window when the operator has finished.
    virtual void StartPointCounting(platform::WindowHandle window) = 0;
};

// Where the steps find the four. The program's own are in place unless others were installed; any of
// them may be null (no view, no document, no routine), and the steps check before they use one.
class StepServices
{
public:
    static IStepRoutine *Routine();
    static IStepShell *Shell();
    static IStepView *View();
    static IStepDocument *Document();

    // The step list of the routine editor registers itself; null when it goes.
    static void SetRoutine(IStepRoutine *routine);

    // Replaces the program's shell, view and document (tests); null restores the program's own.
    static void Install(IStepShell *shell, IStepView *view, IStepDocument *document);
};
