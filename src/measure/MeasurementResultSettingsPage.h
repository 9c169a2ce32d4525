#pragma once

#include "measure/MeasurementSettingsPage.h"
#include "settings/MeasurementSettings.h"

#include <QList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QSpinBox;

// "Results": the unit and the number of decimals results are reported with, and whether and how
// finished results go out on a serial port. Edits its own copies of the reported-units and the
// serial export settings.
class CMeasurementResultSettingsPage : public CMeasurementSettingsPage
{
public:
    CMeasurementResultSettingsPage(const CReportedUnitsSettings &units, const CExportToComSettings &export_,
                                   QWidget *parent = nullptr);

    const CReportedUnitsSettings &GetUnitsSettings() const { return m_units; }
    const CExportToComSettings &GetExportSettings() const { return m_export; }

    void OnOK() override;

private:
    QComboBox *makeCombo(const char *name);
    void FillComboBoxes();
    // The serial port controls are usable only while results are sent.
    void EnableRS232Controls();

    CReportedUnitsSettings m_units;
    CExportToComSettings m_export;

    QComboBox *m_unit;
    QSpinBox *m_decimals;
    QButtonGroup *m_exportMode;
    QGroupBox *m_rs232Group;
    QComboBox *m_port;
    QComboBox *m_speed;
    QComboBox *m_dataBits;
    QComboBox *m_parity;
    QComboBox *m_stopBits;
    QComboBox *m_flowControl;
    QList<QWidget *> m_rs232Controls;
};
