#pragma once

// Small pieces the measurement kinds share; not for use outside this library.

#include <QPoint>
#include <QPointF>

#include <limits>

class CMeasure;

namespace platform {
class Archive;
}

namespace measuredetail {

// The value a measurement gives for a type it does not have or before it is placed.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An image point in the measurement's calibrated units, so that pixels that are not square do not
// distort lengths.
QPointF calibrated(const CMeasure &measure, const QPoint &point);

// Stores the drawing phase of a two-step measurement, or reads it back. A stored phase outside
// 0..last marks a damaged record; `kind` names the measurement in the error ("angle phase 7").
void serializePhase(platform::Archive &archive, int &phase, int last, const char *kind);

} // namespace measuredetail
