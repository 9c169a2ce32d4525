#include "libs/util/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using numbertext::Order;

namespace {

const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kFrench(QLocale::French, QLocale::France);

} // namespace

// The same texts in each order and language: the C form takes no group separator, the operator's form
// is read where the order and the language say. (Expected values by reading the texts by hand: German
// groups with a point and writes a decimal comma, French groups with a narrow no-break space.)
TEST(NumberTextTest, ReadsEachOrderInEachLanguage)
{
    struct Case
    {
        Order order;
        const QLocale *language;
        const char *text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {Order::CFormOnly, &kGerman, "0.645", 0.645},
        {Order::CFormOnly, &kGerman, " 2.5 ", 2.5},
        {Order::CFormOnly, &kGerman, "1.000", 1.0},
        {Order::CFormOnly, &kGerman, "0,645", std::nullopt},
        {Order::CFormOnly, &kGerman, "25,125", std::nullopt},
        {Order::CFormOnly, &kGerman, "1,234.5", std::nullopt},
        {Order::CFormOnly, &kGerman, "inf", std::nullopt},
        {Order::CFormOnly, &kGerman, "", std::nullopt},
        {Order::CFormFirst, &kGerman, "1.500", 1.5},
        {Order::CFormFirst, &kGerman, "0,2", 0.2},
        {Order::CFormFirst, &kGerman, "25,125", 25.125},
        {Order::CFormFirst, &kGerman, "1.234,5", 1234.5},
        {Order::CFormFirst, &kGerman, "0,2 mm", std::nullopt},
        {Order::CFormFirst, &kFrench, "1\u202F234,5", 1234.5},
        {Order::CFormFirst, &kFrench, "1.234,5", std::nullopt},
        {Order::OperatorFormFirst, &kGerman, "1.000", 1000.0},
        {Order::OperatorFormFirst, &kGerman, "0,645", 0.645},
        {Order::OperatorFormFirst, &kGerman, "25,125", 25.125},
        {Order::OperatorFormFirst, &kGerman, "12,5", 12.5},
        {Order::OperatorFormFirst, &kGerman, "12.5", 12.5},
        {Order::OperatorFormFirst, &kGerman, "10.0", 10.0},
        {Order::OperatorFormFirst, &kGerman, "0.6450", 0.645},
        {Order::OperatorFormFirst, &kGerman, "1e+20", 1e20},
        {Order::OperatorFormFirst, &kFrench, "1\u202F000", 1000.0},
        {Order::OperatorFormFirst, &kFrench, "1.000", 1.0},
        {Order::OperatorFormFirst, &kFrench, "0,645", 0.645},
        {Order::OperatorFormFirst, &kFrench, "nan", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.order) << " " << c.language->name().toStdString() << " \"" << c.text << "\"");
        const std::optional<double> read = numbertext::Read(QString::fromUtf8(c.text), c.order, *c.language);
        ASSERT_EQ(read.has_value(), c.value.has_value());
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *c.value);
        }
    }
}

// What Write gives reads back as the same number in every order and language, also where a point
// groups thousands; the C form is kept otherwise.
TEST(NumberTextTest, WrittenTextsReadTheSameEverywhere)
{
    const std::pair<double, const char *> cases[] = {
        {25.125, "25.1250"}, {0.645, "0.6450"}, {-1.125, "-1.1250"}, {123.456, "123.4560"}, {1234.567, "1234.567"},
        {1000.0, "1000"},    {12.5, "12.5"},    {0.1, "0.1"},        {1e20, "1e+20"},       {1.0 / 3.0, "0.333333333333333"},
    };
    for (const auto &[value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(numbertext::Write(value), QString::fromLatin1(text));
        for (const QLocale &language : {kGerman, kFrench, QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
            for (Order order : {Order::CFormOnly, Order::CFormFirst, Order::OperatorFormFirst}) {
                const std::optional<double> read = numbertext::Read(numbertext::Write(value), order, language);
                ASSERT_TRUE(read.has_value()) << language.name().toStdString();
                EXPECT_EQ(*read, QString::fromLatin1(text).toDouble()) << language.name().toStdString();
            }
        }
    }
}
