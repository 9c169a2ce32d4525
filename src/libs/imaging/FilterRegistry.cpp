#include "libs/imaging/FilterRegistry.h"

#include "libs/imaging/ImageFilters.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <deque>

namespace filterregistry {
namespace {

struct Registry
{
    std::deque<Filter> filters; // stable addresses
    std::vector<const Filter *> inOrder;
    std::vector<std::function<void(const Filter &)>> listeners;
};

// Filled during static initialisation.
Registry &registry()
{
    static Registry all;
    return all;
}

bool sameName(const char *a, const char *b)
{
    return a && b && std::strcmp(a, b) == 0;
}

} // namespace

const std::vector<const Filter *> &Filters()
{
    return registry().inOrder;
}

const Filter *ForCommand(int command)
{
    for (const Filter *filter : Filters())
        if (command != 0 && filter->command == command)
            return filter;
    return nullptr;
}

const Filter *ForStepClass(const char *className)
{
    for (const Filter *filter : Filters())
        if (sameName(filter->stepClass, className))
            return filter;
    return nullptr;
}

void Register(const Filter &filter)
{
    if ((filter.command != 0 && ForCommand(filter.command)) || (filter.stepClass && ForStepClass(filter.stepClass))) {
        qWarning("filterregistry: command %d or step class %s is registered already", filter.command,
                 filter.stepClass ? filter.stepClass : "");
        return;
    }
    Registry &all = registry();
    all.filters.push_back(filter);
    all.inOrder.push_back(&all.filters.back());
    for (const auto &listener : all.listeners)
        listener(all.filters.back());
}

void ForEach(const std::function<void(const Filter &)> &each)
{
    Registry &all = registry();
    for (const Filter *filter : all.inOrder)
        each(*filter);
    all.listeners.push_back(each);
}

Dialog CyclesDialog()
{
    return {.objectName = "CNbrCyclesDlg", .title = "Number of cycles", .resourceId = 11358,
            .positionName = "FilterNbrCyclesDlg"};
}

std::vector<Parameter> CyclesParameters()
{
    return {{.key = "cycles", .label = "Number cycles:", .minimum = 0, .maximum = imagefilters::kMaxCycles,
             .defaultValue = 1}};
}

QString CyclesText(const Values &values)
{
    return QString::asprintf("for %d cycles", values.empty() ? 0 : values.front().number);
}

Values DefaultValues(const Filter &filter)
{
    Values values;
    for (const Parameter &parameter : filter.parameters) {
        Value value;
        value.number = parameter.defaultValue;
        if (parameter.defaultText)
            value.text = QString::fromUtf8(parameter.defaultText);
        values.push_back(value);
    }
    return values;
}

int HeldToRange(const Parameter &parameter, int value)
{
    switch (parameter.kind) {
    case Parameter::Kind::Slider: return std::clamp(value, parameter.minimum, parameter.maximum);
    case Parameter::Kind::Check: return value != 0 ? 1 : 0;
    case Parameter::Kind::RadioPair: return value == 1 ? 1 : 0; // the second option only for 1 itself
    case Parameter::Kind::Choice: return value;
    }
    return value;
}

} // namespace filterregistry
