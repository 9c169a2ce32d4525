/*
 * Works out the position of three independent axes from a formula instead of stepping them: an
 * order stores an origin, a start time and a velocity, and a query evaluates them for the time it
 * is given without changing anything. Each new order first settles the position reached so far, so
 * the times passed in should not run backwards. Nothing here signals the end of a move; the caller
 * settles it with FinishMove or AbortMove.
 */
#include "libs/devices/SimulatedStage.h"

#include <algorithm>
#include <cmath>

namespace {

double clampTo(double value, const CSimulatedStage::Range &range)
{
    return std::clamp(value, range.minimum, range.maximum);
}

} // namespace

double CSimulatedStage::Axis::at(qint64 now) const
{
    // A time before the start counts as zero, so an axis never runs backwards; the division gives
    // seconds, to match the velocity.
    const double elapsed = std::max<qint64>(now - start, 0) / 1000.0;
    double position = origin + velocity * elapsed;
    // From 2 mm at 10 mm/s towards 5 mm, 400 ms would give 6 mm, which is cut to 5.
    if (hasTarget && ((velocity > 0.0 && position > target) || (velocity < 0.0 && position < target)))
        position = target;
    return clampTo(position, range);
}

void CSimulatedStage::Axis::stop(qint64 now)
{
    // Taken first, because at() still needs the old velocity, start and target.
    origin = at(now);
    velocity = 0.0;
    start = now;
    hasTarget = false;
}

void CSimulatedStage::Axis::runTo(double position, double speed, qint64 now)
{
    origin = at(now);
    start = now;
    target = position;
    hasTarget = true;
    velocity = position > origin ? speed : (position < origin ? -speed : 0.0);
}

CSimulatedStage::CSimulatedStage()
{
    // A stage of 100 x 75 mm travel and a focus drive of 20 mm, as on an upright microscope.
    SetTravel({0.0, 100.0}, {0.0, 75.0}, {0.0, 20.0});
}

void CSimulatedStage::SetTravel(Range x, Range y, Range z)
{
    m_x.range = x;
    m_y.range = y;
    m_z.range = z;
    m_x.origin = clampTo(m_x.origin, x);
    m_y.origin = clampTo(m_y.origin, y);
    m_z.origin = clampTo(m_z.origin, z);
}

void CSimulatedStage::SetMoveSpeed(double millimetresPerSecond)
{
    // StartMove divides by this speed, so it must stay above zero.
    m_moveSpeed = std::isfinite(millimetresPerSecond) ? std::max(millimetresPerSecond, 0.001) : 10.0;
}

CSimulatedStage::Position CSimulatedStage::GetPosition(qint64 now) const
{
    return {m_x.at(now), m_y.at(now), m_z.at(now)};
}

void CSimulatedStage::SetPosition(const Position &position, qint64 now)
{
    for (auto [axis, value] : {std::pair{&m_x, position.x}, std::pair{&m_y, position.y}, std::pair{&m_z, position.z}}) {
        axis->stop(now);
        axis->origin = clampTo(value, axis->range);
    }
}

qint64 CSimulatedStage::StartMove(double x, double y, qint64 now, bool &withinTravel)
{
    const double targetX = clampTo(x, m_x.range);
    const double targetY = clampTo(y, m_y.range);
    withinTravel = targetX == x && targetY == y;
    const double fromX = m_x.at(now);
    const double fromY = m_y.at(now);
    const double distance = std::hypot(targetX - fromX, targetY - fromY);
    // Returning here also avoids dividing by a zero distance below.
    if (distance <= 0.0) {
        m_x.stop(now);
        m_y.stop(now);
        return 0;
    }
    // One straight line: each axis at its share of the speed.
    m_x.runTo(targetX, m_moveSpeed * std::abs(targetX - fromX) / distance, now);
    // Both axes arrive together: 30 mm by 40 mm at 10 mm/s is 50 mm of path, so X runs at 6 mm/s,
    // Y at 8, for 5000 ms.
    m_y.runTo(targetY, m_moveSpeed * std::abs(targetY - fromY) / distance, now);
    return qint64(std::ceil(distance / m_moveSpeed * 1000.0));
}

void CSimulatedStage::FinishMove(qint64 now)
{
    for (Axis *axis : {&m_x, &m_y}) {
        // Read before stop() clears the target; an axis without one, as in a jog, stays where it
        // is.
        const double target = axis->hasTarget ? axis->target : axis->at(now);
        axis->stop(now);
        axis->origin = clampTo(target, axis->range);
    }
}

void CSimulatedStage::AbortMove(qint64 now)
{
    StopXY(now);
}

void CSimulatedStage::StartJog(double speedX, double speedY, qint64 now)
{
    m_x.stop(now);
    m_y.stop(now);
    // No target is set, so only a stop, a new order or the end of the travel ends the run.
    m_x.velocity = std::isfinite(speedX) ? speedX : 0.0;
    m_y.velocity = std::isfinite(speedY) ? speedY : 0.0;
}

void CSimulatedStage::StopXY(qint64 now)
{
    m_x.stop(now);
    m_y.stop(now);
}

void CSimulatedStage::StartFocusDrive(double speedZ, qint64 now)
{
    m_z.stop(now);
    m_z.velocity = std::isfinite(speedZ) ? speedZ : 0.0;
}

void CSimulatedStage::StopZ(qint64 now)
{
    m_z.stop(now);
}

void CSimulatedStage::SetZ(double z, qint64 now)
{
    m_z.stop(now);
    m_z.origin = clampTo(z, m_z.range);
}

bool CSimulatedStage::IsMovingXY(qint64 now) const
{
    const auto moving = [now](const Axis &axis) {
        if (axis.velocity == 0.0)
            return false;
        const double position = axis.at(now);
        // Velocity stays set after arrival, so the position decides; exact comparison works
        // because at() returns the target itself once it is passed.
        if (axis.hasTarget && position == axis.target)
            return false;
        // An axis that ran into the end of its travel stands.
        return !((axis.velocity > 0.0 && position >= axis.range.maximum)
                 || (axis.velocity < 0.0 && position <= axis.range.minimum));
    };
    return moving(m_x) || moving(m_y);
}

bool CSimulatedStage::IsMovingZ(qint64 now) const
{
    if (m_z.velocity == 0.0)
        return false;
    const double position = m_z.at(now);
    // Z is never given a target, so only the end of its travel makes a running drive stand.
    return !((m_z.velocity > 0.0 && position >= m_z.range.maximum)
             || (m_z.velocity < 0.0 && position <= m_z.range.minimum));
}
