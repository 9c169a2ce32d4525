/*
 * Recognises unit names, converts values between units and holds the unit that results are
 * reported in. GetUnitType turns a text into the type number the other methods take; numbers
 * outside the table count as unknown. The preferred unit is a single atomic shared by the whole
 * process, so threads may set and read it at the same time.
 */
#include "libs/util/Units.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace {

// Indexed by Units::Type, so the order must follow the enum and a new unit needs its entry at the
// matching place.
constexpr std::array<double, Units::TypeCount> kMicrometres = {1.0, 1000.0, 1.0e6, 25.4, 25400.0,
                                                               10000.0};

std::atomic<int> g_preferredUnit{Units::Unknown};

bool isKnown(int type)
{
    return type >= 0 && type < Units::TypeCount;
}

} // namespace

int Units::GetUnitType(const QString &unit)
{
    // Lower-casing makes "M" a metre and "MM" a millimetre.
    const QString text = unit.trimmed().toLower();
    if (text.isEmpty())
        return Unknown;
    // The micro sign (U+00B5) and the Greek small mu (U+03BC) are both typed for micrometres.
    if (text == QStringLiteral("\u00B5m") || text == QStringLiteral("\u03BCm") || text == QLatin1String("um")
        || text == QLatin1String("micron") || text == QLatin1String("microns")
        || text == QLatin1String("micrometer") || text == QLatin1String("micrometers")
        || text == QLatin1String("micrometre") || text == QLatin1String("micrometres"))
        return Micrometre;
    if (text == QLatin1String("mm") || text == QLatin1String("millimeter") || text == QLatin1String("millimetre"))
        return Millimetre;
    if (text == QLatin1String("m") || text == QLatin1String("meter") || text == QLatin1String("metre"))
        return Metre;
    if (text == QLatin1String("thou") || text == QLatin1String("mil") || text == QLatin1String("mils"))
        return Thou;
    if (text == QLatin1String("inch") || text == QLatin1String("in") || text == QLatin1String("inches"))
        return Inch;
    if (text == QLatin1String("cm") || text == QLatin1String("centimeter") || text == QLatin1String("centimetre"))
        return Centimetre;
    return Unknown;
}

QString Units::GetUnitName(int type)
{
    switch (type) {
    case Micrometre:
        return QStringLiteral("\u00B5m");
    case Millimetre:
        return QStringLiteral("mm");
    case Metre:
        return QStringLiteral("m");
    case Thou:
        return QStringLiteral("thou");
    case Inch:
        return QStringLiteral("inch");
    case Centimetre:
        return QStringLiteral("cm");
    default:
        return {};
    }
}

QString Units::GetReportUnit(int type, int power)
{
    QString name = GetUnitName(type);
    if (name.isEmpty())
        return name;
    // Other powers, such as 1 or -1, leave the plain name.
    if (power == 2)
        name += QChar(0x00B2);
    else if (power == 3)
        name += QChar(0x00B3);
    return name;
}

double Units::MicrometresPerUnit(int type)
{
    return isKnown(type) ? kMicrometres[std::size_t(type)] : 0.0;
}

double Units::ConvertValue(double value, int fromType, int toType, int power)
{
    if (!isKnown(fromType) || !isKnown(toType) || fromType == toType || power == 0)
        return value;
    // The length factor is raised to the dimension: 2 mm² to µm² is 2 × 1000² = 2,000,000, and 5
    // per mm with power -1 is 0.005 per µm.
    const double factor = kMicrometres[std::size_t(fromType)] / kMicrometres[std::size_t(toType)];
    return value * std::pow(factor, power);
}

void Units::SetPrefferedUnit(int type)
{
    g_preferredUnit = isKnown(type) ? type : int(Unknown);
}

int Units::GetPrefferedUnit()
{
    return g_preferredUnit;
}

int Units::GetPrefferedUnit(int type)
{
    if (!isKnown(type))
        return Unknown;
    // Read once, so the value tested is the value returned even if another thread changes the
    // setting in between.
    const int preferred = g_preferredUnit;
    return isKnown(preferred) ? preferred : type;
}

QString Units::ValueToString(double value, int decimals)
{
    // Decimals outside 0 to 10 are clamped: 12 gives 10, -1 gives 0.
    return QLocale().toString(value, 'f', std::clamp(decimals, 0, 10));
}

bool Units::IsPhysicalPixelSize(double unitsPerPixel, const QString &unit)
{
    // Turns away NaN, infinities, zero and negative numbers before any conversion.
    if (!IsValidCalibration(unitsPerPixel))
        return false;
    const int type = GetUnitType(unit);
    const double size = type == Unknown ? unitsPerPixel : ConvertValue(unitsPerPixel, type, Metre, 1);
    // The limit depends on the unit: 2000 mm per pixel becomes 2 m and is refused, while 2000 of
    // an unknown unit is accepted.
    const double largest = type == Unknown ? 1e12 : 1.0;
    return size >= 1e-12 && size <= largest;
}
