#pragma once

#include <QList>
#include <QVariant>

class CMeasure;

// The lines a measurement's results take in the worksheets the library fills (the results window's
// export and the spreadsheet mode's own sheet): one line per value the measurement gives, in the
// columns of Header().
namespace resultlines {

// "Name", "Measurement", "Field", "Step", "Quantity", "Value", "Unit".
QVariantList Header();

// One line per value: name, kind, field, routine step (1-based; empty outside a routine), quantity,
// value in the report unit and unit. With shownDecimals each value is rounded to the decimals the
// program shows it with; a value that cannot be computed stays NaN (an empty cell).
QList<QVariantList> Lines(const CMeasure &measure, bool shownDecimals);

// The value in the report unit, rounded to the decimals it is shown with.
double ShownValue(const CMeasure &measure, int type);

} // namespace resultlines
