#pragma once

#include "libs/measures/Measure.h"
#include "measure/PointCountStatistics.h"
#include "platform/WindowHandle.h"
#include "settings/PointCountingSettings.h"

#include <QPointer>

#include <array>

class CBitplaneBuffer;
class CMeasureDoc;
class CPointCountDlg;

// Area fraction by point counting: an N x N array of test points over the largest centred square of
// the image. A click cycles the nearest point through no hit, whole hit and half hit (0, 2, 1); hits
// can also be taken from two bitplanes. The count ends with SetReady or the right button, which tell
// the routine that started it (if one did) with "CmdCompleted". While it runs, the count dialog
// shows its counts. Every count is one field of view of a series that outlives the image's
// measurements: the document hands each count the statistics over the fields up to and including
// it, which it reports among its values.
class CPointCountingMeasure : public CMeasure
{
    LUMAXIS_SERIAL(CPointCountingMeasure)
public:
    static constexpr int MaxGridSize = 20;
    enum PointState { NoHit = 0, HalfHit = 1, WholeHit = 2 };

    // Settings from the profile, N from them, all points without a hit, no links.
    CPointCountingMeasure();
    // Takes the program-wide settings, opens the count dialog, and marks the hits from the bitplanes
    // at once when their automatic start is on.
    CPointCountingMeasure(const CImageInfo *image, const CBitplaneBuffer *bitplanes, QWidget *view,
                          platform::WindowHandle routineWindow, const CPointCountingSettings &settings);
    ~CPointCountingMeasure() override;

    // The document the count belongs to; "Ready" in the dialog ends its current measurement, and an
    // automatic detection asks it to work out and file the count again.
    void SetDocument(CMeasureDoc *document);
    // The count dialog; null once the count has ended.
    CPointCountDlg *GetCountDialog() const;
    // "Ready" in the count dialog: the dialog goes and the document's current measurement ends.
    void OnDialogClosed();
    // "Auto detect" in the count dialog: hits from the bitplanes, then the document files the count.
    void AutoDetectFromDialog();

    // The statistics over the fields of view up to this one (set by the document).
    void SetFieldStatistics(const PointCountStatistics &statistics);
    const PointCountStatistics &GetFieldStatistics() const { return m_fieldStatistics; }

    int GetGridType() const { return m_nGridSize; }
    // N x N.
    int GetGridSize() const { return m_nGridSize * m_nGridSize; }
    bool IsFinished() const { return m_bFinished; }
    // The state of the point in column u and row v (1..N, rows from the top); 0 outside.
    int GetPointState(int u, int v) const;
    // The image position of the point in column u and row v.
    QPoint GetPointPosition(int u, int v) const;

    // Marks hits from the settings' two bitplanes: a whole hit where the whole-hit plane is set at a
    // point, a half hit (winning) where the half-hit plane is set; other points keep their state.
    // Planes that were not thresholded on the count's image mark nothing (0; the dialog says why).
    int AutoDetectPoints();
    // The last automatic detection found the bitplanes thresholded on another image (or on none).
    bool PlanesAreOfAnotherImage() const { return m_bPlanesOfOtherImage; }
    double GetWholePoints() const;
    // 0.5 for each half hit.
    double GetHalfPoints() const;
    // Whole points plus half points.
    double GetNoOfObjects() const;
    double GetAreaFraction() const;

    void SetReady() override;
    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetFormatedValue(int type) const override;
    QString GetReportUnit(int type) const override;
    QString GetMeasureType() const override;
    QString GetStatusBarString() const override;
    int GetMeasureCode() const override { return 7; }
    bool IsMultiFrameMeasure() const override { return true; }
    int SaveToExcel() override;
    QStringList GetTextBoxLines() const override { return {}; }
    void serialize(platform::Archive &archive) override;

protected:
    int OnPress(const QPoint &point, unsigned flags) override;
    int OnRightPress(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;
    bool HasTextBox() const override { return false; }
    void CopyTransientTo(CMeasure &copy) const override;

private:
    struct Geometry
    {
        int xo = 0;
        int yo = 0;
        double step = 0.0;
    };
    Geometry geometry() const;
    void invalidateView() const;
    void refreshDialog() const;
    void destroyDialog();

    CPointCountingSettings m_settings;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nGridSize = 10;
    bool m_bFinished = false;
    bool m_bPlanesOfOtherImage = false;
    std::array<std::array<int, MaxGridSize>, MaxGridSize> m_states{}; // [u - 1][v - 1]
    const CBitplaneBuffer *m_pBitplanes = nullptr;
    QPointer<QWidget> m_view;
    platform::WindowHandle m_routineWindow;
    PointCountStatistics m_fieldStatistics = PointCountStatistics::of({});
    QPointer<CPointCountDlg> m_pDialog;
    QPointer<CMeasureDoc> m_document;
};
