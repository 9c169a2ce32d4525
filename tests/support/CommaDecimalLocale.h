#pragma once

// A workstation's language that writes a decimal comma, for the scope of a test: Qt's default locale,
// and the C library's numbers (LC_NUMERIC) too, as a program started under LANG=de_DE.UTF-8 (or
// fr_FR.UTF-8) has them (QApplication sets the C library's locale from the environment). German groups
// thousands with a point ("1.000"), French with a narrow no-break space. Both are put back when the
// guard goes. scripts/setup-deps makes the locales; without them the test fails, as it would prove
// nothing.
//
//   CommaDecimalLocale german;
//   CommaDecimalLocale french(QLocale::French);
//   ... a number the program writes or reads ...

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

class CommaDecimalLocale
{
public:
    explicit CommaDecimalLocale(QLocale::Language language = QLocale::German)
        : m_qt(QLocale())
        , m_numeric(std::setlocale(LC_NUMERIC, nullptr))
    {
        const bool french = language == QLocale::French;
        QLocale::setDefault(french ? QLocale(QLocale::French, QLocale::France) : QLocale(QLocale::German, QLocale::Germany));
        const char *name = french ? "fr_FR.UTF-8" : "de_DE.UTF-8";
        if (!std::setlocale(LC_NUMERIC, name)) {
            ADD_FAILURE() << "the C library has no locale " << name << " (scripts/setup-deps makes it)";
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
