#pragma once

#include <QDialog>

class QCheckBox;

// "Display information": the note that zoom above 1x is interpolated, with "Don't show this dialog
// again.".
class CDisplayWarning : public QDialog
{
    Q_OBJECT
public:
    explicit CDisplayWarning(QWidget *parent = nullptr);

    bool IsDontShowAgainChecked() const;

private:
    QCheckBox *m_dontShowAgain = nullptr;
};
