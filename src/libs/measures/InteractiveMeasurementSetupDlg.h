#pragma once

#include "libs/measures/InteractiveMeasurementConfiguration.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The settings of the interactive spreadsheet mode: where the worksheet starts from (empty or a
// template workbook), whether and how the program's window is tiled beside it, and how the cell
// cursor moves after each result. The caller sets a configuration, runs the dialog and on OK takes
// GetConfiguration.
class CInteractiveMeasurementSetupDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CInteractiveMeasurementSetupDlg(QWidget *parent = nullptr);

    void SetConfiguration(const CInteractiveMeasurementConfiguration &config);
    // The controls' values; values the controls do not offer are kept as they came.
    CInteractiveMeasurementConfiguration GetConfiguration() const;

private:
    void browse();
    void updateEnabling();

    CInteractiveMeasurementConfiguration m_config;
    QComboBox *m_templateType = nullptr;
    QLineEdit *m_templateName = nullptr;
    QCheckBox *m_tileWindows = nullptr;
    QComboBox *m_tileDirection = nullptr;
    QSpinBox *m_windowSize = nullptr;
    QCheckBox *m_autoMove = nullptr;
    QComboBox *m_moveDirection = nullptr;
};
