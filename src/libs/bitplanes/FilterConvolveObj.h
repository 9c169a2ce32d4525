#pragma once

#include <QString>

#include <vector>

namespace platform {
class Archive;
}

// A convolution kernel of the image filters: width x height signed coefficients (rows top first), the
// divisor of the weighted sum and whether its magnitude is taken. Stored inside its owner's record
// (docs/routine-steps.md); a new kernel is the 3 x 3 mean.
class CFilterConvolveObj
{
public:
    static constexpr int MaxSide = 31;

    CFilterConvolveObj();

    long GetWidth() const { return m_nWidth; }
    long GetHeight() const { return m_nHeight; }
    long GetDivisor() const { return m_nDivisor; }
    int IsAbsolute() const { return m_bAbsolute; }
    const signed char *GetCoefficients() const { return m_coefficients.data(); }
    signed char GetCoefficient(int x, int y) const;

    // A new size keeps the coefficients of the part both sizes share; false (nothing changed) outside
    // 1..MaxSide.
    bool SetSize(int width, int height);
    // Ignored outside the kernel.
    void SetCoefficient(int x, int y, signed char value);
    void SetDivisor(long divisor) { m_nDivisor = divisor; }
    void SetAbsolute(int absolute) { m_bAbsolute = absolute ? 1 : 0; }

    // Version word 1; width, height, divisor and the absolute flag as 32-bit integers; then the
    // coefficients, one byte each. A side outside 1..MaxSide in a record is refused as damaged.
    void serialize(platform::Archive &archive);

    friend bool operator==(const CFilterConvolveObj &, const CFilterConvolveObj &) = default;

private:
    long m_nWidth = 3;
    long m_nHeight = 3;
    long m_nDivisor = 9;
    int m_bAbsolute = 0;
    std::vector<signed char> m_coefficients;
};
