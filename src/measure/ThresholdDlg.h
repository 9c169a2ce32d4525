#pragma once

#include <QDialog>
#include <QRect>

#include <cstdint>
#include <vector>

class CImageInfo;
class CLabelMeasure;
class QCheckBox;
class QLabel;
class QScrollBar;

// "Set threshold": the grey band of an object analysis, set with two scroll bars while the view
// shows the pixels inside the band in full green over a copy of the image whose channels are limited
// to 200. The preview is made row by row in parallel; the copy is made once per dialog, so that
// each change of a threshold only copies it and marks the band.
class CThresholdDlg : public QDialog
{
    Q_OBJECT
public:
    // Scroll codes of the threshold bars.
    enum ScrollCode { LineLeft, LineRight, PageLeft, PageRight, ThumbPosition, ThumbTrack, LeftEnd, RightEnd, EndScroll };
    enum Control {
        IdLowerBar = 10224,
        IdUpperBar = 10225,
        IdLowerText = 10000,
        IdUpperText = 10001,
        IdShowThreshold = 10270,
        IdSetup = 10226,
    };

    // Thresholds from the measurement's threshold settings. The display image may be null (the
    // working image stands in).
    CThresholdDlg(CLabelMeasure *measure, CImageInfo *image, CImageInfo *display, QWidget *view, const QRect &roi);
    ~CThresholdDlg() override;

    // Makes the clipped copy of the working image, before the dialog runs; 0, after telling the
    // operator, when the buffers cannot be had. The drawing mode without bitmaps needs none: 1.
    int PreparePreview();
    // Recomputes the preview, hands it to the measurement and redraws the view at once.
    void UpdatePreview();
    // A scroll bar's code, with the thumb's position for the thumb codes.
    void OnHScroll(int code, int position, int barId);
    // "&Setup >>": the "Object analysis" sheet over the measurement.
    void OnSetup();
    // Releases both buffers (the document does so once the dialog ended with OK).
    void ReleaseBuffers();

    int GetLowerThreshold() const { return m_nLower; }
    int GetUpperThreshold() const { return m_nUpper; }
    int GetShowThreshold() const { return m_bShowThreshold; }
    int GetStride() const { return m_nStride; }
    const std::vector<std::uint8_t> &GetClippedCopy() const { return m_clipped; }
    const std::vector<std::uint8_t> &GetPreview() const { return m_preview; }

    // Bytes per row of a 32-bit buffer `width` pixels wide.
    static int ComputeStride(int width);
    // The largest buffer PreparePreview asks for, in bytes; a larger need counts as out of memory.
    // Kept for tests, which lower it to see the failure.
    static void SetBufferLimit(std::size_t bytes);

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool drawsBitmaps() const;
    void showValues();

    CLabelMeasure *m_pMeasure;
    CImageInfo *m_pImage;
    CImageInfo *m_pDisplay;
    QWidget *m_pView;
    QRect m_roi;
    int m_nLower = 0;
    int m_nUpper = 255;
    int m_bShowThreshold = 1;
    int m_nStride = 0;
    std::vector<std::uint8_t> m_clipped;
    std::vector<std::uint8_t> m_preview;
    bool m_tracking = false;

    QScrollBar *m_lowerBar = nullptr;
    QScrollBar *m_upperBar = nullptr;
    QLabel *m_lowerText = nullptr;
    QLabel *m_upperText = nullptr;
    QCheckBox *m_showThreshold = nullptr;
};
