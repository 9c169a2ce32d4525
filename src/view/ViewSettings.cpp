/*
 * Looks up the application's properties anew on each call and falls back to a default-constructed
 * settings object when there are none, so callers need no check of their own.
 */
#include "view/ViewSettings.h"

#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

namespace viewsettings {

int renderingMode()
{
    if (const CLumaxisProperties *properties = GetAppProperties())
        return properties->m_RenderingSettings.m_nRenderingMode;
    return CRenderingSettings().m_nRenderingMode;
}

int rightMouseButtonAction()
{
    if (const CLumaxisProperties *properties = GetAppProperties())
        return properties->m_SystemSettings.m_nRightMouseButtonAction;
    return CSystemSettings().m_nRightMouseButtonAction;
}

int paintToolSize(int tool)
{
    const CLumaxisProperties *properties = GetAppProperties();
    // Declared outside the choice below because the reference may bind to it and must not outlive
    // it.
    const CEditBitplaneToolsSettings stored;
    const CEditBitplaneToolsSettings &settings = properties ? properties->m_EditBitplaneToolsSettings : stored;
    switch (tool) {
    case 55: // pen
        return settings.m_nPenThickness;
    case 56: // line
        return settings.m_nLineThickness;
    case 61: // eraser
        return settings.m_nErasePenThickness;
    default:
        return 1;
    }
}

const CMeasurementColorAndStyleSettings &measurementStyle()
{
    if (const CLumaxisProperties *properties = GetAppProperties())
        return properties->m_MeasurementColorAndStyleSettings;
    // Static because the function returns a reference, which a plain local would leave dangling.
    // It is built once, on the first call without properties.
    static const CMeasurementColorAndStyleSettings stored;
    return stored;
}

} // namespace viewsettings
