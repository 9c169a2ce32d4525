#pragma once

#include <QString>

#include <array>

// Settings of the 16 bitplanes, kept in the user's profile. Values: each reads the profile when
// constructed and writes it only in Save.

// The names of the 16 bitplanes (index 0..15 for bitplanes 1..16).
class CBitplaneSettings
{
public:
    static constexpr int kCount = 16;

    CBitplaneSettings();

    void Load();
    bool Save() const; // false when the profile could not be written

    // An index outside 0..15 is ignored.
    void SetName(int index, const QString &name);
    // Empty outside 0..15.
    QString GetName(int index) const;
    // The name followed by the bitplane's number: "%s(%d)"; empty outside 0..15.
    QString GetDisplayName(int index) const;
    // A space and the bitplane's number (" 3" for index 2); empty outside 0..15.
    static QString GetDefaultName(int index);

    bool operator==(const CBitplaneSettings &other) const = default;

private:
    std::array<QString, kCount> m_names;
};

// Line thicknesses of the bitplane paint tools, in pixels (1..20).
class CEditBitplaneToolsSettings
{
public:
    CEditBitplaneToolsSettings();

    void Load();
    void Save() const;

    int m_nPenThickness;       // 2
    int m_nErasePenThickness;  // 5
    int m_nLineThickness;      // 2

    bool operator==(const CEditBitplaneToolsSettings &other) const = default;
};
