#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QLineEdit;

// "Autofocus settings" of the routine's autofocus step: always focus (mode 0) or only when the stage
// has moved further than the distance since the last focusing (mode 1). Nothing is checked.
class CAutofocusSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAutofocusSettingsDlg(QWidget *parent = nullptr);

    int m_nMode = 0;
    QString m_strDistance;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QButtonGroup *m_mode = nullptr;
    QLineEdit *m_distance = nullptr;
};
