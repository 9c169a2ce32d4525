#include "libs/imaging/MontageBuilder.h"

#include "libs/imaging/FocusStack.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageDetail.h"
#include "libs/util/RetCode.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

namespace {

// A match of the overlap counts when its normalised correlation reaches this; a guessed position
// asks more, since every shift with enough overlap competes.
constexpr double kMatchNearPosition = 0.3;
constexpr double kMatchAnywhere = 0.5;
// The least part of the smaller image that an overlap must cover to be compared: near a known
// position, and anywhere (where small overlaps would let chance likeness compete).
constexpr double kMinOverlapNear = 0.05;
constexpr double kMinOverlapAnywhere = 0.10;
// Matches with several neighbours agree when they put the image this close together (pixels).
constexpr double kAgreement = 2.0;
// The reduced copies that the coarse search runs on are about this many pixels along the longer side.
constexpr int kCoarseSide = 256;

bool isCalibrated(const CImageInfo &image)
{
    const QString unit = image.GetUnit();
    return !unit.isEmpty() && unit.compare(QLatin1String("pixels"), Qt::CaseInsensitive) != 0;
}

struct Candidate
{
    QPointF position;
    double score = 0;
    double weight = 0;
};

} // namespace

// ---- CMontageInputImage

CMontageInputImage::CMontageInputImage(std::unique_ptr<CImageInfo> image, QPoint position, int maxKeyPoints)
    : m_image(std::move(image))
    , m_position(position)
    , m_maxKeyPoints(std::max(0, maxKeyPoints))
{
}

CMontageInputImage::~CMontageInputImage() = default;

QRect CMontageInputImage::GetRect() const
{
    return QRect(m_position, QSize(m_image->GetWidth(), m_image->GetHeight()));
}

const std::vector<CMontageKeyPoint> &CMontageInputImage::GetKeyPoints() const
{
    if (!m_keyPointsFound) {
        m_keyPointsFound = true;
        if (!m_image->IsEmpty() && m_maxKeyPoints > 0) {
            cv::Mat grey;
            cv::cvtColor(m_image->mat(), grey, cv::COLOR_BGR2GRAY);
            for (const cv::KeyPoint &point : montage::keyPoints(grey, m_maxKeyPoints))
                m_keyPoints.push_back({point.pt.x, point.pt.y, point.size, point.response});
        }
    }
    return m_keyPoints;
}

// ---- The montage's own state

struct CMontageBuilder::Montage
{
    std::unique_ptr<CImageInfo> final;
    // Reduction of the coarse copies, set by the first image so that all share one scale.
    int reduction = 0;
    std::unordered_map<const CMontageInputImage *, cv::Mat> coarse;
    // Images in the order they were added (the stack changes order when one is brought to the top).
    std::vector<const CMontageInputImage *> added;

    const cv::Mat &coarseOf(const CMontageInputImage &tile)
    {
        auto found = coarse.find(&tile);
        if (found == coarse.end())
            found = coarse.emplace(&tile, montage::reducedGrey(tile.GetImage()->mat(), reduction)).first;
        return found->second;
    }

    void forget(const CMontageInputImage *tile)
    {
        coarse.erase(tile);
        added.erase(std::remove(added.begin(), added.end(), tile), added.end());
    }

    // The position of `tile` that matches `other` best, searched within radius of `guess` (or
    // anywhere they overlap when radius < 0).
    Candidate match(const CMontageInputImage &tile, const CMontageInputImage &other, QPoint guess, int radius)
    {
        const QPoint expected = guess - other.GetPosition();
        const int coarseRadius = radius < 0 ? -1 : radius / reduction + 2;
        const montage::Match m = montage::correlate(coarseOf(other), coarseOf(tile),
                                                    cv::Point(expected.x() / reduction, expected.y() / reduction),
                                                    coarseRadius, radius < 0 ? kMinOverlapAnywhere : kMinOverlapNear);
        if (!m.found)
            return {};
        const cv::Point2d shift = montage::refineShift(other.GetImage()->mat(), tile.GetImage()->mat(),
                                                       m.shift * reduction, 1.5 * reduction + 1);
        const QPointF position = QPointF(other.GetPosition()) + QPointF(shift.x, shift.y);
        return {position, m.score, m.score * m.overlap};
    }
};

// ---- CMontageBuilder

CMontageBuilder::CMontageBuilder()
    : m_montage(std::make_unique<Montage>())
    , m_stack(std::make_unique<montage::FocusStack>())
{
}

CMontageBuilder::~CMontageBuilder() = default;

CMontageInputImage *CMontageBuilder::findTile(const CImageInfo *image) const
{
    for (const auto &tile : m_tiles)
        if (tile->GetImage() == image)
            return tile.get();
    return nullptr;
}

bool CMontageBuilder::place(CMontageInputImage &tile, QPoint guess, int searchRadius, QPoint &position, double &score)
{
    const QSize size(tile.GetImage()->GetWidth(), tile.GetImage()->GetHeight());
    std::vector<Candidate> found;
    auto overlapArea = [&](const CMontageInputImage &other, QRect rect) {
        const QRect common = other.GetRect() & rect;
        return common.isEmpty() ? 0LL : qint64(common.width()) * common.height();
    };
    auto addNeighbours = [&](QRect near, QPoint at, int radius, const CMontageInputImage *skip) {
        for (const auto &other : m_tiles) {
            if (other.get() == &tile || other.get() == skip || overlapArea(*other, near) == 0)
                continue;
            const Candidate c = m_montage->match(tile, *other, at, radius);
            if (c.score >= kMatchNearPosition)
                found.push_back(c);
        }
    };

    if (searchRadius >= 0) {
        // A stage position: the neighbours around it, each searched near it.
        addNeighbours(QRect(guess, size).adjusted(-searchRadius, -searchRadius, searchRadius, searchRadius), guess,
                      searchRadius, nullptr);
    } else {
        // A guess: the image may overlap any image of the montage. The best match of all fixes the
        // position; the other neighbours there refine it.
        Candidate bestAnywhere;
        const CMontageInputImage *matched = nullptr;
        for (const auto &other : m_tiles) {
            if (other.get() == &tile)
                continue;
            const Candidate c = m_montage->match(tile, *other, guess, -1);
            if (c.score >= kMatchAnywhere && c.score > bestAnywhere.score) {
                bestAnywhere = c;
                matched = other.get();
            }
        }
        if (matched) {
            found.push_back(bestAnywhere);
            const QPoint at = bestAnywhere.position.toPoint();
            const int radius = 2 * m_montage->reduction;
            addNeighbours(QRect(at, size).adjusted(-radius, -radius, radius, radius), at, radius, matched);
        }
    }
    if (found.empty())
        return false;

    const Candidate best = *std::max_element(found.begin(), found.end(),
                                             [](const Candidate &l, const Candidate &r) { return l.score < r.score; });
    double x = 0, y = 0, weights = 0;
    for (const Candidate &c : found) {
        const QPointF d = c.position - best.position;
        if (std::abs(d.x()) > kAgreement || std::abs(d.y()) > kAgreement)
            continue;
        x += c.position.x() * c.weight;
        y += c.position.y() * c.weight;
        weights += c.weight;
    }
    position = weights > 0 ? QPoint(int(std::lround(x / weights)), int(std::lround(y / weights)))
                           : best.position.toPoint();
    score = best.score;
    return true;
}

CRetCode CMontageBuilder::AddAndStitchImage(std::unique_ptr<CImageInfo> image, QPoint point, int maxKeyPoints,
                                            int stitchingMode, int searchRadius)
{
    if (!image || image->IsEmpty())
        return CRetCode::Failure(QStringLiteral("There is no image to add to the montage."));
    if (m_montage->final)
        return CRetCode::Failure(QStringLiteral("The montage has been built; undo it before adding images."));
    try {
        if (m_tiles.empty() || m_montage->reduction == 0)
            m_montage->reduction = montage::reductionFor(cv::Size(image->GetWidth(), image->GetHeight()), kCoarseSide);

        // Turned images are first turned upright against the image they overlap most.
        if (stitchingMode == TranslationAndRotation && !m_tiles.empty())
            straighten(*image, point, maxKeyPoints);

        auto tile = std::make_unique<CMontageInputImage>(std::move(image), point, maxKeyPoints);
        QPoint position = point;
        double score = 0;
        if (!m_tiles.empty() && !place(*tile, point, searchRadius, position, score) && searchRadius < 0) {
            m_montage->coarse.erase(tile.get());
            return CRetCode::Failure(
                QStringLiteral("The image matches no image of the montage. Add images that overlap the montage."));
        }
        tile->SetPosition(position);
        tile->SetMatchScore(score);
        m_montage->added.push_back(tile.get());
        m_tiles.push_back(std::move(tile));
        return CRetCode::Success();
    } catch (const std::bad_alloc &) {
        return CRetCode::Failure(QStringLiteral("Out of memory while stitching the image."));
    } catch (const cv::Exception &e) {
        return CRetCode::Failure(QStringLiteral("The image could not be stitched: %1").arg(QString::fromStdString(e.msg)));
    }
}

CRetCode CMontageBuilder::StitchImage(const CImageInfo *image, QPoint offset)
{
    CMontageInputImage *tile = findTile(image);
    if (!tile)
        return CRetCode::Failure(QStringLiteral("The image is not part of the montage."));
    if (m_montage->final)
        return CRetCode::Failure(QStringLiteral("The montage has been built; undo it before matching images again."));
    if (m_tiles.size() < 2)
        return CRetCode::Failure(QStringLiteral("There is no other image to match the image with."));
    try {
        QPoint position;
        double score = 0;
        if (!place(*tile, tile->GetPosition() + offset, -1, position, score))
            return CRetCode::Failure(QStringLiteral("The image matches no other image of the montage."));
        tile->SetPosition(position);
        tile->SetMatchScore(score);
        return CRetCode::Success();
    } catch (const std::bad_alloc &) {
        return CRetCode::Failure(QStringLiteral("Out of memory while stitching the image."));
    } catch (const cv::Exception &e) {
        return CRetCode::Failure(QStringLiteral("The image could not be stitched: %1").arg(QString::fromStdString(e.msg)));
    }
}

void CMontageBuilder::straighten(CImageInfo &image, QPoint point, int maxKeyPoints)
{
    // The neighbour is the image under the point, else the last one added.
    const QRect rect(point, QSize(image.GetWidth(), image.GetHeight()));
    const CMontageInputImage *neighbour = m_montage->added.back();
    qint64 bestArea = 0;
    for (const auto &tile : m_tiles) {
        const QRect common = tile->GetRect() & rect;
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            neighbour = tile.get();
        }
    }
    cv::Mat fixedGrey, movingGrey;
    cv::cvtColor(neighbour->GetImage()->mat(), fixedGrey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(image.mat(), movingGrey, cv::COLOR_BGR2GRAY);
    if (fixedGrey.size() != movingGrey.size())
        return;
    const cv::Mat motion = montage::estimateMotion(fixedGrey, movingGrey, false, std::max(maxKeyPoints, 500));
    if (motion.empty())
        return;
    const double angle = std::atan2(motion.at<double>(1, 0), motion.at<double>(0, 0)) * 180.0 / CV_PI;
    // Turns below a tenth of a degree move no pixel of a camera frame far enough to matter.
    if (std::abs(angle) < 0.1)
        return;
    const cv::Point2f centre(image.GetWidth() / 2.0f, image.GetHeight() / 2.0f);
    const cv::Mat turn = cv::getRotationMatrix2D(centre, -angle, 1.0);
    cv::Mat upright = CImageInfo::CreatePixels(image.GetWidth(), image.GetHeight());
    cv::warpAffine(image.mat(), upright, turn, upright.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    image.SetPixels(std::move(upright));
}

int CMontageBuilder::BuildMontage(const MontageProgress &progress, int rescaleMode, int rescalePercent,
                                  int rescaleMaxPixels)
{
    const QRect rect = GetMontageRect();
    if (rect.isEmpty())
        return 0;
    const double longer = std::max(rect.width(), rect.height());
    double scale = 1.0;
    if (rescaleMode == RescaleToMaxPixels)
        scale = std::min(1.0, std::clamp(rescaleMaxPixels, 500, MaxMontageSide) / longer);
    else
        scale = std::min(std::clamp(rescalePercent, 5, 100) / 100.0, MaxMontageSide / longer);
    const int width = std::max(1, int(std::lround(rect.width() * scale)));
    const int height = std::max(1, int(std::lround(rect.height() * scale)));
    const int total = int(m_tiles.size());

    // Each image at the montage's scale, where it lies in the montage, and its feathering weights:
    // a pixel weighs as much as its distances from its image's edges, so an image fades out
    // towards its borders and overlaps blend without a seam.
    struct Placed
    {
        cv::Mat pixels;
        cv::Rect rect;
        std::vector<float> columnWeights, rowWeights;
    };
    try {
        if (progress && !progress(0, total))
            return 0;
        std::vector<Placed> placed;
        placed.reserve(m_tiles.size());
        for (const auto &tile : m_tiles) {
            Placed p;
            p.pixels = tile->GetImage()->mat();
            if (scale != 1.0) {
                const cv::Size size(std::max(1, int(std::lround(p.pixels.cols * scale))),
                                    std::max(1, int(std::lround(p.pixels.rows * scale))));
                cv::resize(tile->GetImage()->mat(), p.pixels, size, 0, 0, cv::INTER_AREA);
            }
            p.rect = cv::Rect(int(std::lround((tile->GetPosition().x() - rect.left()) * scale)),
                              int(std::lround((tile->GetPosition().y() - rect.top()) * scale)), p.pixels.cols,
                              p.pixels.rows);
            p.columnWeights.resize(p.pixels.cols);
            p.rowWeights.resize(p.pixels.rows);
            for (int x = 0; x < p.pixels.cols; ++x)
                p.columnWeights[x] = float(std::min(x + 1, p.pixels.cols - x));
            for (int y = 0; y < p.pixels.rows; ++y)
                p.rowWeights[y] = float(std::min(y + 1, p.pixels.rows - y));
            placed.push_back(std::move(p));
        }

        // The montage is blended in bands of rows: the weighted sums of one band are small and
        // reused, so the memory beyond the montage itself does not grow with its size.
        cv::Mat pixels = CImageInfo::CreatePixels(width, height);
        constexpr int bandRows = 64;
        cv::Mat sums(bandRows, width * 3, CV_32F);
        cv::Mat weights(bandRows, width, CV_32F);
        // Progress counts the images whose last row has been blended.
        std::vector<int> bottoms;
        for (const Placed &p : placed)
            bottoms.push_back(p.rect.y + p.rect.height);
        std::sort(bottoms.begin(), bottoms.end());
        int finished = 0;
        for (int band = 0; band < height; band += bandRows) {
            const int rows = std::min(bandRows, height - band);
            sums.setTo(0);
            weights.setTo(0);
            for (const Placed &p : placed) {
                const int y0 = std::max(band, p.rect.y), y1 = std::min(band + rows, p.rect.y + p.rect.height);
                const int x0 = std::max(0, p.rect.x), x1 = std::min(width, p.rect.x + p.rect.width);
                for (int y = y0; y < y1; ++y) {
                    const uchar *in = p.pixels.ptr<uchar>(y - p.rect.y);
                    const float rowWeight = p.rowWeights[y - p.rect.y];
                    float *sum = sums.ptr<float>(y - band);
                    float *weight = weights.ptr<float>(y - band);
                    const float *columnWeights = p.columnWeights.data() - p.rect.x;
                    for (int x = x0; x < x1; ++x) {
                        const float w = rowWeight * columnWeights[x];
                        const uchar *s = in + 3 * (x - p.rect.x);
                        sum[3 * x] += w * s[0];
                        sum[3 * x + 1] += w * s[1];
                        sum[3 * x + 2] += w * s[2];
                        weight[x] += w;
                    }
                }
            }
            for (int y = 0; y < rows; ++y) {
                const float *sum = sums.ptr<float>(y);
                const float *weight = weights.ptr<float>(y);
                uchar *out = pixels.ptr<uchar>(band + y);
                for (int x = 0; x < width; ++x) {
                    // Pixels no image covers stay black.
                    const float inverse = weight[x] > 0 ? 1.0f / weight[x] : 0.0f;
                    out[3 * x] = cv::saturate_cast<uchar>(sum[3 * x] * inverse);
                    out[3 * x + 1] = cv::saturate_cast<uchar>(sum[3 * x + 1] * inverse);
                    out[3 * x + 2] = cv::saturate_cast<uchar>(sum[3 * x + 2] * inverse);
                }
            }
            const int done = int(std::upper_bound(bottoms.begin(), bottoms.end(), band + rows) - bottoms.begin());
            if (done != finished || band + rows >= height) {
                finished = done;
                if (progress && !progress(band + rows >= height ? total : std::min(done, total - 1), total))
                    return 0;
            }
        }

        auto result = std::make_unique<CImageInfo>();
        const CImageInfo &first = *m_tiles.front()->GetImage();
        result->CopyMetaData(first);
        result->RemoveAllAnnotations();
        result->CreateUniqueImageID();
        result->SetTitle(QStringLiteral("Montage"));
        if (!result->SetPixels(std::move(pixels)))
            return 0;
        if (isCalibrated(first) && scale != 1.0)
            result->SetPixelSize(first.GetPixelSize() / scale);
        m_montage->final = std::move(result);
        return 1;
    } catch (const std::bad_alloc &) {
        return 0;
    } catch (const cv::Exception &) {
        return 0;
    }
}

CImageInfo *CMontageBuilder::GetMontageImage()
{
    return m_montage->final.get();
}

void CMontageBuilder::DeleteMontage()
{
    m_montage->final.reset();
}

void CMontageBuilder::BringToTop(const CMontageInputImage *image)
{
    auto found = std::find_if(m_tiles.begin(), m_tiles.end(), [&](const auto &t) { return t.get() == image; });
    if (found == m_tiles.end())
        return;
    std::rotate(found, found + 1, m_tiles.end());
}

bool CMontageBuilder::DeleteImage(const CMontageInputImage *image)
{
    if (m_montage->final)
        return false;
    auto found = std::find_if(m_tiles.begin(), m_tiles.end(), [&](const auto &t) { return t.get() == image; });
    if (found == m_tiles.end())
        return false;
    m_montage->forget(image);
    m_tiles.erase(found);
    return true;
}

void CMontageBuilder::RemoveAll()
{
    m_montage = std::make_unique<Montage>();
    m_tiles.clear();
    m_stack->clear();
}

QRect CMontageBuilder::GetMontageRect() const
{
    QRect rect;
    for (const auto &tile : m_tiles)
        rect |= tile->GetRect();
    return rect;
}

QSize CMontageBuilder::GetMontageSize() const
{
    return GetMontageRect().size();
}

QPoint CMontageBuilder::GetMontageOrigin() const
{
    return GetMontageRect().topLeft();
}

QSize CMontageBuilder::GetImageSize() const
{
    if (m_tiles.empty())
        return {};
    const CImageInfo *first = m_montage->added.empty() ? m_tiles.front()->GetImage()
                                                       : m_montage->added.front()->GetImage();
    return QSize(first->GetWidth(), first->GetHeight());
}

// ---- Focus stacking (the work is FocusStack's)

CRetCode CMontageBuilder::StackImage(const CImageInfo &image, int stackingMode, const MontageProgress &progress)
{
    try {
        CImageInfo copy(image);
        return m_stack->add(std::move(copy), stackingMode, progress);
    } catch (const std::bad_alloc &) {
        return CRetCode::Failure(QStringLiteral("Out of memory while stacking the image."));
    }
}

CRetCode CMontageBuilder::StackImage(CImageInfo &&image, int stackingMode, const MontageProgress &progress)
{
    return m_stack->add(std::move(image), stackingMode, progress);
}

int CMontageBuilder::GetStackCount() const
{
    return m_stack->count();
}

CImageInfo *CMontageBuilder::GetImage(int index)
{
    return m_stack->image(index);
}

CImageInfo *CMontageBuilder::GetMultiFocusImage()
{
    return m_stack->result();
}

bool CMontageBuilder::RemoveImage(int index)
{
    return m_stack->remove(index);
}

int CMontageBuilder::GetObjectSizeThreshold() const
{
    return m_stack->objectSize();
}

void CMontageBuilder::SetObjectSizeThreshold(int threshold)
{
    m_stack->setObjectSize(threshold);
}
