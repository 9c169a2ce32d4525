// The measurement settings command of the document.
#include "measure/Measdoc.h"

#include "measure/MeasurementSettingsSheet.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

#include <QWidget>

namespace {

constexpr int ID_MEASUREMENT_SETTINGS = 40354;

} // namespace

void CMeasureDoc::registerSettingsCommands()
{
    addCommand(ID_MEASUREMENT_SETTINGS, [this] { onMeasurementSettings(); });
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
