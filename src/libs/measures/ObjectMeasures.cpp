/*
 * Measures the objects, the field or the covered share of image regions, and stores the results in
 * archives. The object measures label a mask or a bitplane, and KeepObjects copies values,
 * outlines and pixel runs out of the labelling; totals, hit test and drawing work from these
 * copies. IsExcluded decides at that moment which objects count, and IncludeObject can change it
 * later. The field and relative area measures keep only numbers and the region they were taken in.
 * Each serialize handles its base class first and uses one field order for both reading and
 * writing.
 */
#include "libs/measures/ObjectMeasures.h"

#include "libs/imaging/BlobAnalysis.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/MeasureDetail.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CLabelMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CBitplaneObjectMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CBitplaneFieldMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CRelativeBitplaneAreaMeasure, CMeasure, 1)

namespace {

using measuredetail::kNaN;

// Indexed by feature number in ObjectFeatureName, so each text has to stay at the position of its
// feature.
const char *const kObjectFeatureNames[MeasureObjectFeatureCount] = {
    "Area", "Aspect ratio", "ASTM E-112 96", "Breadth", "Compactness", "Convex perimeter", "Intensity",
    "Circular diameter", "Spherical diameter", "0 Degree Feret", "45 Degree Feret", "90 Degree Feret",
    "135 Degree Feret", "Average Feret diameter", "Maximum Feret length", "Orientation", "Perimeter",
    "Roughness", "Sphericity", "String length", "String width", "Width", "Center of gravity (x)",
    "Center of gravity (y)", "Red intensity", "Green intensity", "Blue intensity"};

// Indexed by feature number in FieldFeatureName. The texts also appear as they stand in the lines
// of the field measure's text box.
const char *const kFieldFeatureNames[MeasureFieldFeatureCount] = {
    "Total area", "Area fraction", "Average ASTM E-112 96", "Average area", "No of objects",
    "Mean horisontal chord", "Mean vertical chord", "Anisotropy", "Total perimeter",
    "No of horisontal intercepts", "No of vertical intercepts", "Density", "Intensity",
    "Average circular diameter", "Average spherical diameter", "Red intensity", "Green intensity",
    "Blue intensity"};

BlobCalibration calibrationOf(const CMeasure &measure)
{
    BlobCalibration calibration;
    calibration.pixelWidth = measure.GetPixelWidth();
    calibration.pixelHeight = measure.GetPixelHeight();
    calibration.unit = measure.GetUnit();
    return calibration;
}

// The part of the region that lies in an image of that size; empty when none does.
QRect clippedRoi(const QRect &roi, int width, int height)
{
    // Normalising first lets a rectangle with a negative width or height still meet the image;
    // without it the intersection could come out wrong.
    return roi.normalized().intersected(QRect(0, 0, width, height));
}

void throwDamaged(const QString &what)
{
    throw platform::ArchiveException(platform::ArchiveException::Kind::generic, what);
}

} // namespace

QString ObjectFeatureName(int feature)
{
    return feature >= 0 && feature < MeasureObjectFeatureCount ? QString::fromLatin1(kObjectFeatureNames[feature])
                                                               : QString();
}

QString FieldFeatureName(int feature)
{
    return feature >= 0 && feature < MeasureFieldFeatureCount ? QString::fromLatin1(kFieldFeatureNames[feature])
                                                              : QString();
}

void CBitplaneFieldMeasureSettings::serialize(platform::Archive &archive)
{
    platform::RecordFields(archive).field(m_bCalculate);
}

// The fields carry no names, so their order is the layout of the record: moving, adding or
// dropping one changes how existing records are read.
void CBitplaneObjectMeasureSettings::serialize(platform::Archive &archive)
{
    platform::RecordFields fields(archive);
    fields.field(m_bInitiallyExcluded).field(m_bCalculate).field(m_bExcludeBelow).field(m_bExcludeAbove);
    fields.field(m_dLower).field(m_dUpper);
    fields.field(m_bCalculatePosition).field(m_bExcludeOnTopBorder).field(m_bExcludeOnRightBorder);
    fields.field(m_bExcludeOnBottomBorder).field(m_bExcludeOnLeftBorder);
}

// ---- CObjectsMeasure

CObjectsMeasure::CObjectsMeasure(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

// GetValue goes through the excluded flags on each call, so changing a flag is enough for the
// totals to follow. An index outside the list is ignored, and ObjectsChanged is then not called.
void CObjectsMeasure::IncludeObject(int index, bool include)
{
    if (index >= 0 && index < int(m_objects.size())) {
        m_objects[std::size_t(index)].excluded = !include;
        ObjectsChanged();
    }
}

QString CObjectsMeasure::FeatureUnit(int feature, const QString &unit)
{
    switch (ObjectFeature(feature)) {
    case ObjectFeature::Area:
        return unit + QStringLiteral("\u00B2");
    case ObjectFeature::Perimeter:
    case ObjectFeature::Breadth:
    case ObjectFeature::CenterOfGravityX:
    case ObjectFeature::CenterOfGravityY:
    case ObjectFeature::MaximumFeret:
    case ObjectFeature::AverageFeret:
    case ObjectFeature::Feret0:
    case ObjectFeature::Feret45:
    case ObjectFeature::Feret90:
    case ObjectFeature::Feret135:
    case ObjectFeature::CircularDiameter:
    case ObjectFeature::ConvexPerimeter:
    case ObjectFeature::SphericalDiameter:
    case ObjectFeature::StringLength:
    case ObjectFeature::StringWidth:
    case ObjectFeature::Width:
        return unit;
    case ObjectFeature::Orientation:
        return QStringLiteral("\u00B0");
    // Ratios such as the aspect ratio, the intensities and the grain size number have no unit, and
    // an unknown feature number ends here too.
    default:
        return QString();
    }
}

// Without criteria of its own the base class keeps every object; subclasses override this, and
// KeepObjects calls it once for each object.
bool CObjectsMeasure::IsExcluded(const MeasuredObject &, const QRect &) const
{
    return false;
}

// The earlier results are dropped before any check, so a false return leaves an empty measurement
// rather than the previous one. The mask must have the size of the image, because the clipped
// region is cut out of it with image coordinates. Labelling is 8-connected: pixels that touch only
// at a corner belong to one object.
bool CObjectsMeasure::MeasureObjects(const cv::Mat &mask, const CImageInfo &image, const QRect &roi,
                                     double roiArea, std::uint32_t features)
{
    m_objects.clear();
    m_runs.clear();
    m_nCurrentObject = -1;
    const QRect area = clippedRoi(roi, image.GetWidth(), image.GetHeight());
    if (area.isEmpty() || mask.rows != image.GetHeight() || mask.cols != image.GetWidth())
        return false;
    BlobLabelling labelling;
    if (!labelling.label(mask(cv::Rect(area.x(), area.y(), area.width(), area.height())), 8, area.topLeft()))
        return false;
    KeepObjects(labelling, image, area, roiArea, features);
    return true;
}

// Works as the mask version does, but on words that hold 16 planes for each pixel, row after row
// at the image's width. One bit picks the plane, so indexes outside 0..15 are refused.
bool CObjectsMeasure::MeasureObjects(const std::uint16_t *words, int planeIndex, const CImageInfo &image,
                                     const QRect &roi, double roiArea, std::uint32_t features)
{
    m_objects.clear();
    m_runs.clear();
    m_nCurrentObject = -1;
    const QRect area = clippedRoi(roi, image.GetWidth(), image.GetHeight());
    if (area.isEmpty() || !words || planeIndex < 0 || planeIndex > 15)
        return false;
    const std::size_t stride = std::size_t(image.GetWidth());
    BlobLabelling labelling;
    // The pointer is moved to the first pixel of the region while the stride stays the full image
    // width. In an image 100 wide, a region starting at (5, 2) begins 205 words in; plane 3 is
    // tested with the bit value 8.
    if (!labelling.labelWords(words + std::size_t(area.y()) * stride + std::size_t(area.x()), stride, area.width(),
                              area.height(), std::uint16_t(1u << planeIndex), 8, area.topLeft()))
        return false;
    KeepObjects(labelling, image, area, roiArea, features);
    return true;
}

// Turns a finished labelling into what the measurement keeps. It expects area to be the clipped
// region that was labelled, because the runs are moved by its corner and the border criteria
// compare against it.
void CObjectsMeasure::KeepObjects(const BlobLabelling &labelling, const CImageInfo &image, const QRect &area,
                                  double roiArea, std::uint32_t features)
{
    // The area is measured even when the caller did not ask for it, since GetValue adds it up for
    // the total and the fraction.
    const std::vector<ObjectMeasurement> measured =
        measureObjects(labelling, features | featureBit(ObjectFeature::Area), calibrationOf(*this), &image.mat());
    std::vector<std::vector<QPoint>> outlines = labelling.outlines();
    m_objects.reserve(measured.size());
    for (const ObjectMeasurement &object : measured) {
        MeasuredObject kept;
        kept.pixelCount = object.pixelCount;
        kept.boundingRect = object.boundingRect;
        std::copy(object.values.begin(), object.values.end(), kept.values.begin());
        // Labels start at 1 and the outlines at index 0, so label 1 takes outlines[0]. The outline
        // is moved out, which is fine as long as each label occurs once.
        kept.outline = std::move(outlines[std::size_t(object.label - 1)]);
        // Has to come after the values, the bounding rectangle and the pixel count are filled in,
        // as the criteria are checked against them.
        kept.excluded = IsExcluded(kept, area);
        m_objects.push_back(std::move(kept));
    }
    m_runs.clear();
    m_runs.reserve(labelling.runs().size());
    // The runs count from the corner of the labelled area: x0 3 and x1 8 in an area starting at
    // column 100 become 103 and 108, x1 being the first pixel after the run. The object index is
    // the label less 1, so m_objects has to be in label order for a run to find its object.
    for (const BlobLabelling::Run &run : labelling.runs())
        m_runs.push_back({run.y + area.y(), run.x0 + area.x(), run.x1 + area.x(), run.label - 1});
    // A region that does not fill its rectangle passes its own pixel count; zero or less means the
    // clipped rectangle. 200 by 100 pixels of 0.5 by 0.5 units make 20000 pixels and a region area
    // of 5000.
    const double pixelsArea = roiArea > 0.0 ? roiArea : double(area.width()) * area.height();
    m_dRoiArea = pixelsArea * GetPixelWidth() * GetPixelHeight();
    SetReady();
}

QList<int> CObjectsMeasure::GetValueTypes() const
{
    return {ValueObjectCount, ValueArea, ValueAreaFraction};
}

// Works the totals out anew on each call from the objects that are not excluded. Included areas of
// 30 and 20 in a region of 200 give a fraction of 25 percent. Without a region area the fraction
// is NaN instead of a division by zero.
double CObjectsMeasure::GetValue(int type) const
{
    int count = 0;
    double area = 0.0;
    for (const MeasuredObject &object : m_objects) {
        if (object.excluded)
            continue;
        ++count;
        area += object.values[std::size_t(ObjectFeature::Area)];
    }
    switch (type) {
    case ValueObjectCount:
        return count;
    case ValueArea:
        return area;
    case ValueAreaFraction:
        return m_dRoiArea > 0.0 ? area / m_dRoiArea * 100.0 : kNaN;
    default:
        return kNaN;
    }
}

int CObjectsMeasure::OnPress(const QPoint &point, unsigned)
{
    // Cleared first, so a press on the background takes the selection away.
    m_nCurrentObject = -1;
    if (!m_runs.empty()) {
        // The run that holds the pixel: the first that does not end at or before it.
        const auto run = std::lower_bound(m_runs.begin(), m_runs.end(), point, [](const ObjectRun &r, const QPoint &p) {
            // The binary search relies on the runs being sorted by row and then by column. With
            // runs 2..5 and 8..12 in a row, a press at x 5 passes the first, whose end 5 is
            // already outside, and stops at the second; that one starts at 8, so the check below
            // finds no object.
            return r.y < p.y() || (r.y == p.y() && r.x1 <= p.x());
        });
        if (run != m_runs.end() && run->y == point.y() && run->x0 <= point.x() && run->object >= 0
            && run->object < int(m_objects.size()))
            m_nCurrentObject = run->object;
        return 1;
    }
    // Without its runs (read from a record that holds none) a measurement has only the outer
    // outlines: of the objects whose outline holds the point, the smallest, so that an object in
    // another's hole is picked rather than the one around it.
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        const MeasuredObject &object = m_objects[i];
        if (!object.boundingRect.contains(point))
            continue;
        QPolygonF outline;
        for (const QPoint &p : object.outline)
            outline << QPointF(p);
        // Outline corners are pixel positions; the pixel's own square counts as inside.
        const bool inside = outline.isEmpty() || outline.containsPoint(QPointF(point), Qt::OddEvenFill)
                            || object.outline.end() != std::find(object.outline.begin(), object.outline.end(), point);
        if (inside && (m_nCurrentObject < 0 || object.pixelCount < m_objects[std::size_t(m_nCurrentObject)].pixelCount))
            m_nCurrentObject = int(i);
    }
    return 1;
}

void CObjectsMeasure::DrawMeasurementInDisplayBitmap(CImageInfo *displayImage) const
{
    if (!displayImage || displayImage->IsEmpty() || !IsVisible())
        return;
    cv::Mat &pixels = displayImage->mat();
    // The QImage wraps the pixels of the display image without copying, so the painter draws
    // straight into it. The format expects three bytes per pixel in the order blue, green, red,
    // and the step is passed because rows may be padded.
    QImage target(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
    QPainter painter(&target);
    const COLORREF color = GetColor();
    const QColor included(GetRValue(color), GetGValue(color), GetBValue(color));
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        const MeasuredObject &object = m_objects[i];
        QPolygon outline;
        for (const QPoint &p : object.outline)
            outline << p;
        // Excluded objects are drawn grey whatever the measurement's colour, and the selected
        // object gets a line of 2 pixels instead of 1.
        painter.setPen(QPen(object.excluded ? QColor(Qt::gray) : included, int(i) == m_nCurrentObject ? 2 : 1));
        painter.drawPolygon(outline);
    }
}

void CObjectsMeasure::PaintFigure(QPainter &, const MeasurePaintContext &) const
{
    // The outlines are part of the display image (DrawMeasurementInDisplayBitmap).
}

// Two opposite corners of each bounding rectangle are enough to span the figure; excluded objects
// are part of it, as they are drawn too.
std::vector<QPointF> CObjectsMeasure::GetFigurePoints() const
{
    std::vector<QPointF> points;
    for (const MeasuredObject &object : m_objects) {
        points.emplace_back(object.boundingRect.topLeft());
        points.emplace_back(object.boundingRect.bottomRight());
    }
    return points;
}

void CObjectsMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    // Read into a local first, because the index can be checked only once the object list has been
    // read as well.
    qint32 current = m_nCurrentObject;
    platform::RecordFields fields(archive);
    fields.field(m_dRoiArea, [](double area) {
        if (!std::isfinite(area) || area < 0.0)
            throwDamaged(QStringLiteral("object measurement with an invalid region area"));
    });
    fields.field(current).list(m_objects, [](platform::RecordFields &each, MeasuredObject &object) {
        each.field(object.pixelCount);
        measuredetail::serializeRect(each.archive(), object.boundingRect, "object bounding box");
        each.field(object.excluded).field(object.values);
        serializePoints(each.archive(), object.outline);
    });
    // Saving must leave the runs alone, since the hit test and the drawing go on using them.
    if (fields.isStoring())
        return;
    m_runs.clear(); // the record holds none; a subclass may read them after
    // A stored index that fits no object becomes -1, no selection, instead of failing the record.
    m_nCurrentObject = current >= 0 && current < int(m_objects.size()) ? current : -1;
}

// ---- CLabelMeasure

namespace {

void serializeCriterion(platform::RecordFields &fields, ObjectCriterionType &criterion)
{
    fields.field(criterion.m_bExcludeSmaller).field(criterion.m_bExcludeGreater);
    fields.field(criterion.m_nSmallerUnit).field(criterion.m_nGreaterUnit);
    fields.field(criterion.m_dSmaller).field(criterion.m_dGreater);
}

// Each criterion is written even when its feature is switched off, so the length of this part does
// not depend on the settings. It is part of CLabelMeasure's record, and the thresholds are not in
// it: serialize handles those itself.
void serializeSettings(platform::RecordFields &fields, CLabelMeasureSettings &settings)
{
    CalculationSettingsType &c = settings.m_calculation;
    fields.field(c.m_bNumberOfObjects).field(c.m_bArea);
    serializeCriterion(fields, c.m_area);
    fields.field(c.m_bAreaFraction).field(c.m_bPerimeter);
    serializeCriterion(fields, c.m_perimeter);
    fields.field(c.m_bLength);
    serializeCriterion(fields, c.m_length);
    fields.field(c.m_bFeret);
    serializeCriterion(fields, c.m_feret);
    fields.field(c.m_bCompactness);
    serializeCriterion(fields, c.m_compactness);
    fields.field(c.m_bCenterOfGravity);
    serializeCriterion(fields, c.m_centerOfGravity);
    fields.field(c.m_bPosition).field(c.m_bExcludeTop).field(c.m_bExcludeRight).field(c.m_bExcludeBottom);
    fields.field(c.m_bExcludeLeft);
    CalculationShowSettingsType &v = settings.m_show;
    fields.field(v.m_bIncludedOutline).field(v.m_bIncludedCenter).field(v.m_bIncludedNumbers).field(v.m_bIncludedFill);
    fields.field(v.m_bExcludedOutline).field(v.m_bExcludedCenter).field(v.m_bExcludedNumbers).field(v.m_bExcludedFill);
    fields.field(settings.m_advanced.m_bFillHoles).field(settings.m_advanced.m_bInitiallyExcluded);
}

// Whether a value breaks a criterion.
bool breaks(const ObjectCriterionType &criterion, double value, double pixels)
{
    // Unit 1 compares the pixel count, any other unit the calibrated value. Features without a
    // pixel count pass NaN for it, so a limit in unit 1 then excludes nothing.
    const auto measured = [&](int unit) { return unit == 1 ? pixels : value; };
    if (criterion.m_bExcludeSmaller) {
        const double v = measured(criterion.m_nSmallerUnit);
        // The limit itself is still allowed: with a lower limit of 10, a value of 10 stays and 9.9
        // breaks the criterion. A value that is not finite breaks none.
        if (std::isfinite(v) && v < criterion.m_dSmaller)
            return true;
    }
    if (criterion.m_bExcludeGreater) {
        const double v = measured(criterion.m_nGreaterUnit);
        if (std::isfinite(v) && v > criterion.m_dGreater)
            return true;
    }
    return false;
}

// Sets the background pixels of the mask's area that no path along the background joins to the
// area's edge: the holes of the objects.
void fillHoles(cv::Mat &mask, const QRect &area)
{
    cv::Mat region = mask(cv::Rect(area.x(), area.y(), area.width(), area.height()));
    // A frame of background around the area joins every outer background pixel to one seed. The
    // objects are 8-connected, so the background around them is 4-connected.
    cv::Mat padded(region.rows + 2, region.cols + 2, CV_8UC1, cv::Scalar(0));
    region.copyTo(padded(cv::Rect(1, 1, region.cols, region.rows)));
    // Afterwards 128 marks the background reached from the corner and 255 the objects, so 0 is
    // left only in holes. In a ring of eight object pixels around one background pixel, that
    // centre is the only 0, and the loop below sets it to 255.
    cv::floodFill(padded, cv::Point(0, 0), cv::Scalar(128), nullptr, cv::Scalar(0), cv::Scalar(0), 4);
    for (int y = 0; y < region.rows; ++y) {
        const auto *in = padded.ptr<std::uint8_t>(y + 1) + 1;
        // The region shares its pixels with the mask, so writing here changes the caller's mask.
        // The input row is moved by one each way to skip the frame.
        auto *out = region.ptr<std::uint8_t>(y);
        for (int x = 0; x < region.cols; ++x)
            if (in[x] == 0)
                out[x] = 255;
    }
}

} // namespace

CLabelMeasure::CLabelMeasure() = default;

// The region area is in pixels. Zero stands for no area given, which makes KeepObjects use the
// clipped rectangle, and a negative or non-finite area is turned into it.
CLabelMeasure::CLabelMeasure(const CImageInfo *image, COLORREF color, double roiArea)
    : CObjectsMeasure(image, color)
    , m_dRoiAreaPixels(std::isfinite(roiArea) && roiArea > 0.0 ? roiArea : 0.0)
{
}

// The limits may come in either order and are put in order before they are clamped: 300 and 20
// give 20 to 255.
void CLabelMeasure::SetThresholds(int lower, int upper)
{
    m_settings.m_threshold.m_nLower = std::clamp(std::min(lower, upper), 0, 255);
    m_settings.m_threshold.m_nUpper = std::clamp(std::max(lower, upper), 0, 255);
}

// Starts from all features and takes out those switched off, so a feature without a switch is
// still measured. The one switch for the centre of gravity covers both coordinates. KeepObjects
// puts the area back in.
std::uint32_t CLabelMeasure::computedFeatures() const
{
    const CalculationSettingsType &c = m_settings.m_calculation;
    std::uint32_t features = AllObjectFeatures;
    const auto drop = [&](std::int32_t on, ObjectFeature feature) {
        if (!on)
            features &= ~featureBit(feature);
    };
    drop(c.m_bArea, ObjectFeature::Area);
    drop(c.m_bPerimeter, ObjectFeature::Perimeter);
    drop(c.m_bLength, ObjectFeature::StringLength);
    drop(c.m_bFeret, ObjectFeature::MaximumFeret);
    drop(c.m_bCompactness, ObjectFeature::Compactness);
    drop(c.m_bCenterOfGravity, ObjectFeature::CenterOfGravityX);
    drop(c.m_bCenterOfGravity, ObjectFeature::CenterOfGravityY);
    return features;
}

// Makes a mask from the thresholds, fills holes if asked, labels the mask and keeps the objects,
// then takes a copy of the image to draw them on. The previous objects are gone even when it
// fails. The pixels are read as three bytes each.
bool CLabelMeasure::LabelImage(const CImageInfo &image, const QRect &roi)
{
    m_objects.clear();
    m_nCurrentObject = -1;
    m_runs.clear();
    if (image.IsEmpty())
        return false;
    const cv::Mat &pixels = image.mat();
    const QRect area = clippedRoi(roi, pixels.cols, pixels.rows);
    if (area.isEmpty())
        return false;
    const int lower = GetLowerThreshold();
    const int upper = GetUpperThreshold();
    // The mask has the size of the whole image although only the region is filled, so that image
    // coordinates work in it unchanged.
    cv::Mat mask(pixels.rows, pixels.cols, CV_8UC1, cv::Scalar(0));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *in = pixels.ptr<std::uint8_t>(y);
        auto *out = mask.ptr<std::uint8_t>(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            // The mean is a whole number, rounded down: 10, 20 and 31 give 20. Both thresholds are
            // inclusive, so a mean equal to either of them belongs to an object.
            const int mean = (in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3;
            out[x] = mean >= lower && mean <= upper ? 255 : 0;
        }
    }
    // Has to happen before the labelling, so that filled pixels count in the objects' areas and
    // runs.
    if (m_settings.m_advanced.m_bFillHoles)
        fillHoles(mask, area);
    BlobLabelling labelling;
    if (!labelling.label(mask(cv::Rect(area.x(), area.y(), area.width(), area.height())), 8, area.topLeft()))
        return false;
    KeepObjects(labelling, image, area, m_dRoiAreaPixels, computedFeatures());
    // The area is measured for the totals; switched off it is not shown per object.
    if (!m_settings.m_calculation.m_bArea)
        for (MeasuredObject &object : m_objects)
            object.values[std::size_t(ObjectFeature::Area)] = kNaN;
    // The first QImage only wraps the image's memory; the conversion to another format makes a
    // copy, so the picture stays valid when the image changes or goes away.
    m_picture = QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888)
                    .convertToFormat(QImage::Format_RGB32);
    m_bLabelled = true;
    m_pictureStale = true;
    // The labelled picture stands in for the threshold preview from now on.
    m_preview = QImage();
    m_previewArea = QRectF();
    return true;
}

// The checks run from the general to the particular: everything excluded at the start, then
// contact with the region's borders, then the limits of each feature. A feature's limits apply
// only while the feature itself is switched on.
bool CLabelMeasure::IsExcluded(const MeasuredObject &object, const QRect &roi) const
{
    if (m_settings.m_advanced.m_bInitiallyExcluded)
        return true;
    const CalculationSettingsType &c = m_settings.m_calculation;
    const auto value = [&](ObjectFeature feature) { return object.values[std::size_t(feature)]; };
    if (c.m_bPosition) {
        const QRect &box = object.boundingRect;
        // The right and bottom of a QRect are the last column and row inside, so equality means
        // contact: in a region of columns 0 to 99, an object ending at 99 touches the border and
        // one ending at 98 does not.
        if ((c.m_bExcludeTop && box.top() <= roi.top()) || (c.m_bExcludeRight && box.right() >= roi.right())
            || (c.m_bExcludeBottom && box.bottom() >= roi.bottom()) || (c.m_bExcludeLeft && box.left() <= roi.left()))
            return true;
    }
    const double pixels = object.pixelCount;
    return (c.m_bArea && breaks(c.m_area, value(ObjectFeature::Area), pixels))
           || (c.m_bPerimeter && breaks(c.m_perimeter, value(ObjectFeature::Perimeter), kNaN))
           || (c.m_bLength && breaks(c.m_length, value(ObjectFeature::StringLength), kNaN))
           || (c.m_bFeret && breaks(c.m_feret, value(ObjectFeature::MaximumFeret), kNaN))
           || (c.m_bCompactness && breaks(c.m_compactness, value(ObjectFeature::Compactness), kNaN));
}

// Offers only the results that are switched on. GetValue does not look at these switches and still
// answers for a type left out here.
QList<int> CLabelMeasure::GetValueTypes() const
{
    const CalculationSettingsType &c = m_settings.m_calculation;
    QList<int> types;
    if (c.m_bNumberOfObjects)
        types << ValueObjectCount;
    if (c.m_bArea)
        types << ValueArea;
    if (c.m_bAreaFraction)
        types << ValueAreaFraction;
    return types;
}

void CLabelMeasure::SetD2D1Bitmap(const QImage &bitmap, const QRectF &area)
{
    m_preview = bitmap;
    m_previewArea = area;
}

// The test has to match the one at the start of GetLabelBitmap: the preview's area goes with the
// preview, and an empty rectangle with the labelled picture.
QRectF CLabelMeasure::GetLabelBitmapArea() const
{
    return !m_bLabelled || m_picture.isNull() ? m_previewArea : QRectF();
}

// Gives the preview until an image has been labelled, then the picture with the objects drawn on
// it. The drawn version is kept and made again only when the objects or the show settings have
// changed.
QImage CLabelMeasure::GetLabelBitmap() const
{
    if (!m_bLabelled || m_picture.isNull())
        return m_preview;
    // The show settings are edited in place, so a change of them also draws the picture again.
    if (m_pictureStale || m_drawn.isNull() || !(m_drawnShow == m_settings.m_show)) {
        m_drawnShow = m_settings.m_show;
        // Drawing goes on a copy, so m_picture stays without marks and a later change of the
        // settings starts from the plain image.
        m_drawn = m_picture.copy();
        QPainter painter(&m_drawn);
        drawObjects(painter);
        m_pictureStale = false;
    }
    return m_drawn;
}

// Draws onto the labelled picture as well as the display image. Fill, outline, centre and number
// each have one switch for included and one for excluded objects, and the colours are fixed at
// green and red.
void CLabelMeasure::drawObjects(QPainter &painter) const
{
    const CalculationShowSettingsType &show = m_settings.m_show;
    const QColor included(0, 255, 0);
    const QColor excluded(255, 0, 0);
    const auto isExcluded = [&](int index) { return m_objects[std::size_t(index)].excluded; };
    // Solid objects first, so that outlines, crosses and numbers stay visible over them.
    for (const ObjectRun &run : m_runs) {
        if (run.object < 0 || run.object >= int(m_objects.size()))
            continue;
        const bool out = isExcluded(run.object);
        if (out ? show.m_bExcludedFill : show.m_bIncludedFill)
            painter.fillRect(QRect(run.x0, run.y, run.x1 - run.x0, 1), out ? excluded : included);
    }
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    std::vector<QPointF> centres(m_objects.size());
    std::vector<double> counts(m_objects.size(), 0.0);
    for (const ObjectRun &run : m_runs) {
        if (run.object < 0 || run.object >= int(m_objects.size()))
            continue;
        const double n = run.x1 - run.x0;
        // Adds up the coordinates of the run's pixels without visiting each: x0 4 and x1 8 hold
        // the pixels 4 to 7 with mean 5.5, times 4 makes 22, which is 4 + 5 + 6 + 7. Divided by
        // the count, the sums give the centre of all the object's pixels.
        centres[std::size_t(run.object)] += QPointF((run.x0 + run.x1 - 1) / 2.0 * n, run.y * n);
        counts[std::size_t(run.object)] += n;
    }
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        const MeasuredObject &object = m_objects[i];
        const bool out = object.excluded;
        const QColor colour = out ? excluded : included;
        painter.setPen(QPen(colour, 1));
        painter.setBrush(Qt::NoBrush);
        if (out ? show.m_bExcludedOutline : show.m_bIncludedOutline) {
            QPolygon outline;
            for (const QPoint &p : object.outline)
                outline << p;
            // An object of a single pixel can have an outline of one point, for which drawPolygon
            // would show nothing.
            if (outline.size() > 1)
                painter.drawPolygon(outline);
            else if (outline.size() == 1)
                painter.drawPoint(outline.front());
        }
        // Without runs, as after loading a version 1 record, the centre of the bounding rectangle
        // takes the place of the pixel centre.
        const QPoint centre = counts[i] > 0.0 ? (centres[i] / counts[i]).toPoint() : object.boundingRect.center();
        if (out ? show.m_bExcludedCenter : show.m_bIncludedCenter) {
            painter.drawLine(centre - QPoint(4, 0), centre + QPoint(4, 0));
            painter.drawLine(centre - QPoint(0, 4), centre + QPoint(0, 4));
        }
        // The number is the index in the object list, so it starts at 0 and matches the one
        // IncludeObject takes.
        if (out ? show.m_bExcludedNumbers : show.m_bIncludedNumbers)
            painter.drawText(centre + QPoint(3, -3), QString::number(i));
    }
}

void CLabelMeasure::DrawMeasurementInDisplayBitmap(CImageInfo *displayImage) const
{
    if (!displayImage || displayImage->IsEmpty() || !IsVisible())
        return;
    cv::Mat &pixels = displayImage->mat();
    QImage target(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
    QPainter painter(&target);
    drawObjects(painter);
}

QString CLabelMeasure::GetMeasureType() const
{
    return QStringLiteral("Object analysis");
}

void CLabelMeasure::serialize(platform::Archive &archive)
{
    CObjectsMeasure::serialize(archive);
    // Version 1 held the thresholds and the region's area only; version 2 adds every setting and the
    // objects' pixel runs. A record is read whole before it replaces what the measurement holds.
    platform::RecordFields fields(archive);
    fields.version(2, [](quint16 stored) {
        if (stored != 1 && stored != 2)
            throw platform::ArchiveException(platform::ArchiveException::Kind::badSchema,
                                             QStringLiteral("measurement record version %1").arg(stored));
    });
    qint32 lower = GetLowerThreshold();
    qint32 upper = GetUpperThreshold();
    double area = m_dRoiAreaPixels;
    // When reading, the references below lead to these locals, so an exception halfway leaves
    // m_settings and m_runs as they were; when storing, they lead to the members.
    CLabelMeasureSettings readSettings;
    std::vector<ObjectRun> readRuns;
    CLabelMeasureSettings &settings = fields.isStoring() ? m_settings : readSettings;
    std::vector<ObjectRun> &runs = fields.isStoring() ? m_runs : readRuns;
    fields.field(lower).field(upper).field(area);
    // A version 1 record skips this part, which leaves the settings at their defaults and the runs
    // empty.
    if (fields.since(2)) {
        serializeSettings(fields, settings);
        fields.list(runs, [this](platform::RecordFields &each, ObjectRun &run) {
            each.field(run.y).field(run.x0).field(run.x1).field(run.object);
            // The object list was read by the base class just before, so a run can be checked
            // against it here. Drawing and hit test use the index to reach an object.
            if (!each.isStoring() && (run.x1 < run.x0 || run.object < 0 || run.object >= int(m_objects.size())))
                throwDamaged(QStringLiteral("object analysis with a damaged object run"));
        });
    }
    if (fields.isStoring())
        return;
    m_settings = settings;
    // Has to follow the assignment of the settings: they contain the thresholds, which
    // serializeSettings does not read, so the other order would put the defaults back.
    SetThresholds(lower, upper);
    m_dRoiAreaPixels = std::isfinite(area) && area > 0.0 ? area : 0.0;
    m_runs = std::move(runs);
    // The image the picture was drawn over is not stored: a loaded analysis is drawn into the display.
    m_bLabelled = false;
    m_picture = QImage();
    m_pictureStale = true;
}

// ---- CBitplaneObjectMeasure

CBitplaneObjectMeasure::CBitplaneObjectMeasure() = default;

CBitplaneObjectMeasure::CBitplaneObjectMeasure(const CImageInfo *image, COLORREF color,
                                               const CBitplaneObjectMeasureSettings &settings)
    : CObjectsMeasure(image, color)
    , m_settings(settings)
{
}

// Turns the settings into a set of feature bits and measures one plane. Gives 1 on success and 0
// otherwise; arguments refused by the first check leave the earlier results in place, while a
// failure within MeasureObjects has already cleared them.
int CBitplaneObjectMeasure::DoLabelImage(int planeIndex, const CImageInfo *image, const std::uint16_t *words,
                                         const QRect &roi, double roiArea)
{
    if (!image || image->IsEmpty() || !words || planeIndex < 0 || planeIndex > 15)
        return 0;
    m_nPlane = planeIndex;
    std::uint32_t features = 0;
    for (int f = 0; f < MeasureObjectFeatureCount; ++f)
        if (m_settings.m_bCalculate[std::size_t(f)])
            features |= std::uint32_t(1) << f;
    // The position switch asks for both coordinates of the centre, even if neither is chosen on
    // its own.
    if (m_settings.m_bCalculatePosition)
        features |= featureBit(ObjectFeature::CenterOfGravityX) | featureBit(ObjectFeature::CenterOfGravityY);
    return MeasureObjects(words, planeIndex, *image, roi, roiArea, features) ? 1 : 0;
}

bool CBitplaneObjectMeasure::IsExcluded(const MeasuredObject &object, const QRect &roi) const
{
    if (m_settings.m_bInitiallyExcluded)
        return true;
    const QRect &box = object.boundingRect;
    // Unlike in CLabelMeasure, the four border switches work on their own, without a common one.
    // Reaching the last row or column inside the region counts as contact.
    if ((m_settings.m_bExcludeOnTopBorder && box.top() <= roi.top())
        || (m_settings.m_bExcludeOnRightBorder && box.right() >= roi.right())
        || (m_settings.m_bExcludeOnBottomBorder && box.bottom() >= roi.bottom())
        || (m_settings.m_bExcludeOnLeftBorder && box.left() <= roi.left()))
        return true;
    // The limits are checked for every feature, whether or not its calculation was asked for. A
    // value that is not finite is passed over, and a value equal to a limit stays included.
    for (int f = 0; f < MeasureObjectFeatureCount; ++f) {
        const auto i = std::size_t(f);
        const double value = object.values[i];
        if (!std::isfinite(value))
            continue;
        if (m_settings.m_bExcludeBelow[i] && value < m_settings.m_dLower[i])
            return true;
        if (m_settings.m_bExcludeAbove[i] && value > m_settings.m_dUpper[i])
            return true;
    }
    return false;
}

QString CBitplaneObjectMeasure::GetMeasureType() const
{
    return QStringLiteral("Object measure");
}

void CBitplaneObjectMeasure::serialize(platform::Archive &archive)
{
    CObjectsMeasure::serialize(archive);
    serializeVersion(archive, 1);
    m_settings.serialize(archive);
    // The check allows the planes 0 to 15 that DoLabelImage can set, and -1 besides.
    platform::RecordFields(archive).field(m_bitplaneName).field(m_nPlane, [](int plane) {
        if (plane < -1 || plane > 15)
            throwDamaged(QStringLiteral("object measure of bitplane index %1").arg(plane));
    });
}

// ---- CBitplaneFieldMeasure

CBitplaneFieldMeasure::CBitplaneFieldMeasure()
{
    // NaN keeps a feature that has not been measured from being read as a real result of 0.
    m_values.fill(kNaN);
}

CBitplaneFieldMeasure::CBitplaneFieldMeasure(const CImageInfo *image, COLORREF color,
                                             const CBitplaneFieldMeasureSettings &settings)
    : CMeasure(image, color)
    , m_settings(settings)
{
    m_values.fill(kNaN);
}

// Measures the clipped region of one plane as a single field. The members are written only after
// the labelling has succeeded, so a return of 0 leaves the previous result as it was.
int CBitplaneFieldMeasure::DoLabelImage(int planeIndex, const CImageInfo *image, const std::uint16_t *words,
                                        const QRect &roi, double)
{
    if (!image || image->IsEmpty() || !words || planeIndex < 0 || planeIndex > 15)
        return 0;
    const QRect area = clippedRoi(roi, image->GetWidth(), image->GetHeight());
    if (area.isEmpty())
        return 0;
    const std::size_t stride = std::size_t(image->GetWidth());
    BlobLabelling labelling;
    if (!labelling.labelWords(words + std::size_t(area.y()) * stride + std::size_t(area.x()), stride, area.width(),
                              area.height(), std::uint16_t(1u << planeIndex), 8, area.topLeft()))
        return 0;
    const FieldMeasurement field = measureField(labelling, calibrationOf(*this), &image->mat());
    std::copy(field.values.begin(), field.values.end(), m_values.begin());
    m_roi = area;
    m_bMeasured = true;
    SetReady();
    return 1;
}

double CBitplaneFieldMeasure::GetFeature(int feature) const
{
    if (!m_bMeasured || feature < 0 || feature >= MeasureFieldFeatureCount)
        return kNaN;
    return m_values[std::size_t(feature)];
}

// The result is the first feature switched on, in the order of the numbers: with 2 and 5 on it is
// feature 2. With none on it is the total area. GetValueDimension makes the same choice and has to
// be changed along with it.
double CBitplaneFieldMeasure::GetResult() const
{
    for (int f = 0; f < MeasureFieldFeatureCount; ++f)
        if (m_settings.m_bCalculate[std::size_t(f)])
            return GetFeature(f);
    return GetFeature(int(FieldFeature::TotalArea));
}

QList<int> CBitplaneFieldMeasure::GetValueTypes() const
{
    return {ValueFieldResult};
}

double CBitplaneFieldMeasure::GetValue(int type) const
{
    return type == ValueFieldResult ? GetResult() : kNaN;
}

int CBitplaneFieldMeasure::GetValueDimension(int type) const
{
    if (type != ValueFieldResult)
        return CMeasure::GetValueDimension(type);
    // The result's dimension follows the feature it comes from.
    int feature = int(FieldFeature::TotalArea);
    for (int f = 0; f < MeasureFieldFeatureCount; ++f)
        if (m_settings.m_bCalculate[std::size_t(f)]) {
            feature = f;
            break;
        }
    // Areas have dimension 2 and lengths 1; the others, such as counts, fractions and intensities,
    // have 0.
    switch (FieldFeature(feature)) {
    case FieldFeature::TotalArea:
    case FieldFeature::AverageArea:
        return 2;
    case FieldFeature::MeanHorizontalChord:
    case FieldFeature::MeanVerticalChord:
    case FieldFeature::TotalPerimeter:
    case FieldFeature::AverageCircularDiameter:
    case FieldFeature::AverageSphericalDiameter:
        return 1;
    default:
        return 0;
    }
}

QString CBitplaneFieldMeasure::GetMeasureType() const
{
    return QStringLiteral("Field measure");
}

// The name comes first, then one line for each feature switched on, with six significant digits.
// Before a measurement the values appear as nan.
QStringList CBitplaneFieldMeasure::GetTextBoxLines() const
{
    QStringList lines{GetName()};
    for (int f = 0; f < MeasureFieldFeatureCount; ++f)
        if (m_settings.m_bCalculate[std::size_t(f)])
            lines << QStringLiteral("%1: %2").arg(FieldFeatureName(f), QString::number(GetFeature(f), 'g', 6));
    return lines;
}

std::vector<QPointF> CBitplaneFieldMeasure::GetFigurePoints() const
{
    if (!m_bMeasured)
        return {};
    return {m_roi.topLeft(), m_roi.bottomRight()};
}

void CBitplaneFieldMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    m_settings.serialize(archive);
    platform::RecordFields fields(archive);
    fields.field(m_values);
    measuredetail::serializeRect(archive, m_roi, "measured region");
    // With the flag stored beside the values, a loaded measurement answers GetFeature without
    // measuring again.
    fields.field(m_bitplaneName).field(m_bMeasured);
}

// ---- CRelativeBitplaneAreaMeasure

CRelativeBitplaneAreaMeasure::CRelativeBitplaneAreaMeasure() = default;

CRelativeBitplaneAreaMeasure::CRelativeBitplaneAreaMeasure(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

// Gives the share of pixels set in at least one of the flagged planes, in percent of the reference
// plane's pixels or, with reference plane -1, of the region. Each return of 0 comes before the
// members are written, so an earlier result survives a failed call.
int CRelativeBitplaneAreaMeasure::Calculate(const std::uint16_t *words, int width, int height, const QRect &rect,
                                            double roiArea)
{
    if (!words || width <= 0 || height <= 0 || m_nReferencePlane < -1 || m_nReferencePlane > 15)
        return 0;
    const QRect area = clippedRoi(rect, width, height);
    if (area.isEmpty())
        return 0;
    std::uint16_t measured = 0;
    // The flagged planes are joined into one bit mask, planes 0 and 2 making 5, so a pixel set in
    // several of them is counted once.
    for (int i = 0; i < 16; ++i)
        if (m_flags[std::size_t(i)])
            measured |= std::uint16_t(1u << i);
    if (measured == 0)
        return 0;
    const std::uint16_t reference = m_nReferencePlane >= 0 ? std::uint16_t(1u << m_nReferencePlane) : 0;
    double planePixels = 0.0;
    double referencePixels = 0.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::uint16_t *row = words + std::size_t(y) * width;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (row[x] & measured)
                planePixels += 1.0;
            // The reference is counted independently of the measured planes, so the result can
            // pass 100: 300 measured pixels against 200 in the reference give 150 percent.
            if (reference && (row[x] & reference))
                referencePixels += 1.0;
        }
    }
    // With no reference plane the whole is the region's own pixel count, or that of the clipped
    // rectangle when none is given.
    if (!reference)
        referencePixels = roiArea > 0.0 ? roiArea : double(area.width()) * area.height();
    // An empty reference gives no percentage rather than a division by zero.
    if (!(referencePixels > 0.0))
        return 0;
    m_dPercentage = planePixels / referencePixels * 100.0;
    m_rect = area;
    m_bMeasured = true;
    SetReady();
    return 1;
}

QList<int> CRelativeBitplaneAreaMeasure::GetValueTypes() const
{
    return {ValueAreaFraction};
}

// NaN until Calculate has succeeded or a measured record has been loaded, so a missing result is
// not taken for 0 percent.
double CRelativeBitplaneAreaMeasure::GetValue(int type) const
{
    return type == ValueAreaFraction && m_bMeasured ? m_dPercentage : kNaN;
}

QString CRelativeBitplaneAreaMeasure::GetMeasureType() const
{
    return QStringLiteral("Relative area");
}

std::vector<QPointF> CRelativeBitplaneAreaMeasure::GetFigurePoints() const
{
    if (!m_bMeasured)
        return {};
    return {m_rect.topLeft(), m_rect.bottomRight()};
}

void CRelativeBitplaneAreaMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    platform::RecordFields fields(archive);
    fields.field(m_flags);
    measuredetail::serializeRect(archive, m_rect, "measured region");
    // The same limits as in Calculate, which shifts a bit by this number and has only 16 planes to
    // choose from; -1 stands for the region as reference.
    fields.field(m_nReferencePlane, [](int plane) {
        if (plane < -1 || plane > 15)
            throwDamaged(QStringLiteral("relative area of reference bitplane %1").arg(plane));
    });
    fields.field(m_dPercentage).field(m_bMeasured);
}
