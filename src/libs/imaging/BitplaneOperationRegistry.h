#pragma once

#include "libs/imaging/Registration.h"

#include <QString>

#include <functional>
#include <vector>

class CBitplaneOperators;
class CImageInfo;

// The bitplane operations of the program, each registered once (registration::Menu, Step, Dialog and
// Parameter, as the image filters are): its menu command, its dialog, its routine step with the
// record it stores, and its call of CBitplaneOperators. The view's menu commands, the dialogs
// (libs/bitplanes/widgets/BitplaneOpDlgs.h) and the routine's bitplane steps are made from these
// registrations, so an operation is added by registering it (its own file with its call and a
// LUMAXIS_REGISTER_BITPLANE_OPERATION, its command id and prompt) and nowhere else.
namespace bitplaneoperations {

using registration::Parameter;
using registration::Value;
using registration::Values;

// One value of a step's record: its key (the value's name, its dump line's), how it is stored and the
// value a new step has.
struct RecordField
{
    enum class Type {
        Long,   // a 32-bit integer (DWORD)
        Double, // an 8-byte double
    };
    const char *key = nullptr;
    Type type = Type::Long;
    int number = 0;
    double real = 0.0;
    // The version of its level that added it: a record of an older version ends before it, and the
    // value goes back to its default, or keeps what the step held (keptWhenAbsent).
    quint16 since = 0;
    bool keptWhenAbsent = false;
    // Several values stored one after another under these keys, dumped on one line
    // ("borders=1,0,1,0"); the key then names the line only.
    std::vector<const char *> parts{};
};

// One level of a step's record, after the step base's: its version word, then its fields.
struct RecordLevel
{
    quint16 version = 1;
    std::vector<RecordField> fields{};
};

// The names of bitplanes in a parameter text: the application's display name of an index, empty
// outside 0..15.
using PlaneNames = std::function<QString(int index)>;
// A step's parameter text of its values.
using ParameterText = std::function<QString(const Values &values, const PlaneNames &plane)>;

struct BitplaneOperation
{
    registration::Menu menu{};
    registration::Step step{};
    // The dialog; its object name names a dialog class of its own where the bitplane library has one
    // (the feature dialogs), else the form of the parameters. No object name: no dialog (an abstract
    // step class, whose edit ends at once).
    registration::Dialog dialog{};
    // What the dialog offers, in its order; each key is one of the record's.
    std::vector<Parameter> parameters{};
    // The step's record: every value the step keeps, in stored order, level by level.
    std::vector<RecordLevel> record{};
    // The operators' call with the values (0-based planes; a destination of -1, none, clears where
    // the operation moves objects); image is the working image, where there is one. Non-zero: done;
    // zero: refused (the planes unchanged). Null: no call (an abstract step class, which refuses).
    std::function<int(CBitplaneOperators &operators, const Values &values, const CImageInfo *image)> run{};
    // Values the operation cannot run with: the reason the dialog's OK and the step's run give alike
    // (a size that is no number, which gives no cycles); null, or empty: none.
    std::function<QString(const Values &values)> refuses{};
    // The step's parameter text.
    ParameterText parameterText{};
    // The planes the operation writes (shown once it ran) and those taken out of sight before it runs,
    // by the keys that hold them.
    std::vector<const char *> shows{};
    std::vector<const char *> hides{};
    // The menu command's dialog is given the working image (its calibration reaches the operators).
    bool withImage = false;
    // OK in the dialog gives the destination -1: the objects are cleared instead of moved.
    bool clears = false;
    // The step is edited on the view's planes and image (the size and feature operations), where its
    // dialog can try the operation.
    bool editOnImage = false;
    // The step keeps a class of its own (routine/commands/BitplaneSteps.h), which says why; the
    // registration gives it its name, its dialog and its call.
    bool stepOfItsOwn = false;
};

// Every registered operation, in the order registered.
const std::vector<const BitplaneOperation *> &Operations();
// The operation of a menu command, a dialog's object name or a step class; null for none.
const BitplaneOperation *ForCommand(int command);
const BitplaneOperation *ForDialogClass(const char *dialogClass);
const BitplaneOperation *ForStepClass(const char *className);

// Registers an operation; one with a command or step class already registered is refused (a warning).
void Register(const BitplaneOperation &operation);
// Calls `each` for every operation registered so far and for each one registered later, in order.
void ForEach(const std::function<void(const BitplaneOperation &)> &each);

// A new step's values: the record's defaults.
Values DefaultValues(const BitplaneOperation &operation);
// Why the operation cannot run with these values (its `refuses`); empty when it can.
QString Refusal(const BitplaneOperation &operation, const Values &values);
// The planes (bit n = index n) the operation writes, and hides, with these values.
int ShownPlanes(const BitplaneOperation &operation, const Values &values);
int HiddenPlanes(const BitplaneOperation &operation, const Values &values);

// The operators' 1-based number of a bitplane index: -1 (none) gives 0, which the object operations
// take as "clear". Any other index outside 0..15 gives a number outside 1..16 too, which every
// operation refuses, naming the plane as the operators count them.
int ToPlane(int index);
// 1 << index for 0..15, else 0.
int PlaneBit(int index);
// The kernel shapes' list texts ("3x3 hexagonal"); empty outside 0..5.
QString KernelName(int kernel);
// The logical operators' names ("OR", ..., "Minus"); empty outside 0..6.
QString LogicalOperatorName(int operation);
// Cycles for "by size": the size over the pixel width times 1.25, truncated toward zero.
int CyclesForSize(double size, double pixelWidth);
// The name of a unit of the feature limits, as the bitplane library numbers them: 0 "pixels", 1
// "inch", 2 "thou", 3 "mm", 4 "cm", 5 "µm", 6 "m"; empty for another number.
QString LimitUnitName(int unit);
inline constexpr int LimitUnitCount = 7;

} // namespace bitplaneoperations

// In the source file of an operation, at namespace scope: registers it during static initialisation.
#define LUMAXIS_REGISTER_BITPLANE_OPERATION(name, ...)                                                   \
    static const bool lumaxisBitplaneOperationRegistered_##name = [] {                                   \
        ::bitplaneoperations::Register(::bitplaneoperations::BitplaneOperation __VA_ARGS__);             \
        return true;                                                                                     \
    }();
