#pragma once

#include <QDialog>
#include <QString>

class CCmdSetVariable;
class QComboBox;
class QLineEdit;

// The parameter dialogs of the flow-control steps. Each is a data carrier: the step fills the public
// members before the dialog is run, the dialog shows them when it opens and writes them back only on
// OK. Names of variables and constants are offered in drop-down lists but not checked.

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
    QString m_strLeft;
    int m_nOperator = 0; // 0 "=", 1 "<", 2 ">", 3 "<>"; -1 when none is chosen
    QString m_strRight;

protected:
    CConditionDlg(const QString &keyword, const QStringList &rightEntries, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // Reads the three boxes into the members.
    void readCondition();

    QWidget *m_commandGroup = nullptr;

private:
    QComboBox *m_left = nullptr;
    QComboBox *m_operator = nullptr;
    QComboBox *m_right = nullptr;
};

// "If...Then...": the condition and the target label; an empty target is refused.
class CIfThenDlg : public CConditionDlg
{
    Q_OBJECT
public:
    explicit CIfThenDlg(QWidget *parent = nullptr);

    QString m_strTarget;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *m_target = nullptr;
};

// "Do...While": the condition.
class CDoWhileDlg : public CConditionDlg
{
    Q_OBJECT
public:
    explicit CDoWhileDlg(QWidget *parent = nullptr);

    void accept() override;
};

// "For loop": the loop variable, the start and the end value.
class CForDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CForDlg(QWidget *parent = nullptr);

    QString m_strStart;
    QString m_strEnd;
    QString m_strVariable;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *m_variable = nullptr;
    QLineEdit *m_start = nullptr;
    QLineEdit *m_end = nullptr;
};

// "Set value": the target variable and the expression, both offering the routine's variable names.
class CEditSetValueDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CEditSetValueDlg(CCmdSetVariable *step, QWidget *parent = nullptr);

    QString m_strTarget;
    QString m_strExpression;
    CCmdSetVariable *m_pStep;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *m_target = nullptr;
    QComboBox *m_expression = nullptr;
};

namespace flowdialogs {
// Fills an editable drop-down: the entries sorted (as the list sorts them), then the text shown.
void fillSortedCombo(QComboBox *combo, QStringList entries, const QString &text);
} // namespace flowdialogs
