/*
 * Drives a CCommandListCtrl without a real image frame, executor or parent window. The list sends
 * its execute and edit requests to FakeExecutor, which stores them and returns at once, so a run
 * stands still until the test answers. answer() posts a step protocol message to the window named
 * in the last request and runs the message hub until it is idle, by which time the list may have
 * sent its next request. The frame, the parent and the steps record what the list tells them, and
 * the test reads those records between answers.
 */
#pragma once

#include "platform/MessageHub.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/StepProtocol.h"
#include "routine/editor/CommandListCtrl.h"
#include "services/ProgressServices.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// A step that does nothing itself, for driving the step list: it remembers what the list told it.
class FakeStep : public CCmdObject
{
public:
    explicit FakeStep(const QString &name, bool configured = true)
    {
        m_strName = name;
        m_bConfigured = configured;
    }
    bool NeedsInteractiveEdit() const override { return interactive; }
    // Adds one entry per call, with the variable value as it is at that moment, so a test can
    // follow the value over several runs of the same step.
    void OnExecuteFinished() override { finishedWithValues.append(GetVariableValue()); }
    void OnEditCompleted() override { ++editsCompleted; }

    bool interactive = false;
    QList<double> finishedWithValues;
    int editsCompleted = 0;
};

// Stands in for the image frame and its executor: keeps every request, and answers only when told.
class FakeExecutor : public platform::MessageTarget
{
public:
    struct Request
    {
        bool edit = false;
        platform::ObjectRef step;
        platform::WindowHandle reply;
    };

    qint64 handleMessage(const platform::Message &message) override
    {
        if (message.id != CCommandListCtrl::ExecuteCommandObjectMessage()
            && message.id != CCommandListCtrl::EditCommandObjectMessage())
            return 0;
        Request request;
        request.edit = message.id == CCommandListCtrl::EditCommandObjectMessage();
        request.step = message.wParam.toObject();
        request.reply = message.lParam.toWindow();
        requests.push_back(request);
        // The hook runs after the request is stored, so a test's callback can already use
        // lastReply() and takeRequests() for it.
        if (onRequest)
            onRequest(request);
        return 1;
    }

    std::vector<Request> requests;
    std::function<void(const Request &)> onRequest;
};

// The main frame as the step list needs it.
class FakeListFrame : public ICommandListFrame
{
public:
    class Results : public platform::MessageTarget
    {
    public:
        qint64 handleMessage(const platform::Message &message) override
        {
            received.append(platform::MessageHub::instance().messageName(message.id));
            return 1;
        }
        QStringList received;
    };

    platform::WindowHandle GetResultsWindow() override { return results.handle(); }
    void DiscardFieldResults(const QString &routineId, int field) override
    {
        discarded.append(QStringLiteral("%1:%2").arg(routineId).arg(field));
    }
    void GoLive() override { ++wentLive; }
    std::optional<services::StagePattern> GetCurrentStagePattern() const override { return pattern; }
    int GetPatternPositionCounter() const override { return positionCounter; }
    void SetStatusText(const QString &text) override { statusTexts.append(text); }
    services::IStatusProgress *GetStatusProgress() override { return &progress; }

    // The status bar's progress: keeps the captions it was given.
    class Progress : public services::IStatusProgress
    {
    public:
        bool ShowProgress(bool show, const QString &caption) override
        {
            // Returns the state before the call, so that the caller can put it back later.
            const bool was = shown;
            shown = show;
            if (show)
                captions.append(caption);
            return was;
        }
        bool IsProgressShown() const override { return shown; }
        void SetProgressRange(int) override {}
        void SetProgressPos(int) override {}
        void OffsetProgressPos(int) override {}
        void SetProgressStep(int) override {}
        void StepProgress() override {}
        void CompleteProgress() override {}
        void SetProgressCaption(const QString &caption) override { captions.append(caption); }

        bool shown = false;
        QStringList captions;
    };

    Results results;
    Progress progress;
    int positionCounter = 0;
    QStringList statusTexts;
    QStringList discarded;
    int wentLive = 0;
    std::optional<services::StagePattern> pattern;
};

// Counts what the list tells its parent window.
class FakeListParent : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        if (message.id == CCommandListCtrl::MSG_RUN_STATE_CHANGED)
            ++runStateChanges;
        if (message.id == CCommandListCtrl::MSG_MODIFIED_CHANGED)
            ++modifiedChanges;
        return 1;
    }
    int runStateChanges = 0;
    int modifiedChanges = 0;
};

// A step list with an executor, a frame and a parent, and steps named "s0", "s1", ...
struct CommandListFixture
{
    FakeExecutor executor;
    FakeListFrame frame;
    FakeListParent parent;
    // Declared after the three targets because its constructor takes their handles. Members are
    // destroyed in reverse order, so the list also goes before the executor, frame and parent it
    // talks to.
    CCommandListCtrl list{parent.handle(), executor.handle()};

    CommandListFixture() { list.SetFrame(&frame); }

    FakeStep &add(bool configured = true)
    {
        // The name uses the count before the insertion: the first step is "s0". The reference is
        // taken before the pointer is moved; moving the pointer leaves the step itself where it
        // is.
        auto step = std::make_unique<FakeStep>(QStringLiteral("s%1").arg(list.GetStepCount()), configured);
        FakeStep &added = *step;
        list.InsertCommand(std::move(step), -1);
        return added;
    }
    void addSteps(int count)
    {
        for (int i = 0; i < count; ++i)
            add();
    }
    // The cast is unchecked, so the row must hold a FakeStep, as the rows made by add() do.
    FakeStep &step(int row) const { return *static_cast<FakeStep *>(list.GetStepAt(row)); }

    static void drain() { platform::MessageHub::instance().runUntilIdle(100000); }

    // The requests since the last call, as "Execute 1" / "Edit 2" with the step's row.
    QStringList takeRequests()
    {
        QStringList texts;
        for (std::size_t i = seen; i < executor.requests.size(); ++i) {
            const auto &request = executor.requests[i];
            // Stays -1 when the step is not in the list at the time of this call, which gives a
            // text such as "Execute -1". The rows are those of now, not of the time of the
            // request.
            int row = -1;
            for (int r = 0; r < list.GetStepCount(); ++r) {
                if (request.step.as<CCmdObject>() == list.GetStepAt(r))
                    row = r;
            }
            texts << QStringLiteral("%1 %2").arg(request.edit ? QStringLiteral("Edit") : QStringLiteral("Execute")).arg(row);
        }
        seen = executor.requests.size();
        return texts;
    }

    platform::WindowHandle lastReply() const
    {
        // A null handle when nothing has been requested yet.
        return executor.requests.empty() ? platform::WindowHandle() : executor.requests.back().reply;
    }

    // The answers a step or the executor gives, to the last request's window.
    void answer(platform::MessageId id, qint64 w = 0, qint64 l = 0, platform::WindowHandle to = {})
    {
        // A window passed in "to" takes precedence, which lets a test answer an earlier request
        // after a newer one has arrived.
        platform::MessageHub::instance().post(to.isNull() ? lastReply() : to, id, w, l);
        drain();
    }
    void completed(qint64 w = 0, qint64 l = 0) { answer(stepprotocol::CmdCompleted(), w, l); }
    void cancelled() { answer(stepprotocol::CmdCancelled()); }
    void editCompleted(qint64 w = 0) { answer(stepprotocol::EditCompleted(), w); }
    void editCancelled() { answer(stepprotocol::EditCancelled()); }
    // Only posts, unlike the answers above. The message waits until the next drain(), for instance
    // the one inside a following completed().
    void goTo(qint64 row) { platform::MessageHub::instance().post(lastReply(), stepprotocol::CmdGoto(), row, 0); }

    void command(int id)
    {
        list.OnCommand(id);
        drain();
    }

    std::size_t seen = 0;
};
