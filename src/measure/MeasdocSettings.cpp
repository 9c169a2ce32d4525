// The measurement settings command of the document.
#include "measure/Measdoc.h"

#include "measure/EditBitplaneToolsSettingsPage.h"
#include "measure/MeasurementSettingsSheet.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

#include <QWidget>

namespace {

} // namespace

void CMeasureDoc::registerSettingsCommands()
{
    addCommand(ID_MEASUREMENT_SETTINGS, [this] { onMeasurementSettings(); });
    addCommand(ID_EDIT_BITPLANE_TOOLS_SETTINGS, [this] { onEditBitplaneToolsSettings(); });
}

void CMeasureDoc::onEditBitplaneToolsSettings()
{
    CLumaxisProperties *properties = GetAppProperties();
    if (!properties)
        return;
    CEditBitplaneToolsSettings &settings = properties->m_EditBitplaneToolsSettings;
    CEditBitplaneToolsSettingsPage page(GetFirstView() ? GetFirstView()->window() : nullptr);
    page.m_nPenThickness = settings.m_nPenThickness;
    page.m_nLineThickness = settings.m_nLineThickness;
    page.m_nErasePenThickness = settings.m_nErasePenThickness;
    if (platform::Prompts::current().runDialog(page) != QDialog::Accepted)
        return;
    settings.m_nPenThickness = page.m_nPenThickness;
    settings.m_nLineThickness = page.m_nLineThickness;
    settings.m_nErasePenThickness = page.m_nErasePenThickness;
}

void CMeasureDoc::onMeasurementSettings()
{
    CLumaxisProperties *properties = GetAppProperties();
    if (!properties)
        return;
    QWidget *parent = GetFirstView() ? GetFirstView()->window() : nullptr;
    // The serial export follows the new settings at once: its mode is read again and an open port
    // closes, to be opened with the new set-up by the next send.
    CMeasurementSettingsSheet::Run(*properties, [this] { redrawNow(); }, [this] { LoadExportSettings(); }, parent);
}
