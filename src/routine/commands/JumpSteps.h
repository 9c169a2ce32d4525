#pragma once

#include "routine/commands/CmdObject.h"
#include "routine/commands/FlowStepParams.h"

#include <optional>

// The row a GoTo or If...Then step jumps to: the topmost Label step whose label equals the text
// exactly; else, when the text holds a digit, the number at its start as a 0-based row with its sign
// (0 when it does not begin with one; the step list goes on at its first enabled step for a row
// before the first); else none. The text is not expanded.
std::optional<int> ResolveGoToTarget(const QString &text);

// "Label": a named place in the routine that jumps go to; it only completes.
class CCmdLabel : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdLabel)
public:
    CCmdLabel();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;

    QString GetLabel() const { return m_strLabel; }
    void SetLabel(const QString &label) { m_strLabel = label; }

private:
    QString m_strLabel;
};

// "GoTo": continues at a label or a row number.
class CCmdGoTo : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdGoTo)
public:
    CCmdGoTo();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;

    QString GetTarget() const { return m_strTarget; }
    void SetTarget(const QString &target) { m_strTarget = target; }

private:
    QString m_strTarget;
};

// "If...Then": jumps to a label when the condition of two expanded operands holds. "=" and "<>"
// compare the texts, "<" and ">" the integers at their start.
class CCmdIfThen : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdIfThen)
public:
    CCmdIfThen();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;

    void SetCondition(const QString &left, int op, const QString &right) { m_values.condition = {left, op, right}; }
    void SetTargetLabel(const QString &label) { m_values.label = label; }
    QString GetLeft() const { return m_values.condition.left; }
    int GetOperator() const { return m_values.condition.op; }
    QString GetRight() const { return m_values.condition.right; }
    QString GetTargetLabel() const { return m_values.label; }

private:
    // Its dialog's values.
    IfThenParams m_values;
};
