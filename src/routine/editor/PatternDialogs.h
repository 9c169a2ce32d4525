#pragma once

#include "services/StagePatternServices.h"

#include <QDialog>
#include <QString>

#include <optional>

class CPatternObject;
class CPatternObjectList;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

class QLabel;

// "Edit pattern": edits one pattern in place, and only on OK. The distances are shown and typed in the
// pattern's unit; on OK they are stored in millimetres in the unit then chosen. While "Equal to the
// field of view" is chosen the distances are the field of view shown beside it (greyed); without a
// calibration that gives one, a note says so and the distances stay as they are.
class CEditPatternDialog : public QDialog
{
    Q_OBJECT
public:
    // fieldOfView: the camera's field as the calibration in use gives it; none without one.
    CEditPatternDialog(CPatternObject &pattern, const std::optional<services::FieldOfView> &fieldOfView,
                       QWidget *parent = nullptr);

    void accept() override;

    // The distance typed in a box: the operator's number format first, then the C form; false when it
    // is no finite number.
    static bool ParseDistance(const QString &text, double &value);

private:
    bool equalToFieldOfView() const;
    // The distance boxes follow the choice: the field of view, greyed, or the distances to type.
    void updateDistances();
    void showDistances(double millimetresX, double millimetresY);

    CPatternObject &m_pattern;
    std::optional<services::FieldOfView> m_fieldOfView;
    QLabel *m_fieldOfViewNote = nullptr;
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
    CPatternSetupDialog(CPatternObjectList &patterns, const std::optional<services::FieldOfView> &fieldOfView,
                        QWidget *parent = nullptr);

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
    std::optional<services::FieldOfView> m_fieldOfView;
    QListWidget *m_list = nullptr;
    bool m_filled = false;
};
