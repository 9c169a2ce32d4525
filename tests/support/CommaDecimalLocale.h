#pragma once

// A German workstation's language for the scope of a test: Qt's default locale German, and the C
// library's numbers (LC_NUMERIC) German too, as a program started under LANG=de_DE.UTF-8 has them
// (QApplication sets the C library's locale from the environment). Both are put back when the guard
// goes. scripts/setup-deps makes the locale; without it the test fails, as it would prove nothing.
//
//   CommaDecimalLocale german;
//   ... a number the program writes or reads ...

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
        : m_qt(QLocale())
        , m_numeric(std::setlocale(LC_NUMERIC, nullptr))
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            ADD_FAILURE() << "the C library has no locale de_DE.UTF-8 (scripts/setup-deps makes it)";
            return;
        }
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 1.5);
        EXPECT_STREQ(printed, "1,5") << "the C library does not write a decimal comma";
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_NUMERIC, m_numeric.c_str());
        QLocale::setDefault(m_qt);
    }
    CommaDecimalLocale(const CommaDecimalLocale &) = delete;
    CommaDecimalLocale &operator=(const CommaDecimalLocale &) = delete;

private:
    QLocale m_qt;
    std::string m_numeric;
};
