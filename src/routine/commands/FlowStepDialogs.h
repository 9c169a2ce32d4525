#pragma once

#include "routine/commands/FlowStepParams.h"

#include <QDialog>
#include <QString>

class CCmdSetVariable;
class QComboBox;
class QLineEdit;

// The parameter dialogs of the flow-control steps. Each is a data carrier: it takes the step's values
// (the one-text dialogs in public members, the others as the step's parameter struct), shows them when
// it opens and writes them back only on OK. Names of variables and constants are offered in drop-down
// lists but not checked.

// "Set Label": the label name; an empty name is refused.
class CSetLabelDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSetLabelDlg(QWidget *parent = nullptr);

    QString m_strLabel;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_edit = nullptr;
};

// "GoTo": a label name or a line number; an empty target is refused.
class CGoToLineDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CGoToLineDlg(QWidget *parent = nullptr);

    QString m_strTarget;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_edit = nullptr;
};

// A condition of two operands and an operator, as If...Then and Do...While edit it.
class CConditionDlg : public QDialog
{
    Q_OBJECT
public:
    // The condition, to be read after OK.
    const ConditionParams &GetCondition() const { return m_condition; }

protected:
    CConditionDlg(const QString &keyword, const QStringList &rightEntries, const ConditionParams &condition,
                  QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // Reads the three boxes into the condition.
    void readCondition();

    QWidget *m_commandGroup = nullptr;

private:
    ConditionParams m_condition;
    QComboBox *m_left = nullptr;
    QComboBox *m_operator = nullptr;
    QComboBox *m_right = nullptr;
};

// "If...Then...": the condition and the target label; an empty target is refused.
class CIfThenDlg : public CConditionDlg
{
    Q_OBJECT
public:
    explicit CIfThenDlg(const IfThenParams &values, QWidget *parent = nullptr);

    // The condition and the target label, to be read after OK.
    IfThenParams GetValues() const { return {GetCondition(), m_strTarget}; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_strTarget;
    QComboBox *m_target = nullptr;
};

// "Do...While": the condition.
class CDoWhileDlg : public CConditionDlg
{
    Q_OBJECT
public:
    explicit CDoWhileDlg(const ConditionParams &condition, QWidget *parent = nullptr);

    void accept() override;
};

// "For loop": the loop variable, the start and the end value.
class CForDlg : public QDialog
{
    Q_OBJECT
public:
    CForDlg(const QString &variable, const ForRangeParams &range, QWidget *parent = nullptr);

    // The loop variable and the range, to be read after OK.
    const QString &GetVariable() const { return m_strVariable; }
    const ForRangeParams &GetRange() const { return m_range; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_strVariable;
    ForRangeParams m_range;
    QComboBox *m_variable = nullptr;
    QLineEdit *m_start = nullptr;
    QLineEdit *m_end = nullptr;
};

// "Set value": the target variable and the expression, both offering the routine's variable names.
class CEditSetValueDlg : public QDialog
{
    Q_OBJECT
public:
    CEditSetValueDlg(CCmdSetVariable *step, const AssignmentParams &values, QWidget *parent = nullptr);

    // The target and the expression, to be read after OK.
    const AssignmentParams &GetValues() const { return m_values; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    AssignmentParams m_values;
    CCmdSetVariable *m_pStep;
    QComboBox *m_target = nullptr;
    QComboBox *m_expression = nullptr;
};

namespace flowdialogs {
// Fills an editable drop-down: the entries sorted (as the list sorts them), then the text shown.
void fillSortedCombo(QComboBox *combo, QStringList entries, const QString &text);
} // namespace flowdialogs
