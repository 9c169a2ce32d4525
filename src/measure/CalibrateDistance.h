#pragma once

#include "libs/measures/Measure.h"
#include "platform/WindowHandle.h"

#include <QDialog>
#include <QLine>
#include <QPointer>
#include <QString>

#include <vector>

class CCalibrateDistance;
class IMeasureDocView;
class QComboBox;
class QLabel;
class QLineEdit;

// "Calibrate objective": the modeless dialog of a calibration line. It shows the line's length in
// pixels, a warning while the line is short, the magnification, optical zoom and display zoom, the
// calibrated length (edited by the operator) and the unit. OK and Cancel tell the view with the
// registered messages "CalibrationAccepted" and "CalibrationAborted".
class CEditCalibratedLengthDlg : public QDialog
{
    Q_OBJECT
public:
    // The units offered, in the list's order.
    static const QStringList &Units();

    CEditCalibratedLengthDlg(CCalibrateDistance *line, const QString &title, const QString &magnification,
                             const QString &opticalZoom, double viewZoom, platform::WindowHandle view,
                             QWidget *parent);
    ~CEditCalibratedLengthDlg() override;

    // The text of the Length edit and setting it (the line does while it is dragged).
    QString GetLengthText() const;
    void SetLengthText(const QString &text);
    // Writes the line's state into the controls.
    void UpdateControls();
    // The line is going away: the dialog no longer reads it and closes.
    void DetachLine();

    void accept() override;
    void reject() override;

private:
    void saveState();

    CCalibrateDistance *m_pLine; // not owned
    platform::WindowHandle m_view;
    QString m_strWarning;
    QString m_strMagnification;
    QString m_strOpticalZoom;
    QString m_strDisplayZoom;
    QString m_strTitle;

    QLineEdit *m_magnification = nullptr;
    QLineEdit *m_opticalZoom = nullptr;
    QLineEdit *m_displayZoom = nullptr;
    QLineEdit *m_pixels = nullptr;
    QLabel *m_warning = nullptr;
    QLineEdit *m_length = nullptr;
    QComboBox *m_unit = nullptr;
};

// The calibration line: stretched over a distance of known length on the image, its length in
// pixels and the length typed into its dialog give the length per pixel. The document holds it while
// a distance calibration runs; the view forwards the mouse to it.
class CCalibrateDistance : public CMeasure
{
public:
    // Lines shorter than this many pixels are drawn dashed and confirmed before use.
    static constexpr int RecommendedPixelLength = 400;

    CCalibrateDistance(IMeasureDocView *view, const QString &title, const QString &magnification,
                       const QString &opticalZoom, double pixelSize, double scaleFactor, double zoomFactor,
                       const QString &unit, int unitChoice);
    ~CCalibrateDistance() override;

    // Paints the line with its end ticks over the image (figure in image pixels).
    void Draw(QPainter *painter, int scrollX, int scrollY, double zoom) const;
    // Grabs the end near the point (within 10 image pixels); true when one was grabbed.
    bool OnLButtonDown(unsigned flags, const QPoint &client, QWidget *window, double zoom, int scrollX, int scrollY);
    // The line's length in pixels, the vertical part scaled by the image's X/Y ratio, truncated.
    int GetPixelLength() const;
    // The length typed into the dialog; 0 for text that is no number.
    double GetEnteredLength() const;
    // Entered length x scale factor / pixel length; 0 while the pixel length is 0.
    double GetUnitsPerPixel() const;
    // Whether the line and the typed length give a usable calibration (a positive, finite length per
    // pixel).
    bool HasValidCalibration() const;

    QString GetUnit() const { return m_strUnit; }
    void SetUnit(const QString &unit) { m_strUnit = unit; }
    int GetUnitChoice() const { return m_bUnitChoice; }
    double GetDisplayFactor() const { return m_dDisplayFactor; }
    double GetZoomFactor() const { return m_dZoomFactor; }
    double GetScaleFactor() const { return m_dScaleFactor; }
    QPoint GetFirstEnd() const { return m_ptFirst; }
    QPoint GetSecondEnd() const { return m_ptSecond; }
    int GetDragHandle() const { return m_nDragHandle; }
    CEditCalibratedLengthDlg *GetDialog() const { return m_pDlg.data(); }

    // The figure in image pixels: the line, then the ticks at the first and the second end.
    std::vector<QLine> GetFigure() const;
    // "%lf" of the pixel length x display factor, as the Length edit shows it.
    QString FormatDisplayLength() const;

    int DoMouseMove(unsigned flags, const QPoint &client, QWidget *window, double zoom, int scrollX,
                    int scrollY) override;
    int DoLButtonUp(unsigned flags, const QPoint &client, QWidget *window, double zoom, int scrollX,
                    int scrollY) override;
    // The figure in client pixels; the ticks reach 100 x zoom from the line.
    void DoPaintDD(QPainter *painter, QWidget *window, bool isCurrent, int scrollX, int scrollY, double zoom) const;

private:
    // The tick across the line at an end, half-length `half`.
    QLine tickAt(const QPoint &end, double half) const;
    double lineAngle() const;
    void paintFigure(QPainter &painter, const std::vector<QLine> &lines) const;
    void releaseCapture();

    QString m_strUnit;
    int m_bUnitChoice;
    QPointer<CEditCalibratedLengthDlg> m_pDlg; // owned; the view may destroy it first
    double m_dDisplayFactor;
    double m_dZoomFactor;
    double m_dScaleFactor;
    int m_nDragHandle = 0;
    QPoint m_ptFirst;
    QPoint m_ptSecond;

    IMeasureDocView *m_pView;
    QPointer<QWidget> m_captureWindow;
    bool m_bCapture = false;
};
