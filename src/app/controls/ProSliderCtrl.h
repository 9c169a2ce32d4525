#pragma once

#include <QColor>
#include <QSlider>

class QTimer;

// A slider drawn as a coloured progress bar: a dark background, a sunken channel filled up to the
// progress value, selection markers and a thumb that lights up under the pointer. It can blink and
// be locked against the mouse. Every change redraws it.
class CProSliderCtrl : public QSlider
{
    Q_OBJECT
public:
    explicit CProSliderCtrl(QWidget *parent = nullptr);

    // Each setter returns the value it replaced.
    QColor SetBkColor(const QColor &color);
    QColor SetChannelColor(const QColor &color);
    QColor SetThumbColor(const QColor &color);
    int SetPos(int progress);
    int SetStep(int step);
    // Adds to the progress value; the new value.
    int OffsetPos(int offset);
    // The progress value plus the step, wrapping past the maximum by subtracting it; the old value.
    int StepIt();
    void SetRange(int minimum, int maximum);
    // The selection range the markers show.
    void SetSelection(int start, int end);
    void SetBlink(bool on);
    void SetLocked(bool locked) { m_locked = locked; }
    void SetDrawBackground(bool on);

    int GetPos() const { return m_progress; }
    int GetStep() const { return m_step; }
    QColor GetChannelColor() const { return m_channel; }
    QColor GetThumbColor() const { return m_thumb; }
    // The colour the thumb is drawn in now: hot under the pointer, selected while dragged.
    QColor GetCurrentThumbColor() const;
    bool IsBlinking() const;
    // One blink: the channel and thumb colours swap between their normal and the grey colour.
    void Blink();
    // Where the thumb lies, client pixels.
    QRect ThumbRect() const;

    static constexpr int BlinkTimerId = 62467;
    static constexpr int BlinkInterval = 1000;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect channelRect() const;

    QColor m_background{51, 51, 51};
    QColor m_channel{102, 102, 204};
    QColor m_thumb{255, 102, 0};
    QColor m_thumbHot{0, 204, 0};
    QColor m_thumbSelected{153, 102, 204};
    QColor m_selectionMarker{255, 0, 0};
    int m_progress = 0;
    int m_step = 10;
    int m_selectionStart = -1;
    int m_selectionEnd = -1;
    bool m_drawBackground = true;
    bool m_locked = false;
    bool m_hot = false;
    bool m_pressed = false;
    bool m_blinkGrey = false;
    QTimer *m_blinkTimer;
};
