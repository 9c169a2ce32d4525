#pragma once

#include <QDialog>

#include <functional>

class CLumaxisProperties;
class CMeasurementColorAndStyleSettingsPage;
class CMeasurementGrainSizeSettingsPage;
class CMeasurementHardnessSettingsPage;
class CMeasurementResultSettingsPage;
class CMeasurementSettingsPage;
class CPointCountingSettingsPage;
class QPushButton;
class QTabWidget;

// "Measurement settings": colour and style, results, hardness, grain size and point counting. The pages edit copies
// of the properties container's settings. OK and Apply hand the copies to the container and save
// them; Cancel writes nothing that was not applied before.
class CMeasurementSettingsSheet : public QDialog
{
public:
    // redrawView repaints the image at once (after new colours); applied runs after every OK and
    // Apply, once the container holds the new values.
    CMeasurementSettingsSheet(CLumaxisProperties &properties, std::function<void()> redrawView = {},
                              std::function<void()> applied = {}, QWidget *parent = nullptr);

    // Shows the sheet; true for OK.
    static bool Run(CLumaxisProperties &properties, std::function<void()> redrawView = {},
                    std::function<void()> applied = {}, QWidget *parent = nullptr);

    CMeasurementColorAndStyleSettingsPage *GetColorAndStylePage() const { return m_colorAndStyle; }
    CMeasurementResultSettingsPage *GetResultPage() const { return m_result; }
    CMeasurementHardnessSettingsPage *GetHardnessPage() const { return m_hardness; }
    CMeasurementGrainSizeSettingsPage *GetGrainSizePage() const { return m_grainSize; }
    CPointCountingSettingsPage *GetPointCountingPage() const { return m_pointCounting; }
    QPushButton *GetApplyButton() const { return m_applyButton; }

    // OK: the pages' values go to the container, then the sheet closes. A field that cannot be read
    // keeps the sheet open on its page.
    void accept() override;
    // Apply: the same without closing; false when a field cannot be read.
    bool Apply();

private:
    QList<CMeasurementSettingsPage *> pages() const;

    CLumaxisProperties &m_properties;
    std::function<void()> m_applied;
    QTabWidget *m_tabs;
    CMeasurementColorAndStyleSettingsPage *m_colorAndStyle;
    CMeasurementResultSettingsPage *m_result;
    CMeasurementHardnessSettingsPage *m_hardness;
    CMeasurementGrainSizeSettingsPage *m_grainSize;
    CPointCountingSettingsPage *m_pointCounting;
    QPushButton *m_applyButton;
};
