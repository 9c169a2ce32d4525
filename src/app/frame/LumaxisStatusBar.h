#pragma once

#include <QMap>
#include <QStatusBar>

class CExternalMachine;
class CImageInfo;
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

    // ---- Indicator panes (StatusBarIndicators.cpp): live state 40297, device status 40302, device
    // 40241, zoom 40296, optical zoom 40119, magnification 40003, each as wide as its string's text.
    static QList<int> IndicatorIds();
    QLabel *GetIndicator(int id) const { return m_indicators.value(id); }
    // "150%" for a zoom of 1.5.
    static QString ZoomPaneText(double zoom);
    // "M=text (0.5000 um/pix)", or "M=text (Uncalibrated)" for 1 pixel per pixel.
    static QString MagnificationPaneText(const QString &text, double lengthPerPixel, const QString &unit);
    // "Z=1.6x (1.60)" from the device's zoom position while live, else "Z=1.6x" from the image's zoom
    // text; empty when there is neither.
    static QString OpticalZoomPaneText(const CExternalMachine *device, bool live, const CImageInfo *image);

protected:
    // A click on an indicator sends its id to the main window.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void CreateIndicators();
    void UpdateIndicators();

    QMap<int, QLabel *> m_indicators;
    QLabel *m_message = nullptr;
    int m_refreshCount = 0;
};
