#pragma once

#include <QDialog>
#include <QString>

class CPatternObject;
class CPatternObjectList;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

// "Edit pattern": edits one pattern in place, and only on OK. The distances are shown and typed in the
// pattern's unit; on OK they are stored in millimetres in the unit then chosen.
class CEditPatternDialog : public QDialog
{
    Q_OBJECT
public:
    // fieldOfView: the calibrated size of the view's image ("%.1lf x %.1lf %s"), empty without one.
    CEditPatternDialog(CPatternObject &pattern, const QString &fieldOfView, QWidget *parent = nullptr);

    void accept() override;

    // The distance typed in a box: the operator's number format first, then the C form; false when it
    // is no finite number.
    static bool ParseDistance(const QString &text, double &value);

private:
    CPatternObject &m_pattern;
    QLineEdit *m_name = nullptr;
    QSpinBox *m_across = nullptr;
    QSpinBox *m_down = nullptr;
    QButtonGroup *m_distanceMode = nullptr;
    QLineEdit *m_distanceX = nullptr;
    QLineEdit *m_distanceY = nullptr;
    QComboBox *m_unit = nullptr;
};

// "Select pattern": the machine's patterns by name, with Add, Edit and Remove acting on the list at
// once. The selected pattern is in and out: set before the dialog runs, read after OK.
class CPatternSetupDialog : public QDialog
{
    Q_OBJECT
public:
    CPatternSetupDialog(CPatternObjectList &patterns, const QString &fieldOfView, QWidget *parent = nullptr);

    CPatternObject *m_pSelectedPattern = nullptr;

    // Fills the list box and selects the selected pattern's name (the last entry of that name in the
    // sorted list); done when the dialog is shown, and by tests.
    void FillList();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void selectPattern(const CPatternObject *pattern);
    CPatternObject *patternOfSelection() const;
    void updateControls();

    CPatternObjectList &m_patterns;
    QString m_fieldOfView;
    QListWidget *m_list = nullptr;
    bool m_filled = false;
};
