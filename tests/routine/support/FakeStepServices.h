#pragma once

#include "MessageRecorder.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/Measure.h"
#include "platform/MessageHub.h"
#include "routine/commands/StepServices.h"
#include "settings/PointCountingSettings.h"

#include <QStringList>

#include <array>
#include <map>

// How a message shows in the step tests' recordings: "CmdCompleted(1,5)" (registered messages by their
// name, fixed numbers by number, step references as "step", windows as "window").
QString describeMessage(const platform::Message &message);

// The main frame as the steps see it: windows that record what they get, a routine image buffer, a
// stage pattern, a case database and the settings, all set by the test.
class FakeStepShell : public IStepShell
{
public:
    platform::WindowHandle GetMainWindow() const override
    {
        if (!hasMainWindow)
            return {};
        return mainWindowTarget ? mainWindowTarget->handle() : mainWindow.handle();
    }
    platform::WindowHandle GetResultsWindow() override
    {
        return hasResultsWindow ? resultsWindow.handle() : platform::WindowHandle();
    }
    bool SaveImageToFile(const QString &path) override;
    CImageInfo &GetRoutineRestoreImage() override { return restoreImage; }
    void OpenDatabaseImage(int imageKey) override { calls << QStringLiteral("OpenDatabaseImage(%1)").arg(imageKey); }
    int GetOpenCaseImageKey(int index) const override
    {
        return index >= 0 && index < int(caseImageKeys.size()) ? caseImageKeys[std::size_t(index)] : 0;
    }
    bool HasCurrentPattern() const override { return patternPositions >= 0; }
    int GetPatternPositionCount() const override { return patternPositions; }
    int GetPatternPositionCounter() const override { return patternCounter; }
    bool IsDatabaseLoggedOn() const override { return hasDatabase && loggedOn; }
    bool HasDatabase() const override { return hasDatabase; }
    int GetOpenCaseCount() const override { return openCases; }
    QString GetCaseWord() const override { return caseWord; }
    bool StoreImageInOpenCase(const CImageInfo &image, const MeasureList &measures) override;
    bool GetNewCaseFolder(int &folder) const override
    {
        folder = newCaseFolder;
        return roleReadable;
    }
    int CreateNewCase(int folder) override
    {
        calls << QStringLiteral("CreateNewCase(%1)").arg(folder);
        return newCaseKey;
    }
    QList<int> GetOpenCaseIds() const override { return openCaseIds; }
    bool OpenCase(int caseKey) override
    {
        calls << QStringLiteral("OpenCase(%1)").arg(caseKey);
        if (refusedCases.contains(caseKey))
            return false;
        if (!openCaseIds.contains(caseKey))
            openCaseIds << caseKey;
        return true;
    }
    int CloseAllCases() override
    {
        calls << QStringLiteral("CloseAllCases()");
        if (closeAllAnswer)
            openCaseIds.clear();
        return closeAllAnswer;
    }
    QString GetBitplaneDisplayName(int index) const override;
    CPointCountingSettings *GetPointCountingSettings() override { return &pointCounting; }
    QString GetRoutinesFolder() const override { return routinesFolder; }

    MessageRecorder mainWindow{describeMessage};
    // Takes the main window's place when set (a device sequencer of the test).
    platform::MessageTarget *mainWindowTarget = nullptr;
    bool hasMainWindow = true;
    MessageRecorder resultsWindow{describeMessage};
    bool hasResultsWindow = true;
    bool saveSucceeds = true;
    CImageInfo restoreImage;
    int patternPositions = -1; // -1: no pattern selected
    int patternCounter = 0;
    bool hasDatabase = false;
    bool loggedOn = false;
    int openCases = 0;
    std::vector<int> caseImageKeys; // keys of the open case's images, first image first
    QString caseWord = QStringLiteral("Case");
    bool roleReadable = true;  // the user's department role can be read
    int newCaseFolder = -1;    // the folder of the user's department
    int newCaseKey = 0;        // what the frame's new-case operation answers
    QList<int> openCaseIds;    // the cases open, in the order they were opened
    QList<int> refusedCases;   // cases the database refuses to open
    int closeAllAnswer = 1;    // 0: the user kept the cases open
    bool storeSucceeds = true;
    std::array<QString, 16> bitplaneNames{};
    CPointCountingSettings pointCounting;
    QString routinesFolder = QStringLiteral("/routines/");
    QStringList calls;
};

// The image view: records each call as "Name(arguments)" and answers as set by the test.
class FakeStepView : public IStepView
{
public:
    CImageInfo *GetImage() override { return &image; }
    CImageInfo *GetImageForProcessing() override { return &image; }
    CBitplaneBuffer *GetBitplaneBuffer() override { return bitplanes; }
    void UpdateDisplay(const QRect *area, int unused) override;
    void RedrawNow() override { calls << QStringLiteral("RedrawNow()"); }
    int Freeze(int grab, int value) override;
    void DiscardOverlays() override { calls << QStringLiteral("DiscardOverlays()"); }
    void ResetPresentationFilter() override { calls << QStringLiteral("ResetPresentationFilter()"); }
    QWidget *GetWindow() override { return nullptr; }

    int LoadImageFile(const QString &path) override;
    int RestoreImageSameSize(const CImageInfo &image) override;
    int RestoreImageClearBitplanes(const CImageInfo &image) override;
    int StoreImageInBuffer(int index) override;
    int RestoreImageFromBuffer(int index) override;
    void ClearImageBuffers() override { calls << QStringLiteral("ClearImageBuffers()"); }
    QPoint GetWhiteBalanceReference() const override { return whiteBalanceReference; }
    void OnAutoWhite() override { calls << QStringLiteral("OnAutoWhite()"); }
    int ApplyBackgroundCorrection() override
    {
        calls << QStringLiteral("ApplyBackgroundCorrection()");
        return backgroundSucceeds ? 1 : 0;
    }
    int SaveAsBackgroundImage() override
    {
        calls << QStringLiteral("SaveAsBackgroundImage()");
        return backgroundSucceeds ? 1 : 0;
    }

    void SetSelectedBitplanes(int mask) override { calls << QStringLiteral("SetSelectedBitplanes(%1)").arg(mask); }
    void AddBitplanesToSelection(int mask) override
    {
        calls << QStringLiteral("AddBitplanesToSelection(%1)").arg(mask);
    }
    void FitBitplanesToImage() override { calls << QStringLiteral("FitBitplanesToImage()"); }
    void RetainBitplanes() override { calls << QStringLiteral("RetainBitplanes()"); }
    void RestoreBitplanes() override { calls << QStringLiteral("RestoreBitplanes()"); }
    void ClearRetainedBitplanes() override { calls << QStringLiteral("ClearRetainedBitplanes()"); }
    void OnClearAllBitplanes() override { calls << QStringLiteral("OnClearAllBitplanes()"); }
    void ThresholdIntensity(const IntensityThresholdParams &values) override;
    // Recorded with the limits as the threshold compares them.
    void ThresholdHLS(const HLSThresholdParams &values) override;
    void ThresholdRGB(const RGBThresholdParams &values) override;
    int AutoThreshold(int index, int polarity) override;

    QRect GetROIRect() const override { return roi; }
    void SetROIRect(const QRect &rect) override;
    int SetFixedSizeROI(double width, double height, const QString &unit) override;
    void ResetROI(int keepIfItFits) override { calls << QStringLiteral("ResetROI(%1)").arg(keepIfItFits); }
    void DrawROIForCommand(platform::WindowHandle) override { calls << QStringLiteral("DrawROIForCommand()"); }
    void MoveROIForCommand(platform::WindowHandle) override { calls << QStringLiteral("MoveROIForCommand()"); }
    void CropForCommand(platform::WindowHandle) override { calls << QStringLiteral("CropForCommand()"); }
    QRect GetLastCropRect() const override { return lastCrop; }
    void SetZoom(double zoom) override { calls << QStringLiteral("SetZoom(%1)").arg(zoom); }
    void SetScrollPosition(int x, int y, int update) override
    {
        calls << QStringLiteral("SetScrollPosition(%1,%2,%3)").arg(x).arg(y).arg(update);
    }

    CImageInfo image;
    CBitplaneBuffer *bitplanes = nullptr;
    std::map<int, bool> filledBuffers; // buffer index -> holds an image
    bool imageLoads = true;
    int autoThresholdResult = 0;
    QPoint whiteBalanceReference;
    bool backgroundSucceeds = true;
    QRect roi;
    QRect lastCrop;
    QStringList calls;
};

// The measurement document: records each call; the bitplane measurements answer as set.
class FakeStepDocument : public IStepDocument
{
public:
    void SetTool(int tool) override { calls << QStringLiteral("SetTool(%1)").arg(tool); }
    void CancelTool() override { calls << QStringLiteral("CancelTool()"); }
    void DeleteLastMeasure() override { calls << QStringLiteral("DeleteLastMeasure()"); }
    const MeasureList &GetMeasureList() const override { return measures; }
    int FieldMeasure(const QString &name, const CBitplaneFieldMeasureSettings *settings, quint16 planes,
                     double *result) override;
    int ObjectMeasure(const QString &name, const CBitplaneObjectMeasureSettings *settings, quint16 planes) override;
    int RelativeAreaMeasure(const QString &name, int referencePlane, const std::array<int, 16> &planes) override;
    void StartPointCounting(platform::WindowHandle) override { calls << QStringLiteral("StartPointCounting()"); }

    MeasureList measures;
    int measureResult = 1;
    double fieldResult = 0.0;
    QStringList calls;
};

// Installs a fake shell, view and document as the step services for the life of the object.
class FakeStepServices
{
public:
    FakeStepServices();
    ~FakeStepServices();
    FakeStepServices(const FakeStepServices &) = delete;
    FakeStepServices &operator=(const FakeStepServices &) = delete;

    // Takes the view or the document away (a program without them).
    void withoutView();
    void withoutDocument();

    FakeStepShell shell;
    FakeStepView view;
    FakeStepDocument document;
};
