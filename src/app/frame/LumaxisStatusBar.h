#pragma once

#include "resources/CommandIds.h"
#include "services/ProgressServices.h"

#include <QMap>
#include <QPointer>
#include <QStatusBar>

class CExternalMachine;
class CImageInfo;
class QLabel;
class QProgressBar;

// The main window's status bar: a message line on the left, then the indicator panes. Long work shows
// its progress in a bar inside the message line, right after the caption.
class CLumaxisStatusBar : public QStatusBar, public services::IStatusProgress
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
    // The panes shown again now, outside the timer's rhythm (a zoom the user must see at once).
    void UpdateIndicators();

    // ---- Indicator panes (StatusBarIndicators.cpp): live state, device status, device, zoom, optical
    // zoom, magnification (the ID_INDICATOR_ ids), each as wide as its string's text.
    static QList<int> IndicatorIds();
    QLabel *GetIndicator(int id) const { return m_indicators.value(id); }
    // "150%" for a zoom of 1.5.
    static QString ZoomPaneText(double zoom);
    // "M=text (0.5000 um/pix)", or "M=text (Uncalibrated)" for 1 pixel per pixel.
    static QString MagnificationPaneText(const QString &text, double lengthPerPixel, const QString &unit);
    // "Z=1.6x (1.60)" from the device's zoom position while live, else "Z=1.6x" from the image's zoom
    // text; empty when there is neither.
    static QString OpticalZoomPaneText(const CExternalMachine *device, bool live, const CImageInfo *image);

    // ---- Progress (the bar is made on first use)
    static constexpr int ProgressWidth = 150;
    bool ShowProgress(bool show, const QString &caption) override;
    bool IsProgressShown() const override { return m_bProgressShown; }
    void SetProgressRange(int upper) override;
    void SetProgressPos(int position) override;
    void OffsetProgressPos(int amount) override;
    void SetProgressStep(int step) override;
    void StepProgress() override;
    void CompleteProgress() override;
    void SetProgressCaption(const QString &caption) override;
    void CreateProgressControl();
    QProgressBar *GetProgressControl() const;
    int GetProgressPos() const { return m_nProgressPos; }
    int GetProgressUpper() const { return m_nProgressUpper; }
    QString GetProgressCaption() const { return m_progressCaption; }

protected:
    // A click on an indicator sends its id to the main window.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void CreateIndicators();

    QMap<int, QLabel *> m_indicators;
    QLabel *m_message = nullptr;
    int m_refreshCount = 0;

    void showProgressCaption();
    void placeProgressControl();
    QPointer<QProgressBar> m_progress;
    QString m_progressCaption;
    int m_nProgressWidth = 0;
    bool m_bProgressShown = false;
    int m_nProgressPos = 0;
    int m_nProgressUpper = 0;
    int m_nProgressStep = 0;
};
