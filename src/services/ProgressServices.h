#pragma once

#include <QString>

namespace services {

// The progress bar of the main window's status bar, for work that takes more than a moment: routine
// runs over fields and long routine steps. The caption goes to the message line beside the bar.
class IStatusProgress
{
public:
    // Shows or hides the bar; showing starts it over (range 0..100, step 1, position 0) with the
    // caption. The shown state before.
    virtual bool ShowProgress(bool show, const QString &caption) = 0;
    virtual bool IsProgressShown() const = 0;
    virtual void SetProgressRange(int upper) = 0;
    virtual void SetProgressPos(int position) = 0;
    virtual void OffsetProgressPos(int amount) = 0;
    virtual void SetProgressStep(int step) = 0;
    virtual void StepProgress() = 0;
    // Fills the bar and holds it there a moment, so the end can be seen.
    virtual void CompleteProgress() = 0;
    // A new caption for the bar shown (the message line).
    virtual void SetProgressCaption(const QString &caption) = 0;

protected:
    ~IStatusProgress() = default;
};

// Offered by the main window that has the status bar.
class IProgressServices
{
public:
    // Null before the status bar exists and after it is gone.
    virtual IStatusProgress *GetStatusProgress() = 0;

protected:
    ~IProgressServices() = default;
};

} // namespace services
