#pragma once

#include <QDialog>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <vector>

class CImageInfo;
class CLabelMeasure;
class QCheckBox;
class QLabel;
class QScrollBar;

// "Set threshold": the grey band of an object analysis, set with two scroll bars while the view
// shows the pixels inside the band in full green over a copy of the image whose channels are limited
// to 200. The copy and every pixel's grey level are made once per dialog, row by row in parallel;
// each change of a threshold then marks and hands over only the part of the image the view shows,
// at the view's resolution (one preview pixel per client pixel, or per image pixel when zoomed in),
// in one buffer kept for the dialog's life. Bar moves that arrive while a step is drawn are joined
// into the next step.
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

    // Where the view shows the image: its client size, its zoom (client pixels per image pixel) and
    // the image point at the client's top-left corner.
    struct ViewPlacement
    {
        QSize client;
        double zoom = 1.0;
        QPoint origin;
    };

    // Thresholds from the measurement's threshold settings. The display image may be null (the
    // working image stands in).
    CThresholdDlg(CLabelMeasure *measure, CImageInfo *image, CImageInfo *display, QWidget *view, const QRect &roi);
    ~CThresholdDlg() override;

    // Tells the dialog where the view shows the image; asked again on every step. Without it the
    // preview covers the whole image, one pixel per image pixel.
    void SetViewPlacement(std::function<ViewPlacement()> placement);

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
    // Bytes per row of the clipped copy.
    int GetStride() const { return m_nStride; }
    const std::vector<std::uint8_t> &GetClippedCopy() const { return m_clipped; }
    // The grey level of every pixel, (blue + green + red) / 3, one byte each, rows of the image width.
    const std::vector<std::uint8_t> &GetIntensity() const { return m_intensity; }
    // The last preview: 32-bit pixels, rows of GetPreviewSize().width() * 4 bytes, covering
    // GetPreviewArea() of the image (image pixels).
    const std::vector<std::uint8_t> &GetPreview() const { return m_preview; }
    QSize GetPreviewSize() const { return QSize(int(m_columns.size()), int(m_rows.size())); }
    QRectF GetPreviewArea() const { return m_previewArea; }

    // Bytes per row of a 32-bit buffer `width` pixels wide.
    static int ComputeStride(int width);
    // The largest buffer PreparePreview asks for, in bytes; a larger need counts as out of memory.
    // Kept for tests, which lower it to see the failure.
    static void SetBufferLimit(std::size_t bytes);

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool drawsBitmaps() const;
    void showValues();
    // A step for a bar's move: at once when none was drawn since the event loop last ran, else
    // joined into one step that runs when the loop comes back.
    void requestPreview();
    // The image pixels the preview samples, one per preview column and row, and the image area it
    // covers; false when the view shows none of the image.
    bool samplePlacement(std::vector<int> &columns, std::vector<int> &rows, QRectF &area) const;
    // Drops the measurement's bitmap while it shows this dialog's buffer.
    void withdrawPreview();
    // Withdraws the preview and forgets what it sampled: the next step samples anew.
    void forgetPreview();
    // Takes the clipped copy and the grey levels at the samples.
    void samplePreview(std::vector<int> &&columns, std::vector<int> &&rows, const QRectF &area);
    // Makes the preview with the band lower..upper marked (none when lower > upper).
    void markBand(int lower, int upper);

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
    std::vector<std::uint8_t> m_intensity;
    std::vector<std::uint8_t> m_preview;
    QRectF m_previewArea;
    bool m_previewHandedOver = false;
    std::function<ViewPlacement()> m_placement;
    std::vector<int> m_columns; // the image column and row of each preview column and row: its size
    std::vector<int> m_rows;
    std::vector<std::uint32_t> m_sampledCopy; // the clipped copy and the grey level at each preview pixel
    std::vector<std::uint8_t> m_sampledLevels;
    bool m_markedValid = false; // the samples are those of m_columns and m_rows
    bool m_stepDrawn = false;   // a step ran since the event loop last came back
    bool m_stepWaiting = false; // bar moves since then wait for the joined step
    bool m_tracking = false;

    QScrollBar *m_lowerBar = nullptr;
    QScrollBar *m_upperBar = nullptr;
    QLabel *m_lowerText = nullptr;
    QLabel *m_upperText = nullptr;
    QCheckBox *m_showThreshold = nullptr;
};
