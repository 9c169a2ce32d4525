/*
 * Moves the scale bar's settings between the members and the user's profile. Both directions go
 * through the plain section first and then the magnification's own section, if one applies.
 */
#include "libs/annotations/RulerProperties.h"

#include "platform/ProfileStore.h"

#include <QStringList>

#include <algorithm>

namespace {

int readInt(const QString &section, const QString &key, int defaultValue, int low, int high)
{
    const int value = platform::ProfileStore::instance().readInt(section, key, defaultValue);
    // An out-of-range value counts as missing and gives way to the default rather than to the
    // nearest limit.
    return value < low || value > high ? defaultValue : value;
}

} // namespace

void CRulerProperties::LoadProperties(const QString &name, const QString &magnification)
{
    QStringList sections{name};
    if (!magnification.isEmpty())
        sections << name + QLatin1Char('/') + magnification;
    // Each read takes the current member as its default, so the later section overrides only what
    // it holds. With Thickness 6 under "Ruler" and 8 under "Ruler/10x", 10x gives 8; without the
    // second entry it stays 6. Reversing the order would let the plain section win.
    for (const QString &section : sections) {
        m_bAutoPlacement = readInt(section, QStringLiteral("AutoPlacement"), m_bAutoPlacement, 0, 1);
        m_nAnchor = readInt(section, QStringLiteral("Anchor"), m_nAnchor, 0, 8);
        m_Color = COLORREF(readInt(section, QStringLiteral("Color"), int(m_Color), 0, 0xFFFFFF));
        m_nThickness = readInt(section, QStringLiteral("Thickness"), m_nThickness, 1, 100);
        m_nFontSize = readInt(section, QStringLiteral("FontSize"), m_nFontSize, 6, 200);
    }
}

void CRulerProperties::SaveProperties(const QString &name, const QString &magnification) const
{
    // The plain section is what a bar placed without an image reads; the magnification's own
    // section, when there is one, takes precedence for images of that magnification.
    QStringList sections{name};
    // "N/A" is no real magnification and gets no section of its own; its values go to the plain
    // one.
    if (!magnification.isEmpty() && magnification != QLatin1String("N/A"))
        sections << name + QLatin1Char('/') + magnification;
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    for (const QString &section : sections) {
        profile.writeInt(section, QStringLiteral("AutoPlacement"), m_bAutoPlacement);
        profile.writeInt(section, QStringLiteral("Anchor"), m_nAnchor);
        profile.writeInt(section, QStringLiteral("Color"), int(m_Color));
        profile.writeInt(section, QStringLiteral("Thickness"), m_nThickness);
        profile.writeInt(section, QStringLiteral("FontSize"), m_nFontSize);
    }
}
