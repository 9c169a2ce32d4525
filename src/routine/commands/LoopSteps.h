#pragma once

#include "routine/commands/CmdObject.h"
#include "routine/commands/FlowStepParams.h"

// "Do": the head of a Do...While loop. It counts the evaluations of its While step ("#Iterations");
// the count starts again with every run and whenever the loop is entered from above rather than by
// its While's jump back, so a Do loop inside another loop counts each of its runs afresh.
class CCmdDo : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdDo)
public:
    CCmdDo();

    QStringList Dump() const override;
    bool ResetForRun() override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;

    int GetIterationCounter() const { return m_nIterations; }
    // The While step: one more evaluation, and whether it jumps back to this step.
    void CountIteration() { ++m_nIterations; }
    void SetLoopingBack() { m_bLoopingBack = true; }

private:
    int m_nIterations = 0;
    bool m_bLoopingBack = false;
};

// "While": jumps back to its Do step while the text comparison of its two expanded operands holds
// ("10" is less than "9"). Its Do step is the nearest one above that no inner While closes.
class CCmdWhile : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdWhile)
public:
    CCmdWhile();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    // Trims the text before it expands it.
    QString ReplaceVariables(const QString &text) const override;

    void SetCondition(const QString &left, int op, const QString &right) { m_condition = {left, op, right}; }

private:
    // Its dialog's values.
    ConditionParams m_condition;
};

// "For...": the head of a For...Next loop. Its variable ("#I") is the loop counter, set to the start
// value at the start of a run and whenever the loop is entered from above rather than by its Next's
// jump back, so a For loop inside another loop runs its whole count on every pass.
class CCmdFor : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdFor)
public:
    CCmdFor();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool ResetForRun() override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;

    QString GetStartText() const { return m_range.start; }
    QString GetEndText() const { return m_range.end; }
    void SetRange(const QString &start, const QString &end) { m_range = {start, end}; }
    // The end value, expanded.
    int GetEndValue() const;
    // The Next step jumps back to this step.
    void SetLoopingBack() { m_bLoopingBack = true; }

private:
    void startCount();

    // Its dialog's values, with the step's variable.
    ForRangeParams m_range;
    bool m_bLoopingBack = false;
};

// "Next": counts its For step one on and jumps back to it while the count has not passed the end
// value. Its For step is the nearest one above that no inner Next closes, so For loops nest.
class CCmdNext : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdNext)
public:
    CCmdNext();

    void serialize(platform::Archive &archive) override;
    QString GetParameterText() const override;
    int Execute(platform::WindowHandle notify) override;
};
