#pragma once

#include "app/MeasureFrameWnd.h"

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
    explicit CVideoMeasureFrameWnd(QWidget *parent = nullptr);
    ~CVideoMeasureFrameWnd() override;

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
};
