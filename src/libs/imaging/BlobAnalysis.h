#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CImageInfo;
namespace cv {
class Mat;
}

// Connected objects ("blobs") of a binary image, and the measurements made on them. Objects are
// 8-connected unless a caller asks for 4; docs/bitplanes.md defines every feature.

// The library's object-measurement numbers.
enum class ObjectFeature : int {
    Area = 0,
    AspectRatio = 1,
    AstmGrainSize = 2,
    Breadth = 3,
    Compactness = 4,
    ConvexPerimeter = 5,
    Intensity = 6,
    CircularDiameter = 7,
    SphericalDiameter = 8,
    Feret0 = 9,
    Feret45 = 10,
    Feret90 = 11,
    Feret135 = 12,
    AverageFeret = 13,
    MaximumFeret = 14,
    Orientation = 15,
    Perimeter = 16,
    Roughness = 17,
    Sphericity = 18,
    StringLength = 19,
    StringWidth = 20,
    Width = 21,
    CenterOfGravityX = 22,
    CenterOfGravityY = 23,
    RedIntensity = 24,
    GreenIntensity = 25,
    BlueIntensity = 26,
};
constexpr int ObjectFeatureCount = 27;

// The library's field-measurement numbers.
enum class FieldFeature : int {
    TotalArea = 0,
    AreaFraction = 1,
    AverageAstmGrainSize = 2,
    AverageArea = 3,
    ObjectCount = 4,
    MeanHorizontalChord = 5,
    MeanVerticalChord = 6,
    Anisotropy = 7,
    TotalPerimeter = 8,
    HorizontalIntercepts = 9,
    VerticalIntercepts = 10,
    Density = 11,
    Intensity = 12,
    AverageCircularDiameter = 13,
    AverageSphericalDiameter = 14,
    RedIntensity = 15,
    GreenIntensity = 16,
    BlueIntensity = 17,
};
constexpr int FieldFeatureCount = 18;

// Bit of a feature in a feature mask.
constexpr std::uint32_t featureBit(ObjectFeature feature) { return std::uint32_t(1) << int(feature); }
constexpr std::uint32_t AllObjectFeatures = (std::uint32_t(1) << ObjectFeatureCount) - 1;

// The power of a length a feature's value is in: 2 for the area, 1 for the lengths and the centre
// of gravity, 0 for the values without a unit (ratios, angles, intensities, the grain size number).
int objectFeatureDimension(ObjectFeature feature);

// Calibrated size of one pixel. The unit names a length ("um", "mm", ...); the grain-size features
// need one they can turn into millimetres.
struct BlobCalibration
{
    double pixelWidth = 1.0;
    double pixelHeight = 1.0;
    QString unit;
};

// Millimetres per unit for the length units the library knows ("nm", "um"/"µm", "mm", "cm", "m",
// "inch", "thou"/"mil"), compared without case; 0 for any other text, "pixels" included.
double millimetresPerUnit(const QString &unit);

// One labelled object: pixel count, bounding box and centroid in image pixels.
struct BlobStats
{
    int label = 0;       // 1..count in the label image
    int pixelCount = 0;
    QRect boundingRect;  // image coordinates
    QPointF centroid;    // mean pixel position, image coordinates
};

// The labelled objects of a binary mask. The mask may be a region of a larger image; `origin` is
// where its top-left pixel lies in the image, and every coordinate given out is an image coordinate.
//
// The objects are held as runs of set pixels along the rows, labelled by joining the runs of
// neighbouring rows, so labelling and measuring cost the plane once and then only the objects'
// rows; the label image that some callers want is made on first use.
class BlobLabelling
{
public:
    // Columns x0 .. x1 - 1 of row y of the labelled area (area coordinates), part of object `label`.
    struct Run
    {
        int y;
        int x0;
        int x1;
        int label;
    };

    BlobLabelling();
    ~BlobLabelling();
    BlobLabelling(BlobLabelling &&) noexcept;
    BlobLabelling &operator=(BlobLabelling &&) noexcept;

    // Labels the non-zero pixels of an 8-bit mask; connectivity 4 or 8 (anything else is refused).
    bool label(const cv::Mat &mask, int connectivity, QPoint origin = {});
    // Labels the pixels where `bit` is set (with clearPixels, where it is clear) in width x height
    // 16-bit words, rows `stride` words apart (`words` points at the area's top-left word).
    bool labelWords(const std::uint16_t *words, std::size_t stride, int width, int height, std::uint16_t bit,
                    int connectivity, QPoint origin = {}, bool clearPixels = false);

    int count() const { return int(m_stats.size()); }
    int connectivity() const { return m_connectivity; }
    QPoint origin() const { return m_origin; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Label image (CV_32S, mask-sized): 0 for the background, i + 1 for object i; made on first use.
    const cv::Mat &labels() const;
    const std::vector<BlobStats> &stats() const { return m_stats; }
    // The runs in raster order.
    const std::vector<Run> &runs() const { return m_runs; }
    // Label at an image point; 0 outside the mask or on the background.
    int labelAt(int x, int y) const;
    // Whether the pixel (area coordinates) is set; false outside the area.
    bool isSet(int x, int y) const;
    // Set pixels of row y (area coordinates) among columns x0 .. x1 - 1 (clipped to the area).
    int countSet(int y, int x0, int x1) const;
    // Pixels of object `label` in row y (area coordinates) among columns x0 .. x1 - 1.
    int countLabelled(int y, int x0, int x1, int label) const;
    // 64 pixels of row y (area coordinates) from column x on, bit i for column x + i; clear outside
    // the area.
    std::uint64_t bits(int y, int x) const;
    // The outer outline of an 8-connected object (label 1..count), image coordinates: its boundary
    // pixels followed clockwise from its first pixel in raster order, one point where the direction
    // changes (as OpenCV's findContours with CHAIN_APPROX_SIMPLE gives it). Empty for a 4-connected
    // labelling or an invalid label.
    std::vector<QPoint> outline(int label) const;
    // The outlines of all objects, object i's at index i - 1, followed in parallel.
    std::vector<std::vector<QPoint>> outlines() const;

private:
    void labelRuns(int connectivity);

    std::vector<std::uint64_t> m_bits; // the area packed 64 pixels to a word, rows m_stride words apart
    int m_stride = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<Run> m_runs;
    std::vector<int> m_rowStart; // runs of row y: m_rowStart[y] .. m_rowStart[y + 1] - 1
    std::vector<BlobStats> m_stats;
    mutable std::unique_ptr<cv::Mat> m_labels; // made on first use
    int m_connectivity = 8;
    QPoint m_origin;
};

// The bounding box of the object that holds `seed`: the connected pixels (connectivity 4 or 8) whose
// `bit` is set, or with `set` false clear, in width x height words, rows `stride` words apart. The
// object is followed run by run from the seed, so the cost is the object's, not the plane's. Empty
// when the seed lies outside or on a pixel of the other kind.
QRect objectBoundingRect(const std::uint16_t *words, std::size_t stride, int width, int height, std::uint16_t bit,
                         bool set, QPoint seed, int connectivity);

// Measured values of one object, indexed by ObjectFeature; NaN for a feature not asked for or that
// cannot be computed (intensities without an image, grain size without a length unit).
struct ObjectMeasurement
{
    int label = 0;
    int pixelCount = 0;
    QRect boundingRect;
    // The object reaches the top, right, bottom or left edge of the measured area.
    bool touchesTop = false;
    bool touchesRight = false;
    bool touchesBottom = false;
    bool touchesLeft = false;
    std::array<double, ObjectFeatureCount> values{};

    double value(ObjectFeature feature) const { return values[std::size_t(feature)]; }
};

// Measured values of a field, indexed by FieldFeature; NaN where a value cannot be computed.
struct FieldMeasurement
{
    std::array<double, FieldFeatureCount> values{};

    double value(FieldFeature feature) const { return values[std::size_t(feature)]; }
};

// Measures the features of `features` (a mask of featureBit) for every labelled object. `image`
// (CV_8UC3, BGR, the same size and position as the labelled image) is needed for the intensities.
std::vector<ObjectMeasurement> measureObjects(const BlobLabelling &objects, std::uint32_t features,
                                              const BlobCalibration &calibration,
                                              const cv::Mat *image);

// Measures every field feature of the non-zero pixels of `mask`, which covers the measured area
// placed at `origin` in the image. `image` as for measureObjects.
FieldMeasurement measureField(const cv::Mat &mask, QPoint origin, const BlobCalibration &calibration,
                              const cv::Mat *image);
// The same for the objects of an 8-connected labelling, whose area is the measured field.
FieldMeasurement measureField(const BlobLabelling &objects, const BlobCalibration &calibration,
                              const cv::Mat *image);

// One blob of a CBlobAnalyzer, valid while the analyzer lives and is not relabelled.
class CBlob
{
public:
    int GetLabel() const { return m_stats.label; }
    int GetPixelCount() const { return m_stats.pixelCount; }
    // Pixels of the blob with a 4-neighbour outside it (or outside the image).
    int GetEdgePixelCount() const;
    // Left, top, right and bottom are the blob's outermost columns and rows (inclusive).
    QRect GetBoundingRect() const { return m_stats.boundingRect; }
    QPointF GetCentroid() const { return m_stats.centroid; }
    // The blob's pixels (or edge pixels) in raster order, image coordinates.
    void CopyPixels(std::vector<QPoint> &pixels) const;
    void CopyEdgePixels(std::vector<QPoint> &pixels) const;

private:
    friend class CBlobAnalyzer;
    CBlob(const BlobLabelling *labelling, const BlobStats &stats);

    const BlobLabelling *m_labelling;
    BlobStats m_stats;
    mutable int m_edgePixelCount = -1; // computed on first use
};

// Blob analysis of a binary image, as the fill and select tools use it: any pixel that is not black
// is set. Make it, Init, label, then look blobs up by index or by point.
class CBlobAnalyzer
{
public:
    // Analyses `image` (not owned; it must outlive Init) or, when `rect` is given, the part of it
    // inside the rectangle.
    explicit CBlobAnalyzer(const CImageInfo *image, const QRect *rect = nullptr);
    // Analyses an 8-bit mask (non-zero = set) of the image size.
    explicit CBlobAnalyzer(const cv::Mat &mask);
    // Analyses a bitplane: the pixels whose `bit` is set (with `set` false, clear) in width x height
    // words, rows `stride` words apart. The words are not copied; they must stay as they are while
    // the analyzer is used.
    CBlobAnalyzer(const std::uint16_t *words, std::size_t stride, int width, int height, std::uint16_t bit,
                  bool set = true);
    ~CBlobAnalyzer();
    CBlobAnalyzer(const CBlobAnalyzer &) = delete;
    CBlobAnalyzer &operator=(const CBlobAnalyzer &) = delete;

    // Reads the binary image. Non-zero on success; zero without an image or for an empty one.
    int Init();
    // Labels the set pixels: connectivity type 1 = 8-connected, 0 = 4-connected. Gives the number
    // of blobs; -1 before a successful Init or for another type.
    int LabelImageAndCreateBlobs(int connectivityType);

    int GetBlobCount() const { return int(m_blobs.size()); }
    // Blob i (0-based); null outside 0..count-1.
    const CBlob *GetBlob(int index) const;
    // The blob that holds the pixel; null on an unset pixel or outside the image.
    const CBlob *GetBlob(const QPoint &point) const;
    // The same without labelling the whole image first (a bitplane analyzer): the blob is followed
    // from the pixel and only its bounding box is labelled, so the cost is the blob's. Its label is
    // its own, not its number among all blobs; it is valid until the next FindBlob or Init.
    // Connectivity type as for LabelImageAndCreateBlobs.
    const CBlob *FindBlob(const QPoint &point, int connectivityType);
    // The labelling behind the blobs (blob i has label i + 1).
    const BlobLabelling &GetLabelling() const { return m_labelling; }

private:
    struct Plane
    {
        const std::uint16_t *words = nullptr;
        std::size_t stride = 0;
        int width = 0;
        int height = 0;
        std::uint16_t bit = 0;
        bool set = true;
    };

    const CImageInfo *m_image = nullptr;
    QRect m_rect;
    bool m_hasRect = false;
    std::unique_ptr<cv::Mat> m_mask;
    std::unique_ptr<Plane> m_plane;
    BlobLabelling m_labelling;
    std::vector<CBlob> m_blobs;
    // The last blob found by FindBlob, with the labelling of its bounding box.
    std::unique_ptr<BlobLabelling> m_foundLabelling;
    std::unique_ptr<CBlob> m_found;
};
