#include "settings/BarCodeSettings.h"

#include "libs/util/SettingsValues.h"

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
    writeProfileInt(kBarCode, QStringLiteral("UseBarCodeScanner"), m_bUseBarCodeScanner);
    writeProfileString(kBarCode, QStringLiteral("FieldName"), m_strFieldName);
    writeProfileString(kBarCode, QStringLiteral("TerminationString"), m_strTerminationString);
}
