#pragma once

#include <QString>

#include <cmath>

// Length units: their names, conversions between them and the units results are reported in.
// A unit is known by its type number; every other text (the "pixels" of an uncalibrated image
// included) is unknown (-1) and is never converted.
class Units
{
public:
    enum Type : int {
        Unknown = -1,
        Micrometre = 0,
        Millimetre = 1,
        Metre = 2,
        Thou = 3,
        Inch = 4,
        Centimetre = 5,
    };
    static constexpr int TypeCount = 6;

    // The type of a unit text, compared without case: "µm" (with the micro sign or the Greek mu),
    // "um", "micron(s)", "micrometer(s)"; "mm"; "m"; "thou", "mil"; "inch", "in"; "cm". -1 otherwise.
    static int GetUnitType(const QString &unit);
    // The short name of a type ("µm", "mm", "m", "thou", "inch", "cm"); empty for an unknown type.
    static QString GetUnitName(int type);
    // The name of a type raised to a power: power 2 adds "²", power 3 "³"; empty for an unknown type.
    static QString GetReportUnit(int type, int power);
    // Micrometres in one unit of the type; 0 for an unknown type.
    static double MicrometresPerUnit(int type);
    // A value of the given dimension (power 1 lengths, 2 areas, -1 counts per length, ...) from one
    // unit into another. A value in or into an unknown unit comes back unchanged.
    static double ConvertValue(double value, int fromType, int toType, int power);
    // The range of a length per pixel, a zoom factor or an X/Y ratio that can calibrate: wide
    // enough for any optics and unit, narrow enough that the lengths, areas and volumes derived
    // from such values (and from their products and quotients) stay finite.
    static constexpr double MinCalibration = 1e-12;
    static constexpr double MaxCalibration = 1e12;
    static bool IsValidCalibration(double value)
    {
        return std::isfinite(value) && value >= MinCalibration && value <= MaxCalibration;
    }
    // A length per pixel in `unit` that an image can have: from 1e-12 m (a picometre) to 1 m per
    // pixel; in a unit that is no known length, from 1e-12 to 1e12 of it. A typing slip such as
    // "1e300" or "1e-320" gives a value outside and is refused.
    static bool IsPhysicalPixelSize(double unitsPerPixel, const QString &unit);

    // The unit results are reported in: -1 for "the unit of the calibration", else a type.
    // Anything outside the types is taken as -1.
    static void SetPrefferedUnit(int type);
    static int GetPrefferedUnit();
    // The unit a value measured in `type` is reported in: the preferred unit when one is set and
    // `type` is known, else `type` itself.
    static int GetPrefferedUnit(int type);

    // A number for the operator, in the user's locale, with that many decimals (0..10).
    static QString ValueToString(double value, int decimals);
};
