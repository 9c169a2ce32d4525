#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CImageInfo;
class CRetCode;
namespace montage {
class FocusStack;
}

// Told how far a long operation has come: `done` of `total` steps (tiles of a montage, frames of a
// stack). Answers false to cancel; the operation then ends leaving everything as it was before it.
using MontageProgress = std::function<bool(int done, int total)>;

// A point of interest of a montage tile, relative to the tile's top-left corner.
struct CMontageKeyPoint
{
    float x = 0;
    float y = 0;
    float size = 0;
    float response = 0;
};

namespace montage {
struct TileData;
}

// One source image of a montage: the (rescaled, and in rotation mode turned upright) image, where its
// top-left corner lies in the montage plane, how it got there, and its key points (found on first
// request).
class CMontageInputImage
{
public:
    // How the image got its place.
    enum class Placement {
        Alone,      // the first image, or one that overlaps nothing to compare with: where it was put
        Matched,    // matched with the images it overlaps
        Ambiguous,  // matched equally well at other places too (a repeating specimen): of those, the
                    // one nearest where it came was taken
        Moved,      // matched only beyond the search radius around its stage position, and moved there
        Unverified, // overlaps images with detail but matches none: left where the stage put it
        ByHand,     // placed by the operator
    };

    CMontageInputImage(std::unique_ptr<CImageInfo> image, QPoint position, int maxKeyPoints);
    ~CMontageInputImage();
    CMontageInputImage(const CMontageInputImage &) = delete;
    CMontageInputImage &operator=(const CMontageInputImage &) = delete;

    CImageInfo *GetImage() { return m_image.get(); }
    const CImageInfo *GetImage() const { return m_image.get(); }
    QPoint GetPosition() const { return m_position; }
    // The place as the adjustment found it, to a fraction of a pixel; GetPosition is it rounded.
    QPointF GetExactPosition() const { return m_exact; }
    void SetPosition(QPoint position)
    {
        m_position = position;
        m_exact = position;
    }
    // The image's rectangle in the montage plane.
    QRect GetRect() const;
    // Up to the key-point count given when the image was added, strongest first.
    const std::vector<CMontageKeyPoint> &GetKeyPoints() const;
    // How well the image matched the montage when it was placed: the normalised correlation of the
    // overlap (-1..1); 0 when it was placed without a match (the first image, or by position alone).
    double GetMatchScore() const { return m_matchScore; }
    void SetMatchScore(double score) { m_matchScore = score; }
    Placement GetPlacement() const { return m_placement; }
    // The operator should look at the place: ambiguous, moved away from the stage, or unverified.
    bool NeedsChecking() const;
    // What the placement means, for the operator.
    QString DescribePlacement() const;
    // Degrees the image was turned to lie upright in the montage (rotation mode); 0 otherwise.
    double GetAngle() const { return m_angle; }

private:
    friend class CMontageBuilder;
    std::unique_ptr<CImageInfo> m_image;
    QPoint m_position;
    QPointF m_exact;
    int m_maxKeyPoints;
    double m_matchScore = 0;
    Placement m_placement = Placement::Alone;
    double m_angle = 0;
    // Where it came (stage or drop), which holds it where no match does, and how firmly.
    QPointF m_prior;
    bool m_pinned = false;
    quint64 m_id = 0;
    std::shared_ptr<const montage::TileData> m_data;
    mutable bool m_keyPointsFound = false;
    mutable std::vector<CMontageKeyPoint> m_keyPoints;
};

// An image on its way into the montage: prepared by the builder, matched on any thread (it holds
// what it needs of the montage as it was then), and committed by the builder again.
class CMontagePlacementJob;

// The stitching and focus-stacking engine.
//
// Montage: images are added one at a time at a point of the montage plane (where the stage put
// them, or where the operator dropped them). Each is matched against the images it overlaps by the
// normalised correlation of their overlap strips, found coarsely on reduced copies and refined by
// phase correlation at full size; in rotation mode by key points, which give the turn as well. Every
// match is a link between two images; after each image all places (and turns) are adjusted together,
// by least squares over the links, so that errors do not chain from image to image. A match that
// repeats (a periodic specimen) takes the place nearest where the image came and is marked; an image
// that matches nothing near its stage position is searched for further and marked, or left there and
// marked. BuildMontage blends the images into one, each pixel weighted by its distance from its
// image's edges (feathering), so seams fade.
//
// Focus stacking: images of one field at different focus heights are aligned (with the first, or in
// the stereo mode each with the frame before it, warps that are not plausible refused), rated per
// pixel by their local Laplacian energy, and fused by the decision map of the sharpest image,
// smoothed so that it follows objects rather than single pixels. The result is renewed after every
// image. docs/imaging.md describes both.
//
// The two work independently; one builder usually does one of them.
class CMontageBuilder
{
public:
    // Stitching modes.
    static constexpr int TranslationOnly = 0;
    static constexpr int TranslationAndRotation = 1;
    // Stacking modes.
    static constexpr int StackInPlace = 0;  // light microscope: the frames lie exactly on top of each other
    static constexpr int StackWarped = 1;   // stereo microscope or a sample moved by hand
    // Rescale modes of the final montage.
    static constexpr int RescaleInPercent = 0;
    static constexpr int RescaleToMaxPixels = 1;
    // No side of a final montage is larger than this.
    static constexpr int MaxMontageSide = 16000;
    // A stack holds at most this many images.
    static constexpr int MaxStackImages = 255;

    CMontageBuilder();
    ~CMontageBuilder();
    CMontageBuilder(const CMontageBuilder &) = delete;
    CMontageBuilder &operator=(const CMontageBuilder &) = delete;

    // ---- Montage

    // Adds the image with its top-left corner near `point` and finds its true place by matching it
    // against the images already placed. With searchRadius < 0 the point is only a guess: the
    // image may lie anywhere it overlaps an image of the montage, and it is refused when it matches
    // none. With searchRadius >= 0 the point is a stage position known to that many pixels: the
    // match is sought within that distance; an image that matches nothing there but overlaps images
    // with detail is sought further (and marked Moved when found) or else left at the point and
    // marked Unverified. maxKeyPoints bounds the key points kept for the image. Fails, keeping
    // nothing, for an empty image or while a final montage exists.
    CRetCode AddAndStitchImage(std::unique_ptr<CImageInfo> image, QPoint point, int maxKeyPoints,
                               int stitchingMode, int searchRadius = -1);
    // The same in three steps, so that the matching can run on a worker thread while the montage
    // stays in use: Prepare and Commit on the thread that owns the builder, Match on any thread
    // (progress: steps of the matching; false cancels, and Commit then adds nothing). Prepare gives
    // null, with the reason, where AddAndStitchImage fails at once. Images removed in between are
    // left out of the links; an image moved by hand keeps its new place.
    std::shared_ptr<CMontagePlacementJob> PreparePlacement(std::unique_ptr<CImageInfo> image, QPoint point,
                                                          int maxKeyPoints, int stitchingMode, int searchRadius,
                                                          CRetCode &refused);
    static void MatchPlacement(CMontagePlacementJob &job, const MontageProgress &progress = {});
    CRetCode CommitPlacement(CMontagePlacementJob &job);
    // The image a committed job added; null before, or when it added none.
    static CMontageInputImage *GetPlacedImage(const CMontagePlacementJob &job);

    // Matches an image already held again, from its present position moved by `offset`, against
    // the other images it overlaps there. Fails, leaving it where it was, when it matches none.
    CRetCode StitchImage(const CImageInfo *image, QPoint offset);
    // The operator puts an image somewhere by hand: it stays there, whatever its matches said.
    void MoveImage(const CMontageInputImage *image, QPoint position);

    // Blends every image into the final montage, rescaled: mode RescaleInPercent by percent (5 to
    // 100), then kept within MaxMontageSide; mode RescaleToMaxPixels so that no side exceeds
    // maxPixels (500 to 16000; a smaller montage keeps its size). Progress counts the images. Non-zero
    // on success; zero when there is nothing to build, memory runs out or the progress cancelled,
    // with no final montage then.
    int BuildMontage(const MontageProgress &progress, int rescaleMode, int rescalePercent, int rescaleMaxPixels);
    // The final montage, or null. While it exists the images cannot be added, moved or removed.
    CImageInfo *GetMontageImage();
    void DeleteMontage();

    // The images in drawing order (the last is drawn on top).
    const std::vector<std::unique_ptr<CMontageInputImage>> &GetImageStack() const { return m_tiles; }
    // Moves the image to the end of the stack.
    void BringToTop(const CMontageInputImage *image);
    // Removes one image; false when it is not held or a final montage exists.
    bool DeleteImage(const CMontageInputImage *image);
    // Removes every image of the montage and of the stack, the final montage and the stacked result.
    void RemoveAll();

    // The rectangle the images cover together in the montage plane (empty without images), its
    // size and its top-left corner.
    QRect GetMontageRect() const;
    QSize GetMontageSize() const;
    QPoint GetMontageOrigin() const;
    // The size of one source image (the first); empty without images.
    QSize GetImageSize() const;

    // ---- Focus stacking

    // Aligns the image with the stack's first image, adds it and renews the result. Fails, changing
    // nothing, for an empty image, an image whose size differs from the stack's, a full stack, or
    // when the progress cancelled (its steps are the phases of the work on this one image).
    CRetCode StackImage(const CImageInfo &image, int stackingMode, const MontageProgress &progress = {});
    CRetCode StackImage(CImageInfo &&image, int stackingMode, const MontageProgress &progress = {});
    int GetStackCount() const;
    // A stacked image as aligned, or null outside the stack.
    CImageInfo *GetImage(int index);
    // The fused image, or null while the stack is empty.
    CImageInfo *GetMultiFocusImage();
    // Removes one image of the stack and fuses the others again; false outside the stack.
    bool RemoveImage(int index);
    // Detail size, in pixels, of the objects whose sharpness decides (1 to 255, default 15): the
    // side of the window the focus measure is averaged over.
    int GetObjectSizeThreshold() const;
    void SetObjectSizeThreshold(int threshold);

private:
    struct Montage;
    CMontageInputImage *findTile(const CImageInfo *image) const;
    CMontageInputImage *findTile(quint64 id) const;
    // Every place (and turn) adjusted together over the links; images whose turn changed are turned
    // again from their original pixels.
    void adjust();

    std::unique_ptr<Montage> m_montage;
    std::unique_ptr<montage::FocusStack> m_stack;
    std::vector<std::unique_ptr<CMontageInputImage>> m_tiles;
};
