#pragma once

#include "libs/bitplanes/ThresholdParams.h"
#include "routine/commands/CmdObject.h"

#include <array>

// The threshold steps (category "Threshold"): they turn the current image into bitplanes through the
// active image view, and complete at once. Levels and limits outside 0..255 (a damaged file) reach the
// view held to that range; a destination outside bitplanes 1..16 stops the run with a request to choose
// one.

// "Threshold intensity": up to 16 bitplanes at once, each enabled with its own low and high level.
class CCmdThresholdBW : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdThresholdBW)
public:
    CCmdThresholdBW();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    // Bit i set when bitplane i's enabled flag is exactly 1.
    int GetBitplaneMask() const { return m_values.Mask(); }
    void SetThreshold(int index, int enabled, int low, int high);
    // The dialog's own state, which the step keeps for it.
    int GetDialogState() const { return m_nDialogState; }
    void SetDialogState(int state) { m_nDialogState = state; }

    // Its dialog's values.
    IntensityThresholdParams m_values;

private:
    int m_nDialogState = 0;
};

// "Threshold HLS": hue, lightness (intensity) and saturation ranges into one bitplane. New steps take
// their limits from the profile section "HLSThreshold".
class CCmdThresholdHLS : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdThresholdHLS)
public:
    CCmdThresholdHLS();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    // Its dialog's values.
    HLSThresholdParams m_values;
};

// "Threshold RGB": a range of each channel into one bitplane. New steps take their limits from the
// profile section "RGBThreshold".
class CCmdThresholdRGB : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdThresholdRGB)
public:
    CCmdThresholdRGB();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    // Its dialog's values.
    RGBThresholdParams m_values;
};

// "Auto Threshold (Intensity)": the cut-off is found from the image and kept in the step's variable
// ("#Threshold").
class CCmdAutoThresholdBW : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdAutoThresholdBW)
public:
    CCmdAutoThresholdBW();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    // Its dialog's values.
    AutoThresholdParams m_values;
};
