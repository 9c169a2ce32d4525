#pragma once

#include "routine/editor/RoutineMultifieldSetup.h"

#include <QDialog>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QToolButton;

// An edit box with up and down arrows that step its number within a range. Typed text is not limited
// by the range; only the arrows are, as a spin control beside an edit box behaves.
class CSpinEdit : public QWidget
{
    Q_OBJECT
public:
    explicit CSpinEdit(QWidget *parent = nullptr);

    void SetRange(int minimum, int maximum);
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }
    void SetValue(int value);
    // The typed number; false when the text is no integer.
    bool GetValue(int &value) const;
    QLineEdit *GetEdit() const { return m_edit; }
    void StepBy(int steps);

private:
    QLineEdit *m_edit;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_minimum = 0;
    int m_maximum = 100;
};

// " Multifield setup": the operator's editor of a routine's multi-field setup. It edits the record it
// is given (a copy the caller owns); the start and end steps are shown 1-based, an unset end as the
// step count, and written back 0-based (-1 for unset) only by Apply, which the sheet calls on OK.
class CRoutineFieldsSetupPage : public QWidget
{
    Q_OBJECT
public:
    CRoutineFieldsSetupPage(CRoutineMultifieldSetup *setup, int stepCount, QWidget *parent = nullptr);

    // Reads the controls back into the record and the page; false, after asking for an integer, when
    // an edit box holds no integer.
    bool ReadControls();
    // The sheet's OK: the controls read back, then the field counts and the steps as stored.
    bool Apply();

    bool GetStartFlag() const { return m_bStart; }
    bool GetEndFlag() const { return m_bEnd; }
    CSpinEdit *GetFixedNumberEdit() const { return m_fixed; }
    CSpinEdit *GetStartEdit() const { return m_start; }
    CSpinEdit *GetEndEdit() const { return m_end; }

private:
    void fillControls();
    void updateEnabledStates();
    void onFixedNumberEdited();

    CRoutineMultifieldSetup *m_setup;
    int m_nStepCount;
    bool m_bStart = false;
    bool m_bEnd = false;
    bool m_bInitialised = false;

    QButtonGroup *m_mode = nullptr;
    CSpinEdit *m_fixed = nullptr;
    QCheckBox *m_startCheck = nullptr;
    CSpinEdit *m_start = nullptr;
    QCheckBox *m_endCheck = nullptr;
    CSpinEdit *m_end = nullptr;
    QCheckBox *m_validate = nullptr;
};

// The sheet "Setup" around the page: OK applies the page to the record it edits, Cancel leaves it.
class CRoutineFieldsSetupSheet : public QDialog
{
    Q_OBJECT
public:
    CRoutineFieldsSetupSheet(CRoutineMultifieldSetup *setup, int stepCount, QWidget *parent = nullptr);

    CRoutineFieldsSetupPage *GetPage() const { return m_page; }
    void accept() override;

private:
    CRoutineFieldsSetupPage *m_page;
};
