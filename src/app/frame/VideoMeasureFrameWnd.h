#pragma once

#include "app/frame/MeasureFrameWnd.h"
#include "libs/comparison/ControlDefaultValue.h"
#include "resources/CommandIds.h"

#include "app/frame/BarCodeScanner.h"
#include "app/frame/StepExecutor.h"
#include "libs/imaging/ImageInfo.h"

#include <QMap>
#include <QPointer>

#include <functional>
#include <memory>

class CMultifocusXTPFrameWnd;
class CDatabaseUI;
class CMeasure;
namespace platform {
class CommandMap;
}
class CMeasureDataXTPFrameWnd;
class CCompareImagesXTPFrameWnd;
class QPrinter;
class QTimer;

// The image frame level of the main window: the hub of the registered messages that the panes,
// the view, the routine windows and the companion libraries send to the image frame.
class CVideoMeasureFrameWnd : public CMeasureFrameWnd, public services::IImageFrameServices
{
    Q_OBJECT
public:
    // Result of the database forwards when the frame holds no database.
    static constexpr quint32 NoDatabaseObject = 0xE0040209;

    explicit CVideoMeasureFrameWnd(QWidget *parent = nullptr);
    ~CVideoMeasureFrameWnd() override;

    // Hooks the view's live-video drawing into the device list; 1 on success.
    virtual int InstallLiveVideoCallback();
    // Loads an image file into the view; 1 when it was loaded.
    virtual int OpenImageFile(const QString &path);

    // Defaults for the fields of new cases, from the start arguments, by field name.
    void ClearCaseFieldDefaults();
    // Adds a copy, replacing a default of the same field name.
    void SetCaseFieldDefault(const CControlDefaultValue &value);
    const QMap<QString, CControlDefaultValue> &GetCaseFieldDefaults() const { return m_caseFieldDefaults; }
    // Hand a case-field number or name to the open database: 1, or NoDatabaseObject.
    virtual quint32 SetCaseFieldNumber(int number);
    virtual quint32 SetCaseFieldName(const QString &name);

    // ---- Finished measurements: the results window and the case database

    // The results window of the measurement library, made on first use; it tells this frame about the
    // rows the operator deletes.
    CMeasureDataXTPFrameWnd *GetResultsWindow() override;
    // The open case database, owned; null while none is open. Setting another deletes the one held,
    // after DatabaseChanging has let go of it.
    void SetDatabase(std::unique_ptr<CDatabaseUI> database);
    // The database held is about to go: windows that keep it let go of it.
    virtual void DatabaseChanging() {}
    CDatabaseUI *GetDatabase() const override { return m_pDatabase.get(); }
    // Where filing reads the routine's progress: fields completed in the multi-field run and the
    // current step of the routine editor. Without them: 0 fields and step -1.
    void SetRoutineProgress(std::function<int()> fieldCounter, std::function<int()> currentStep);
    // Files a finished measurement: field number (completed fields + 1), empty routine text, the
    // routine's current step, the database when somebody is logged on, the results window.
    void RegisterMeasurement(CMeasure *measure) override;
    // Takes a measurement back out of the database and the results window; the window's answer.
    int UnregisterMeasurement(CMeasure *measure) override;
    // Drops the results of a rejected field of a multi-field run.
    void DiscardFieldResults(const QString &routine, int field) override;
    // Before the working image is replaced: an unsaved one is offered for saving first. False when
    // the operator cancels or the save did not happen, and the image must stay.
    bool KeepUnsavedImage();
    // Shows a measurement of the results window on the image it was made on: when the view shows
    // another image and that one cannot be found, on a black image if the operator agrees
    // (IDS_SHOW_ON_BLACK_IMAGE); an unsaved image is offered for saving before it is replaced; then
    // the document gets a copy unless it holds the measurement already. The document's answer, 0 when
    // nothing was added.
    virtual int ShowMeasurementObject(CMeasure *measure);
    // The results window's and result pages' messages; the rest goes to the base.
    qint64 handleMessage(const platform::Message &message) override;

    // ---- Image frame hub, image files, printing and comparison (VideoMeasureFrameWndFiles.cpp)

    // The registered messages of the image frame; handled is false for any other message.
    qint64 HandleImageFrameMessage(const platform::Message &message, bool &handled);
    // Who makes the routine step executor; without one the step messages answer the step list
    // themselves that the step was cancelled, so no run waits for ever.
    static void SetStepExecutorFactory(StepExecutorFactory factory);
    IStepExecutor *GetStepExecutor() const { return m_stepExecutor.get(); }

    // The routine image buffer; null while it holds no pixels.
    CImageInfo *GetRoutineRestoreImage();
    CImageInfo &RoutineRestoreImage() override { return *m_routineRestoreImage; }
    // The view's working image, or null without a view.
    CImageInfo *GetWorkingImage() const;
    // The working image when its identity is id: copied into target, 1; else 0.
    int GetImageFromUUID(CImageInfo &target, const QString &id) const;

    // Open dialog (ID_OPEN_IMAGE): remembers the folder and filter, opens the file, notes the image identity.
    virtual void OnOpenImageDialog();
    // Save dialog (ID_SAVE_IMAGE) with the burn-in choice, applied to a copy.
    virtual void OnSaveImage();
    // Saves the view's image: true when saved, false when refused, unwritable or failed.
    bool SaveImageToFile(const QString &path) override;
    // Prints the view's image on a printer chosen in the print dialog.
    virtual void PrintImage();
    // Prints the view's image on the printer given (a PDF file when it has an output file name);
    // false when there is nothing to print or the printer failed.
    bool PrintImageTo(QPrinter &printer);
    // Permission for images to leave the program; 1 without a database.
    virtual int CheckExportPermission(const QStringList &imageIds, const QString &reason);
    // Hands the view's working image to the comparison window as its calibration source.
    void SendImageToCompare() override;
    // Loads an image of the open case database; nothing without one.
    void OpenDatabaseImage(int imageKey) override;
    // The comparison window, made with the frame.
    CCompareImagesXTPFrameWnd *GetComparisonWindow();
    // The multifocus tool window, which the main frame makes; null at this level.
    virtual CMultifocusXTPFrameWnd *GetMultifocusFrame() const { return nullptr; }

    // ---- Case database commands of the image frame (VideoMeasureFrameWndDatabase.cpp)

    // Empties the open database's default values of new cases' fields and fills them with copies of
    // this frame's defaults, in name order.
    void PushCaseFieldDefaults();
    // The case search that the start arguments ask for after the log-on; flag 1 when no department
    // was given at start.
    virtual void RunStartupCaseSearch(int flag);
    // Frame-level case and project creation; the main frame makes them (here: -1).
    int CreateCaseInProject(int projectKey) override;
    virtual int CreateProjectInDepartment(int departmentKey, int flag);
    // The case search pane reads its department nodes again (the main frame's pane).
    virtual void RefreshDepartments();
    virtual void RefreshDatabaseViews();
    virtual void DesignProjectForm();
    virtual void AdministerFormDesign();
    virtual void AdministerUsers();
    virtual void AdministerRoles();
    virtual void AdministerDepartments();
    // "CompareCaseImages": the case's images into the comparison window, its pane shown; 1.
    int CompareCaseImages(int caseKey);
    // Shows the comparison pane (the main frame's); nothing here.
    virtual void ShowComparisonPane();
    // Closing the window: remembers the database for the next start and logs off (the database
    // object goes with the frame).
    void CloseDatabaseWithFrame();
    // The database the close logs off from (empty: none): it stays the one the next start offers, as
    // it does for a window that goes while somebody is logged on.
    void KeepDatabaseForNextStart(const QString &name) { m_databaseForNextStart = name; }
    // The image frame's database commands (ID_NEW_CASE, ID_CREATE_PROJECT, ID_NEW_PROJECT, ID_SEARCH_IMAGES,
    // ID_CHANGE_DEPARTMENT, ID_ADMINISTRATE_PROJECT_FORM, ID_ADMINISTRATE_FORMS,
    // ID_ADMINISTRATE_USERS..ID_ADMINISTRATE_DEPARTMENTS) in the map.
    void SetupDatabaseCommands(platform::CommandMap &map);

    // ---- The bar-code reader (VideoMeasureFrameWndBarCode.cpp)

    // A character of the bar-code reader: collected until the termination character of the bar-code
    // settings, which creates a case whose configured field holds the code (when logged on), or says
    // in the status bar why not. True when the key belongs to the scan alone.
    bool OnBarCodeKey(int character) override;
    CBarCodeScanner &GetBarCodeScanner() { return m_barCode; }
    // Timer 15612: the gap after the last character; it empties what was collected.
    bool IsBarCodeTimerActive() const;
    void OnBarCodeTimer();

    QString GetLastImagePath() const { return m_lastImagePath; }
    QString GetCurrentFileName() const { return m_currentFileName; }
    QString GetCurrentImageIdentity() const { return m_currentImageId; }
    // The file name the save dialog proposes for the image now in the view.
    QString ProposedSaveName();

protected:
    // F11 sends the hot-key message to this window.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A new case of the user's department whose field fieldName holds the code; the database's
    // default values of new cases are as before afterwards. True when the database was asked for the
    // case (it reports its own failure); false when the user's department could not be read.
    bool CreateCaseFromBarCode(const QString &code, const QString &fieldName);
    // A scan ended: its case, or the reason why none was made.
    void CaseFromScan();

    CBarCodeScanner m_barCode;
    QTimer *m_barCodeTimer = nullptr;
    QMap<QString, CControlDefaultValue> m_caseFieldDefaults;
    QPointer<CMeasureDataXTPFrameWnd> m_resultsWindow;
    std::unique_ptr<CDatabaseUI> m_pDatabase;
    bool m_databaseClosedWithFrame = false;
    QString m_databaseForNextStart; // logged off by the close
    std::function<int()> m_fieldCounter;
    std::function<int()> m_currentStep;
    std::unique_ptr<CImageInfo> m_routineRestoreImage = std::make_unique<CImageInfo>();
    std::unique_ptr<IStepExecutor> m_stepExecutor;
    QPointer<CCompareImagesXTPFrameWnd> m_compareWindow;
    QString m_lastImagePath;
    QString m_currentFileName;
    QString m_currentImageId;
};
