/*
 * Holds a routine's steps as rows and runs them as a state machine driven by posted messages. A
 * command sets m_nRunState and posts a request for the step at m_nCurrentStep to m_notifyWnd; the
 * answer comes back through a RequestWindow made for that request, and answer() sorts it by
 * message and state to choose what follows. m_nNextStep is where the run goes on, and a jump can
 * change it before its step completes. m_runGeneration rises when a run moves on or ends, so
 * overtaken answers can be told apart. The last row holds no step and marks the end.
 */
#include "routine/editor/CommandListCtrl.h"

#include "libs/util/EventLogger.h"
#include "libs/util/Uuid.h"
#include "platform/Archive.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/StepProtocol.h"
#include "routine/editor/LegacySteps.h"
#include "routine/editor/RoutineFieldsSetupPage.h"
#include "services/Accessors.h"
#include "services/ProgramServices.h"

#include <algorithm>

namespace {

// How many waiting messages an answer lets run before it acts; a bound, so a message that keeps
// posting itself cannot hold the run for ever.
constexpr int kMaxWaitingMessages = 100000;

using Prompts = platform::Prompts;

// The main frame as the program offers it.
class ProgramFrame final : public ICommandListFrame
{
public:
    platform::WindowHandle GetResultsWindow() override
    {
        IStepShell *shell = StepServices::Shell();
        return shell ? shell->GetResultsWindow() : platform::WindowHandle();
    }

    void DiscardFieldResults(const QString &routineId, int field) override
    {
        // The main frame may not offer this service; then nothing is discarded and the run goes
        // on.
        if (auto *frame = services::MainFrameAs<services::IImageFrameServices>())
            frame->DiscardFieldResults(routineId, field);
    }

    void GoLive() override
    {
        if (IStepView *view = StepServices::View())
            view->Freeze(0, 0);
    }

    std::optional<services::StagePattern> GetCurrentStagePattern() const override
    {
        // No value stands both for a frame without stage patterns and for no pattern chosen; the
        // callers treat the two alike.
        if (auto *patterns = services::MainFrameAs<services::IStagePatternServices>())
            return patterns->GetCurrentStagePattern();
        return std::nullopt;
    }

    int GetPatternPositionCounter() const override
    {
        auto *patterns = services::MainFrameAs<services::IStagePatternServices>();
        return patterns ? patterns->GetPatternPositionCounter() : 0;
    }

    services::IStatusProgress *GetStatusProgress() override
    {
        auto *frame = services::MainFrameAs<services::IProgressServices>();
        return frame ? frame->GetStatusProgress() : nullptr;
    }

    void SetStatusText(const QString &text) override
    {
        // The message line takes a line of limited length; the log and the box keep the whole text.
        constexpr int kLimit = 190;
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // A text of 200 characters becomes its first 187 and three dots, 190 in all.
        if (line.size() > kLimit)
            line = line.left(kLimit - 3) + QStringLiteral("...");
        ::SetStatusBarText(line);
    }
};

// The step's record as a routine file holds it: an edit changed the step when this differs.
QByteArray storedRecord(CCmdObject &step)
{
    // Compares by what serialize writes, so a change to a member that is not stored does not count
    // as an edit.
    QByteArray bytes;
    try {
        platform::Archive archive(&bytes);
        step.serialize(archive);
    } catch (const platform::ArchiveException &) {
        // Writing into memory does not fail; were it to, the edit counts as a change.
        bytes = QByteArrayLiteral("unwritable");
    }
    return bytes;
}

} // namespace

// The window one request is answered to. It hands what it receives to the list, and dies when the
// request is over, so whatever is posted to it later is dropped.
class CCommandListCtrl::RequestWindow : public platform::MessageTarget
{
public:
    RequestWindow(CCommandListCtrl &list, CCmdObject &step, bool edit)
        : m_list(list)
        , m_step(&step)
        , m_edit(edit)
    {
    }

    ~RequestWindow() override
    {
        // Released first, so that nothing posted from here on can reach a window that is half
        // gone.
        releaseHandle();
        // The step answers the list itself again (its change notices outside a run).
        if (CCmdObject *step = m_step.as<CCmdObject>(); step && step->GetNotifyWnd() == m_handleOfRequest)
            step->SetNotifyWnd(m_list.handle());
    }

    void open()
    {
        // Kept for the destructor, which compares it after the handle has been released. From here
        // on the step's own notices come to this window instead of the list's.
        m_handleOfRequest = handle();
        if (CCmdObject *step = m_step.as<CCmdObject>())
            step->SetNotifyWnd(m_handleOfRequest);
    }

    CCmdObject *step() const { return m_step.as<CCmdObject>(); }
    bool isEdit() const { return m_edit; }

    qint64 handleMessage(const platform::Message &message) override
    {
        // A change notice is only passed on; it neither ends the request nor moves the run.
        if (message.id == stepprotocol::StepChanged) {
            m_list.OnStepChanged(message.wParam.object<CCmdObject>());
            return 1;
        }
        // This call may close the request and so delete this very object. No member may be touched
        // after it.
        m_list.answer(message, true);
        return 0;
    }

private:
    CCommandListCtrl &m_list;
    platform::ObjectRef m_step;
    bool m_edit;
    platform::WindowHandle m_handleOfRequest;
};


CCommandListCtrl::CCommandListCtrl(platform::WindowHandle parentWnd, platform::WindowHandle notifyWnd)
    : m_parentWnd(parentWnd)
    , m_notifyWnd(notifyWnd)
{
    // Fills all 16 places now, because SetBitplaneNames assigns by index.
    for (int i = 0; i < 16; ++i)
        m_bitplaneNames.append(QString());
    addEndRow();
    NewRoutine();
}

CCommandListCtrl::~CCommandListCtrl()
{
    // The request goes before the list's handle, because its destructor gives that handle back to
    // the step.
    m_request.reset();
    releaseHandle();
}

platform::MessageId CCommandListCtrl::ExecuteCommandObjectMessage()
{
    static const platform::MessageId id = platform::registeredMessage("ExecuteCommandObject");
    return id;
}

platform::MessageId CCommandListCtrl::EditCommandObjectMessage()
{
    static const platform::MessageId id = platform::registeredMessage("EditCommandObject");
    return id;
}

void CCommandListCtrl::SetFrame(ICommandListFrame *frame)
{
    // Not owned: the frame must outlive its use here. Null brings back the program's own frame.
    m_pFrame = frame;
}

ICommandListFrame &CCommandListCtrl::frame() const
{
    static ProgramFrame programFrame;
    return m_pFrame ? *m_pFrame : programFrame;
}

void CCommandListCtrl::SetModified(bool modified)
{
    m_bModified = modified;
    // The message carries no value, so the parent has to ask the list for the flag; the signal
    // below brings it along. Both go out even when the flag did not change.
    platform::MessageHub::instance().post(m_parentWnd, MSG_MODIFIED_CHANGED, 0, 0);
    emit modifiedChanged(modified);
}

void CCommandListCtrl::SetRunState(int state)
{
    // A run that ends in any way takes its progress bar down here. A run that finished has called
    // endFieldProgress(true) before, which clears the flag, so the bar is not ended twice.
    if (state == StateIdle && m_bShowsProgress)
        endFieldProgress(false);
    m_nRunState = state;
    platform::MessageHub::instance().post(m_parentWnd, MSG_RUN_STATE_CHANGED, 0, 0);
    emit runStateChanged(state);
}

void CCommandListCtrl::SetBitplaneNames(const QStringList &names)
{
    // There are always 16 names: missing ones become empty and extra ones are ignored.
    for (int i = 0; i < 16; ++i)
        m_bitplaneNames[i] = i < names.size() ? names.at(i) : QString();
}

// ---- Rows

void CCommandListCtrl::addEndRow()
{
    Row end;
    end.categoryImage = EndRowImage;
    m_rows.push_back(std::move(end));
}

CCmdObject *CCommandListCtrl::GetStepAt(int row) const
{
    // Null for the end row as well as for an index out of range, so callers use this as their
    // range check.
    return row >= 0 && row < GetStepCount() ? m_rows[std::size_t(row)].step.get() : nullptr;
}

QString CCommandListCtrl::GetRowText(int row, int column) const
{
    if (row < 0 || row >= GetRowCount())
        return {};
    const Row &entry = m_rows[std::size_t(row)];
    // Handled before the test for a step, since the number is kept in the row while the other
    // texts are asked from the step each time.
    if (column == ColumnNumber)
        return entry.number;
    if (!entry.step)
        return {};
    switch (column) {
    case ColumnCommand:
        return entry.step->GetDisplayName();
    case ColumnParameters:
        return entry.step->GetParameterText();
    case ColumnComments:
        return entry.step->GetComment();
    default:
        return {};
    }
}

int CCommandListCtrl::GetRowCategoryImage(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[std::size_t(row)].categoryImage : EndRowImage;
}

int CCommandListCtrl::GetRowStateImage(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[std::size_t(row)].stateImage : 1;
}

void CCommandListCtrl::adoptStep(CCmdObject &step)
{
    // The list hears the step's notices directly; only while a request is open do they go to the
    // request's window.
    step.SetNotifyWnd(handle());
    step.SetRoutinePath(m_strFileName);
}

void CCommandListCtrl::InsertCommand(std::unique_ptr<CCmdObject> step, int index)
{
    if (!step)
        return;
    // Any index outside the steps means append, which places the new row before the end row.
    const int count = GetStepCount();
    if (index < 0 || index > count)
        index = count;
    adoptStep(*step);
    Row row;
    row.categoryImage = step->GetCategory();
    // Only the new row is numbered here (index 2 becomes "3"). The rows after it keep their old
    // numbers until RenumberSteps runs.
    row.number = QString::asprintf("%d", index + 1);
    row.step = std::move(step);
    m_rows.insert(m_rows.begin() + index, std::move(row));
    // Selected rows at or after the new one move down with their steps.
    for (int &selected : m_selectedRows) {
        // With rows 1 and 3 selected, a step inserted at 2 turns the selection into 1 and 4.
        if (selected >= index)
            ++selected;
    }
    emit rowsChanged();
    emit ensureVisible(index);
    SetModified(true);
}

int CCommandListCtrl::FindStepRow(const CCmdObject *step) const
{
    // The test for a null step is part of the loop condition, so null gives -1 and never matches a
    // row.
    for (int row = 0; step && row < GetStepCount(); ++row) {
        if (m_rows[std::size_t(row)].step.get() == step)
            return row;
    }
    return -1;
}

void CCommandListCtrl::DropCommand(CCmdObject *step, int target, bool lowerHalf)
{
    const int row = FindStepRow(step);
    // A step that is not in the list, a run in progress or a drop onto the step itself changes
    // nothing.
    if (row < 0 || IsRunning() || target == row)
        return;
    // The step leaves its row but lives on: it is inserted again below.
    std::unique_ptr<CCmdObject> moved = std::move(m_rows[std::size_t(row)].step);
    m_rows.erase(m_rows.begin() + row);
    m_selectedRows.removeAll(row);
    for (int &selected : m_selectedRows) {
        if (selected > row)
            --selected;
    }
    // Rows below the removed one have moved up: with the current step at 4 and row 1 removed, the
    // search starts at 3, where the same step now is.
    if (row < m_nCurrentStep)
        m_nCurrentStep = NextEnabledStep(m_nCurrentStep - 1);
    dropStep(std::move(moved), true, target, lowerHalf);
}

void CCommandListCtrl::DropCommand(std::unique_ptr<CCmdObject> step, int target, bool lowerHalf)
{
    // The step was handed over by value, so one that is refused here is deleted on return.
    if (!step || IsRunning())
        return;
    dropStep(std::move(step), false, target, lowerHalf);
}

void CCommandListCtrl::dropStep(std::unique_ptr<CCmdObject> step, bool moved, int target, bool lowerHalf)
{
    // Kept because the owner is moved into a row below; the pointer then serves to find that row
    // again.
    CCmdObject *dropped = step.get();
    // A drop on the lower half means after the target: 2 becomes 3. A negative target means no row
    // was hit and stays as it is.
    if (target >= 0 && lowerHalf)
        ++target;
    if (target >= 0 && target < GetStepCount()) {
        adoptStep(*step);
        Row row;
        row.categoryImage = step->GetCategory();
        row.step = std::move(step);
        m_rows.insert(m_rows.begin() + target, std::move(row));
        for (int &selected : m_selectedRows) {
            if (selected >= target)
                ++selected;
        }
        // A step put at or before the current one becomes current itself if enabled: current 4 and
        // target 2 give 2. With current 1 and target 3 the current step stays 1.
        m_nCurrentStep = NextEnabledStep(std::min(m_nCurrentStep, target));
        emit rowsChanged();
        emit ensureVisible(target);
        SetModified(true);
    } else {
        // A drop on the end row, behind the last step or outside all rows appends.
        InsertCommand(std::move(step), -1);
    }
    // Only a step that is new to the list is opened for editing, and only when the profile asks
    // for it; moving a step never opens it.
    if (!moved && platform::ProfileStore::instance().readInt(QStringLiteral("RoutineWnd"),
                                                             QStringLiteral("EditCommandsWhenAdded"), 0) != 0)
        EditStep(FindStepRow(dropped));
    RenumberSteps();
    UpdateStateImages();
}

int CCommandListCtrl::GetSelectedStepCount() const
{
    // The end row can be part of the selection but is not counted.
    return int(std::count_if(m_selectedRows.begin(), m_selectedRows.end(),
                             [this](int row) { return row >= 0 && row < GetStepCount(); }));
}

void CCommandListCtrl::SetSelectedRows(const QList<int> &rows)
{
    m_selectedRows.clear();
    for (int row : rows) {
        if (row >= 0 && row < GetRowCount() && !m_selectedRows.contains(row))
            m_selectedRows.append(row);
    }
    // Kept ascending and free of duplicates: deleting and the commands for one step rely on
    // first() being the topmost selected row.
    std::sort(m_selectedRows.begin(), m_selectedRows.end());
}

// Finds the first enabled step at or after the given index, or the step count (the end row) when
// there is none. With step 1 omitted, a start at 1 gives 2; a negative start begins at 0.
int CCommandListCtrl::NextEnabledStep(int from)
{
    const int count = GetStepCount();
    int found = count;
    for (int j = std::max(from, 0); j < count; ++j) {
        if (m_rows[std::size_t(j)].step->IsEnabled()) {
            found = j;
            break;
        }
    }
    // The caller stores the result only after the return, so these images still show the old
    // current step. That is why callers that move it update the images once more.
    UpdateStateImages();
    emit ensureVisible(found);
    return found;
}

int CCommandListCtrl::GetStepStateImage(int index) const
{
    const CCmdObject *step = GetStepAt(index);
    // The end row is shown as current when the run has reached the end.
    if (!step)
        return index == GetStepCount() && m_nCurrentStep == GetStepCount() ? 2 : 1;
    const bool current = index == m_nCurrentStep;
    const bool breakpoint = step->IsBreakpoint();
    const bool interactive = step->IsAlwaysEdit();
    // Omitted wins over all other marks. The tests below go from three marks together to single
    // ones; a single mark tested earlier would hide the combinations.
    if (!step->IsEnabled())
        return 9;
    if (current && breakpoint && interactive)
        return 8;
    if (current && breakpoint)
        return 4;
    if (current && interactive)
        return 6;
    if (breakpoint && interactive)
        return 7;
    if (current)
        return 2;
    if (breakpoint)
        return 3;
    if (interactive)
        return 5;
    return 1;
}

void CCommandListCtrl::UpdateStateImages()
{
    for (int row = 0; row < GetRowCount(); ++row)
        m_rows[std::size_t(row)].stateImage = GetStepStateImage(row);
    // Renumbering goes along with every update, which also picks up a changed label text.
    RenumberSteps();
    emit stateImagesChanged();
}

void CCommandListCtrl::RenumberSteps()
{
    for (int row = 0; row < GetStepCount(); ++row) {
        Row &entry = m_rows[std::size_t(row)];
        // A label step shows its name behind the number: row 2 with the label "Start" reads "3
        // Start".
        if (const auto *label = dynamic_cast<const CCmdLabel *>(entry.step.get()))
            entry.number = QString::asprintf("%d ", row + 1) + label->GetLabel();
        else
            entry.number = QString::asprintf("%d", row + 1);
    }
}

void CCommandListCtrl::RefreshParameterTexts()
{
    SetModified(true);
    emit parameterTextsRefreshed();
    // The texts are not cached in the rows, so a signal for each row is enough to have them read
    // again.
    for (int row = 0; row < GetStepCount(); ++row)
        emit rowChanged(row);
}

void CCommandListCtrl::ResetAllSteps()
{
    for (int row = 0; row < GetStepCount(); ++row)
        m_rows[std::size_t(row)].step->ResetForRun();
    UpdateStateImages();
}

void CCommandListCtrl::DeleteAllSteps()
{
    // Nothing may answer for the steps that go.
    closeRequest();
    // Dropped without the comparison endPendingEdit would make, since the edited step is about to
    // go as well.
    m_pendingEdit.reset();
    // Makes an answer that is still waiting inside answer() give up when it continues.
    ++m_runGeneration;
    if (IsRunning())
        SetRunState(StateIdle);
    m_rows.clear();
    m_selectedRows.clear();
    addEndRow();
    emit rowsChanged();
    SetModified(true);
    // Only the end row is left, so this gives 0, which is also the step count.
    m_nCurrentStep = NextEnabledStep(0);
}

void CCommandListCtrl::NewRoutine()
{
    DeleteAllSteps();
    m_nCurrentStep = 0;
    m_nNextStep = 0;
    m_nEditTarget = 0;
    m_strFileName.clear();
    m_bFileNameFromImport = false;
    // Field results are discarded by routine id and field number, so a fresh id keeps a new
    // routine apart from the one before.
    m_strRoutineId = CreateUUID();
    SetRunState(StateIdle);
    m_bRunOverFields = false;
    // DeleteAllSteps has marked the list as modified; an empty new routine must not count as such.
    SetModified(false);
    UpdateStateImages();
}

void CCommandListCtrl::OnStepChanged(const CCmdObject *step)
{
    for (int row = 0; row < GetStepCount(); ++row) {
        Row &entry = m_rows[std::size_t(row)];
        // The pointer is only compared, never followed, so a late notice from a step that has left
        // the list does nothing.
        if (entry.step.get() == step) {
            emit rowChanged(row);
            SetModified(true);
            return;
        }
    }
}

void CCommandListCtrl::SetStepComment(int row, const QString &comment)
{
    if (CCmdObject *step = GetStepAt(row)) {
        step->SetComment(comment);
        OnStepChanged(step);
    }
}

void CCommandListCtrl::OnOmitStep()
{
    if (IsRunning())
        return;
    for (int row : std::as_const(m_selectedRows)) {
        CCmdObject *step = GetStepAt(row);
        if (!step)
            continue;
        step->SetEnabled(!step->IsEnabled());
        // Moves on as each row is handled: with rows 2 and 3 selected and 2 current, omitting 2
        // makes 3 current, and omitting 3 then makes 4 current, if that one is enabled.
        if (row == m_nCurrentStep)
            m_nCurrentStep = NextEnabledStep(row + 1);
    }
    UpdateStateImages();
}

void CCommandListCtrl::OnToggleBreakpoint()
{
    if (IsRunning() || m_selectedRows.isEmpty())
        return;
    if (CCmdObject *step = GetStepAt(m_selectedRows.first())) {
        step->SetBreakpoint(!step->IsBreakpoint());
        UpdateStateImages();
    }
}

void CCommandListCtrl::OnAlwaysEditStep()
{
    if (IsRunning() || m_selectedRows.isEmpty())
        return;
    if (CCmdObject *step = GetStepAt(m_selectedRows.first())) {
        step->SetAlwaysEdit(!step->IsAlwaysEdit());
        // Goes through the change notice so that the routine is marked as modified.
        OnStepChanged(step);
        UpdateStateImages();
    }
}

void CCommandListCtrl::OnDeleteSteps()
{
    // The selection is sorted, so if its first row is the end row there is no step to delete.
    if (IsRunning() || m_selectedRows.isEmpty() || !GetStepAt(m_selectedRows.first()))
        return;
    if (Prompts::current().messageBox(IDS_DELETE_STEPS_QUESTION, Prompts::Buttons::YesNo, Prompts::Icon::Question)
        != Prompts::Button::Yes)
        return;
    // Follows the current step through the removals. With step 3 current and rows 1 and 3 deleted,
    // removing 1 gives 2 and turns the other row into 2; removing that leaves 2, where the former
    // step 4 now is.
    int kept = m_nCurrentStep;
    while (!m_selectedRows.isEmpty() && GetStepAt(m_selectedRows.first())) {
        const int row = m_selectedRows.takeFirst();
        if (row < kept)
            kept = std::max(kept - 1, 0);
        m_rows.erase(m_rows.begin() + row);
        // The rows still to be deleted move up with each removal and must be corrected before the
        // next pass.
        for (int &selected : m_selectedRows) {
            if (selected > row)
                --selected;
        }
        SetModified(true);
    }
    emit rowsChanged();
    m_nCurrentStep = NextEnabledStep(kept);
    RenumberSteps();
    UpdateStateImages();
}

// ---- Commands

bool CCommandListCtrl::OnCommand(int id)
{
    switch (id) {
    case ID_ROUTINE_STEP_FORWARD:
        OnStepForward();
        return true;
    case ID_ROUTINE_RUN:
        OnRunScript();
        return true;
    case ID_ROUTINE_RUN_OVER_FIELDS:
        OnRunOverFields();
        return true;
    case ID_ROUTINE_STOP:
        OnStopScript();
        return true;
    default:
        return false;
    }
}

bool CCommandListCtrl::needsEditing(const CCmdObject *step) const
{
    // True for a step that was never set up and for one marked to be edited on every run.
    return step && (!step->IsConfigured() || step->IsAlwaysEdit());
}

void CCommandListCtrl::OnStepForward()
{
    if (IsRunning())
        return;
    const int count = GetStepCount();
    if (count == 0)
        return;
    // At the end this only goes back to the first enabled step; the next call executes it.
    if (m_nCurrentStep >= count) {
        m_nCurrentStep = NextEnabledStep(0);
        return;
    }
    if (m_nCurrentStep == 0 && m_bModified)
        ResetAllSteps();
    // Set before the step runs, so that a jump the step asks for overrides it and is not
    // overwritten.
    m_nNextStep = m_nCurrentStep + 1;
    if (needsEditing(GetStepAt(m_nCurrentStep))) {
        SetRunState(StateStepEdit);
        EditCurrentStep();
    } else {
        SetRunState(StateStepExecute);
        ExecuteCurrentStep();
    }
}

bool CCommandListCtrl::confirmRunWarnings()
{
    QStringList warnings;
    for (int row = 0; row < GetStepCount(); ++row) {
        const CCmdObject *step = GetStepAt(row);
        // Omitted steps do not run, so their warnings are left out.
        if (!step || !step->IsEnabled())
            continue;
        const QString warning = step->GetRunWarning();
        if (!warning.isEmpty())
            warnings << platform::formatString(IDS_RUN_STEP_WARNING, row + 1, qUtf8Printable(step->GetDisplayName()),
                                               qUtf8Printable(warning));
    }
    // With warnings the run starts only on Yes; any other answer leaves the list as it was.
    if (warnings.isEmpty())
        return true;
    const QString text = warnings.join(QLatin1Char('\n'));
    LOG_EVENT(LogFailure, text, QStringLiteral("CCommandListCtrl::confirmRunWarnings"));
    return Prompts::current().messageBox(platform::formatString(IDS_RUN_ALL_THE_SAME, qUtf8Printable(text)),
                                         Prompts::Buttons::YesNo, Prompts::Icon::Warning)
           == Prompts::Button::Yes;
}

void CCommandListCtrl::OnRunScript()
{
    if (IsRunning() || !confirmRunWarnings())
        return;
    m_bRunOverFields = false;
    ResetAllSteps();
    // Only posts the first request and returns; the steps run later from the message queue. The
    // list is still idle afterwards when there was nothing to run.
    RunRoutine();
    // A routine made for several fields runs over one here; the operator learns how to run it over all.
    if (IsRunning())
        frame().SetStatusText(hasMultiFieldSetup()
                                  ? platform::formatString(IDS_RUN_ONE_FIELD_OF_SETUP, qUtf8Printable(fieldsOfSetup()))
                                  : platform::loadString(IDS_RUN_ONE_FIELD));
}

void CCommandListCtrl::OnRunOverFields()
{
    if (IsRunning() || !confirmRunWarnings())
        return;
    m_bRunOverFields = true;
    // Counts the fields done, so the field being measured is this number plus one.
    m_nFieldCounter = 0;
    static const platform::MessageId deleteAll = platform::registeredMessage("DeleteAll");
    // Sent and not posted, so that old results are dealt with before the first step is requested.
    platform::MessageHub::instance().send(frame().GetResultsWindow(), deleteAll, 0, 0);
    RunRoutine();
    if (IsRunning())
        showFieldProgress();
}

void CCommandListCtrl::RunRoutine()
{
    const int count = GetStepCount();
    if (count == 0)
        return;
    // A run continues from the current step, for example after a breakpoint; only from the end
    // does it start over.
    if (m_nCurrentStep >= count)
        m_nCurrentStep = NextEnabledStep(0);
    if (m_nCurrentStep == 0)
        ResetAllSteps();
    if (m_nCurrentStep >= count)
        return; // every step omitted
    if (needsEditing(GetStepAt(m_nCurrentStep))) {
        // Stays on the step itself, because the end of an edit in StateRunEdit adds the one that
        // leads to the following step.
        m_nNextStep = m_nCurrentStep;
        SetRunState(StateRunEdit);
        EditCurrentStep();
    } else {
        m_nNextStep = m_nCurrentStep + 1;
        SetRunState(StateRunExecute);
        ExecuteCurrentStep();
    }
}

void CCommandListCtrl::OnStopScript()
{
    // The step that runs is not told; whatever it answers later goes to a closed window.
    closeRequest();
    // An edit cut short may already have changed the step, so the change is noted before the
    // request is forgotten.
    endPendingEdit();
    ++m_runGeneration;
    SetRunState(StateIdle);
    m_nCurrentStep = NextEnabledStep(0);
    m_nFieldCounter = 0;
    // A restart from the top needs fresh steps. When leading steps are omitted the index is not 0,
    // and the reset is left to the next run.
    if (m_nCurrentStep == 0)
        ResetAllSteps();
    UpdateStateImages();
}

void CCommandListCtrl::EditStep(int index)
{
    if (IsRunning())
        return;
    CCmdObject *step = GetStepAt(index);
    if (!step)
        return;
    m_nEditTarget = index;
    // The current step is edited as part of a run: after the edit it is executed and the run goes
    // on from there.
    if (index == m_nCurrentStep) {
        m_nNextStep = m_nCurrentStep;
        SetRunState(StateRunEdit);
        EditCurrentStep();
        return;
    }
    // Such an edit needs the image as the earlier steps leave it, so they are run first. The
    // topmost step has none before it and is edited directly.
    if (step->NeedsInteractiveEdit() && index > 0) {
        if (Prompts::current().messageBox(IDS_EDIT_NEEDS_RUN, Prompts::Buttons::YesNo, Prompts::Icon::Question)
            != Prompts::Button::Yes)
            return;
        SetRunState(StateRunToEditTarget);
        m_nFieldCounter = 0;
        // With target 5 and current step 2 the run executes the enabled steps from 2 to 4 and then
        // edits 5; a current step at or past the target starts from the top.
        if (m_nCurrentStep >= index)
            m_nCurrentStep = NextEnabledStep(0);
        if (m_nCurrentStep == index) {
            // No enabled step before the target: edit it at once.
            EditCurrentStep();
        } else if (m_nCurrentStep > index) {
            // The target is omitted and nothing before it runs.
            SetRunState(StateIdle);
        } else {
            ExecuteCurrentStep();
        }
        return;
    }
    // Edits this step alone: the answer leads straight back to idle and nothing is executed.
    SetRunState(StateEditOne);
    postRequest(EditCommandObjectMessage(), *step);
}

void CCommandListCtrl::MultifieldSetup()
{
    if (IsRunning())
        return;
    // The dialog works on a copy, so Cancel leaves the setup untouched.
    CRoutineMultifieldSetup copy = m_setup;
    CRoutineFieldsSetupSheet sheet(&copy, GetStepCount());
    if (Prompts::current().runDialog(sheet) != QDialog::Accepted)
        return;
    m_setup = copy;
    SetModified(true);
    // The shading of the block follows the new start and end steps.
    emit rowsChanged();
}

void CCommandListCtrl::ExecuteCurrentStep()
{
    UpdateStateImages();
    // Without a step at this index the list answers itself as if one had completed, so the end of
    // the steps takes the same path as any other answer.
    if (CCmdObject *step = GetStepAt(m_nCurrentStep))
        postRequest(ExecuteCommandObjectMessage(), *step);
    else
        answer({stepprotocol::CmdCompleted(), 0, 0}, true);
}

void CCommandListCtrl::EditCurrentStep()
{
    UpdateStateImages();
    if (CCmdObject *step = GetStepAt(m_nCurrentStep))
        postRequest(EditCommandObjectMessage(), *step);
    else
        answer({stepprotocol::EditCompleted(), 0, 0}, true);
}

// ---- Requests and answers

void CCommandListCtrl::postRequest(platform::MessageId request, CCmdObject &step)
{
    // There is one request at a time. The old window goes first, so a late answer to it cannot be
    // taken for one to the new request.
    closeRequest();
    endPendingEdit();
    // The record is taken before the step sees the request, to compare with after the edit.
    if (request == EditCommandObjectMessage())
        m_pendingEdit = PendingEdit{platform::ObjectRef(&step), storedRecord(step)};
    m_request = std::make_unique<RequestWindow>(*this, step, request == EditCommandObjectMessage());
    // Must come before the post: the request has to carry a window that already exists, and the
    // step has to know it.
    m_request->open();
    const bool posted =
        platform::MessageHub::instance().post(m_notifyWnd, request, platform::MessageParam(&step), m_request->handle());
    if (!posted) {
        // Nobody executes steps (no image frame): the run would wait for ever.
        LOG_EVENT(2, QStringLiteral("No window executes routine steps; the run stops"),
                  QStringLiteral("CCommandListCtrl::postRequest"));
        const platform::MessageId cancelled =
            request == EditCommandObjectMessage() ? stepprotocol::EditCancelled() : stepprotocol::CmdCancelled();
        // Posted rather than handled here, so the caller finishes its own work before the run is
        // stopped.
        platform::MessageHub::instance().post(m_request->handle(), cancelled, 0, 0);
    }
}

void CCommandListCtrl::closeRequest()
{
    m_request.reset();
}

void CCommandListCtrl::endPendingEdit()
{
    if (!m_pendingEdit)
        return;
    const PendingEdit edit = std::move(*m_pendingEdit);
    // Emptied before the change is announced, so a call that comes back here through the signals
    // finds nothing to end.
    m_pendingEdit.reset();
    CCmdObject *step = edit.step.as<CCmdObject>();
    // Many steps only post "EditCompleted" after their dialog; what the dialog changed would stay
    // out of the row, the title and the question before New.
    if (step && FindStepRow(step) >= 0 && storedRecord(*step) != edit.record)
        OnStepChanged(step);
}

void CCommandListCtrl::pumpWaitingMessages()
{
    // The cap ends the wait even when messages keep coming; whatever is left is handled later by
    // the normal loop.
    platform::MessageHub::instance().runUntilIdle(kMaxWaitingMessages);
}

qint64 CCommandListCtrl::handleMessage(const platform::Message &message)
{
    if (message.id == stepprotocol::StepChanged) {
        OnStepChanged(message.wParam.object<CCmdObject>());
        return 1;
    }
    // An answer sent to the list's own window belongs to no request, so it must not close the one
    // that is open.
    answer(message, false);
    return 0;
}

void CCommandListCtrl::answer(const platform::Message &message, bool viaRequest)
{
    const int state = m_nRunState;
    const qint64 w = message.wParam.toInteger();
    // A jump only sets where the run goes on; the step still has to report its completion, so the
    // request stays open.
    if (message.id == stepprotocol::CmdGoto()) {
        cmdGoTo(w);
        return;
    }
    const bool isCompleted = message.id == stepprotocol::CmdCompleted();
    const bool isEditCompleted = message.id == stepprotocol::EditCompleted();
    const bool isCancelled = message.id == stepprotocol::CmdCancelled();
    const bool isEditCancelled = message.id == stepprotocol::EditCancelled();
    if (!isCompleted && !isEditCompleted && !isCancelled && !isEditCancelled)
        return;

    // Whether this answer is the one the state waits for: it then ends the request, and any further
    // answer to it reaches nobody.
    const bool awaited = isCancelled || isEditCancelled
                         || (isCompleted && (state == StateStepExecute || state == StateRunEdit
                                           || state == StateRunExecute || state == StateRunToEditTarget))
                         || (isEditCompleted && (state == StateStepEdit || state == StateRunEdit
                                               || state == StateRunToEditTarget || state == StateEditOne));
    // Read now, because closing the request below deletes the object that knows the step.
    CCmdObject *editedStep = m_request && m_request->isEdit() ? m_request->step() : nullptr;
    if (awaited && viaRequest)
        closeRequest();

    if (isCancelled) {
        endPendingEdit();
        // The reason given by the step, if there is one, decides whether the operator gets a
        // message box.
        cmdCancelled(stepprotocol::CancelReason(message));
        return;
    }
    if (isEditCancelled) {
        endPendingEdit();
        editCancelled();
        return;
    }

    // What waits in the queue runs first (the step's last updates); an answer overtaken meanwhile (Stop,
    // or the run moved on) does nothing more.
    const quint64 generation = m_runGeneration;
    // May run other handlers, Stop and further answers among them, so the run can be elsewhere
    // when this returns.
    pumpWaitingMessages();
    // With two answers waiting, the first one lets the second run in here; that one raises the
    // generation and moves the run on, and the first then stops at this test instead of moving it
    // twice.
    if (generation != m_runGeneration)
        return;
    if (awaited)
        ++m_runGeneration;

    if (isCompleted) {
        // An edit that executed the step too ends with "CmdCompleted".
        if (awaited)
            endPendingEdit();
        cmdCompleted(w, message.lParam.toInteger());
        return;
    }
    // The step whose edit ended: the one the request asked to edit; outside a request the current
    // step in state 3, else the edit target.
    CCmdObject *step = editedStep;
    // The fallback covers answers that came to the list's own window and those without a known
    // edited step.
    if (!step || !viaRequest)
        step = GetStepAt(state == StateRunEdit ? m_nCurrentStep : m_nEditTarget);
    if (step)
        step->OnEditCompleted();
    // After OnEditCompleted: some steps take what the edit drew on the view only there.
    if (awaited)
        endPendingEdit();
    stepEditCompleted(w);
}

void CCommandListCtrl::cmdCompleted(qint64 wParam, qint64 lParam)
{
    if (CCmdObject *step = GetStepAt(m_nCurrentStep)) {
        // A wParam of 1 says that lParam carries the step's result. It can only be a whole number,
        // so a step with a fractional result sets its variable itself.
        if (wParam == 1)
            step->SetVariableValue(double(lParam));
        // Called while m_nCurrentStep still names the step that ended; the code below moves it on.
        step->OnExecuteFinished();
    }
    switch (m_nRunState) {
    case StateStepExecute: {
        // The text is built before the current step changes, so that it names the step just done.
        const QString done = stepPlace(m_nCurrentStep);
        // Starts from m_nNextStep and not from the current step plus one, so a jump is followed in
        // single steps too.
        m_nCurrentStep = NextEnabledStep(m_nNextStep);
        SetRunState(StateIdle);
        UpdateStateImages();
        frame().SetStatusText(m_nCurrentStep < GetStepCount()
                                  ? platform::formatString(IDS_STEP_DONE, qUtf8Printable(done),
                                                           qUtf8Printable(stepPlace(m_nCurrentStep)))
                                  : platform::formatString(IDS_STEP_DONE_AT_END, qUtf8Printable(done)));
        break;
    }
    case StateRunEdit:
        // The edit executed the step too.
        ++m_nNextStep;
        SetRunState(StateRunExecute);
        // Non-zero means the step's work is already done, so the run advances; with 0 the step is
        // still executed.
        if (wParam != 0)
            runExecuteAdvance();
        else
            ExecuteCurrentStep();
        break;
    case StateRunExecute:
        runExecuteAdvance();
        break;
    case StateRunToEditTarget: {
        const int target = m_nEditTarget;
        CCmdObject *targetStep = GetStepAt(target);
        if (!targetStep || !targetStep->NeedsInteractiveEdit()) {
            // Nothing is left to run to.
            SetRunState(StateIdle);
            break;
        }
        // Still on the way to the target: each completed step leads to the next enabled one, until
        // the target itself is opened for editing.
        if (m_nCurrentStep < target) {
            m_nCurrentStep = NextEnabledStep(m_nCurrentStep + 1);
            if (m_nCurrentStep < target)
                ExecuteCurrentStep();
            else if (m_nCurrentStep == target)
                EditCurrentStep();
            else
                SetRunState(StateIdle); // the target is omitted: the run has passed it
        } else {
            // The target itself has answered. A non-zero wParam says it was executed as well, so
            // the current step moves past it.
            if (wParam != 0)
                m_nCurrentStep = NextEnabledStep(m_nCurrentStep + 1);
            SetRunState(StateIdle);
            UpdateStateImages();
        }
        break;
    }
    default:
        break;
    }
}

void CCommandListCtrl::runExecuteAdvance()
{
    QString why;
    // Asked before the next step is chosen: it needs the completed step in m_nCurrentStep, and it
    // may set m_nNextStep back to the start of the block for another field.
    if (m_bRunOverFields && !multiFieldBlock(why)) {
        SetRunState(StateIdle);
        UpdateStateImages();
        reportRunEnd(why, true);
        return;
    }
    const int count = GetStepCount();
    m_nCurrentStep = m_nNextStep = NextEnabledStep(m_nNextStep);
    if (m_nCurrentStep >= count) {
        // Before the change to idle, which would otherwise end the progress as not completed.
        if (m_bShowsProgress)
            endFieldProgress(true);
        SetRunState(StateIdle);
        m_nCurrentStep = NextEnabledStep(0);
        UpdateStateImages();
        reportRunEnd(QString(), false);
        return;
    }
    CCmdObject *step = GetStepAt(m_nCurrentStep);
    // Stops before the step runs and leaves it current. RunRoutine does not look at breakpoints,
    // so the next Run goes on through it.
    if (step->IsBreakpoint()) {
        SetRunState(StateIdle);
        UpdateStateImages();
        frame().SetStatusText(platform::formatString(IDS_RUN_AT_BREAKPOINT, qUtf8Printable(stepPlace(m_nCurrentStep))));
        return;
    }
    if (needsEditing(step)) {
        // m_nNextStep equals the current step at this point, as StateRunEdit expects; the end of
        // the edit adds the one.
        SetRunState(StateRunEdit);
        EditCurrentStep();
        return;
    }
    // Set before execution, so a jump sent by the step replaces it.
    m_nNextStep = m_nCurrentStep + 1;
    ExecuteCurrentStep();
}

void CCommandListCtrl::stepEditCompleted(qint64 wParam)
{
    switch (m_nRunState) {
    case StateStepEdit:
        // The state changes first, because cmdCompleted chooses its path by it.
        SetRunState(StateStepExecute);
        // Non-zero means the edit has already carried out the step; executing it again would do
        // the work twice.
        if (wParam != 0)
            cmdCompleted(0, 0);
        else
            ExecuteCurrentStep();
        break;
    case StateRunEdit:
        SetRunState(StateRunExecute);
        // Turns the index of the edited step, kept here since the edit began, into that of the
        // step after it.
        ++m_nNextStep;
        if (wParam != 0)
            cmdCompleted(0, 0);
        else
            ExecuteCurrentStep();
        break;
    case StateRunToEditTarget:
    case StateEditOne:
        // Only the edit was wanted, so the step is not executed and the current step stays where
        // it is.
        SetRunState(StateIdle);
        UpdateStateImages();
        break;
    default:
        break;
    }
}

void CCommandListCtrl::cmdCancelled(const QString &reason)
{
    ++m_runGeneration;
    // Read before the state goes idle: a cancel that arrives outside a run is not reported.
    const bool wasRunning = IsRunning();
    if (CCmdObject *step = GetStepAt(m_nCurrentStep))
        step->OnExecuteFinished();
    // The current step is not moved, so the next Run tries the cancelled step again.
    SetRunState(StateIdle);
    UpdateStateImages();
    if (wasRunning)
        reportRunEnd(reason, true);
}

void CCommandListCtrl::reportRunEnd(const QString &stopReason, bool failed)
{
    if (!failed) {
        const QString text = m_bRunOverFields ? QStringLiteral("Routine finished (%1 fields).").arg(m_nFieldCounter)
                                              : QStringLiteral("Routine finished.");
        LOG_EVENT(0, text, QStringLiteral("CCommandListCtrl::reportRunEnd"));
        frame().SetStatusText(text);
        return;
    }
    const QString where = stepPlace(m_nCurrentStep);
    if (stopReason.isEmpty()) {
        // The operator cancelled the step, or the step has said why in its own message.
        const QString text = QStringLiteral("Routine stopped at %1.").arg(where);
        LOG_EVENT(1, text, QStringLiteral("CCommandListCtrl::reportRunEnd"));
        frame().SetStatusText(text);
        return;
    }
    // Only a stop with a stated reason brings up a box; one without was either the operator's wish
    // or already explained.
    const QString text = QStringLiteral("Routine stopped at %1: %2").arg(where, stopReason);
    LOG_EVENT(1, text, QStringLiteral("CCommandListCtrl::reportRunEnd"));
    frame().SetStatusText(text);
    Prompts::current().messageBox(QStringLiteral("The routine stopped at %1:\n%2").arg(where, stopReason),
                                  Prompts::Buttons::Ok, Prompts::Icon::Warning);
}

QString CCommandListCtrl::stepPlace(int index) const
{
    // Indexes count from 0 and the texts from 1: index 2 in a run with one field done reads "step
    // 3", the step's name and "in field 2".
    QString where = QStringLiteral("step %1").arg(index + 1);
    if (const CCmdObject *step = GetStepAt(index))
        where += QStringLiteral(" (%1)").arg(step->GetDisplayName());
    if (m_bRunOverFields)
        where += QStringLiteral(" in field %1").arg(m_nFieldCounter + 1);
    return where;
}

void CCommandListCtrl::editCancelled()
{
    // No report follows, since the operator closed the edit; the new generation drops answers that
    // still wait.
    ++m_runGeneration;
    SetRunState(StateIdle);
    UpdateStateImages();
}

void CCommandListCtrl::cmdGoTo(qint64 index)
{
    if (index < GetStepCount()) {
        // A negative index is accepted, as the search for the next step starts at 0 anyway; the
        // bound keeps the conversion to int in range.
        m_nNextStep = int(std::max<qint64>(index, INT_MIN));
        UpdateStateImages();
        return;
    }
    Prompts::current().messageBox(platform::formatString(IDS_LINE_DOES_NOT_EXIST, long(index)));
}

// Called after each completed step of a run over fields. It returns false only when the run must
// stop, with the reason in why; deciding against another field is no failure and returns true.
bool CCommandListCtrl::multiFieldBlock(QString &why)
{
    const int count = GetStepCount();
    const int completedStep = m_nCurrentStep;
    const int following = NextEnabledStep(m_nNextStep);
    // The field is complete when the run passes its last step: the end step, or the last step when
    // there is none (or it lies beyond the steps). Passing it counts also when the step after it is
    // omitted or a jump skips it.
    const int last = m_setup.m_nEndStep < 0 || m_setup.m_nEndStep >= count ? count - 1 : m_setup.m_nEndStep;
    // With end step 3, completing 3 with 4 to follow ends the field, and so does a jump from 2 to
    // 5. Completing 4 does not, so the steps behind the block run on without counting a field.
    if (!(completedStep <= last && following > last))
        return true;

    Prompts &prompts = Prompts::current();
    const QString fieldText = m_setup.m_nMode == CRoutineMultifieldSetup::ModeUntilStopped
                                  ? platform::formatString(IDS_FIELD_COMPLETE, m_nFieldCounter + 1)
                                  : platform::formatString(IDS_FIELD_OF_COMPLETE, m_nFieldCounter + 1,
                                                           m_setup.m_nFieldCountX * m_setup.m_nFieldCountY);
    if (m_setup.m_bValidateEachField) {
        const QString question = fieldText + QLatin1Char('\n') + platform::loadString(IDS_ACCEPT_FIELD);
        // A rejected field does not raise the counter, so the next pass measures it again under
        // the same number. The results are addressed by that number, counted from 1.
        if (prompts.messageBox(question, Prompts::Buttons::YesNo, Prompts::Icon::Question) == Prompts::Button::No)
            frame().DiscardFieldResults(m_strRoutineId, m_nFieldCounter + 1);
        else
            ++m_nFieldCounter;
    } else {
        ++m_nFieldCounter;
    }
    frame().GoLive();
    // Called after the counter was settled, so the caption already names the field to come.
    showFieldProgress();

    const int start = m_setup.m_nStartStep < 0 ? 0 : m_setup.m_nStartStep;
    switch (m_setup.m_nMode) {
    case CRoutineMultifieldSetup::ModeUntilStopped:
        // On No m_nNextStep stays as it is, and the run goes on with the steps behind the block.
        if (prompts.messageBox(platform::formatString(IDS_CONTINUE_ITERATIONS, long(m_nFieldCounter)),
                               Prompts::Buttons::YesNo, Prompts::Icon::Question)
            == Prompts::Button::Yes)
            m_nNextStep = start;
        break;
    case CRoutineMultifieldSetup::ModeFixedNumber:
        // The count is tested first, so with 3 fields the question comes after the first and the
        // second, but not after the last.
        if (m_nFieldCounter < m_setup.m_nFixedNumberOfFields
            && prompts.messageBox(platform::formatString(IDS_NEXT_FIXED_FIELD, m_nFieldCounter,
                                                         m_setup.m_nFixedNumberOfFields),
                                  Prompts::Buttons::YesNo)
                   == Prompts::Button::Yes)
            m_nNextStep = start;
        break;
    case CRoutineMultifieldSetup::ModePattern:
        if (const std::optional<services::StagePattern> pattern = frame().GetCurrentStagePattern()) {
            const int positions = pattern->positions();
            // With 6 positions the block starts again while 1 to 5 fields are done; at 6 the run
            // leaves it.
            if (m_nFieldCounter < positions) {
                // A stage that has passed the pattern's last position would measure that place again
                // for every field still to come (a second run without a new start position).
                if (frame().GetPatternPositionCounter() >= positions) {
                    why = platform::formatString(IDS_PATTERN_HAS_NO_POSITION_LEFT, qUtf8Printable(pattern->name),
                                                 m_nFieldCounter + 1, positions);
                    return false;
                }
                m_nNextStep = start;
            }
        } else {
            // The run is not stopped: after the message it passes on to the steps behind the
            // block.
            prompts.messageBox(IDS_NO_PATTERN_SELECTED);
        }
        break;
    default:
        break;
    }
    return true;
}

// ---- Progress of a run over fields

int CCommandListCtrl::plannedFields() const
{
    // 0 means the number is not known; showFieldProgress words its caption and sets its range
    // accordingly.
    switch (m_setup.m_nMode) {
    case CRoutineMultifieldSetup::ModeFixedNumber:
        return m_setup.m_nFixedNumberOfFields;
    case CRoutineMultifieldSetup::ModePattern:
        if (const std::optional<services::StagePattern> pattern = frame().GetCurrentStagePattern())
            return pattern->positions();
        return 0;
    default:
        return 0; // until the operator stops
    }
}

bool CCommandListCtrl::hasMultiFieldSetup() const
{
    // True as soon as one setting differs from a plain run without a block; negative start and end
    // steps stand for none set.
    return m_setup.m_nMode != CRoutineMultifieldSetup::ModeUntilStopped || m_setup.m_nStartStep >= 0
           || m_setup.m_nEndStep >= 0 || m_setup.m_bValidateEachField;
}

QString CCommandListCtrl::fieldsOfSetup() const
{
    switch (m_setup.m_nMode) {
    case CRoutineMultifieldSetup::ModeFixedNumber:
        return platform::formatString(IDS_FIELDS_FIXED, m_setup.m_nFixedNumberOfFields);
    case CRoutineMultifieldSetup::ModePattern:
        if (const std::optional<services::StagePattern> pattern = frame().GetCurrentStagePattern())
            return platform::formatString(IDS_FIELDS_OF_PATTERN, pattern->positions(), qUtf8Printable(pattern->name));
        return platform::loadString(IDS_FIELDS_NO_PATTERN);
    default:
        return platform::loadString(IDS_FIELDS_UNTIL_STOPPED);
    }
}

void CCommandListCtrl::showFieldProgress()
{
    services::IStatusProgress *progress = frame().GetStatusProgress();
    if (!progress)
        return;
    const int planned = plannedFields();
    // Held to the plan: after the last of 4 fields the counter is 4, and the caption must say
    // field 4, not 5.
    const int field = planned > 0 ? std::min(m_nFieldCounter + 1, planned) : m_nFieldCounter + 1;
    // The caption says how many fields the run covers, from its first field on.
    QString caption;
    const std::optional<services::StagePattern> pattern =
        m_setup.m_nMode == CRoutineMultifieldSetup::ModePattern ? frame().GetCurrentStagePattern() : std::nullopt;
    if (pattern && pattern->fieldOfViewUnknown)
        caption = platform::formatString(IDS_FIELD_OF_PATTERN_WITHOUT_FIELD_OF_VIEW, field, planned, pattern->distanceX,
                                         pattern->distanceY);
    else if (planned > 0)
        caption = platform::formatString(IDS_FIELD_OF, field, planned);
    else if (m_setup.m_nMode == CRoutineMultifieldSetup::ModePattern)
        caption = platform::formatString(IDS_FIELD_WITHOUT_PATTERN, field);
    else
        caption = platform::formatString(IDS_FIELD_UNTIL_STOPPED, field);
    // The first call of a run opens the bar; later ones only change its caption.
    if (!m_bShowsProgress) {
        progress->ShowProgress(true, caption);
        m_bShowsProgress = true;
    } else {
        progress->SetProgressCaption(caption);
    }
    // Without a known number of fields the bar shows the fields done as a share of one more.
    progress->SetProgressRange(planned > 0 ? planned : m_nFieldCounter + 1);
    // The position counts fields done: with 2 done the bar stands at 2 of 5 when 5 are planned,
    // and at 2 of 3 when the number is open.
    progress->SetProgressPos(m_nFieldCounter);
}

void CCommandListCtrl::endFieldProgress(bool completed)
{
    // Cleared before the early return, so a missing progress display cannot leave the flag set for
    // the next run.
    m_bShowsProgress = false;
    services::IStatusProgress *progress = frame().GetStatusProgress();
    if (!progress)
        return;
    // A finished run completes the bar before it is hidden; a stopped one is hidden as it stands.
    if (completed)
        progress->CompleteProgress();
    progress->ShowProgress(false, QString());
}
