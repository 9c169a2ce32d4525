#pragma once

#include "platform/MessageHub.h"
#include "platform/Trackable.h"
#include "resources/CommandIds.h"
#include "routine/commands/StepServices.h"
#include "routine/editor/RoutineMultifieldSetup.h"
#include "services/ProgressServices.h"
#include "services/StagePatternServices.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class CCmdObject;

namespace platform {
class Archive;
}

// What the step list needs of the main frame during a run over fields. The program's own goes through
// the program-wide services; tests install a fake.
class ICommandListFrame
{
public:
    virtual ~ICommandListFrame() = default;
    // The results window, which a run over fields empties first ("DeleteAll"); null without one.
    virtual platform::WindowHandle GetResultsWindow() = 0;
    // Removes the results of one field of a routine (document, database, results window).
    virtual void DiscardFieldResults(const QString &routineId, int field) = 0;
    // The active view returns to live video.
    virtual void GoLive() = 0;
    // The current stage pattern; none without one.
    virtual std::optional<services::StagePattern> GetCurrentStagePattern() const = 0;
    // The position of the current pattern at which the stage stands (0 at the start position; the
    // number of positions once it has passed the last).
    virtual int GetPatternPositionCounter() const { return 0; }
    // The status bar's progress, which a run over fields drives; null without one.
    virtual services::IStatusProgress *GetStatusProgress() { return nullptr; }
    // A text on the status bar's message line (how the run ended).
    virtual void SetStatusText(const QString &text) = 0;
};

// The routine: its steps in rows, followed by one end row; its identity, file name, bitplane names and
// multi-field setup; and the run-state machine that drives a run. It never runs a step itself: it posts
// the current step to its notify window (the image frame, whose executor runs or edits it) and picks
// the next step when the answer comes back.
//
// Every request (execute or edit one step) gets a window of its own that the step and the executor
// answer: the step's notify window and the lParam of the request. Stop, and every answer that moves the
// run on, close that window, so an answer that comes late (a box still open after Stop) or from another
// step than the one asked reaches nobody.
//
// This is the list apart from its window: a widget shows the rows (GetRowText, the images) and follows
// the signals.
class CCommandListCtrl : public QObject, public platform::MessageTarget, public IStepRoutine
{
    Q_OBJECT
public:
    enum RunState {
        StateIdle = 0,
        StateStepEdit = 1,       // step forward: editing the current step before executing it
        StateStepExecute = 2,    // step forward: executing the current step
        StateRunEdit = 3,        // run: editing the current step, the run goes on afterwards
        StateRunExecute = 4,     // run: executing the current step
        StateRunToEditTarget = 5, // running the steps before the edit target, to edit it on their image
        StateEditOne = 8,        // editing one step outside a run
    };

    // The list's commands, forwarded by the routine editor frame, are ID_ROUTINE_ ids.
    // Posted to the parent window: the modified flag changed; the run state changed.
    static constexpr platform::MessageId MSG_MODIFIED_CHANGED = 2111;
    static constexpr platform::MessageId MSG_RUN_STATE_CHANGED = 2112;
    // The columns of a row.
    enum Column { ColumnNumber = 0, ColumnCommand = 1, ColumnParameters = 2, ColumnComments = 3, ColumnCount = 4 };
    // The category image of the end row.
    static constexpr int EndRowImage = 12;

    // parent: the window told of changes (2111, 2112); notify: the window that executes and edits steps.
    CCommandListCtrl(platform::WindowHandle parentWnd = {}, platform::WindowHandle notifyWnd = {});
    ~CCommandListCtrl() override;

    void SetParentWnd(platform::WindowHandle parent) { m_parentWnd = parent; }
    void SetNotifyWnd(platform::WindowHandle notify) { m_notifyWnd = notify; }
    platform::WindowHandle GetNotifyWnd() const { return m_notifyWnd; }
    // Not owned; null restores the program's own.
    void SetFrame(ICommandListFrame *frame);

    QString GetRoutineId() const { return m_strRoutineId; }
    QString GetFileName() const { return m_strFileName; }
    // The file name was made from an imported foreign routine's name, not chosen by the operator nor
    // read or written yet.
    bool IsFileNameFromImport() const { return m_bFileNameFromImport; }
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified);

    // Inserts a step before row index (below 0 or beyond the steps: before the end row). The list
    // becomes the step's notify window, the routine's file its routine path; the routine is modified.
    // Neither renumbers the rows after it nor moves the current step.
    void InsertCommand(std::unique_ptr<CCmdObject> step, int index);
    // Drops a step on row target (-1: on no row). lowerHalf: the drop point lies at or below the middle
    // of the row that has index target once a moved step has left its place. A step of this list moves
    // there (dropped on its own row nothing changes); a new step (from the palette) is inserted there and,
    // when steps are edited as they are added, edited at once.
    void DropCommand(CCmdObject *step, int target, bool lowerHalf);
    void DropCommand(std::unique_ptr<CCmdObject> step, int target, bool lowerHalf);
    // The row of the step, or -1.
    int FindStepRow(const CCmdObject *step) const;
    void EditStep(int index);
    // Opens the multi-field setup page on a copy of the setup; OK replaces it and marks the routine
    // modified.
    void MultifieldSetup();

    // Writes the routine file, or the step table when the extension is ".xls" exactly. False, after
    // saying so, when the file could not be written; the file on disk is then as it was.
    bool SaveRoutine(const QString &path);
    // Reads a routine file; with insert its steps go before the first selected row. False, after
    // saying so, when the file could not be read: the routine is then as it was.
    bool LoadRoutine(const QString &path, bool insert);
    // Imports a routine of the foreign format (".rtn"). Without insert it replaces the routine, which
    // takes the file's name with the extension ".script", its bitplane names and a new identity; with
    // insert its steps go before the first selected row. False, after saying so, when the file could not
    // be converted: the routine is then as it was.
    bool ImportForeignRoutine(const QString &path, bool insert);

    void ClearRoutine() { NewRoutine(); }
    void ResetAllSteps();
    bool IsRunning() const { return m_nRunState != StateIdle; }
    void RefreshParameterTexts();
    // The first enabled step from max(from, 0), or the step count; refreshes the state images.
    int NextEnabledStep(int from);
    int GetCurrentStep() const override { return m_nCurrentStep; }
    int GetStepCount() const { return int(m_rows.size()) - 1; }
    int GetSelectedStepCount() const;
    int GetFieldCounter() const override { return m_nFieldCounter; }
    void DeleteAllSteps();
    void RunRoutine();
    int GetStepStateImage(int index) const;
    void UpdateStateImages();
    void RenumberSteps();
    void SetRunState(int state);
    void ExecuteCurrentStep();
    void EditCurrentStep();
    void NewRoutine();

    // The commands; a command other than Stop does nothing during a run.
    bool OnCommand(int id);
    void OnStepForward();
    void OnRunScript();
    void OnRunOverFields();
    void OnStopScript();

    // Editing the rows: omit, breakpoint and always-interactive act on the selected steps; the comment of
    // one step; deleting the selected steps (asks first).
    void OnOmitStep();
    void OnToggleBreakpoint();
    void OnAlwaysEditStep();
    void OnDeleteSteps();
    void SetStepComment(int row, const QString &comment);
    // Handles the step's change notice: redraws its row and marks the routine modified.
    void OnStepChanged(const CCmdObject *step);

    // Selection: rows, the end row never counts as a step.
    void SetSelectedRows(const QList<int> &rows);
    QList<int> GetSelectedRows() const { return m_selectedRows; }

    // The rows for display. A row's Command, Parameters and Comments texts are read from its step each
    // time they are asked for, so they show what the step holds now (after an edit, a load or a run).
    int GetRowCount() const override { return int(m_rows.size()); }
    CCmdObject *GetStepAt(int row) const override;
    QString GetRowText(int row, int column) const;
    int GetRowCategoryImage(int row) const;
    int GetRowStateImage(int row) const;

    // IStepRoutine
    int GetNumberOfFields() const override { return m_setup.m_nFixedNumberOfFields; }

    int GetRunState() const { return m_nRunState; }
    int GetNextStep() const { return m_nNextStep; }
    int GetEditTarget() const { return m_nEditTarget; }
    bool IsRunOverFields() const { return m_bRunOverFields; }

    const QStringList &GetBitplaneNames() const { return m_bitplaneNames; }
    // Sixteen names; missing ones are empty.
    void SetBitplaneNames(const QStringList &names);
    const CRoutineMultifieldSetup &GetMultifieldSetup() const { return m_setup; }
    void SetMultifieldSetup(const CRoutineMultifieldSetup &setup) { m_setup = setup; }

    qint64 handleMessage(const platform::Message &message) override;

    // The registered request messages.
    static platform::MessageId ExecuteCommandObjectMessage();
    static platform::MessageId EditCommandObjectMessage();

signals:
    // Rows were inserted, removed or reset: the view reads every row again.
    void rowsChanged();
    // One row's texts changed.
    void rowChanged(int row);
    // Every Parameters text was refreshed because what they name may have changed (the bitplane
    // names, message 2104).
    void parameterTextsRefreshed();
    // The state images of every row changed.
    void stateImagesChanged();
    // The row should be scrolled into view.
    void ensureVisible(int row);
    void runStateChanged(int state);
    void modifiedChanged(bool modified);

private:
    class RequestWindow;
    struct Row
    {
        std::unique_ptr<CCmdObject> step; // null on the end row
        QString number;                   // the Number column, as RenumberSteps last wrote it
        int categoryImage = EndRowImage;
        int stateImage = 1;
    };
    // The step an edit request is editing, and its record as the edit began.
    struct PendingEdit
    {
        platform::ObjectRef step;
        QByteArray record;
    };

    ICommandListFrame &frame() const;
    bool needsEditing(const CCmdObject *step) const;
    // Says what the enabled steps cannot use as they stand before a run; false when the operator
    // answers that the routine is not to run.
    bool confirmRunWarnings();
    void dropStep(std::unique_ptr<CCmdObject> step, bool moved, int target, bool lowerHalf);
    void adoptStep(CCmdObject &step);
    void addEndRow();

    // Requests and answers.
    void postRequest(platform::MessageId request, CCmdObject &step);
    void closeRequest();
    // An edit that has ended reports a step whose record it changed as changed (row redrawn, routine
    // modified), also when the step sent no change notice of its own.
    void endPendingEdit();
    void answer(const platform::Message &message, bool viaRequest);
    void pumpWaitingMessages();
    void cmdCompleted(qint64 wParam, qint64 lParam);
    void runExecuteAdvance();
    void stepEditCompleted(qint64 wParam);
    // reason: why the step failed, as it said; empty when the operator cancelled it.
    void cmdCancelled(const QString &reason);
    // Tells the operator how a run ended: on the status bar, in the log and, for a failure, in a box.
    void reportRunEnd(const QString &stopReason, bool failed);
    // Where a run stands, for the operator: "step n (name)", in a run over fields with its field.
    QString stepPlace(int index) const;
    void editCancelled();
    void cmdGoTo(qint64 index);
    // At the end of a field: counts it, and sets the next step to the start of the next field when
    // there is one. False when the run cannot go on (why: the reason for the operator).
    bool multiFieldBlock(QString &why);
    // The progress of a run over fields: field n of the fields the setup asks for.
    int plannedFields() const;
    void showFieldProgress();
    // What "Run over fields" covers by the multi-field setup, for the sentence "... runs it over %s".
    QString fieldsOfSetup() const;
    // The setup asks for more than one field at all (a mode other than until-stopped, a start or
    // end step, validation).
    bool hasMultiFieldSetup() const;
    void endFieldProgress(bool completed);

    // Files.
    bool saveTable(const QString &path);
    void reportLoadFailure(const QString &path, const QString &error);
    void reportSaveFailure(const QString &path, const QString &error);

    platform::WindowHandle m_parentWnd;
    platform::WindowHandle m_notifyWnd;
    ICommandListFrame *m_pFrame = nullptr;

    std::vector<Row> m_rows;
    QList<int> m_selectedRows;
    QString m_strRoutineId;
    QString m_strFileName;
    bool m_bFileNameFromImport = false;
    QStringList m_bitplaneNames;
    CRoutineMultifieldSetup m_setup;
    bool m_bModified = false;
    int m_nRunState = StateIdle;
    bool m_bRunOverFields = false;
    int m_nFieldCounter = 0;
    int m_nCurrentStep = 0;
    int m_nNextStep = 0;
    int m_nEditTarget = 0;
    // The list shows the status bar's progress (a run over fields).
    bool m_bShowsProgress = false;

    // The open request: its window, the step asked, and whether it is an edit.
    std::unique_ptr<RequestWindow> m_request;
    std::optional<PendingEdit> m_pendingEdit;
    // Changes whenever the run moves on or stops; an answer whose handling finds it changed after the
    // waiting messages ran has been overtaken and does nothing more.
    quint64 m_runGeneration = 0;
};
