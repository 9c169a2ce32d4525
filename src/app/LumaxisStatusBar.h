#pragma once

#include <QStatusBar>

class QLabel;

// The main window's status bar: a message line on the left, then the indicator panes.
class CLumaxisStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit CLumaxisStatusBar(QWidget *parent = nullptr);
    ~CLumaxisStatusBar() override;

    // The message line that status texts are shown in.
    void SetMessageText(const QString &text);
    QString GetMessageText() const;

    // Refreshes the indicator panes; the frame's one-second timer calls it.
    void RefreshIndicators();
    int GetRefreshCount() const { return m_refreshCount; }

private:
    QLabel *m_message = nullptr;
    int m_refreshCount = 0;
};
