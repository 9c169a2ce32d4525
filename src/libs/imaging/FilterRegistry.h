#pragma once

#include "libs/imaging/Registration.h"
#include "platform/RecordFields.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CImageInfo;
namespace platform {
class Serializable;
} // namespace platform

// The image filters of the program, each registered once (registration::Menu, Step, Dialog and
// Parameter, as the bitplane operations are): its menu command, its routine step, the values it takes
// and its operation on an image. The view's menu commands, the filter dialogs and the routine's filter
// steps are all made from these registrations, so a filter is added by registering it (its own file
// with its function and a LUMAXIS_REGISTER_FILTER, its command id and prompt) and nowhere else.
namespace filterregistry {

using registration::HeldToRange;
using registration::Parameter;
using registration::Value;
using registration::Values;

// The fields of a value object (FilterParameterObjects.h) by their keys, as its field list names them.
class FieldRefs
{
public:
    FieldRefs &version(quint16 current)
    {
        (void)current;
        return *this;
    }
    bool since(quint16 first) const
    {
        (void)first;
        return true;
    }
    FieldRefs &field(const char *key, int &value);
    FieldRefs &field(const char *key, QString &value);

    // The field under the key; null for a key it has none under, or one of the other type.
    int *number(const char *key) const;
    QString *text(const char *key) const;

private:
    struct Ref
    {
        const char *key;
        int *number;
        QString *text;
    };
    const Ref *find(const char *key) const;
    std::vector<Ref> m_refs;
};

// The class of a filter's value object, the one carrier of its values between its step and its
// dialog (the step holds one and writes its record through it; the dialog holds one and its controls
// edit it): made new with its defaults, assigned, and its fields listed (its `fields(F &)`).
struct ValueObject
{
    std::unique_ptr<platform::Serializable> (*make)() = nullptr;
    void (*assign)(platform::Serializable &to, const platform::Serializable &from) = nullptr;
    void (*listRefs)(platform::Serializable &object, FieldRefs &refs) = nullptr;
    // Its field list on a record, version word included.
    void (*record)(platform::Serializable &object, platform::RecordFields &fields) = nullptr;
};

template <class T>
ValueObject ValueObjectOf()
{
    return {[]() -> std::unique_ptr<platform::Serializable> { return std::make_unique<T>(); },
            [](platform::Serializable &to, const platform::Serializable &from) {
                static_cast<T &>(to) = static_cast<const T &>(from);
            },
            [](platform::Serializable &object, FieldRefs &refs) { static_cast<T &>(object).fields(refs); },
            [](platform::Serializable &object, platform::RecordFields &fields) {
                static_cast<T &>(object).fields(fields);
            }};
}

// How a step stores its values after its own version word: the value object's record (its own
// version word, then its fields), or the parameters' values alone, in their order.
enum class StoredAs { ParameterObject, Values };

struct Filter
{
    registration::Menu menu{};
    // The routine step (no class name: a menu command only); its base "CCmdObject", "CMilCmdObject"
    // or "CCmdNofCyclesFilter".
    registration::Step step{};
    registration::Dialog dialog{};
    // The carrier of the values (none for a filter without parameters) and what the dialog offers of
    // them, in its order.
    ValueObject values{};
    std::vector<Parameter> parameters{};
    StoredAs storedAs = StoredAs::ParameterObject;
    // The profile section of the values the menu command remembers.
    const char *profileSection = nullptr;
    // The operation; non-zero on success, zero when the image library refused the values (the image
    // is then unchanged).
    std::function<int(CImageInfo &image, const Values &values)> apply{};
    // The step's parameter text; null: none.
    std::function<QString(const Values &values)> parameterText{};
    // Menu command: whether the wait cursor shows and a result of 0 is reported (message 11433).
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

// The number-of-cycles dialog, its one value (0..imagefilters::kMaxCycles) and the step's text of it
// ("for 3 cycles"), shared by the filters repeated a number of cycles. Their carrier is a
// CNbrCyclesObject, whose caption is the dialog's title.
registration::Dialog CyclesDialog();
std::vector<Parameter> CyclesParameters();
QString CyclesText(const Values &values);

// A new value object of the filter, with its defaults; null for a filter without one.
std::unique_ptr<platform::Serializable> MakeValueObject(const Filter &filter);
// The values of the filter's parameters in a value object, and the same written into one (a key the
// object has no field under is passed over).
Values ValuesOf(const Filter &filter, platform::Serializable &object);
void SetValues(const Filter &filter, platform::Serializable &object, const Values &values);
// A new step's values: those of a new value object.
Values DefaultValues(const Filter &filter);
// The title a value object gives its dialog (a number-of-cycles object's caption), and setting it;
// nothing for an object without one.
QString Caption(const Filter &filter, platform::Serializable &object);
void SetCaption(const Filter &filter, platform::Serializable &object, const QString &caption);

} // namespace filterregistry

// In the source file of a filter, at namespace scope: registers it during static initialisation.
#define LUMAXIS_REGISTER_FILTER(name, ...)                                                               \
    static const bool lumaxisFilterRegistered_##name = [] {                                              \
        ::filterregistry::Register(::filterregistry::Filter __VA_ARGS__);                                \
        return true;                                                                                     \
    }();
