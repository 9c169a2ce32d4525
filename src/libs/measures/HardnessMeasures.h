#pragma once

#include "libs/measures/Measure.h"

// A hardness indent: a rhombus around a centre point with a horizontal diagonal and a vertical one,
// in image pixels. Made with the test load in gram-force; a press on a corner drags that diagonal, a
// press inside the indent moves it. Hardness needs an image calibrated in a length unit.
class CHardnessMeasure : public CMeasure
{
public:
    void SetCenterPoint(const QPoint &point) { m_center = point; }
    QPoint GetCenterPoint() const { return m_center; }
    // The diagonals across (horizontal) and up (vertical), image pixels.
    void SetDiagonals(double horizontal, double vertical);
    double GetHorizontalDiagonal() const { return m_horizontal; }
    double GetVerticalDiagonal() const { return m_vertical; }
    double GetTestLoadInGrams() const { return m_testLoadGrams; }

    // The image the indent was measured on, for the view's close-up; not owned, not stored.
    void SetOriginalImage(const CImageInfo *image) { m_pOriginalImage = image; }
    const CImageInfo *GetOriginalImage() const { return m_pOriginalImage; }

    // The input device's stage follows the indent's centre while this is set.
    bool m_bTracking = false;

    QString GetValueUnitText(int type) const override;
    void serialize(platform::Archive &archive) override;

protected:
    CHardnessMeasure();
    CHardnessMeasure(const CImageInfo *image, COLORREF color, double testLoadGrams);

    int OnPress(const QPoint &point, unsigned flags) override;
    int OnMove(const QPoint &point, unsigned flags) override;
    int OnRelease(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;
    QPointF GetAnchorPoint() const override;
    void CopyTransientTo(CMeasure &copy) const override;
    int GetValueDimension(int type) const override;

    // Knoop keeps the diagonals at the indenter's ratio.
    virtual void OnHorizontalDiagonalChanged() {}
    virtual void OnVerticalDiagonalChanged() {}
    // "HV", "HK".
    virtual QString HardnessUnit() const = 0;
    // The test force in newtons; NaN without a valid load.
    double TestForceNewton() const;
    double CalibratedHorizontal() const { return m_horizontal * GetPixelWidth(); }
    double CalibratedVertical() const { return m_vertical * GetPixelHeight(); }

    double m_horizontal = 0.0;
    double m_vertical = 0.0;

private:
    enum Grab { None = 0, HorizontalCorner = 1, VerticalCorner = 2, Whole = 3 };
    QPoint m_center;
    double m_testLoadGrams = 0.0;
    const CImageInfo *m_pOriginalImage = nullptr;
    int m_nGrab = None;
    QPoint m_grabOffset;
};

// Vickers hardness HV of a square indent from its mean diagonal.
class CVickersHardnessMeasure : public CHardnessMeasure
{
    LUMAXIS_SERIAL(CVickersHardnessMeasure)
public:
    CVickersHardnessMeasure();
    CVickersHardnessMeasure(const CImageInfo *image, COLORREF color, double testLoadGrams);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 11; }

protected:
    QString HardnessUnit() const override { return QStringLiteral("HV"); }
};

// Knoop hardness HK of an elongated indent from its long (horizontal) diagonal; the short one is drawn
// at the indenter's ratio 1 : 7.114.
class CKnoopHardnessMeasure : public CHardnessMeasure
{
    LUMAXIS_SERIAL(CKnoopHardnessMeasure)
public:
    static constexpr double DiagonalRatio = 7.114;

    CKnoopHardnessMeasure();
    CKnoopHardnessMeasure(const CImageInfo *image, COLORREF color, double testLoadGrams);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 12; }

protected:
    void OnHorizontalDiagonalChanged() override;
    void OnVerticalDiagonalChanged() override;
    QString HardnessUnit() const override { return QStringLiteral("HK"); }
};
