#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// Numbers the program keeps as text: in the profile, Config.ini and routine records. The program
// writes them in the C form; older versions wrote some in the operator's form ("0,645", "1.000" for
// a thousand under German), and routine texts may be typed in either.
//
// The C form is read without group separators: the C locale takes ',' as one, so that "0,645" would
// be 645 and "25,125" 25125.
namespace numbertext {

enum class Order {
    // A store that has always held the C form: that alone.
    CFormOnly,
    // The C form, else the operator's form: numbers of routine texts, which mean the same on every
    // workstation, in a record an older version kept as the operator typed it ("0,2").
    CFormFirst,
    // The operator's form, else the C form: a store that older versions wrote in the operator's form
    // ("1.000" is a thousand under German). Write such a store with Write, whose texts no language
    // reads otherwise.
    OperatorFormFirst,
};

// The finite number the text holds (blanks around it allowed); none for anything else.
std::optional<double> Read(const QString &text, Order order, const QLocale &operatorLocale = QLocale());

// The C form with up to 15 significant digits. A text that a language grouping with a point would read
// as a whole number ("1.125", "0.645") gets a fourth decimal ("1.1250"), so that it reads the same
// operator's form first, also in older versions.
QString Write(double value);

} // namespace numbertext
