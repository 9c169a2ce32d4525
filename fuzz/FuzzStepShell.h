// The frame as the steps' parameter texts need it, for the harnesses that make those texts without a
// program around. Without it the steps meet the program's own shell, which, finding no program, reads
// the bitplane names from the profile at each name a text shows: most of a harness's time per input.
#pragma once

#include "routine/commands/StepServices.h"

#include <QString>

#include <cstdlib>

namespace fuzzshell {

class Shell final : public IStepShell
{
public:
    platform::WindowHandle GetMainWindow() const override { return {}; }
    platform::WindowHandle GetResultsWindow() override { return {}; }
    bool SaveImageToFile(const QString &) override { return false; }
    CImageInfo &GetRoutineRestoreImage() override { std::abort(); }
    void OpenDatabaseImage(int) override {}
    int GetOpenCaseImageKey(int) const override { return 0; }
    bool HasCurrentPattern() const override { return true; }
    int GetPatternPositionCount() const override { return 6; }
    int GetPatternPositionCounter() const override { return 2; }
    bool IsDatabaseLoggedOn() const override { return false; }
    bool HasDatabase() const override { return false; }
    int GetOpenCaseCount() const override { return 0; }
    QString GetCaseWord() const override { return {}; }
    bool StoreImageInOpenCase(const CImageInfo &, const MeasureList &) override { return false; }
    bool GetNewCaseFolder(int &) const override { return false; }
    int CreateNewCase(int) override { return 0; }
    QList<int> GetOpenCaseIds() const override { return {}; }
    bool OpenCase(int) override { return false; }
    int CloseAllCases() override { return 1; }
    QString GetBitplaneDisplayName(int index) const override
    {
        return index >= 0 && index <= 15 ? QStringLiteral("P(%1)").arg(index + 1) : QString();
    }
    CPointCountingSettings *GetPointCountingSettings() override { return nullptr; }
    QString GetRoutinesFolder() const override { return {}; }
};

// Called in LLVMFuzzerInitialize, before anything makes a step's text.
inline void install()
{
    static Shell shell;
    StepServices::Install(&shell, nullptr, nullptr);
}

} // namespace fuzzshell
