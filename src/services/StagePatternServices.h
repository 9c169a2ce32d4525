#pragma once

#include <QString>

#include <climits>
#include <optional>

// The main frame's current stage pattern, as the routine steps, the run over fields and the device
// sequencer read it. The main frame implements the interface (services::MainFrameAs).
namespace services {

// A named grid of stage positions: columns x rows fields, X and Y distances in millimetres as stored.
struct StagePattern
{
    QString name;
    int columns = 1;
    int rows = 1;
    double distanceX = 1.0;
    double distanceY = 1.0;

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
