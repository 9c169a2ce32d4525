#pragma once

// The program-wide settings of point counting: the grid size, whether hits are marked from the
// bitplanes when a count starts, and those two bitplanes. Kept in the user's profile (section
// "PointCount"); a value that reads at construction and writes only in Save. A stored value the
// program cannot use (a grid size not offered, a bitplane outside 0..15) gives the default.
class CPointCountingSettings
{
public:
    CPointCountingSettings();

    void Load();
    void Save() const;

    void Assign(const CPointCountingSettings &other) { *this = other; }

    // Each returns 1 when the value is taken and 0 (field unchanged) when it is refused.
    int SetGridType(int gridType);              // 4, 5, 6, 8, 10, 15 or 20
    int SetWholeCountBitplane(int index);       // 0..15
    int SetHalfCountBitplane(int index);        // 0..15
    int SetAutoEnable(int enable);              // any value

    static bool IsGridType(int gridType);

    int m_nGridType;                 // 10
    int m_nAutoEnable;               // 1
    int m_nWholeCountBitplaneIndex;  // 0
    int m_nHalfCountBitplaneIndex;   // 1

    bool operator==(const CPointCountingSettings &other) const = default;
};
