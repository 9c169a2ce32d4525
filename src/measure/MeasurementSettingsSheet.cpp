/*
 * Gathers the settings pages in one tabbed dialog and moves their values into the properties
 * container. OK and the Apply button share one path, Apply(): it validates the pages, lets them
 * read their fields into their copies, then assigns and saves those copies. The colour page
 * differs, as it gets a handler that writes to the container, saves and redraws the image. A
 * change on a page enables the Apply button through the page's modified handler, and a completed
 * Apply() disables it again.
 */
#include "measure/MeasurementSettingsSheet.h"

#include "measure/MeasurementColorAndStyleSettingsPage.h"
#include "measure/MeasurementGrainSizeSettingsPage.h"
#include "measure/MeasurementHardnessSettingsPage.h"
#include "measure/MeasurementResultSettingsPage.h"
#include "measure/PointCountingSettingsPage.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "settings/LumaxisProperties.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// The container is held by reference here and in the colour page's handler, so it must outlive the
// sheet. The pages are created without a parent; addTab gives them one, which then deletes them.
CMeasurementSettingsSheet::CMeasurementSettingsSheet(CLumaxisProperties &properties,
                                                     std::function<void()> redrawView,
                                                     std::function<void()> applied, QWidget *parent)
    : QDialog(parent)
    , m_properties(properties)
    , m_applied(std::move(applied))
    , m_tabs(new QTabWidget(this))
    , m_colorAndStyle(new CMeasurementColorAndStyleSettingsPage(
          properties.m_MeasurementColorAndStyleSettings,
          [&properties, redrawView = std::move(redrawView)](const CMeasurementColorAndStyleSettings &settings) {
              // The container is updated before redrawView runs, so the repaint can use the new
              // colours.
              properties.m_MeasurementColorAndStyleSettings = settings;
              properties.m_MeasurementColorAndStyleSettings.Save();
              if (redrawView)
                  redrawView();
          }))
    , m_result(new CMeasurementResultSettingsPage(properties.m_ReportedUnitsSettings,
                                                  properties.m_ExportToComSettings))
    , m_hardness(new CMeasurementHardnessSettingsPage(properties.m_HardnessSettings))
    , m_grainSize(new CMeasurementGrainSizeSettingsPage(properties.m_GrainSizeSettings))
    , m_pointCounting(
          new CPointCountingSettingsPage(properties.m_PointCountingSettings, &properties.m_BitplaneSettings))
{
    setObjectName(QStringLiteral("CMeasurementSettingsSheet"));
    setWindowTitle(platform::loadString(IDS_MEASUREMENT_SETTINGS));

    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    m_applyButton = buttons->button(QDialogButtonBox::Apply);
    m_applyButton->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_applyButton, &QPushButton::clicked, this, [this] { Apply(); });

    // The tab text is the window title that a page sets in its constructor. The handlers use
    // m_applyButton, so it has to be assigned before this loop.
    for (CMeasurementSettingsPage *page : pages()) {
        m_tabs->addTab(page, page->windowTitle());
        page->SetModifiedHandler([this] { m_applyButton->setEnabled(true); });
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

QList<CMeasurementSettingsPage *> CMeasurementSettingsSheet::pages() const
{
    // This order is the order of the tabs and also the order in which pages are validated, so the
    // first unreadable field from the left is the one reported.
    return {m_colorAndStyle, m_result, m_hardness, m_grainSize, m_pointCounting};
}

bool CMeasurementSettingsSheet::Apply()
{
    // All pages are checked before any is applied, so an unreadable field on the last tab leaves
    // the container untouched.
    for (CMeasurementSettingsPage *page : pages()) {
        if (!page->Validate()) {
            m_tabs->setCurrentWidget(page);
            return false;
        }
    }
    for (CMeasurementSettingsPage *page : pages()) {
        page->OnApply();
        // The flag is cleared after OnApply because reading the fields can itself mark a page
        // modified.
        page->SetModified(false);
    }
    // The colour page has handed its copy over itself.
    m_properties.m_ReportedUnitsSettings = m_result->GetUnitsSettings();
    m_properties.m_ReportedUnitsSettings.Save();
    m_properties.m_ExportToComSettings = m_result->GetExportSettings();
    m_properties.m_ExportToComSettings.Save();
    m_properties.m_HardnessSettings = m_hardness->GetSettings();
    m_properties.m_HardnessSettings.Save();
    m_properties.m_GrainSizeSettings = m_grainSize->GetSettings();
    m_properties.m_GrainSizeSettings.Save();
    m_properties.m_PointCountingSettings.Assign(m_pointCounting->GetSettings());
    m_properties.m_PointCountingSettings.Save();
    m_applyButton->setEnabled(false);
    if (m_applied)
        m_applied();
    return true;
}

void CMeasurementSettingsSheet::accept()
{
    if (Apply())
        QDialog::accept();
}

bool CMeasurementSettingsSheet::Run(CLumaxisProperties &properties, std::function<void()> redrawView,
                                    std::function<void()> applied, QWidget *parent)
{
    CMeasurementSettingsSheet sheet(properties, std::move(redrawView), std::move(applied), parent);
    // A Cancel after an earlier Apply gives false, although the values applied before it stay
    // saved.
    return platform::Prompts::current().runDialog(sheet) == QDialog::Accepted;
}
