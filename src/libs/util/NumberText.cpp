/*
 * Converts between text and double. Read trims the text and takes the first reading that readIn
 * accepts, trying the locales in the order the caller names; Write keeps to the C form and pads
 * the texts that looksGroupedByAPoint picks out.
 */
#include "libs/util/NumberText.h"

#include <cmath>

namespace numbertext {
namespace {

std::optional<double> readIn(const QLocale &locale, const QString &text)
{
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    // QLocale can also read "inf" and "nan" as numbers, so ok alone is not enough.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> readCForm(const QString &text)
{
    static const QLocale cForm = [] {
        QLocale locale = QLocale::c();
        locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return locale;
    }();
    return readIn(cForm, text);
}

// "1.125" or "-0.645": one to three digits, a point and three more.
bool looksGroupedByAPoint(const QString &text)
{
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Without a point this is -1, which the range test below rejects.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point - start < 1 || point - start > 3 || text.size() - point - 1 != 3)
        return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (i != point && !text.at(i).isDigit())
            return false;
    }
    return true;
}

} // namespace

std::optional<double> Read(const QString &text, Order order, const QLocale &operatorLocale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    switch (order) {
    case Order::CFormOnly:
        return readCForm(trimmed);
    case Order::CFormFirst:
        // Under German, "0,2" fails here and gives 0.2 below, while "1.125" stops here as 1.125,
        // not 1125.
        if (const std::optional<double> value = readCForm(trimmed))
            return value;
        return readIn(operatorLocale, trimmed);
    case Order::OperatorFormFirst:
        if (const std::optional<double> value = readIn(operatorLocale, trimmed))
            return value;
        return readCForm(trimmed);
    }
    return std::nullopt;
}

QString Write(double value)
{
    QString text = QString::number(value, 'g', 15);
    // The added zero leaves the value alone: 1.125 gives "1.1250", while 1000.125 has four digits
    // before the point and stays as it is.
    if (looksGroupedByAPoint(text))
        text += QLatin1Char('0');
    return text;
}

} // namespace numbertext
