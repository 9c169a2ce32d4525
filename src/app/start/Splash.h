#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

// A bitmap of the program's resources by its id, or a null image when there is none.
QImage LoadBitmapResource(int bitmapId);

// The splash window: the product bitmap with a status text, top-most and without a task-bar entry,
// centred on the screen while the program starts. It hides itself two seconds after it was made,
// however long the start takes; the object stays with the application.
class CSplash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DisplayTimeMs = 2000;
    // Wider bitmaps are shown at this width (in device-independent pixels), in proportion.
    static constexpr int MaxWidth = 600;

    CSplash(int bitmapId, const QString &text);
    ~CSplash() override;

    // The window's size in physical pixels for a bitmap on a monitor of the given scale factor.
    static QSize WindowSize(const QSize &bitmapSize, double scale);

    const QString &GetText() const { return m_text; }
    const QImage &GetBitmap() const { return m_bitmap; }
    bool IsTimerActive() const { return m_timer.isActive(); }

    // The display time is over: the window goes.
    void OnTimer();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QImage m_bitmap;
    QTimer m_timer;
};
