#pragma once

#include "routine/commands/StepSetupParams.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QLineEdit;

// "Autofocus settings" of the routine's autofocus step: always focus (mode 0) or only when the stage
// has moved further than the distance since the last focusing (mode 1). Nothing is checked; a
// distance typed as a number is kept in the C form, and shown in the operator's language.
class CAutofocusSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAutofocusSettingsDlg(const AutofocusParams &values, QWidget *parent = nullptr);

    // The values, to be read after OK.
    const AutofocusParams &GetValues() const { return m_values; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    AutofocusParams m_values;
    QButtonGroup *m_mode = nullptr;
    QLineEdit *m_distance = nullptr;
};
