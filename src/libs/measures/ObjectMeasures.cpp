#include "libs/measures/ObjectMeasures.h"

#include "libs/imaging/BlobAnalysis.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/MeasureDetail.h"
#include "platform/Archive.h"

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

const char *const kObjectFeatureNames[MeasureObjectFeatureCount] = {
    "Area", "Aspect ratio", "ASTM E-112 96", "Breadth", "Compactness", "Convex perimeter", "Intensity",
    "Circular diameter", "Spherical diameter", "0 Degree Feret", "45 Degree Feret", "90 Degree Feret",
    "135 Degree Feret", "Average Feret diameter", "Maximum Feret length", "Orientation", "Perimeter",
    "Roughness", "Sphericity", "String length", "String width", "Width", "Center of gravity (x)",
    "Center of gravity (y)", "Red intensity", "Green intensity", "Blue intensity"};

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
    return roi.normalized().intersected(QRect(0, 0, width, height));
}

void throwDamaged(const QString &what)
{
    throw platform::ArchiveException(platform::ArchiveException::Kind::generic, what);
}

template<std::size_t N>
void serializeInts(platform::Archive &archive, std::array<int, N> &values)
{
    for (int &value : values) {
        if (archive.isStoring())
            archive.writeLong(value);
        else
            value = archive.readLong();
    }
}

template<std::size_t N>
void serializeDoubles(platform::Archive &archive, std::array<double, N> &values)
{
    for (double &value : values) {
        if (archive.isStoring())
            archive.writeDouble(value);
        else
            value = archive.readDouble();
    }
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
    serializeInts(archive, m_bCalculate);
}

void CBitplaneObjectMeasureSettings::serialize(platform::Archive &archive)
{
    if (archive.isStoring())
        archive.writeLong(m_bInitiallyExcluded);
    else
        m_bInitiallyExcluded = archive.readLong();
    serializeInts(archive, m_bCalculate);
    serializeInts(archive, m_bExcludeBelow);
    serializeInts(archive, m_bExcludeAbove);
    serializeDoubles(archive, m_dLower);
    serializeDoubles(archive, m_dUpper);
    std::array<int, 5> flags{m_bCalculatePosition, m_bExcludeOnTopBorder, m_bExcludeOnRightBorder,
                             m_bExcludeOnBottomBorder, m_bExcludeOnLeftBorder};
    serializeInts(archive, flags);
    m_bCalculatePosition = flags[0];
    m_bExcludeOnTopBorder = flags[1];
    m_bExcludeOnRightBorder = flags[2];
    m_bExcludeOnBottomBorder = flags[3];
    m_bExcludeOnLeftBorder = flags[4];
}

// ---- CObjectsMeasure

CObjectsMeasure::CObjectsMeasure(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

void CObjectsMeasure::IncludeObject(int index, bool include)
{
    if (index >= 0 && index < int(m_objects.size()))
        m_objects[std::size_t(index)].excluded = !include;
}

bool CObjectsMeasure::IsExcluded(const MeasuredObject &, const QRect &) const
{
    return false;
}

bool CObjectsMeasure::MeasureObjects(const cv::Mat &mask, const CImageInfo &image, const QRect &roi,
                                     double roiArea, std::uint32_t features)
{
    m_objects.clear();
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

bool CObjectsMeasure::MeasureObjects(const std::uint16_t *words, int planeIndex, const CImageInfo &image,
                                     const QRect &roi, double roiArea, std::uint32_t features)
{
    m_objects.clear();
    m_nCurrentObject = -1;
    const QRect area = clippedRoi(roi, image.GetWidth(), image.GetHeight());
    if (area.isEmpty() || !words || planeIndex < 0 || planeIndex > 15)
        return false;
    const std::size_t stride = std::size_t(image.GetWidth());
    BlobLabelling labelling;
    if (!labelling.labelWords(words + std::size_t(area.y()) * stride + std::size_t(area.x()), stride, area.width(),
                              area.height(), std::uint16_t(1u << planeIndex), 8, area.topLeft()))
        return false;
    KeepObjects(labelling, image, area, roiArea, features);
    return true;
}

void CObjectsMeasure::KeepObjects(const BlobLabelling &labelling, const CImageInfo &image, const QRect &area,
                                  double roiArea, std::uint32_t features)
{
    const std::vector<ObjectMeasurement> measured =
        measureObjects(labelling, features | featureBit(ObjectFeature::Area), calibrationOf(*this), &image.mat());
    m_objects.reserve(measured.size());
    for (const ObjectMeasurement &object : measured) {
        MeasuredObject kept;
        kept.pixelCount = object.pixelCount;
        kept.boundingRect = object.boundingRect;
        std::copy(object.values.begin(), object.values.end(), kept.values.begin());
        const std::vector<QPoint> outline = labelling.outline(object.label);
        kept.outline.assign(outline.begin(), outline.end());
        kept.excluded = IsExcluded(kept, area);
        m_objects.push_back(std::move(kept));
    }
    const double pixelsArea = roiArea > 0.0 ? roiArea : double(area.width()) * area.height();
    m_dRoiArea = pixelsArea * GetPixelWidth() * GetPixelHeight();
    SetReady();
}

QList<int> CObjectsMeasure::GetValueTypes() const
{
    return {ValueObjectCount, ValueArea, ValueAreaFraction};
}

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
    m_nCurrentObject = -1;
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        const MeasuredObject &object = m_objects[i];
        if (!object.boundingRect.contains(point))
            continue;
        QPolygonF outline;
        for (const QPoint &p : object.outline)
            outline << QPointF(p);
        // Outline corners are pixel positions; the pixel's own square counts as inside.
        if (outline.isEmpty() || outline.containsPoint(QPointF(point), Qt::OddEvenFill)
            || object.outline.end() != std::find(object.outline.begin(), object.outline.end(), point)) {
            m_nCurrentObject = int(i);
            break;
        }
    }
    return 1;
}

void CObjectsMeasure::DrawMeasurementInDisplayBitmap(CImageInfo *displayImage) const
{
    if (!displayImage || displayImage->IsEmpty() || !IsVisible())
        return;
    cv::Mat &pixels = displayImage->mat();
    QImage target(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
    QPainter painter(&target);
    const COLORREF color = GetColor();
    const QColor included(GetRValue(color), GetGValue(color), GetBValue(color));
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        const MeasuredObject &object = m_objects[i];
        QPolygon outline;
        for (const QPoint &p : object.outline)
            outline << p;
        painter.setPen(QPen(object.excluded ? QColor(Qt::gray) : included, int(i) == m_nCurrentObject ? 2 : 1));
        painter.drawPolygon(outline);
    }
}

void CObjectsMeasure::PaintFigure(QPainter &, const MeasurePaintContext &) const
{
    // The outlines are part of the display image (DrawMeasurementInDisplayBitmap).
}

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
    if (archive.isStoring()) {
        archive.writeDouble(m_dRoiArea);
        archive.writeLong(m_nCurrentObject);
        archive.writeCount(m_objects.size());
        for (MeasuredObject &object : m_objects) {
            archive.writeLong(object.pixelCount);
            measuredetail::serializeRect(archive, object.boundingRect, "object bounding box");
            archive.writeBool(object.excluded);
            serializeDoubles(archive, object.values);
            serializePoints(archive, object.outline);
        }
        return;
    }
    const double roiArea = archive.readDouble();
    if (!std::isfinite(roiArea) || roiArea < 0.0)
        throwDamaged(QStringLiteral("object measurement with an invalid region area"));
    m_dRoiArea = roiArea;
    const int current = archive.readLong();
    const quint64 count = archive.readCount();
    std::vector<MeasuredObject> objects;
    objects.reserve(std::size_t(count));
    for (quint64 i = 0; i < count; ++i) {
        MeasuredObject object;
        object.pixelCount = archive.readLong();
        measuredetail::serializeRect(archive, object.boundingRect, "object bounding box");
        object.excluded = archive.readBool();
        serializeDoubles(archive, object.values);
        serializePoints(archive, object.outline);
        objects.push_back(std::move(object));
    }
    m_objects = std::move(objects);
    m_nCurrentObject = current >= 0 && current < int(m_objects.size()) ? current : -1;
}

// ---- CLabelMeasure

CLabelMeasure::CLabelMeasure() = default;

CLabelMeasure::CLabelMeasure(const CImageInfo *image, COLORREF color, double roiArea)
    : CObjectsMeasure(image, color)
    , m_dRoiAreaPixels(std::isfinite(roiArea) && roiArea > 0.0 ? roiArea : 0.0)
{
}

void CLabelMeasure::SetThresholds(int lower, int upper)
{
    m_nLower = std::clamp(std::min(lower, upper), 0, 255);
    m_nUpper = std::clamp(std::max(lower, upper), 0, 255);
}

bool CLabelMeasure::LabelImage(const CImageInfo &image, const QRect &roi)
{
    if (image.IsEmpty())
        return false;
    const cv::Mat &pixels = image.mat();
    cv::Mat mask(pixels.rows, pixels.cols, CV_8UC1);
    for (int y = 0; y < pixels.rows; ++y) {
        const auto *in = pixels.ptr<std::uint8_t>(y);
        auto *out = mask.ptr<std::uint8_t>(y);
        for (int x = 0; x < pixels.cols; ++x) {
            const int mean = (in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3;
            out[x] = mean >= m_nLower && mean <= m_nUpper ? 255 : 0;
        }
    }
    if (!MeasureObjects(mask, image, roi, m_dRoiAreaPixels, AllObjectFeatures))
        return false;
    // The labelled picture: the image, with the band's pixels inside the region in the colour.
    m_labelBitmap = QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888)
                        .convertToFormat(QImage::Format_RGB32);
    const QRect area = roi.intersected(QRect(0, 0, pixels.cols, pixels.rows));
    const COLORREF own = GetColor();
    const QRgb colour = qRgb(GetRValue(own), GetGValue(own), GetBValue(own));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *in = mask.ptr<std::uint8_t>(y);
        auto *out = reinterpret_cast<QRgb *>(m_labelBitmap.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (in[x])
                out[x] = colour;
    }
    return true;
}

QString CLabelMeasure::GetMeasureType() const
{
    return QStringLiteral("Object analysis");
}

void CLabelMeasure::serialize(platform::Archive &archive)
{
    CObjectsMeasure::serialize(archive);
    serializeVersion(archive, 1);
    if (archive.isStoring()) {
        archive.writeLong(m_nLower);
        archive.writeLong(m_nUpper);
        archive.writeDouble(m_dRoiAreaPixels);
        return;
    }
    const int lower = archive.readLong();
    const int upper = archive.readLong();
    SetThresholds(lower, upper);
    const double area = archive.readDouble();
    m_dRoiAreaPixels = std::isfinite(area) && area > 0.0 ? area : 0.0;
}

// ---- CBitplaneObjectMeasure

CBitplaneObjectMeasure::CBitplaneObjectMeasure() = default;

CBitplaneObjectMeasure::CBitplaneObjectMeasure(const CImageInfo *image, COLORREF color,
                                               const CBitplaneObjectMeasureSettings &settings)
    : CObjectsMeasure(image, color)
    , m_settings(settings)
{
}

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
    if (m_settings.m_bCalculatePosition)
        features |= featureBit(ObjectFeature::CenterOfGravityX) | featureBit(ObjectFeature::CenterOfGravityY);
    return MeasureObjects(words, planeIndex, *image, roi, roiArea, features) ? 1 : 0;
}

bool CBitplaneObjectMeasure::IsExcluded(const MeasuredObject &object, const QRect &roi) const
{
    if (m_settings.m_bInitiallyExcluded)
        return true;
    const QRect &box = object.boundingRect;
    if ((m_settings.m_bExcludeOnTopBorder && box.top() <= roi.top())
        || (m_settings.m_bExcludeOnRightBorder && box.right() >= roi.right())
        || (m_settings.m_bExcludeOnBottomBorder && box.bottom() >= roi.bottom())
        || (m_settings.m_bExcludeOnLeftBorder && box.left() <= roi.left()))
        return true;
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
    if (archive.isStoring()) {
        archive.writeString(m_bitplaneName);
        archive.writeLong(m_nPlane);
        return;
    }
    m_bitplaneName = archive.readString();
    m_nPlane = archive.readLong();
    if (m_nPlane < -1 || m_nPlane > 15)
        throwDamaged(QStringLiteral("object measure of bitplane index %1").arg(m_nPlane));
}

// ---- CBitplaneFieldMeasure

CBitplaneFieldMeasure::CBitplaneFieldMeasure()
{
    m_values.fill(kNaN);
}

CBitplaneFieldMeasure::CBitplaneFieldMeasure(const CImageInfo *image, COLORREF color,
                                             const CBitplaneFieldMeasureSettings &settings)
    : CMeasure(image, color)
    , m_settings(settings)
{
    m_values.fill(kNaN);
}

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
    serializeDoubles(archive, m_values);
    measuredetail::serializeRect(archive, m_roi, "measured region");
    if (archive.isStoring()) {
        archive.writeString(m_bitplaneName);
        archive.writeBool(m_bMeasured);
    } else {
        m_bitplaneName = archive.readString();
        m_bMeasured = archive.readBool();
    }
}

// ---- CRelativeBitplaneAreaMeasure

CRelativeBitplaneAreaMeasure::CRelativeBitplaneAreaMeasure() = default;

CRelativeBitplaneAreaMeasure::CRelativeBitplaneAreaMeasure(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

int CRelativeBitplaneAreaMeasure::Calculate(const std::uint16_t *words, int width, int height, const QRect &rect,
                                            double roiArea)
{
    if (!words || width <= 0 || height <= 0 || m_nReferencePlane < -1 || m_nReferencePlane > 15)
        return 0;
    const QRect area = clippedRoi(rect, width, height);
    if (area.isEmpty())
        return 0;
    std::uint16_t measured = 0;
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
            if (reference && (row[x] & reference))
                referencePixels += 1.0;
        }
    }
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
    serializeInts(archive, m_flags);
    measuredetail::serializeRect(archive, m_rect, "measured region");
    if (archive.isStoring()) {
        archive.writeLong(m_nReferencePlane);
        archive.writeDouble(m_dPercentage);
        archive.writeBool(m_bMeasured);
        return;
    }
    m_nReferencePlane = archive.readLong();
    if (m_nReferencePlane < -1 || m_nReferencePlane > 15)
        throwDamaged(QStringLiteral("relative area of reference bitplane %1").arg(m_nReferencePlane));
    m_dPercentage = archive.readDouble();
    m_bMeasured = archive.readBool();
}
