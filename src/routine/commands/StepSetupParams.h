#pragma once

#include <QString>

// The values of the measure and stage steps that their setup dialogs edit, shared by the step, which
// keeps and stores them, and its dialog, which takes them and gives them back after OK. fields()
// lists them once, with the labels of the step's dump, in the order the step's record holds them
// (platform::RecordFields stores and loads them, platform::FieldDump dumps them).

// "Interactive measurement": the measurement type (-1 when the dialog had none chosen) and the
// instruction shown when the step runs, which version 2 of the step's record level added.
struct InteractiveMeasureParams
{
    int measureType = 7;
    QString instruction;

    template <class Fields>
    void fields(Fields &f)
    {
        f.field("measureType", measureType);
        if (f.since(2))
            f.field("instruction", instruction);
    }
    bool operator==(const InteractiveMeasureParams &) const = default;
};

// "Autofocus": always focus (mode 0) or only when the stage has moved further than the distance (a
// text that may name variables) since the last focusing (mode 1).
struct AutofocusParams
{
    int mode = 0;
    QString distance;

    template <class Fields>
    void fields(Fields &f)
    {
        f.field("mode", mode).field("distance", distance);
    }
    bool operator==(const AutofocusParams &) const = default;
};
