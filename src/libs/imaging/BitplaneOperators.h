#pragma once

#include "libs/imaging/BlobAnalysis.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>
#include <exception>
#include <vector>

class CImageInfo;
namespace cv {
class Mat;
}
namespace binaryops {
struct WordRegion;
}

// Thrown when an operator object cannot be made; the message says why, for the operator.
class CBitplaneOperatorsInitFailedException : public std::exception
{
public:
    explicit CBitplaneOperatorsInitFailedException(const QString &message);
    QString GetErrorMessage() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// One binary operation on a copy of the 16 bitplanes: made per operation, given the plane words,
// the region of interest and the calibration, run, and read back.
//
// Planes are numbered 1..16 (bit n-1 of a word is plane n); a plane number outside that range is
// refused. Every operation answers non-zero on success and zero when refused, and then changes
// nothing. An operation writes only its target plane's bit and only inside the region, and a region
// that does not meet the planes leaves every plane as it was. Kernels are 0..5: 3x3 rectangle,
// 3x3 hexagon, 5x5 octagon, 3x3 cross, 1x3 horizontal, 1x3 vertical. Objects are 8-connected.
// docs/bitplanes.md defines each operation.
class CBitplaneOperators
{
public:
    static constexpr int BitplaneCount = 16;
    static constexpr int KernelCount = 6;

    CBitplaneOperators();
    // Made with everything at once. Throws CBitplaneOperatorsInitFailedException for missing
    // words, a size of zero or less, or a pixel size of zero or less.
    CBitplaneOperators(int width, int height, const std::uint16_t *words, const QRect &roi,
                       double pixelWidth, double pixelHeight, const QString &unit = QString());
    ~CBitplaneOperators();
    CBitplaneOperators(const CBitplaneOperators &) = delete;
    CBitplaneOperators &operator=(const CBitplaneOperators &) = delete;

    // ---- Data in and out

    // Copies width x height words in (rows top first, no padding). False, and nothing changes, for
    // missing words or a size of zero or less.
    bool SetBitplaneData(int width, int height, const std::uint16_t *words);
    // Copies the words out; false when the size differs from the one held or `words` is null.
    bool GetBitplaneData(int width, int height, std::uint16_t *words) const;
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const std::vector<std::uint16_t> &GetWords() const { return m_words; }

    // Region of interest in image pixels, QRect(x, y, width, height); the operations use its part
    // inside the planes. Until it is set, the region is the whole of the planes.
    void SetROI(const QRect &roi);
    QRect GetROI() const;

    // Calibrated size of a pixel; the unit (a length such as "um" or "mm") is needed only by the
    // grain-size features. Values of zero or less are refused and the old ones kept (default 1).
    bool SetCalibration(double pixelWidth, double pixelHeight);
    bool SetCalibration(double pixelWidth, double pixelHeight, const QString &unit);
    double GetPixelWidth() const { return m_calibration.pixelWidth; }
    double GetPixelHeight() const { return m_calibration.pixelHeight; }

    // ---- Kernel operations (cycles 0 copies the source unchanged; fewer than 0 are refused)

    int DoBinaryErode(int source, int destination, int kernel, int cycles);
    int DoBinaryDilate(int source, int destination, int kernel, int cycles);
    int DoBinaryOpen(int source, int destination, int kernel, int cycles);
    int DoBinaryClose(int source, int destination, int kernel, int cycles);
    // The destination gets the pixels the operation would remove (erode) or add (dilate, hull);
    // the source stays.
    int DoBinaryDeltaErode(int source, int destination, int kernel, int cycles);
    int DoBinaryDeltaDilate(int source, int destination, int kernel, int cycles);
    int DoBinaryConvexHull(int bitplane, int kernel, int cycles);
    int DoBinaryDeltaConvexHull(int source, int destination, int kernel, int cycles);
    int DoBinarySeed(int bitplane, int kernel);

    // Cycles below 0 repeat until nothing changes ("to end").
    int DoBinaryThin(int bitplane, int kernel, int cycles);
    int DoBinaryThicken(int bitplane, int kernel, int cycles);
    int DoBinaryPrune(int bitplane, int kernel, int cycles);
    int DoBinaryDeltaThin(int source, int destination, int kernel, int cycles);
    int DoBinaryDeltaThicken(int source, int destination, int kernel, int cycles);
    int DoBinaryDeltaPrune(int source, int destination, int kernel, int cycles);

    // ---- Filling, separation, borders

    int DoBinaryFill(int bitplane);
    int DoBinaryBoundaryFill(int bitplane);
    // cycles > 0: markers are the objects eroded that often; 0: their ultimate erosion.
    int DoBinarySeparate(int bitplane, int cycles);
    // minimumVariation in pixels of distance; below 0 counts as 0.
    int DoBinaryWatershedSeparate(int bitplane, int minimumVariation);
    // Clears the objects that touch the region's top, right, bottom or left edge (flags non-zero).
    int DoBinaryBorderElimination(int bitplane, int top, int right, int bottom, int left);

    // ---- Logic and copies

    // 0 OR, 1 AND, 2 XOR, 3 NOR, 4 NAND, 5 NXOR, 6 first minus second.
    int DoBinaryBoolean(int first, int second, int operation, int destination);
    int DoBinaryCopy(int source, int destination);
    int DoBinaryInvert(int source, int destination);
    int DoBinaryClear(int bitplane);
    // Clears the plane outside the region; with `clearTouching`, also the objects that touch the
    // region's edge.
    int DoBinaryClearOutsideROI(int bitplane, int clearTouching);

    // ---- Moving or clearing objects (destination 0 clears them)

    // Objects whose pixel count lies between the two sizes (inclusive, either order).
    int DoBinaryTrap(int source, int destination, int firstSize, int secondSize);
    // Objects whose longest horizontal or vertical chord (pixels) lies between the two sizes.
    int DoBinaryChordSize(int source, int destination, int firstSize, int secondSize);
    // Objects whose feature (ObjectFeature number) meets the limits: limit type 0 inside
    // minimum..maximum (inclusive), 1 outside. Values in calibrated units; the image gives the
    // intensities and must have the planes' size for those.
    int DoObjectTransferByLimit(int source, int destination, int feature, const CImageInfo *image,
                                int limitType, double minimum, double maximum);
    // The same with the limits in `limitUnit`. In "pixels" the features are measured on pixels of
    // 1 x 1 (areas in pixels, lengths in pixel widths along x and pixel heights along y, whatever
    // the calibration); in a length unit the limits are converted into the calibration's unit.
    // Features without a unit take the limits as they are. Refused, with the reason, when the
    // limits are in a length and the calibration is not (or the unit is none the library knows).
    int DoObjectTransferByLimit(int source, int destination, int feature, const CImageInfo *image,
                                int limitType, double minimum, double maximum, const QString &limitUnit);
    // Objects of the source that share a pixel with the intersecting plane.
    int DoBinaryIntersectTransfer(int source, int intersecting, int destination);
    // Moves source objects into the destination: objects nearer each other than the distances
    // (pixels) form a group; a group that joins one already in the destination always moves, a new
    // group only while the destination holds fewer than `objectCount` groups. `leftOver` gets the
    // number of source objects that stayed.
    int DoBinaryCombine(int source, int destination, int xDistance, int yDistance, int thirdDistance,
                        int objectCount, int &leftOver);

    // ---- Grids (drawn into the plane inside the region; lines `thickness` pixels wide)

    int DrawGrid(int bitplane, int countA, int countB, int withFrame, int thickness);
    int DrawRadialGrid(int bitplane, int diagonalLines, int circles, int extendToFrame, int thickness);

    // ---- Measurements of one plane inside the region, in calibrated units

    bool MeasureFieldFeatures(int bitplane, const CImageInfo *image, FieldMeasurement &result) const;
    // `features`: a mask of featureBit(); the others are left NaN.
    bool MeasureObjectFeatures(int bitplane, std::uint32_t features, const CImageInfo *image,
                               std::vector<ObjectMeasurement> &objects) const;

    static bool IsValidBitplane(int bitplane) { return bitplane >= 1 && bitplane <= BitplaneCount; }
    static bool IsValidKernel(int kernel) { return kernel >= 0 && kernel < KernelCount; }

    // Why the last operation that answered zero was refused, for the operator ("Bitplane 20 does not
    // exist..."); empty when no plane, kernel or missing data was the reason.
    QString GetRefusal() const { return m_refusal; }

private:
    enum class Step { Erode, Dilate, Open, Close };

    bool hasData() const { return !m_words.empty(); }
    // The checks of the operations, holdsData first; a failing one keeps its reason for GetRefusal.
    bool holdsData() const;
    bool acceptsPlane(int bitplane) const;
    bool acceptsKernel(int kernel) const;
    QRect region() const;
    binaryops::WordRegion wordRegion() const;
    cv::Mat planeMask(int bitplane) const;
    void storeMask(int bitplane, const cv::Mat &mask);
    // Runs fn(row pointer, region width) on every row of the region.
    template <typename Fn>
    void forEachRegionRow(Fn fn);

    int kernelOperation(Step step, int source, int destination, int kernel, int cycles, bool delta);
    int topologyOperation(int which, int source, int destination, int kernel, int cycles, bool delta);
    int hullOperation(int source, int destination, int kernel, int cycles, bool delta);
    // Moves (destination > 0) or clears (0) the selected objects of a labelled source plane.
    void transferObjects(int source, int destination, const BlobLabelling &objects,
                         const std::vector<char> &selected);
    bool labelPlane(int bitplane, BlobLabelling &objects) const;

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint16_t> m_words;
    mutable QString m_refusal;
    QRect m_roi;
    bool m_roiSet = false;
    BlobCalibration m_calibration;
};
