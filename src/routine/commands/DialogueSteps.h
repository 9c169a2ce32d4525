#pragma once

#include "routine/commands/CmdObject.h"
#include "routine/commands/FlowStepParams.h"

#include <QPointer>

class CConfirmStepExecutedDlg;

// "MessageBox-Modal": shows its expanded text with one of four button sets and keeps the answer in
// its variable ("#RetValue"): OK, Continue or Yes 1, Cancel or No 0, Redo 2, any other end -1.
class CCmdMessageBox : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdMessageBox)
public:
    enum ButtonSet { ButtonsOk = 0, ButtonsOkCancel = 1, ButtonsRedoContinueCancel = 2, ButtonsYesNo = 3 };

    CCmdMessageBox();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;

    QString GetText() const { return m_strText; }
    void SetText(const QString &text) { m_strText = text; }
    int GetButtonSet() const { return m_nButtonSet; }
    void SetButtonSet(int buttons) { m_nButtonSet = buttons; }

private:
    QString m_strText;
    int m_nButtonSet = ButtonsOk;
};

// "InputBox": asks the operator for a number and keeps it in its variable ("#UserValue"); the answer
// becomes the next run's default, Cancel gives -1.
class CCmdInputBox : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdInputBox)
public:
    CCmdInputBox();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;

    QString GetPrompt() const { return m_strPrompt; }
    void SetPrompt(const QString &prompt) { m_strPrompt = prompt; }
    double GetDefaultValue() const { return m_dDefaultValue; }

private:
    QString m_strPrompt;
    double m_dDefaultValue = 1.0;
};

// "Set variable": stores the value of an expression in a variable; a "#" name that nothing resolves
// is declared on this step.
class CCmdSetVariable : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdSetVariable)
public:
    CCmdSetVariable();

    // Its record has no flow level.
    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    int GetCategory() const override;

    QString GetTarget() const { return m_assignment.target; }
    QString GetExpression() const { return m_assignment.expression; }
    void SetAssignment(const QString &target, const QString &expression) { m_assignment = {target, expression}; }

private:
    // Its dialog's values.
    AssignmentParams m_assignment;
};

// "Trace": shows its text expanded in the list; running it only completes.
class CCmdTrace : public CCmdFlowObject
{
    LUMAXIS_SERIAL(CCmdTrace)
public:
    CCmdTrace();

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;

    void SetText(const QString &text) { m_strText = text; }

private:
    QString m_strText;
};

// "MessageBox-NonModal": shows its text in a modeless box while the operator works on the image;
// the box answers the run. Ticking "Don't show this dialog again" skips the box for the rest of the
// run (its variable "#DontShowAgain" holds the tick).
class CCmdPause2 : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdPause2)
public:
    CCmdPause2();
    ~CCmdPause2() override;

    void serialize(platform::Archive &archive) override;
    QStringList Dump() const override;
    QString GetParameterText() const override;
    bool ResetForRun() override;
    bool Edit(platform::WindowHandle notify) override;
    int Execute(platform::WindowHandle notify) override;
    void OnExecuteFinished() override;
    int GetCategory() const override;

    QString GetText() const { return m_strText; }
    void SetText(const QString &text) { m_strText = text; }
    // The open box, while the step waits for it.
    CConfirmStepExecutedDlg *GetConfirmBox() const;
    bool IsDontShowAgain() const { return m_bDontShowAgain; }

private:
    void dropBox();

    QString m_strText;
    QPointer<CConfirmStepExecutedDlg> m_pBox;
    bool m_bDontShowAgain = false;
};

// The older form of the modeless message box; routine files replace it by CCmdPause2 when they load.
// Run on its own it only completes.
class CCmdPause : public CCmdObject
{
    LUMAXIS_SERIAL(CCmdPause)
public:
    CCmdPause();

    int Execute(platform::WindowHandle notify) override;
    void OnExecuteFinished() override;
    int GetCategory() const override;
};
