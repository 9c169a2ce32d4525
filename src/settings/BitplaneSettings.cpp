/*
 * Keeps the bitplane names and the paint tools' line thicknesses, each class in a profile section
 * of its own. Constructing an object reads the profile; changes stay in that object until Save.
 * Copies can therefore be edited and compared without touching the stored values.
 */
#include "settings/BitplaneSettings.h"

#include "libs/util/SettingsValues.h"
#include "platform/ProfileStore.h"

using namespace settingsvalues;

namespace {

const QString kBitplaneNames = QStringLiteral("BitplaneNames");
const QString kEditTools = QStringLiteral("EditBitplaneToolsSettings");
// The range the tools' settings page offers.
constexpr int kMinThickness = 1;
constexpr int kMaxThickness = 20;

// Guards the array access in the methods below, since operator[] of std::array does not check its
// index.
bool validIndex(int index)
{
    return index >= 0 && index < CBitplaneSettings::kCount;
}

QString nameKey(int index)
{
    // Keys count from 0 while the names shown count from 1: index 2 is stored under "Bitplane2",
    // but its default name is " 3".
    return QStringLiteral("Bitplane%1").arg(index);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// CBitplaneSettings

CBitplaneSettings::CBitplaneSettings()
{
    Load();
}

void CBitplaneSettings::Load()
{
    for (int i = 0; i < kCount; ++i)
        m_names[i] = profileString(kBitplaneNames, nameKey(i), GetDefaultName(i));
}

bool CBitplaneSettings::Save() const
{
    // One save of the profile for the 16 names.
    platform::ProfileStore::Batch batch;
    bool saved = true;
    // &= does not short-circuit, so the remaining names are still written after one has failed.
    for (int i = 0; i < kCount; ++i)
        saved &= writeProfileString(kBitplaneNames, nameKey(i), m_names[i]);
    // end() stands first so that it runs even when a write failed; the other way round, && would
    // skip it.
    return batch.end() && saved;
}

void CBitplaneSettings::SetName(int index, const QString &name)
{
    if (validIndex(index))
        m_names[index] = name;
}

QString CBitplaneSettings::GetName(int index) const
{
    return validIndex(index) ? m_names[index] : QString();
}

QString CBitplaneSettings::GetDisplayName(int index) const
{
    // With the default name, index 2 gives " 3(3)": the name, then the number counted from 1.
    return validIndex(index) ? QStringLiteral("%1(%2)").arg(m_names[index]).arg(index + 1) : QString();
}

QString CBitplaneSettings::GetDefaultName(int index)
{
    return validIndex(index) ? QStringLiteral(" %1").arg(index + 1) : QString();
}

// ---------------------------------------------------------------------------------------------------
// CEditBitplaneToolsSettings

CEditBitplaneToolsSettings::CEditBitplaneToolsSettings()
{
    Load();
}

void CEditBitplaneToolsSettings::Load()
{
    // After the key come the default and the limits 1 and 20, the same limits for all three tools.
    m_nPenThickness = profileInt(kEditTools, QStringLiteral("PenThickness"), 2, kMinThickness, kMaxThickness);
    m_nErasePenThickness = profileInt(kEditTools, QStringLiteral("ErasePenThickness"), 5, kMinThickness, kMaxThickness);
    m_nLineThickness = profileInt(kEditTools, QStringLiteral("LineThickness"), 2, kMinThickness, kMaxThickness);
}

// Writes the members as they stand; the limits are passed only when reading.
void CEditBitplaneToolsSettings::Save() const
{
    // One save of the profile for all the values.
    const platform::ProfileStore::Batch batch;
    writeProfileInt(kEditTools, QStringLiteral("PenThickness"), m_nPenThickness);
    writeProfileInt(kEditTools, QStringLiteral("ErasePenThickness"), m_nErasePenThickness);
    writeProfileInt(kEditTools, QStringLiteral("LineThickness"), m_nLineThickness);
}
