/*
 * Keeps the registered filters and carries values between a filter's value object and lists of
 * keyed Values. Registration and lookups go to one shared Registry. For the values, refsOf
 * collects pointers to the object's fields by key; ValuesOf reads through them and SetValues
 * writes through them, so the object must outlive the FieldRefs.
 */
#include "libs/imaging/FilterRegistry.h"

#include "libs/imaging/ImageFilters.h"
#include "platform/Serializable.h"

#include <QtGlobal>

namespace filterregistry {
namespace {

using Registry = registration::Registry<Filter>;

} // namespace

FieldRefs &FieldRefs::field(const char *key, int &value)
{
    // One of the two pointers is set in each entry, so asking for a field as the wrong type gives
    // null, just as an unknown key does.
    m_refs.push_back({key, &value, nullptr});
    return *this;
}

FieldRefs &FieldRefs::field(const char *key, QString &value)
{
    m_refs.push_back({key, nullptr, &value});
    return *this;
}

const FieldRefs::Ref *FieldRefs::find(const char *key) const
{
    // Compares the text of the keys, not their addresses; if a key is listed twice, the first
    // entry wins.
    for (const Ref &ref : m_refs)
        if (qstrcmp(ref.key, key) == 0)
            return &ref;
    return nullptr;
}

int *FieldRefs::number(const char *key) const
{
    const Ref *ref = find(key);
    return ref ? ref->number : nullptr;
}

QString *FieldRefs::text(const char *key) const
{
    const Ref *ref = find(key);
    return ref ? ref->text : nullptr;
}

const std::vector<const Filter *> &Filters()
{
    return Registry::instance().all();
}

const Filter *ForCommand(int command)
{
    return Registry::instance().forCommand(command);
}

const Filter *ForStepClass(const char *className)
{
    return Registry::instance().forStepClass(className);
}

void Register(const Filter &filter)
{
    // A refused filter is logged and the program goes on.
    if (!Registry::instance().add(filter))
        qWarning("filterregistry: command %d or step class %s is registered already", filter.menu.command,
                 filter.step.className ? filter.step.className : "");
}

void ForEach(const std::function<void(const Filter &)> &each)
{
    Registry::instance().forEach(each);
}

registration::Dialog CyclesDialog()
{
    return {.objectName = "CNbrCyclesDlg", .title = "Number of cycles", .positionName = "FilterNbrCyclesDlg"};
}

std::vector<Parameter> CyclesParameters()
{
    return {{.key = "cycles", .label = "Number cycles:", .minimum = 0, .maximum = imagefilters::kMaxCycles}};
}

QString CyclesText(const Values &values)
{
    return QString::asprintf("for %d cycles", values.number("cycles"));
}

std::unique_ptr<platform::Serializable> MakeValueObject(const Filter &filter)
{
    return filter.values.make ? filter.values.make() : nullptr;
}

namespace {

FieldRefs refsOf(const Filter &filter, platform::Serializable &object)
{
    FieldRefs refs;
    // Without a lister the refs stay empty, and SetValues then changes nothing.
    if (filter.values.listRefs)
        filter.values.listRefs(object, refs);
    return refs;
}

} // namespace

Values ValuesOf(const Filter &filter, platform::Serializable &object)
{
    const FieldRefs refs = refsOf(filter, object);
    Values values;
    // The parameters decide which values appear and in what order; one without a matching field
    // keeps Value's defaults.
    for (const Parameter &parameter : filter.parameters) {
        Value value{.key = parameter.key};
        if (const int *number = refs.number(parameter.key))
            value.number = *number;
        if (const QString *text = refs.text(parameter.key))
            value.text = *text;
        values.push_back(value);
    }
    return values;
}

void SetValues(const Filter &filter, platform::Serializable &object, const Values &values)
{
    const FieldRefs refs = refsOf(filter, object);
    // Keys the object lacks are skipped, and numbers are written without a range check.
    for (const Value &value : values) {
        if (int *number = refs.number(value.key))
            *number = value.number;
        if (QString *text = refs.text(value.key))
            *text = value.text;
    }
}

Values DefaultValues(const Filter &filter)
{
    const std::unique_ptr<platform::Serializable> object = MakeValueObject(filter);
    // The values are copied out before the temporary object is destroyed.
    return object ? ValuesOf(filter, *object) : Values{};
}

QString Caption(const Filter &filter, platform::Serializable &object)
{
    // The pointer leads into `object`, not into the temporary FieldRefs, so it is still valid on
    // the next line.
    const QString *caption = refsOf(filter, object).text("caption");
    return caption ? *caption : QString();
}

void SetCaption(const Filter &filter, platform::Serializable &object, const QString &caption)
{
    if (QString *text = refsOf(filter, object).text("caption"))
        *text = caption;
}

} // namespace filterregistry
