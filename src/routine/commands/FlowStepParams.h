#pragma once

#include <QString>

// The values of the flow steps that their dialogs edit, shared by the step, which keeps and stores
// them, and its dialog, which takes them and gives them back after OK. fields() lists them once, with
// the labels of the step's dump, in the order the step's record holds them (platform::RecordFields
// stores and loads them, platform::FieldDump dumps them).

// A condition of two operands and an operator (0 "=", 1 "<", 2 ">", 3 "<>"; -1 when the dialog had
// none chosen): "While" and "If...Then".
struct ConditionParams
{
    QString left;
    int op = 0;
    QString right;

    template <class Fields>
    void fields(Fields &f)
    {
        f.field("left", left).field("operator", op).field("right", right);
    }
    bool operator==(const ConditionParams &) const = default;
};

// "If...Then": the condition and the label it jumps to.
struct IfThenParams
{
    ConditionParams condition;
    QString label;

    template <class Fields>
    void fields(Fields &f)
    {
        condition.fields(f);
        f.field("label", label);
    }
    bool operator==(const IfThenParams &) const = default;
};

// "For": the start and end values (texts that may name variables). The loop variable is the step's
// own variable, which the base record holds.
struct ForRangeParams
{
    QString start;
    QString end;

    template <class Fields>
    void fields(Fields &f)
    {
        f.field("start", start).field("end", end);
    }
    bool operator==(const ForRangeParams &) const = default;
};

// "Set variable": the variable set and the expression it is set to.
struct AssignmentParams
{
    QString target;
    QString expression;

    template <class Fields>
    void fields(Fields &f)
    {
        f.field("target", target).field("expression", expression);
    }
    bool operator==(const AssignmentParams &) const = default;
};
