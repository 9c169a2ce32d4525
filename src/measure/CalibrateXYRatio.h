#pragma once

#include "libs/measures/Measure.h"
#include "platform/WindowHandle.h"

#include <QDialog>
#include <QLine>
#include <QPointer>

#include <vector>

class CCalibrateXYRatio;
class IMeasureDocView;
class QLineEdit;

// "Calibrate X/Y ratio": the modeless dialog of the X/Y ratio tool. It shows the lengths of the
// tool's horizontal and vertical lines (which the operator may also type) and the ratio between
// them. OK and Cancel tell the view with "XYCalibrationAccepted" and "XYCalibrationAborted".
class CEditXYRatioDlg : public QDialog
{
    Q_OBJECT
public:
    // The largest distance the edits take.
    static constexpr double MaxDistance = 9999999999.0;

    CEditXYRatioDlg(CCalibrateXYRatio *tool, platform::WindowHandle view, QWidget *parent);

    // The horizontal distance over the vertical one, to three decimals: the height of a pixel over
    // its width when both lines span one true length.
    double m_dRatio = 1.0;

    // Shows the tool's distances and the ratio they give.
    void UpdateControls();
    // Reads the two edits; false, changing nothing, when either is no number in range.
    bool ReadControls();
    void DetachTool() { m_pTool = nullptr; hide(); }

    void accept() override;
    void reject() override;

private:
    void onDistanceEdited();

    CCalibrateXYRatio *m_pTool; // not owned
    platform::WindowHandle m_view;
    QLineEdit *m_xDistance = nullptr;
    QLineEdit *m_yDistance = nullptr;
    QLineEdit *m_ratio = nullptr;
};

// The X/Y ratio tool: a horizontal line A-B and a vertical line C-D that the operator lays over
// features of equal true length; the horizontal pixel length over the vertical one is the X/Y ratio
// (the pixel height over the pixel width, as every length takes it). The document
// holds it while the calibration runs; the view forwards the mouse to it.
class CCalibrateXYRatio : public CMeasure
{
public:
    explicit CCalibrateXYRatio(IMeasureDocView *view);
    ~CCalibrateXYRatio() override;

    QString GetDataWndString() const;
    // Paints the two lines with their end ticks over the image (figure in image pixels).
    void Draw(QPainter *painter, int scrollX, int scrollY, double zoom) const;
    // Lays the two lines out again: a cross in the middle of the camera's frame, their lengths in
    // the current ratio, or fixed positions without a camera.
    void ResetLines();
    QString GetStatusBarString() const override;

    int DoLButtonDown(unsigned flags, const QPoint &client, QWidget *window, double zoom, int scrollX,
                      int scrollY, int subMeasureMode = 0) override;
    int DoLButtonUp(unsigned flags, const QPoint &client, QWidget *window, double zoom, int scrollX,
                    int scrollY) override;
    int DoMouseMove(unsigned flags, const QPoint &client, QWidget *window, double zoom, int scrollX,
                    int scrollY) override;
    // The figure in client pixels, ticks of 20 client pixels.
    void DoPaintDD(QPainter *painter, QWidget *window, bool isCurrent, int scrollX, int scrollY, double zoom) const;

    double GetRatio() const { return m_dlg ? m_dlg->m_dRatio : 1.0; }
    CEditXYRatioDlg *GetDialog() const { return m_dlg.data(); }
    int GetDragHandle() const { return m_nDragHandle; }
    // The ends: A left and B right of the horizontal line, C top and D bottom of the vertical one.
    QPoint m_ptA;
    QPoint m_ptB;
    QPoint m_ptC;
    QPoint m_ptD;

    // Repaints the view the tool lies over.
    void InvalidateView() const;

    // The figure, in the coordinates of the given ends, with ticks of half-length `tick`.
    static std::vector<QLine> Figure(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d, int tick);

private:
    // The handle under an image point: 4 A, 2 B, 1 C, 3 D, 5 the crossing; 0 for none.
    int hitTest(const QPoint &point) const;
    void setCursorFor(QWidget *window, int handle) const;
    void releaseCapture();

    int m_nDragHandle = 0;
    QPointer<CEditXYRatioDlg> m_dlg; // owned; the view may destroy it first
    IMeasureDocView *m_pView;
    QPointer<QWidget> m_captureWindow;
    bool m_bCapture = false;
};
