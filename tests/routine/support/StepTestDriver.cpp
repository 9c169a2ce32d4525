/*
 * Runs a routine as a chain of messages and not as a loop: executeCurrent starts one step and
 * returns, and handleMessage chooses the next row when the step's answer comes in and calls
 * executeCurrent again. The following row is preset before a step executes, so a CmdGoto that
 * arrives ahead of CmdCompleted can replace it. Pumping the hub in run and deliver is what moves
 * the chain on.
 */
#include "StepTestDriver.h"

#include "FakeStepServices.h"
#include "platform/ClassRegistry.h"
#include "routine/commands/StepProtocol.h"

StepTestDriver::StepTestDriver()
{
    StepServices::SetRoutine(this);
    platform::MessageHub::instance().runUntilIdle(100000);
}

StepTestDriver::~StepTestDriver()
{
    StepServices::SetRoutine(nullptr);
    releaseHandle();
    // Nothing posted to this driver may reach the next test.
    platform::MessageHub::instance().runUntilIdle(100000);
}

void StepTestDriver::append(std::unique_ptr<CCmdObject> step)
{
    step->SetNotifyWnd(handle());
    m_steps.push_back(std::move(step));
}

CCmdObject *StepTestDriver::GetStepAt(int row) const
{
    if (row < 0 || row >= stepCount())
        return nullptr;
    return m_steps[std::size_t(row)].get();
}

std::vector<int> StepTestDriver::run(int maxSteps)
{
    for (const auto &step : m_steps)
        step->ResetForRun();
    // `answers` is not cleared here, so its texts add up over several runs.
    m_executed.clear();
    cancelled = false;
    exhausted = false;
    m_executions = 0;
    m_maxExecutions = maxSteps;
    m_running = true;
    m_current = 0;
    executeCurrent();
    return deliver();
}

std::vector<int> StepTestDriver::deliver()
{
    platform::MessageHub::instance().runUntilIdle(1000000);
    return m_executed;
}

void StepTestDriver::execute(int row)
{
    // Unlike executeCurrent, this does not look at IsEnabled, so an omitted step is executed too.
    // With no run in progress m_running is false, and the completion finishes the step without
    // going on.
    m_current = row;
    m_next = row + 1;
    if (CCmdObject *current = GetStepAt(row)) {
        m_executed.push_back(row);
        current->Execute(handle());
    }
    platform::MessageHub::instance().runUntilIdle(100000);
}

bool StepTestDriver::edit(int row)
{
    m_current = row;
    const bool result = step(row).Edit(handle());
    platform::MessageHub::instance().runUntilIdle(100000);
    return result;
}

void StepTestDriver::executeCurrent()
{
    if (m_current < 0 || m_current >= stepCount()) {
        m_running = false;
        return;
    }
    // The end of the list is tested first, so a routine of exactly maxSteps steps is not
    // exhausted. With a limit of 2, two steps execute and the third attempt stops the run.
    if (m_executions++ >= m_maxExecutions) {
        exhausted = true;
        m_running = false;
        return;
    }
    m_next = m_current + 1;
    m_executed.push_back(m_current);
    CCmdObject &current = step(m_current);
    // As the executor does: an omitted step is completed without being run.
    if (!current.IsEnabled()) {
        platform::MessageHub::instance().post(handle(), stepprotocol::CmdCompleted(), qint64(0), qint64(0));
        return;
    }
    current.Execute(handle());
}

qint64 StepTestDriver::handleMessage(const platform::Message &message)
{
    answers << describeMessage(message);
    if (message.id == stepprotocol::StepChanged)
        return 1;
    if (message.id == stepprotocol::CmdGoto()) {
        m_next = int(message.wParam.toInteger());
        return 0;
    }
    const bool completed = message.id == stepprotocol::CmdCompleted();
    if (completed || message.id == stepprotocol::CmdCancelled()) {
        if (CCmdObject *current = GetStepAt(m_current)) {
            // Only a first parameter of 1 carries a value: CmdCompleted(1,7) sets the variable to
            // 7.0, before the step is told it has finished.
            if (completed && message.wParam.toInteger() == 1)
                current->SetVariableValue(double(message.lParam.toInteger()));
            current->OnExecuteFinished();
        }
        if (!completed) {
            cancelled = true;
            m_running = false;
        }
        if (m_running) {
            // A jump to a negative row starts at row 0; one past the last step ends the run in
            // executeCurrent.
            m_current = std::max(m_next, 0);
            executeCurrent();
        }
    }
    return 0;
}

std::unique_ptr<CCmdObject> makeStep(const char *className)
{
    const platform::ClassInfo *info = platform::ClassRegistry::find(className);
    if (!info)
        return nullptr;
    std::unique_ptr<platform::Serializable> made = info->create();
    return std::unique_ptr<CCmdObject>(dynamic_cast<CCmdObject *>(made.release()));
}
