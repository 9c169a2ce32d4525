/*
 * Reads and writes the drawing settings of measurements as numbers in one profile section, one key
 * for each member. The constructor calls Load, so an object holds values within their ranges from
 * the start, and Save writes the same keys back. Load and Save have to agree on the key names, and
 * the ranges are enforced only on the way in.
 */
#include "libs/measures/MeasurementColorAndStyleSettings.h"

#include "libs/util/SettingsValues.h"
#include "platform/ProfileStore.h"

namespace {

const QString kSection = QStringLiteral("MeasurementColorAndStyleSettings");

int readValue(const QString &key, int defaultValue, int min, int max)
{
    return settingsvalues::profileInt(kSection, key, defaultValue, min, max);
}

// The upper limit is the largest 24-bit colour: RGB(255, 255, 255) is 0xFFFFFF, so white still
// passes the range check.
COLORREF readColor(const QString &key, COLORREF defaultValue)
{
    return COLORREF(readValue(key, defaultValue, 0, 0xFFFFFF));
}

// The qint64 parameter takes both the int members and the COLORREF ones, so one function serves
// them all.
void writeValue(const QString &key, qint64 value)
{
    settingsvalues::writeProfileString(kSection, key, QString::number(value));
}

} // namespace

CMeasurementColorAndStyleSettings::CMeasurementColorAndStyleSettings()
{
    Load();
}

void CMeasurementColorAndStyleSettings::Load()
{
    m_MainColor = readColor(QStringLiteral("MainColor"), RGB(255, 0, 0));
    m_nLineThickness = readValue(QStringLiteral("LineThickness"), 1, 1, 20);
    m_bShowResultLabels = readValue(QStringLiteral("ShowResultLabels"), 1, 0, 1);
    // The enumerators double as the range limits, 0 and 1, so a further background kind would need
    // the upper limit moved as well.
    m_nLabelBackground = readValue(QStringLiteral("LabelBackground"), SolidBackground, SolidBackground,
                                   TransparentBackground);
    m_FontColor = readColor(QStringLiteral("FontColor"), RGB(0, 0, 0));
    m_BackgroundColor = readColor(QStringLiteral("BackgroundColor"), RGB(255, 255, 255));
    m_nFontSize = readValue(QStringLiteral("FontSize"), 10, 6, 48);
    m_bShowLabelLine = readValue(QStringLiteral("ShowLabelLine"), 1, 0, 1);
    m_LabelLineColor = readColor(QStringLiteral("LabelLineColor"), RGB(255, 0, 0));
    m_nLabelLineThickness = readValue(QStringLiteral("LabelLineThickness"), 1, 1, 20);
    m_nEndBarLength = readValue(QStringLiteral("EndBarLength"), 10, 1, 400);
}

void CMeasurementColorAndStyleSettings::Save() const
{
    // One save of the profile for all the values.
    const platform::ProfileStore::Batch batch;
    writeValue(QStringLiteral("MainColor"), m_MainColor);
    writeValue(QStringLiteral("LineThickness"), m_nLineThickness);
    writeValue(QStringLiteral("ShowResultLabels"), m_bShowResultLabels);
    writeValue(QStringLiteral("LabelBackground"), m_nLabelBackground);
    writeValue(QStringLiteral("FontColor"), m_FontColor);
    writeValue(QStringLiteral("BackgroundColor"), m_BackgroundColor);
    writeValue(QStringLiteral("FontSize"), m_nFontSize);
    writeValue(QStringLiteral("ShowLabelLine"), m_bShowLabelLine);
    writeValue(QStringLiteral("LabelLineColor"), m_LabelLineColor);
    writeValue(QStringLiteral("LabelLineThickness"), m_nLabelLineThickness);
    writeValue(QStringLiteral("EndBarLength"), m_nEndBarLength);
}
