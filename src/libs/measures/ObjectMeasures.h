#pragma once

#include "libs/measures/Measure.h"

#include <QImage>
#include <QRectF>

#include <array>
#include <cstdint>

class BlobLabelling;
namespace cv {
class Mat;
}

// Number of object features and field features the bitplane measurements know.
constexpr int MeasureObjectFeatureCount = 27;
constexpr int MeasureFieldFeatureCount = 18;

// The name of an object feature (0 "Area" .. 26 "Blue intensity") or field feature (0 "Total area" ..
// 17 "Blue intensity"); empty outside the tables.
QString ObjectFeatureName(int feature);
QString FieldFeatureName(int feature);

// Which field features a field measurement computes.
struct CBitplaneFieldMeasureSettings
{
    std::array<int, MeasureFieldFeatureCount> m_bCalculate{};

    void serialize(platform::Archive &archive);
    friend bool operator==(const CBitplaneFieldMeasureSettings &, const CBitplaneFieldMeasureSettings &) = default;
};

// Which object features an object measurement computes and which objects it leaves out: by a lower
// or upper limit of a feature, or for touching a border of the region of interest.
struct CBitplaneObjectMeasureSettings
{
    static constexpr int FeatureSlots = 32;

    int m_bInitiallyExcluded = 0; // objects start excluded; the operator includes them
    std::array<int, FeatureSlots> m_bCalculate{};
    std::array<int, FeatureSlots> m_bExcludeBelow{};
    std::array<int, FeatureSlots> m_bExcludeAbove{};
    std::array<double, FeatureSlots> m_dLower{};
    std::array<double, FeatureSlots> m_dUpper{};
    int m_bCalculatePosition = 0;
    int m_bExcludeOnTopBorder = 0;
    int m_bExcludeOnRightBorder = 0;
    int m_bExcludeOnBottomBorder = 0;
    int m_bExcludeOnLeftBorder = 0;

    void serialize(platform::Archive &archive);
    friend bool operator==(const CBitplaneObjectMeasureSettings &, const CBitplaneObjectMeasureSettings &) = default;
};

// One object found by an object measurement: its size, place, outline and feature values (NaN where
// not computed), in calibrated units.
struct MeasuredObject
{
    int pixelCount = 0;
    QRect boundingRect;
    bool excluded = false;
    std::array<double, MeasureObjectFeatureCount> values{};
    std::vector<QPoint> outline;
};

// Base of the measurements of the objects in a binary mask: labels them within the region of
// interest, keeps one MeasuredObject each, selects one by a click and draws their outlines into the
// display image. Totals count the objects that are not excluded.
class CObjectsMeasure : public CMeasure
{
public:
    const std::vector<MeasuredObject> &GetObjects() const { return m_objects; }
    int GetCurrentSubMeasure() const override { return m_nCurrentObject; }
    // Leaves an object in or out of the totals.
    void IncludeObject(int index, bool include);
    // The unit of an object feature's values for a measurement in `unit`: the unit followed by "²"
    // for the area, the unit for lengths and positions, "°" for the orientation, empty for ratios
    // and intensities.
    static QString FeatureUnit(int feature, const QString &unit);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    bool IsMeasurementDrawnInDisplayBitmap() const override { return true; }
    void DrawMeasurementInDisplayBitmap(CImageInfo *displayImage) const override;
    void serialize(platform::Archive &archive) override;

protected:
    CObjectsMeasure() = default;
    CObjectsMeasure(const CImageInfo *image, COLORREF color);

    // Labels the set pixels of `mask` (8-bit, image-sized) inside `roi`, measures `features` (bits
    // of the object feature numbers) and keeps the objects. `roiArea` in pixels; 0 takes the
    // rectangle's area. False when nothing could be labelled.
    bool MeasureObjects(const cv::Mat &mask, const CImageInfo &image, const QRect &roi, double roiArea,
                        std::uint32_t features);
    // The same for the objects of one bitplane of the image's plane words (bit `planeIndex`).
    bool MeasureObjects(const std::uint16_t *words, int planeIndex, const CImageInfo &image, const QRect &roi,
                        double roiArea, std::uint32_t features);
    // Applies exclusion rules after measuring; the base excludes nothing.
    virtual bool IsExcluded(const MeasuredObject &object, const QRect &roi) const;
    // An object was left in or out, or the current one changed.
    virtual void ObjectsChanged() {}
    // Measures and keeps the labelled objects of `area` (the region inside the image).
    void KeepObjects(const BlobLabelling &labelling, const CImageInfo &image, const QRect &area, double roiArea,
                     std::uint32_t features);

    // Picks the object whose pixels hold the point; none on the background (a hole included).
    int OnPress(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;

    // Pixel runs of the objects, image coordinates, in raster order: columns x0 .. x1 - 1 of row y
    // belong to object `object` (an index of m_objects).
    struct ObjectRun
    {
        int y;
        int x0;
        int x1;
        int object;
    };

    std::vector<MeasuredObject> m_objects;
    std::vector<ObjectRun> m_runs; // empty for a measurement read from a record that holds none
    int m_nCurrentObject = -1;
    double m_dRoiArea = 0.0; // calibrated
};

// The grey band of an object analysis (levels 0..255, both included).
struct ThresholdSettingsType
{
    std::int32_t m_nLower = 0;
    std::int32_t m_nUpper = 255;
    friend bool operator==(const ThresholdSettingsType &, const ThresholdSettingsType &) = default;
};

// One exclusion criterion of an object analysis: an object is left out when its value lies below the
// smaller limit or above the greater one, each where switched on. The units are used by the area
// criterion only (0 calibrated area, 1 pixels).
struct ObjectCriterionType
{
    std::int32_t m_bExcludeSmaller = 0;
    std::int32_t m_bExcludeGreater = 0;
    std::int32_t m_nSmallerUnit = 0;
    std::int32_t m_nGreaterUnit = 0;
    double m_dSmaller = 0.0;
    double m_dGreater = 0.0;
    friend bool operator==(const ObjectCriterionType &, const ObjectCriterionType &) = default;
};

// What an object analysis computes and which objects it leaves out. A criterion applies while its
// value is computed.
struct CalculationSettingsType
{
    std::int32_t m_bNumberOfObjects = 1;
    std::int32_t m_bArea = 1;
    ObjectCriterionType m_area;
    std::int32_t m_bAreaFraction = 1;
    std::int32_t m_bPerimeter = 1;
    ObjectCriterionType m_perimeter;
    std::int32_t m_bLength = 1;
    ObjectCriterionType m_length;
    std::int32_t m_bFeret = 1;
    ObjectCriterionType m_feret;
    std::int32_t m_bCompactness = 1;
    ObjectCriterionType m_compactness;
    std::int32_t m_bCenterOfGravity = 1;
    ObjectCriterionType m_centerOfGravity;
    std::int32_t m_bPosition = 1;
    std::int32_t m_bExcludeTop = 0;
    std::int32_t m_bExcludeRight = 0;
    std::int32_t m_bExcludeBottom = 0;
    std::int32_t m_bExcludeLeft = 0;
    friend bool operator==(const CalculationSettingsType &, const CalculationSettingsType &) = default;
};

// How the objects are drawn: included ones in green, excluded ones in red.
struct CalculationShowSettingsType
{
    std::int32_t m_bIncludedOutline = 1;
    std::int32_t m_bIncludedCenter = 0;
    std::int32_t m_bIncludedNumbers = 0;
    std::int32_t m_bIncludedFill = 1;
    std::int32_t m_bExcludedOutline = 1;
    std::int32_t m_bExcludedCenter = 0;
    std::int32_t m_bExcludedNumbers = 0;
    std::int32_t m_bExcludedFill = 1;
    friend bool operator==(const CalculationShowSettingsType &, const CalculationShowSettingsType &) = default;
};

struct AdvancedCalculationSettingsType
{
    std::int32_t m_bFillHoles = 0;       // holes of the objects count as object before labelling
    std::int32_t m_bInitiallyExcluded = 0; // the operator includes objects by clicking them
    friend bool operator==(const AdvancedCalculationSettingsType &, const AdvancedCalculationSettingsType &) = default;
};

// All settings of an object analysis.
struct CLabelMeasureSettings
{
    ThresholdSettingsType m_threshold;
    CalculationSettingsType m_calculation;
    CalculationShowSettingsType m_show;
    AdvancedCalculationSettingsType m_advanced;

    // The display part, as the object display page edits it.
    CalculationShowSettingsType &GetShowSettings() { return m_show; }
    friend bool operator==(const CLabelMeasureSettings &, const CLabelMeasureSettings &) = default;
};

// Object analysis by a grey threshold: objects are the pixels whose mean of red, green and blue lies
// within the lower and upper threshold (both included), inside the region of interest; the settings
// choose the values computed, the objects left out and how they are drawn.
class CLabelMeasure : public CObjectsMeasure
{
    LUMAXIS_SERIAL(CLabelMeasure)
public:
    CLabelMeasure();
    CLabelMeasure(const CImageInfo *image, COLORREF color, double roiArea);

    void SetThresholds(int lower, int upper);
    int GetLowerThreshold() const { return m_settings.m_threshold.m_nLower; }
    int GetUpperThreshold() const { return m_settings.m_threshold.m_nUpper; }
    double GetRoiAreaPixels() const { return m_dRoiAreaPixels; }

    ThresholdSettingsType &GetThresholdSettings() { return m_settings.m_threshold; }
    CalculationSettingsType &GetCalculationSettings() { return m_settings.m_calculation; }
    CalculationShowSettingsType &GetCalculationShowSettings() { return m_settings.m_show; }
    AdvancedCalculationSettingsType &GetAdvancedCalculationSettings() { return m_settings.m_advanced; }
    CLabelMeasureSettings &GetSettings() { return m_settings; }

    // Labels the image inside the region; false for an empty image or region.
    bool LabelImage(const CImageInfo &image, const QRect &roi);
    // What the view shows in place of the image while this analysis is the current measurement: the
    // threshold preview handed over by SetD2D1Bitmap until the image is labelled, then the labelled
    // picture: the image with the objects inside the region drawn as the show settings say. Null
    // before either.
    QImage GetLabelBitmap() const;
    // The part of the image (image pixels) the bitmap covers; null for the whole image.
    QRectF GetLabelBitmapArea() const;
    QImage GetD2D1Bitmap() const { return GetLabelBitmap(); }
    // The preview may cover only a part of the image, the part the view shows.
    void SetD2D1Bitmap(const QImage &bitmap, const QRectF &area = QRectF());

    QList<int> GetValueTypes() const override;
    void DrawMeasurementInDisplayBitmap(CImageInfo *displayImage) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 13; }
    void serialize(platform::Archive &archive) override;

protected:
    bool IsExcluded(const MeasuredObject &object, const QRect &roi) const override;
    void ObjectsChanged() override { m_pictureStale = true; }

private:
    std::uint32_t computedFeatures() const;
    void drawObjects(QPainter &painter) const;

    CLabelMeasureSettings m_settings;
    double m_dRoiAreaPixels = 0.0;
    bool m_bLabelled = false;
    QImage m_preview;  // the threshold dialog's preview
    QRectF m_previewArea;
    QImage m_picture;  // the image the labelled picture is drawn over
    mutable QImage m_drawn;
    mutable CalculationShowSettingsType m_drawnShow;
    mutable bool m_pictureStale = true;
};

// The objects of one bitplane inside the region of interest.
class CBitplaneObjectMeasure : public CObjectsMeasure
{
    LUMAXIS_SERIAL(CBitplaneObjectMeasure)
public:
    CBitplaneObjectMeasure();
    CBitplaneObjectMeasure(const CImageInfo *image, COLORREF color, const CBitplaneObjectMeasureSettings &settings);

    void SetBitplaneName(const QString &name) { m_bitplaneName = name; }
    QString GetBitplaneName() const { return m_bitplaneName; }
    const CBitplaneObjectMeasureSettings &GetSettings() const { return m_settings; }
    int GetBitplaneIndex() const { return m_nPlane; }

    // Labels plane `planeIndex` (0..15) of the words (one per image pixel) inside `roi`; 0 on
    // failure (bad plane, no image, region outside the image).
    int DoLabelImage(int planeIndex, const CImageInfo *image, const std::uint16_t *words, const QRect &roi,
                     double roiArea);

    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 23; }
    void serialize(platform::Archive &archive) override;

protected:
    bool IsExcluded(const MeasuredObject &object, const QRect &roi) const override;

private:
    CBitplaneObjectMeasureSettings m_settings;
    QString m_bitplaneName;
    int m_nPlane = -1;
};

// Field features of one bitplane inside the region of interest; its result is the first feature the
// settings compute.
class CBitplaneFieldMeasure : public CMeasure
{
    LUMAXIS_SERIAL(CBitplaneFieldMeasure)
public:
    CBitplaneFieldMeasure();
    CBitplaneFieldMeasure(const CImageInfo *image, COLORREF color, const CBitplaneFieldMeasureSettings &settings);

    void SetBitplaneName(const QString &name) { m_bitplaneName = name; }
    QString GetBitplaneName() const { return m_bitplaneName; }
    const CBitplaneFieldMeasureSettings &GetSettings() const { return m_settings; }
    int DoLabelImage(int planeIndex, const CImageInfo *image, const std::uint16_t *words, const QRect &roi,
                     double roiArea);
    // The result (NaN before measuring).
    double GetResult() const;
    double GetFeature(int feature) const;

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 22; }
    QStringList GetTextBoxLines() const override;
    void serialize(platform::Archive &archive) override;

protected:
    int GetValueDimension(int type) const override;
    std::vector<QPointF> GetFigurePoints() const override;

private:
    CBitplaneFieldMeasureSettings m_settings;
    QString m_bitplaneName;
    std::array<double, MeasureFieldFeatureCount> m_values{};
    QRect m_roi;
    bool m_bMeasured = false;
};

// The area of one bitplane as a percentage of the area of a reference bitplane (or of the region of
// interest when the reference is -1), inside the region.
class CRelativeBitplaneAreaMeasure : public CMeasure
{
    LUMAXIS_SERIAL(CRelativeBitplaneAreaMeasure)
public:
    CRelativeBitplaneAreaMeasure();
    CRelativeBitplaneAreaMeasure(const CImageInfo *image, COLORREF color);

    void SetReferencePlane(int plane) { m_nReferencePlane = plane; }
    int GetReferencePlane() const { return m_nReferencePlane; }
    void SetPlaneFlags(const std::array<int, 16> &flags) { m_flags = flags; }
    const std::array<int, 16> &GetPlaneFlags() const { return m_flags; }
    // Measures over `rect` of an image `width` pixels wide; `roiArea` in pixels (0: the rectangle's
    // area). 0 when the planes are invalid or the reference area is empty.
    int Calculate(const std::uint16_t *words, int width, int height, const QRect &rect, double roiArea);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 24; }
    void serialize(platform::Archive &archive) override;

protected:
    std::vector<QPointF> GetFigurePoints() const override;

private:
    int m_nReferencePlane = -1;
    std::array<int, 16> m_flags{};
    double m_dPercentage = 0.0;
    bool m_bMeasured = false;
    QRect m_rect;
};
