#pragma once

#include <QtGlobal>

// The motorised XY stage and focus drive of the simulated microscope, in millimetres. Motion takes
// time: a move travels in a straight line at the stage speed, a jog or a focus drive runs at its
// speed until stopped, and no axis ever leaves its travel range. Every query and order is given
// the time (milliseconds of a monotonic clock), so the model is the same in the program and in
// tests that step the clock by hand.
class CSimulatedStage
{
public:
    struct Position
    {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
    };
    struct Range
    {
        double minimum = 0.0;
        double maximum = 0.0;
    };

    CSimulatedStage();

    void SetTravel(Range x, Range y, Range z);
    Range GetTravelX() const { return m_x.range; }
    Range GetTravelY() const { return m_y.range; }
    Range GetTravelZ() const { return m_z.range; }
    // Speed of a move, millimetres per second (at least 0.001).
    void SetMoveSpeed(double millimetresPerSecond);
    double GetMoveSpeed() const { return m_moveSpeed; }

    Position GetPosition(qint64 now) const;
    // Puts the stage there at once (start-up, tests); clamped to the travel.
    void SetPosition(const Position &position, qint64 now);

    // Starts a move of X and Y to the target and returns how long it takes. A target beyond the
    // travel is cut to it; withinTravel tells whether it was.
    qint64 StartMove(double x, double y, qint64 now, bool &withinTravel);
    // The move ends at its target (its time is up, or the device finishes it).
    void FinishMove(qint64 now);
    // The move stops where the stage is now, short of its target.
    void AbortMove(qint64 now);
    // Runs X and Y at the speeds (mm/s; signed) until StopXY, or until an axis meets its end.
    void StartJog(double speedX, double speedY, qint64 now);
    void StopXY(qint64 now);
    // Runs Z at the speed (mm/s; signed) until StopZ.
    void StartFocusDrive(double speedZ, qint64 now);
    void StopZ(qint64 now);
    // Puts Z there at once, within its travel (the end of a focus run).
    void SetZ(double z, qint64 now);

    bool IsMovingXY(qint64 now) const;
    bool IsMovingZ(qint64 now) const;

private:
    // One axis: at origin at time start, running at velocity, stopping at target (when it has one)
    // or at the end of the travel.
    struct Axis
    {
        Range range;
        double origin = 0.0;
        double velocity = 0.0;
        qint64 start = 0;
        bool hasTarget = false;
        double target = 0.0;

        double at(qint64 now) const;
        void stop(qint64 now);
        void runTo(double position, double speed, qint64 now);
    };

    Axis m_x;
    Axis m_y;
    Axis m_z;
    double m_moveSpeed = 10.0;
};
