#pragma once

#include "app/MeasureFrameWnd.h"
#include "libs/comparison/ControlDefaultValue.h"

#include <QMap>
#include <QPointer>

#include <functional>

class CDatabaseUI;
class CMeasure;
class CMeasureDataXTPFrameWnd;

// The image frame level of the main window: the hub of the registered messages that the panes,
// the view, the routine windows and the companion libraries send to the image frame.
class CVideoMeasureFrameWnd : public CMeasureFrameWnd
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
    CMeasureDataXTPFrameWnd *GetResultsWindow();
    // The open case database; not owned, null while none is open.
    void SetDatabase(CDatabaseUI *database) { m_pDatabase = database; }
    CDatabaseUI *GetDatabase() const { return m_pDatabase; }
    // Where filing reads the routine's progress: fields completed in the multi-field run and the
    // current step of the routine editor. Without them: 0 fields and step -1.
    void SetRoutineProgress(std::function<int()> fieldCounter, std::function<int()> currentStep);
    // Files a finished measurement: field number (completed fields + 1), empty routine text, the
    // routine's current step, the database when somebody is logged on, the results window.
    virtual void RegisterMeasurement(CMeasure *measure);
    // Takes a measurement back out of the database and the results window; the window's answer.
    virtual int UnregisterMeasurement(CMeasure *measure);
    // Drops the results of a rejected field of a multi-field run.
    virtual void DiscardFieldResults(const QString &routine, int field);
    // The results window's and result pages' messages; the rest goes to the base.
    qint64 handleMessage(const platform::Message &message) override;

private:
    QPointer<CMeasureDataXTPFrameWnd> m_resultsWindow;
    CDatabaseUI *m_pDatabase = nullptr;
    std::function<int()> m_fieldCounter;
    std::function<int()> m_currentStep;
    QMap<QString, CControlDefaultValue> m_caseFieldDefaults;
};
