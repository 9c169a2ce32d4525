#pragma once

#include <QtGlobal>

class CCmdObject;
class CImageInfo;

namespace services {
class IStatusProgress;
}

// Shows a step's name with the status bar's progress while its library work runs on a large image,
// unless the bar already shows a longer work (a run over fields); the bar goes when the step is done.
class StepProgress
{
public:
    // Steps on images at least this large show their progress: their library work takes more than a
    // moment there.
    static constexpr qint64 MinimumPixels = 2'000'000;

    StepProgress(const CCmdObject &step, const CImageInfo *image);
    ~StepProgress();
    StepProgress(const StepProgress &) = delete;
    StepProgress &operator=(const StepProgress &) = delete;

private:
    services::IStatusProgress *m_progress = nullptr;
};
