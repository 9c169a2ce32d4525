#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

// A small popup with a short note and an optional bitmap, near or over its parent window, that
// closes itself after its display time and deletes itself when it goes. Callers create it with new
// and keep no pointer:
//   new CInfoWnd(loadString(IDS_LOWEST_MAGNIFICATION), 10015, 1500, this, CInfoWnd::Centred, CInfoWnd::Centred);
class CInfoWnd : public QWidget
{
    Q_OBJECT
public:
    // x and y both at this value centre the popup over its parent.
    static constexpr int Centred = -999;

    // displayTimeMs 0 keeps the popup open until Close; bitmapId 0 shows no bitmap; x and y are
    // screen coordinates.
    CInfoWnd(const QString &text, int bitmapId, int displayTimeMs, QWidget *parent, int x, int y);
    ~CInfoWnd() override;

    // Where a popup of the size goes: centred over the parent's rectangle (screen coordinates)
    // when both x and y are Centred, else at x, y.
    static QPoint Position(const QRect &parentRect, const QSize &size, int x, int y);

    QString GetText() const;
    bool HasBitmap() const;
    bool IsTimerActive() const { return m_timer.isActive(); }

    // Stops the display time and closes the popup, which deletes it.
    virtual void Close();
    // The display time is over.
    void OnTimer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QWidget> m_parent;
    QLabel *m_text = nullptr;
    QPushButton *m_bitmapButton = nullptr;
    QTimer m_timer;
};
