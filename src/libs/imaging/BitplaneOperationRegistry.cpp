/*
 * Gives the rest of the program its access to the shared registry of bitplane operations and
 * derives values from an operation's description. Registration, the lookups by command and step
 * class, and the listing all go to one Registry instance, so a lookup finds just what was
 * registered before it. The other functions keep no state: they build a new step's values, turn
 * plane keys into bit masks, and convert indices and sizes to the operators' numbers or to display
 * names.
 */
#include "libs/imaging/BitplaneOperationRegistry.h"

#include "libs/imaging/BitplaneOperators.h"

#include <QtGlobal>

#include <cmath>
#include <iterator>
#include <limits>

namespace bitplaneoperations {
namespace {

using Registry = registration::Registry<BitplaneOperation>;

int planesOf(const std::vector<const char *> &keys, const Values &values)
{
    int mask = 0;
    // PlaneBit gives 0 for an index outside 0..15, so a destination of -1 adds no plane. Keys
    // holding 0 and 3 give 1 | 8 = 9.
    for (const char *key : keys)
        mask |= PlaneBit(values.number(key));
    return mask;
}

} // namespace

const std::vector<const BitplaneOperation *> &Operations()
{
    return Registry::instance().all();
}

const BitplaneOperation *ForCommand(int command)
{
    return Registry::instance().forCommand(command);
}

const BitplaneOperation *ForDialogClass(const char *dialogClass)
{
    // Without the null checks a null class name would match an operation that has no dialog, since
    // qstrcmp treats two nulls as equal.
    for (const BitplaneOperation *operation : Operations())
        if (dialogClass && operation->dialog.objectName && qstrcmp(operation->dialog.objectName, dialogClass) == 0)
            return operation;
    return nullptr;
}

const BitplaneOperation *ForStepClass(const char *className)
{
    return Registry::instance().forStepClass(className);
}

void Register(const BitplaneOperation &operation)
{
    if (!Registry::instance().add(operation))
        qWarning("bitplaneoperations: command %d or step class %s is registered already", operation.menu.command,
                 operation.step.className ? operation.step.className : "");
}

void ForEach(const std::function<void(const BitplaneOperation &)> &each)
{
    Registry::instance().forEach(each);
}

Values DefaultValues(const BitplaneOperation &operation)
{
    Values values;
    for (const RecordLevel &level : operation.record) {
        for (const RecordField &field : level.fields) {
            // A field with parts yields one value per part, each with the field's default; its own
            // key names no value and is left out.
            if (field.parts.empty()) {
                values.push_back({.key = field.key, .number = field.number, .real = field.real});
                continue;
            }
            for (const char *part : field.parts)
                values.push_back({.key = part, .number = field.number, .real = field.real});
        }
    }
    return values;
}

QString Refusal(const BitplaneOperation &operation, const Values &values)
{
    return operation.refuses ? operation.refuses(values) : QString();
}

int ShownPlanes(const BitplaneOperation &operation, const Values &values)
{
    return planesOf(operation.shows, values);
}

int HiddenPlanes(const BitplaneOperation &operation, const Values &values)
{
    return planesOf(operation.hides, values);
}

int ToPlane(int index)
{
    // The largest int is caught first because adding 1 would overflow; -1 still lies outside 1..16
    // and, unlike 0, does not mean "clear".
    return index < std::numeric_limits<int>::max() ? index + 1 : -1;
}

int PlaneBit(int index)
{
    return index >= 0 && index < 16 ? 1 << index : 0;
}

QString KernelName(int kernel)
{
    static const char *const names[] = {"3x3 rectangular", "3x3 hexagonal", "5x5 octagon",
                                        "3x3 cross",       "1x3 horizontal", "1x3 vertical"};
    // A kernel added to the operators stops the build here until it has a name, so the range check
    // below cannot index past the array.
    static_assert(std::size(names) == CBitplaneOperators::KernelCount);
    return kernel >= 0 && kernel < CBitplaneOperators::KernelCount ? QString::fromLatin1(names[kernel]) : QString();
}

QString LogicalOperatorName(int operation)
{
    static const char *const names[] = {"OR", "AND", "XOR", "NOR", "NAND", "NXOR", "Minus"};
    return operation >= 0 && operation < int(std::size(names)) ? QString::fromLatin1(names[operation]) : QString();
}

int CyclesForSize(double size, double pixelWidth)
{
    // Written as a negated comparison so that a NaN width also gives 0.
    if (!(pixelWidth > 0.0) || !std::isfinite(size / pixelWidth))
        return 0;
    // For example, size 10 with pixel width 2 gives 6.25, hence 6 cycles.
    const double cycles = size / pixelWidth * 1.25;
    // Beyond the operators' range the count is refused there rather than wrapped here.
    return cycles >= 2147483647.0 ? 2147483647 : cycles <= -2147483648.0 ? -1 : int(std::trunc(cycles));
}

QString LimitUnitName(int unit)
{
    static const char *const names[] = {"pixels", "inch", "thou", "mm", "cm", "\u00b5m", "m"};
    static_assert(std::size(names) == LimitUnitCount);
    // The micro sign takes two bytes in UTF-8, which fromLatin1 would turn into two characters.
    return unit >= 0 && unit < LimitUnitCount ? QString::fromUtf8(names[unit]) : QString();
}

} // namespace bitplaneoperations
