/*
 * Turns registered descriptions into the texts shown, holds incoming whole numbers to what their
 * parameter allows, and reads or changes an operation's values by key. A text with a nonzero id
 * comes from the string table, otherwise from the literal beside it. The getters and setters for
 * values all rest on one linear search.
 */
#include "libs/imaging/Registration.h"

#include "resources/StringTable.h"

#include <QtGlobal>

#include <algorithm>

namespace registration {

namespace {

// The string table's text of an id, else the literal of a text that has none.
QString textOf(int id, const char *literal)
{
    return id != 0 ? platform::loadString(id) : QString::fromUtf8(literal);
}

} // namespace

QString MenuText(const Menu &menu)
{
    if (menu.textId == 0)
        return QString::fromUtf8(menu.text);
    // A table text "Median" with dotsAdded becomes "&Median...".
    return QLatin1Char('&') + platform::loadString(menu.textId) + (menu.dotsAdded ? QStringLiteral("...") : QString());
}

QString PlainMenuText(const QString &text)
{
    QString plain = text;
    // Every "&" goes, wherever it stands, so "&Sharpen..." ends as "Sharpen".
    plain.remove(QLatin1Char('&'));
    if (plain.endsWith(QLatin1String("...")))
        plain.chop(3);
    return plain;
}

QString MenuCaption(const Menu &menu)
{
    return menu.captionId != 0 ? platform::loadString(menu.captionId) : PlainMenuText(MenuText(menu));
}

QString StepName(const Step &step)
{
    return textOf(step.nameId, step.name);
}

QString DialogTitle(const Dialog &dialog)
{
    return textOf(dialog.titleId, dialog.title);
}

int HeldToRange(const Parameter &parameter, int value)
{
    // Clamping needs minimum <= maximum. A Check takes any nonzero value as 1, so -5 gives 1,
    // while a RadioPair turns 2 into 0. The other kinds pass unchanged.
    switch (parameter.kind) {
    case Parameter::Kind::Integer: return std::clamp(value, parameter.minimum, parameter.maximum);
    case Parameter::Kind::Check: return value != 0 ? 1 : 0;
    case Parameter::Kind::RadioPair: return value == 1 ? 1 : 0; // the second option only for 1 itself
    case Parameter::Kind::Real:
    case Parameter::Kind::Choice:
    case Parameter::Kind::ChoiceText:
    case Parameter::Kind::Plane: return value;
    }
    return value;
}

// Keys are compared by content, not by address, and the first match wins should a key occur twice.
// The pointer is good only until the vector reallocates.
const Value *Values::find(const char *key) const
{
    for (const Value &value : *this)
        if (qstrcmp(value.key, key) == 0)
            return &value;
    return nullptr;
}

Value *Values::find(const char *key)
{
    // as_const selects the const overload; without it this method would call itself without end.
    return const_cast<Value *>(std::as_const(*this).find(key));
}

int Values::number(const char *key) const
{
    const Value *value = find(key);
    // A stored 0 and a missing key look the same to the caller; find tells them apart.
    return value ? value->number : 0;
}

double Values::real(const char *key) const
{
    const Value *value = find(key);
    return value ? value->real : 0.0;
}

QString Values::text(const char *key) const
{
    const Value *value = find(key);
    return value ? value->text : QString();
}

void Values::setNumber(const char *key, int number)
{
    if (Value *value = find(key))
        value->number = number;
}

void Values::setReal(const char *key, double real)
{
    if (Value *value = find(key))
        value->real = real;
}

void Values::setText(const char *key, const QString &text)
{
    if (Value *value = find(key))
        value->text = text;
}

} // namespace registration
