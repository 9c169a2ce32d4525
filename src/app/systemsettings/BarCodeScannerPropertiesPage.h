#pragma once

#include "settings/BarCodeSettings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

// "Barcode reader" of the system settings sheet: whether a reader that types like a keyboard is
// connected, the case field that receives the scanned text and the character that ends a scan. It
// edits its own copy of the bar-code settings; the sheet assigns it back after OK.
class CBarCodeScannerPropertiesPage : public QWidget
{
    Q_OBJECT
public:
    explicit CBarCodeScannerPropertiesPage(const CBarCodeSettings &settings, QWidget *parent = nullptr);

    const CBarCodeSettings &GetSettings() const { return m_settings; }

    // The sheet's OK: takes the fields.
    void OnOK();

private:
    CBarCodeSettings m_settings;
    QCheckBox *m_use;
    QLineEdit *m_fieldName;
    QComboBox *m_termination;
};
