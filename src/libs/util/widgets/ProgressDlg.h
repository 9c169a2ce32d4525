#pragma once

#include <QPointer>

class QProgressDialog;
class QString;
class QWidget;

// A progress window over a view or window for work done synchronously on the user-interface thread.
// It is modal to its window, so the window takes no input while the work runs, and it appears only
// when the work lasts long enough to be noticed. Once shown it lets pending events through at each
// step (timers, messages, painting), so the caller must survive what they do. The window closes when
// the object is destroyed.
class CProgressDlg
{
public:
    explicit CProgressDlg(QWidget *parent);
    CProgressDlg(QWidget *parent, const QString &text);
    ~CProgressDlg();
    CProgressDlg(const CProgressDlg &) = delete;
    CProgressDlg &operator=(const CProgressDlg &) = delete;

    void SetRange(int lower, int upper);
    void SetStep(int step);
    void SetPos(int position);
    void OffsetPos(int amount);
    void StepIt();
    int GetPos() const { return m_position; }
    int GetUpper() const { return m_upper; }

    // How long work runs before its window appears, for every window made afterwards; 0 shows it at
    // the first step (automated runs that look at the window).
    static void SetShowDelay(int milliseconds);

private:
    void show(bool force);

    QPointer<QProgressDialog> m_dialog;
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 1;
    int m_position = 0;
    int m_shown = 0; // the position the window last showed
};
