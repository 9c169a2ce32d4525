#pragma once

#include "platform/MessageHub.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/StepServices.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// A headless routine for tests of the steps: it owns a list of steps, is the routine the steps read
// (rows, current step, field counter, number of fields) and the window they answer, and stands in for
// the step list and the executor when it runs them: it executes the current step, follows "CmdGoto",
// goes on at "CmdCompleted" and stops at "CmdCancelled" or after the last step. The message hub is run
// until idle, and every answer the steps give is kept in order.
class StepTestDriver : public platform::MessageTarget, public IStepRoutine
{
public:
    StepTestDriver();
    ~StepTestDriver() override;

    // Appends a step; the driver becomes its notify window. Returns the step.
    template<class T>
    T &add(std::unique_ptr<T> step)
    {
        T &added = *step;
        append(std::move(step));
        return added;
    }
    template<class T>
    T &add()
    {
        return add(std::make_unique<T>());
    }
    void append(std::unique_ptr<CCmdObject> step);
    CCmdObject &step(int row) const { return *m_steps.at(std::size_t(row)); }
    int stepCount() const { return int(m_steps.size()); }

    // IStepRoutine
    int GetRowCount() const override { return stepCount() + 1; }
    CCmdObject *GetStepAt(int row) const override;
    int GetCurrentStep() const override { return m_current; }
    int GetFieldCounter() const override { return m_fieldCounter; }
    int GetNumberOfFields() const override { return m_numberOfFields; }

    void setCurrentStep(int row) { m_current = row; }
    void setFieldCounter(int counter) { m_fieldCounter = counter; }
    void setNumberOfFields(int fields) { m_numberOfFields = fields; }

    // Resets every step and runs the routine from its first step until it ends, is cancelled, waits
    // for a step that has not answered yet (a box still open) or has executed maxSteps steps. Returns
    // the rows executed, in order.
    std::vector<int> run(int maxSteps = 1000);
    // Delivers what was posted since (a box's answer) and goes on with the run; the rows executed so far.
    std::vector<int> deliver();
    bool isRunning() const { return m_running; }
    // Executes one step as the current step and delivers its answers; the run does not go on.
    void execute(int row);
    // Edits one step as the current step and delivers its answers.
    bool edit(int row);

    // Every answer received, in order: "CmdGoto(2,0)", "CmdCompleted(0,0)", "2037(step,0)", ...
    QStringList answers;
    bool cancelled = false;
    // The run stopped at maxSteps before it ended.
    bool exhausted = false;

    qint64 handleMessage(const platform::Message &message) override;

private:
    void executeCurrent();

    std::vector<std::unique_ptr<CCmdObject>> m_steps;
    int m_current = 0;
    int m_next = 1;
    int m_fieldCounter = 0;
    int m_numberOfFields = 0;
    bool m_running = false;
    int m_executions = 0;
    int m_maxExecutions = 0;
    std::vector<int> m_executed;
};

// What the driver has received from a step that completed, or was cancelled, without a jump.
inline const QStringList kCompleted{QStringLiteral("CmdCompleted(0,0)")};
inline const QStringList kCancelled{QStringLiteral("CmdCancelled(0,0)")};

// A new step of the class registered under className, or null when there is none.
std::unique_ptr<CCmdObject> makeStep(const char *className);
