#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The boxes a routine shows while it runs and the settings dialogs of its message, input and pause
// steps. All are data carriers: the step fills the public members before the box is run and reads
// them after OK.

// "Message box": a message-box step's text with one of its four button sets. Ends with Accepted for
// OK, Continue and Yes, Rejected for Cancel, No and Escape, Redo for Redo. Opens where the operator
// last left it.
class CMessageBoxDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int Redo = 4;

    explicit CMessageBoxDlg(QWidget *parent = nullptr);

    // Remembers where the box stands as it closes.
    void done(int result) override;

    QString m_strText;
    int m_nButtonSet = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_redo = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// "Input box": an input-box step's question and the operator's answer.
class CInputBoxDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CInputBoxDlg(QWidget *parent = nullptr);

    void done(int result) override;

    QString m_strQuestion;
    QString m_strAnswer;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_question = nullptr;
    QLineEdit *m_answer = nullptr;
};

// "Message Box" settings of a message-box step (text, variable, button set) and of a trace step (text).
class CMessageBoxSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CMessageBoxSettingsDlg(QWidget *parent = nullptr);

    QString m_strText;
    QString m_strVariable;
    int m_nButtonSet = 0;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_text = nullptr;
    QButtonGroup *m_buttonSets = nullptr;
    QComboBox *m_variable = nullptr;
};

// "Input Box" settings of an input-box step: the question and the variable.
class CInputBoxSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CInputBoxSettingsDlg(QWidget *parent = nullptr);

    QString m_strQuestion;
    QString m_strVariable;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_question = nullptr;
    QComboBox *m_variable = nullptr;
};

// "Message Box" settings of the modeless message box: its text.
class CPauseBoxSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CPauseBoxSettingsDlg(QWidget *parent = nullptr);

    QString m_strText;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_text = nullptr;
};

namespace routineboxes {
// Where a run-time box of the given size opens: the saved top-left corner, pulled back inside the
// desktop where the box would stick out on the right or at the bottom (not on the left or top).
QPoint PlaceBox(const QPoint &saved, const QSize &size, const QRect &desktop);
} // namespace routineboxes
