/*
 * Moves the bar-code reader's three values between the members and one profile section. The
 * members have no initial values of their own, so the constructor must call Load. Load and Save
 * have to use the same key names, or a saved value would not be found again.
 */
#include "settings/BarCodeSettings.h"

#include "libs/util/SettingsValues.h"
#include "platform/ProfileStore.h"

using namespace settingsvalues;

namespace {

const QString kBarCode = QStringLiteral("BarCodeSettings");

} // namespace

CBarCodeSettings::CBarCodeSettings()
{
    Load();
}

void CBarCodeSettings::Load()
{
    m_bUseBarCodeScanner = profileInt(kBarCode, QStringLiteral("UseBarCodeScanner"), 0);
    m_strTerminationString = profileString(kBarCode, QStringLiteral("TerminationString"), QStringLiteral("<CR>"));
    m_strFieldName = profileString(kBarCode, QStringLiteral("FieldName"), QString());
}

void CBarCodeSettings::Save() const
{
    // One save of the profile for all the values.
    const platform::ProfileStore::Batch batch;
    writeProfileInt(kBarCode, QStringLiteral("UseBarCodeScanner"), m_bUseBarCodeScanner);
    writeProfileString(kBarCode, QStringLiteral("FieldName"), m_strFieldName);
    writeProfileString(kBarCode, QStringLiteral("TerminationString"), m_strTerminationString);
}
