#pragma once

#include <QString>

#include <climits>
#include <optional>

// The main frame's current stage pattern, as the routine steps, the run over fields and the device
// sequencer read it. The main frame implements the interface (services::MainFrameAs).
namespace services {

// The size of the camera's field on the specimen, as the calibration in use gives it.
struct FieldOfView
{
    double widthMm = 0.0;
    double heightMm = 0.0;
    QString text; // "825.6 x 619.2 µm": width and height in the calibration's unit
};

// A named grid of stage positions: columns x rows fields, X and Y distances in millimetres as stored.
struct StagePattern
{
    QString name;
    int columns = 1;
    int rows = 1;
    double distanceX = 1.0;
    double distanceY = 1.0;
    // The distances are to be one field of view; when no calibration gives it they are the ones
    // stored before.
    bool equalToFieldOfView = false;
    bool fieldOfViewUnknown = false;

    // The number of positions, at most the largest int.
    int positions() const;
};

class IStagePatternServices
{
public:
    // The current pattern; none when no pattern is selected.
    virtual std::optional<StagePattern> GetCurrentStagePattern() const = 0;
    // The position of the current pattern at which the stage stands: 0 at the start position, k after
    // the k-th move to the next position ("#PatternPosition").
    virtual int GetPatternPositionCounter() const = 0;

protected:
    ~IStagePatternServices() = default;
};

inline int StagePattern::positions() const
{
    if (columns <= 0 || rows <= 0)
        return 0;
    const qint64 product = qint64(columns) * qint64(rows);
    return product > qint64(INT_MAX) ? INT_MAX : int(product);
}

} // namespace services
