#pragma once

#include <QString>

#include <functional>

class CModuleVersion;

// Helpers of the routine variables that the steps share.
namespace routinevariables {

// A value as the expanded texts show it: "%d" when it is a whole number within 32 bits, else "%.4f".
QString FormatValue(double value);

// The integer at the start of a text, as the flow steps compare operands: leading blanks and a sign
// allowed, 0 when the text does not begin with a number, held to the 32-bit range.
int LeadingInteger(const QString &text);

// The number at the start of a text (leading blanks allowed, a point as decimal separator); 0 when
// the text does not begin with a number.
double LeadingDouble(const QString &text);

// The value of a "Set variable" expression, or why it has none.
struct ExpressionValue
{
    bool ok = false;
    double value = 0.0;
    QString error; // the reason, for the "Failed to set variable" message
};

// Evaluates an expression of numbers (C form, a point as decimal separator), + - * /, signs and
// parentheses, whose other words ("#Count", "$Yes", "%counter%") `expand` turns into numbers. A number
// alone is taken as it is; a word that does not give a number alone, a division by zero, a result
// that is not finite (NaN, infinities, overflow) and anything that is no such expression are refused.
ExpressionValue EvaluateExpression(const QString &expression, const std::function<QString(const QString &)> &expand);

// A double as a 32-bit integer by truncation; false for a value that is no number or out of range.
bool TruncateToInt(double value, int *result);

// What "$Version" stands for: major.minor of the product version, then "r" and the third number of
// the file version when that is not 0; "Unknown" without a version.
QString VersionText(const CModuleVersion *version);

} // namespace routinevariables
