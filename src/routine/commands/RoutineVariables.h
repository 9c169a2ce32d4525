#pragma once

#include <QString>

#include <functional>

class CModuleVersion;

// Helpers of the routine variables that the steps share.
namespace routinevariables {

// A value as the expanded texts show it: "%d" when it is a whole number within 32 bits, else "%.4f".
QString FormatValue(double value);

// How deep the parentheses of a "Set variable" expression may nest.
constexpr int MaxExpressionNesting = 256;

// The integer at the start of a text, as the flow steps compare operands: leading blanks and a sign
// allowed, 0 when the text does not begin with a number, held to the 32-bit range.
int LeadingInteger(const QString &text);

// The decimal number at the start of a text in the C form (leading blanks allowed, a point as decimal
// separator, whatever the locale); 0 when the text does not begin with a number.
double LeadingDouble(const QString &text);

// A decimal number alone in the text, in the C form whatever the locale (blanks around it allowed;
// "inf" and "nan" are read too, for callers to refuse); false for any other text.
bool NumberAlone(const QString &text, double *value);

// The value of a "Set variable" expression, or why it has none.
struct ExpressionValue
{
    bool ok = false;
    double value = 0.0;
    QString error; // the reason, for the "Failed to set variable" message
};

// Evaluates an expression of decimal numbers (C form, a point as decimal separator, whatever the
// locale), + - * /, signs and parentheses nested at most MaxExpressionNesting deep, whose other words
// ("#Count", "$Yes", "%counter%") `expand` turns into numbers. A number alone is taken as it is; a
// word that does not give a number alone, a division by zero, a result that is not finite (NaN,
// infinities, overflow), deeper parentheses and anything that is no such expression are refused.
ExpressionValue EvaluateExpression(const QString &expression, const std::function<QString(const QString &)> &expand);

// A double as a 32-bit integer by truncation; false for a value that is no number or out of range.
bool TruncateToInt(double value, int *result);

// What "$Version" stands for: major.minor of the product version, then "r" and the third number of
// the file version when that is not 0; "Unknown" without a version.
QString VersionText(const CModuleVersion *version);

} // namespace routinevariables
