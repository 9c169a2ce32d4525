#pragma once

#include "platform/WindowHandle.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;

// The modeless box of a step that waits for the operator: it shows an instruction and answers the
// step list itself. "Continue script" answers "CmdCompleted" (1, the "Don't show this dialog again"
// tick), "Stop script", Escape and the close box "CmdCancelled"; both end any measuring tool. The box
// belongs to the main window, above which it stays while the operator works on the image. It hides
// when answered; whoever opened it keeps it and deletes it. All boxes share one saved place.
class CConfirmStepExecutedDlg : public QDialog
{
    Q_OBJECT
public:
    // Shows the box at once; an empty caption keeps "Message box".
    CConfirmStepExecutedDlg(platform::WindowHandle notify, const QString &instruction, const QString &caption);

    bool IsDontShowAgainChecked() const;
    platform::WindowHandle GetNotifyWnd() const { return m_notify; }

    void accept() override;
    void reject() override;

protected:
    // For the edited variant: built, not yet shown.
    CConfirmStepExecutedDlg(platform::WindowHandle notify, const QString &instruction, const QString &caption,
                            bool show);
    void rememberPlace();

    platform::WindowHandle m_notify;

private:
    QLabel *m_instruction = nullptr;
    QCheckBox *m_dontShowAgain = nullptr;
};

// The same box ending an interactive edit: OK answers "EditCompleted", Cancel "EditCancelled"; the
// measuring tool stays.
class CConfirmStepEditedDlg : public CConfirmStepExecutedDlg
{
    Q_OBJECT
public:
    CConfirmStepEditedDlg(platform::WindowHandle notify, const QString &instruction);

    void accept() override;
    void reject() override;
};
