#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CImageInfo;

// The image filters of the program, each registered once: its menu command, its routine step, its
// parameters (label, range, default, where the menu command remembers it) and its operation on an
// image. The view's menu commands, the filter dialogs and the routine's filter steps are all made
// from these registrations, so a filter is added by registering it (its own file with its function
// and a LUMAXIS_REGISTER_FILTER, its strings, its command id) and nowhere else.
namespace filterregistry {

// One value a filter takes.
struct Parameter
{
    enum class Kind {
        Slider,    // an integer in minimum..maximum on a trackbar with its readout
        Choice,    // one of `choices`, kept as its text (a stored text that is none of them stays)
        Check,     // 0 or 1 on a check box
        RadioPair, // 0 or 1 on two radio buttons (`options`) in a box of their own titled `label`
    };
    Kind kind = Kind::Slider;
    // The value's name in the step's dump and the object name of its control.
    const char *key = nullptr;
    // The text before the trackbar or the choice ("Amount:"), of the check box, or of the radio box.
    const char *label = nullptr;
    // Slider: the range every value is held to where it enters (the dialog, the profile).
    int minimum = 0;
    int maximum = 0;
    // The value of a new step, and of a menu command's dialog that remembers nothing.
    int defaultValue = 0;
    const char *defaultText = nullptr; // Choice
    // A value the menu command keeps under this key of the filter's profile section (read when its
    // dialog opens, written on OK), and its value before one was kept.
    const char *profileKey = nullptr;
    int profileDefault = 0;
    // Slider: the readout shows value / 10^decimals with that many decimals.
    int decimals = 0;
    QStringList choices{}; // Choice
    QStringList options{}; // RadioPair: the texts of 0 and 1
    // RadioPair: the Check whose value enables it.
    const char *enabledBy = nullptr;
};

// One value of a filter, in the order of its parameters: a number, or a Choice's text.
struct Value
{
    int number = 0;
    QString text;
};
using Values = std::vector<Value>;

// The parameter dialog of a filter: its object name, title, resource id and the name its position is
// kept under.
struct Dialog
{
    const char *objectName = nullptr;
    const char *title = nullptr;
    int resourceId = 0;
    const char *positionName = nullptr;
};

// What a step of the filter derives from in the routine's class tree (its record is the same).
enum class StepBase { Step, ImagingStep, CyclesStep };

// How a step stores its values after its own version word: as they are, or as a parameter object
// (a version word of its own, then the values).
enum class StoredAs { Values, ParameterObject };

struct Filter
{
    // The menu command (0: a routine step only) and its dialog's title when it differs from the
    // dialog's own (a string id; 0: none).
    int command = 0;
    int captionId = 0;
    // The routine step: its class name (null: a menu command only), name, palette rank and base.
    const char *stepClass = nullptr;
    const char *stepName = nullptr;
    int paletteRank = 0;
    StepBase stepBase = StepBase::Step;
    StoredAs storedAs = StoredAs::ParameterObject;
    // The profile section of the values the menu command remembers.
    const char *profileSection = nullptr;
    Dialog dialog{};
    std::vector<Parameter> parameters{};
    // The operation; non-zero on success.
    std::function<int(CImageInfo &image, const Values &values)> apply{};
    // The step's parameter text; null: none.
    std::function<QString(const Values &values)> parameterText{};
    // Menu command: whether the wait cursor shows and a result of 0 is reported.
    bool waitCursor = true;
    bool reportZero = true;
    // Step: annotations and measurements go afterwards (they no longer fit the image).
    bool discardsOverlays = false;
};

// Every registered filter, in the order registered.
const std::vector<const Filter *> &Filters();
// The filter of a menu command or of a step class; null for none.
const Filter *ForCommand(int command);
const Filter *ForStepClass(const char *className);

// Registers a filter; one with a command or step class already registered is refused (a warning).
void Register(const Filter &filter);
// Calls `each` for every filter registered so far and for each one registered later, in order: what
// is made of the registrations (the routine's step classes) does not depend on which is made first.
void ForEach(const std::function<void(const Filter &)> &each);

// The number-of-cycles dialog, its one value (0..imagefilters::kMaxCycles, 1 at first) and the
// step's text of it ("for 3 cycles"), shared by the filters repeated a number of cycles.
Dialog CyclesDialog();
std::vector<Parameter> CyclesParameters();
QString CyclesText(const Values &values);

// A new step's values.
Values DefaultValues(const Filter &filter);
// A value as it enters from outside (a dialog's control, the profile): a Slider's held to its range,
// a Check's or RadioPair's to 0 or 1.
int HeldToRange(const Parameter &parameter, int value);

} // namespace filterregistry

// In the source file of a filter, at namespace scope: registers it during static initialisation.
#define LUMAXIS_REGISTER_FILTER(name, ...)                                                               \
    static const bool lumaxisFilterRegistered_##name = [] {                                              \
        ::filterregistry::Register(::filterregistry::Filter __VA_ARGS__);                                \
        return true;                                                                                     \
    }();
