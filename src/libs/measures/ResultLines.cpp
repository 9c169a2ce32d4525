/*
 * Turns one measurement into worksheet rows, one for each value type it lists. Lines gathers the
 * columns in the order Header names them, so the two must be changed together. ShownValue supplies
 * the rounded numbers when the caller wants the sheet to agree with the display.
 */
#include "libs/measures/ResultLines.h"

#include "libs/measures/Measure.h"

#include <QByteArray>

#include <cmath>

namespace resultlines {

QVariantList Header()
{
    return {QStringLiteral("Name"),     QStringLiteral("Measurement"), QStringLiteral("Field"), QStringLiteral("Step"),
            QStringLiteral("Quantity"), QStringLiteral("Value"),       QStringLiteral("Unit")};
}

double ShownValue(const CMeasure &measure, int type)
{
    // NaN and infinities are returned as they are, without going through text.
    const double value = measure.GetValueInReportUnit(type);
    if (!std::isfinite(value))
        return value;
    // Through the decimal text the operator sees, so 2.675 at two decimals is 2.68 as shown.
    return QByteArray::number(value, 'f', measure.GetValueDecimals(type)).toDouble();
}

QList<QVariantList> Lines(const CMeasure &measure, bool shownDecimals)
{
    // Steps are stored from 0 and shown from 1, so step 0 becomes 1.0. A negative step gives an
    // invalid QVariant, which leaves the column without a value.
    const QVariant step = measure.m_nRoutineStep >= 0 ? QVariant(double(measure.m_nRoutineStep + 1)) : QVariant();
    QList<QVariantList> lines;
    for (int type : measure.GetValueTypes()) {
        const double value = shownDecimals ? ShownValue(measure, type) : measure.GetValueInReportUnit(type);
        lines.append({measure.GetName(), measure.GetMeasureType(), double(measure.m_nFieldNumber), step,
                      measure.GetValueName(type), value, measure.GetReportUnit(type)});
    }
    return lines;
}

} // namespace resultlines
