// The montage half of CMontageBuilder: tiles cut from one texture at known offsets must come back
// to those offsets, whatever the error of the positions they are added at; the built montage must
// show the texture again, at the sizes the rescale modes ask for.

#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageBuilder.h"
#include "libs/util/RetCode.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A specimen-like texture without repeats: blobs of several sizes on a smooth uneven ground, with a
// little grain.
cv::Mat texture(int width, int height, int seed)
{
    cv::RNG rng(seed);
    cv::Mat ground(height / 16 + 2, width / 16 + 2, CV_8UC3);
    rng.fill(ground, cv::RNG::UNIFORM, 60, 200);
    cv::Mat image;
    cv::resize(ground, image, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    for (int i = 0; i < width * height / 600; ++i) {
        // (each draw named, in the order the scenes were first drawn in: the arguments of one call
        // are evaluated in an order the compiler chooses)
        const int red = rng.uniform(0, 255);
        const int green = rng.uniform(0, 255);
        const int blue = rng.uniform(0, 255);
        const int radius = rng.uniform(2, 14);
        const int y = rng.uniform(0, height);
        const int x = rng.uniform(0, width);
        cv::circle(image, cv::Point(x, y), radius, cv::Scalar(blue, green, red), cv::FILLED, cv::LINE_AA);
    }
    cv::Mat grain(height, width, CV_8UC3);
    rng.fill(grain, cv::RNG::UNIFORM, 0, 12);
    cv::add(image, grain, image);
    return image;
}

std::unique_ptr<CImageInfo> cut(const cv::Mat &source, cv::Rect rect)
{
    auto image = std::make_unique<CImageInfo>();
    EXPECT_TRUE(image->SetPixels(source(rect).clone()));
    return image;
}

struct Grid
{
    cv::Mat source;
    cv::Size tile;
    std::vector<cv::Point> truth; // top-left corners of the tiles in the texture, row by row
};

// columns x rows tiles overlapping by `overlap` of their size.
Grid makeGrid(int columns, int rows, cv::Size tile, double overlap, int seed)
{
    Grid grid;
    grid.tile = tile;
    const int stepX = int(tile.width * (1 - overlap));
    const int stepY = int(tile.height * (1 - overlap));
    grid.source = texture(stepX * (columns - 1) + tile.width + 40, stepY * (rows - 1) + tile.height + 40, seed);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            grid.truth.emplace_back(20 + c * stepX, 20 + r * stepY);
    return grid;
}

// Expects every tile at its true offset from the first tile, within one pixel.
void expectPlaced(const CMontageBuilder &builder, const Grid &grid, const char *what)
{
    const auto &stack = builder.GetImageStack();
    ASSERT_EQ(stack.size(), grid.truth.size()) << what;
    const QPoint first = stack[0]->GetPosition();
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const QPoint placed = stack[i]->GetPosition() - first;
        const cv::Point expected = grid.truth[i] - grid.truth[0];
        EXPECT_LE(std::abs(placed.x() - expected.x), 1) << what << ": tile " << i;
        EXPECT_LE(std::abs(placed.y() - expected.y), 1) << what << ": tile " << i;
    }
}

TEST(MontageBuilderTest, TilesAtStagePositionsOffByUpToFivePercentArePlacedWithinOnePixel)
{
    struct Case
    {
        const char *name;
        int columns, rows;
        cv::Size tile;
        double overlap;
        double error; // of the tile size, at most
    };
    const Case cases[] = {
        {"3x3, 20% overlap", 3, 3, {320, 240}, 0.20, 0.05},
        {"4x2, 10% overlap", 4, 2, {400, 300}, 0.10, 0.05},
        {"2x3 large tiles, 15% overlap", 2, 3, {1024, 768}, 0.15, 0.05},
    };
    for (const Case &c : cases) {
        const Grid grid = makeGrid(c.columns, c.rows, c.tile, c.overlap, 11);
        CMontageBuilder builder;
        cv::RNG rng(5);
        const int radius = int(std::ceil(2 * c.error * std::max(c.tile.width, c.tile.height)));
        for (const cv::Point &truth : grid.truth) {
            // The stage says where the tile is, wrong by up to 5 % of the tile's size each way.
            const QPoint stage(truth.x + int(rng.uniform(-c.error, c.error) * c.tile.width),
                               truth.y + int(rng.uniform(-c.error, c.error) * c.tile.height));
            const CRetCode added = builder.AddAndStitchImage(cut(grid.source, cv::Rect(truth, c.tile)), stage, 500,
                                                             CMontageBuilder::TranslationOnly, radius);
            ASSERT_TRUE(added.IsSuccess()) << c.name << ": " << added.GetMessage().toStdString();
        }
        expectPlaced(builder, grid, c.name);
    }
}

TEST(MontageBuilderTest, ImagesAddedAtOnePointFindTheirPlaceAgainstTheImagesBefore)
{
    // Live capture while the stage moves: every image arrives at the same point of the montage,
    // and each overlaps the one before, in a meander.
    const Grid grid = makeGrid(3, 2, {320, 240}, 0.25, 3);
    const int order[] = {0, 1, 2, 5, 4, 3};
    CMontageBuilder builder;
    Grid meander = grid;
    meander.truth.clear();
    for (int i : order) {
        meander.truth.push_back(grid.truth[i]);
        const CRetCode added = builder.AddAndStitchImage(cut(grid.source, cv::Rect(grid.truth[i], grid.tile)),
                                                         QPoint(100, 100), 500, CMontageBuilder::TranslationOnly);
        ASSERT_TRUE(added.IsSuccess()) << added.GetMessage().toStdString();
    }
    expectPlaced(builder, meander, "meander");
}

TEST(MontageBuilderTest, AnImageThatOverlapsNothingIsRefusedAtAGuessAndKeptAtAStagePosition)
{
    const cv::Mat source = texture(1200, 400, 9);
    CMontageBuilder builder;
    ASSERT_TRUE(builder.AddAndStitchImage(cut(source, {0, 0, 300, 300}), QPoint(0, 0), 100, 0).IsSuccess());

    const CRetCode refused = builder.AddAndStitchImage(cut(source, {800, 0, 300, 300}), QPoint(0, 0), 100, 0);
    EXPECT_FALSE(refused.IsSuccess());
    EXPECT_FALSE(refused.GetMessage().isEmpty());
    EXPECT_EQ(builder.GetImageStack().size(), 1u);

    // A stage position is believed when nothing there can be compared.
    ASSERT_TRUE(builder.AddAndStitchImage(cut(source, {800, 0, 300, 300}), QPoint(800, 0), 100, 0, 20).IsSuccess());
    ASSERT_EQ(builder.GetImageStack().size(), 2u);
    EXPECT_EQ(builder.GetImageStack()[1]->GetPosition(), QPoint(800, 0));
    EXPECT_EQ(builder.GetImageStack()[1]->GetMatchScore(), 0.0);
}

TEST(MontageBuilderTest, ATurnedImageIsTurnedUprightWithRotation)
{
    const cv::Mat source = texture(900, 500, 21);
    const cv::Rect first(40, 60, 480, 360);
    const cv::Rect second(360, 80, 480, 360);
    // The second image seen with the camera turned by 3 degrees about its middle.
    cv::Mat region = source(second).clone();
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(240, 180), 3.0, 1.0);
    cv::Mat turned;
    cv::warpAffine(region, turned, turn, region.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    auto turnedImage = std::make_unique<CImageInfo>();
    ASSERT_TRUE(turnedImage->SetPixels(turned));

    CMontageBuilder builder;
    ASSERT_TRUE(builder.AddAndStitchImage(cut(source, first), QPoint(0, 0), 1000, 1).IsSuccess());
    ASSERT_TRUE(builder.AddAndStitchImage(std::move(turnedImage), QPoint(300, 0), 1000,
                                          CMontageBuilder::TranslationAndRotation, 60)
                    .IsSuccess());
    const CMontageInputImage &placed = *builder.GetImageStack()[1];
    EXPECT_NEAR(placed.GetPosition().x(), second.x - first.x, 2);
    EXPECT_NEAR(placed.GetPosition().y(), second.y - first.y, 2);
    // Upright again: its middle shows the texture as it is.
    cv::Mat middle, truth, difference;
    cv::cvtColor(placed.GetImage()->mat()(cv::Rect(140, 100, 200, 160)), middle, cv::COLOR_BGR2GRAY);
    cv::cvtColor(source(cv::Rect(second.x + 140 + placed.GetPosition().x() - (second.x - first.x),
                                 second.y + 100 + placed.GetPosition().y() - (second.y - first.y), 200, 160)),
                 truth, cv::COLOR_BGR2GRAY);
    cv::absdiff(middle, truth, difference);
    EXPECT_LT(cv::mean(difference)[0], 12.0);
}

TEST(MontageBuilderTest, MatchAgainPutsAnImageMovedByHandBack)
{
    const Grid grid = makeGrid(2, 1, {320, 240}, 0.3, 17);
    CMontageBuilder builder;
    for (const cv::Point &truth : grid.truth)
        ASSERT_TRUE(builder.AddAndStitchImage(cut(grid.source, cv::Rect(truth, grid.tile)), QPoint(truth.x, truth.y),
                                              100, 0, 30)
                        .IsSuccess());
    CMontageInputImage &moved = *builder.GetImageStack()[1];
    const QPoint home = moved.GetPosition();
    moved.SetPosition(home + QPoint(23, -14));
    ASSERT_TRUE(builder.StitchImage(moved.GetImage(), QPoint(0, 0)).IsSuccess());
    EXPECT_LE((moved.GetPosition() - home).manhattanLength(), 1);

    CImageInfo stranger;
    EXPECT_FALSE(builder.StitchImage(&stranger, QPoint(0, 0)).IsSuccess());
}

TEST(MontageBuilderTest, TheBuiltMontageShowsTheTextureAgain)
{
    const Grid grid = makeGrid(3, 2, {320, 240}, 0.2, 29);
    CMontageBuilder builder;
    for (const cv::Point &truth : grid.truth)
        ASSERT_TRUE(builder.AddAndStitchImage(cut(grid.source, cv::Rect(truth, grid.tile)), QPoint(truth.x, truth.y),
                                              100, 0, 30)
                        .IsSuccess());
    std::vector<std::pair<int, int>> steps;
    ASSERT_TRUE(builder.BuildMontage(
        [&](int done, int total) {
            steps.emplace_back(done, total);
            return true;
        },
        CMontageBuilder::RescaleInPercent, 100, 16000));
    const CImageInfo *montage = builder.GetMontageImage();
    ASSERT_NE(montage, nullptr);
    const QRect rect = builder.GetMontageRect();
    EXPECT_EQ(QSize(montage->GetWidth(), montage->GetHeight()), rect.size());
    // Tiles done of 6: none at first, the upper row's three once the blending has passed their
    // last row, then all.
    const std::vector<std::pair<int, int>> expected{{0, 6}, {3, 6}, {6, 6}};
    EXPECT_EQ(steps, expected);

    // The montage's top-left lies where the first tile was cut; blending one texture with itself
    // gives it back.
    const cv::Point origin = grid.truth[0] + cv::Point(rect.left() - builder.GetImageStack()[0]->GetPosition().x(),
                                                      rect.top() - builder.GetImageStack()[0]->GetPosition().y());
    cv::Mat difference;
    cv::absdiff(montage->mat(), grid.source(cv::Rect(origin, cv::Size(rect.width(), rect.height()))), difference);
    EXPECT_LT(cv::mean(difference)[0], 1.5);
}

TEST(MontageBuilderTest, RescaleModesSizeTheMontage)
{
    struct Case
    {
        const char *name;
        int mode, percent, maxPixels;
        QSize expected;
    };
    // Two 200 x 100 tiles 1000 pixels apart: a montage plane of 1200 x 100.
    const Case cases[] = {
        {"percent 50", CMontageBuilder::RescaleInPercent, 50, 16000, {600, 50}},
        {"percent below 5 counts as 5", CMontageBuilder::RescaleInPercent, 1, 16000, {60, 5}},
        {"to 600 pixels", CMontageBuilder::RescaleToMaxPixels, 100, 600, {600, 50}},
        {"larger than the montage keeps its size", CMontageBuilder::RescaleToMaxPixels, 100, 5000, {1200, 100}},
    };
    const cv::Mat source = texture(1300, 200, 2);
    for (const Case &c : cases) {
        CMontageBuilder builder;
        auto first = cut(source, {0, 0, 200, 100});
        first->SetUnit(QStringLiteral("µm"));
        first->SetPixelSize(0.5);
        ASSERT_TRUE(builder.AddAndStitchImage(std::move(first), QPoint(0, 0), 10, 0, 0).IsSuccess());
        ASSERT_TRUE(builder.AddAndStitchImage(cut(source, {1000, 0, 200, 100}), QPoint(1000, 0), 10, 0, 0).IsSuccess());
        ASSERT_TRUE(builder.BuildMontage({}, c.mode, c.percent, c.maxPixels)) << c.name;
        const CImageInfo *montage = builder.GetMontageImage();
        EXPECT_EQ(QSize(montage->GetWidth(), montage->GetHeight()), c.expected) << c.name;
        // Lengths stay true: fewer pixels each cover more.
        EXPECT_NEAR(montage->GetCalibratedWidth(), 1200 * 0.5, 1.0) << c.name;
    }
}

TEST(MontageBuilderTest, AMontageWiderThanTheLargestSideIsKeptWithinIt)
{
    const cv::Mat source = texture(200, 100, 4);
    CMontageBuilder builder;
    ASSERT_TRUE(builder.AddAndStitchImage(cut(source, {0, 0, 100, 80}), QPoint(0, 0), 10, 0, 0).IsSuccess());
    ASSERT_TRUE(builder.AddAndStitchImage(cut(source, {100, 0, 100, 80}), QPoint(31900, 0), 10, 0, 0).IsSuccess());
    ASSERT_TRUE(builder.BuildMontage({}, CMontageBuilder::RescaleInPercent, 100, 16000));
    EXPECT_EQ(builder.GetMontageImage()->GetWidth(), 16000);
    EXPECT_EQ(builder.GetMontageImage()->GetHeight(), 40);
}

TEST(MontageBuilderTest, CancellingTheBuildLeavesNoMontageAndTheImagesAsTheyWere)
{
    const Grid grid = makeGrid(2, 2, {200, 150}, 0.2, 8);
    CMontageBuilder builder;
    for (const cv::Point &truth : grid.truth)
        ASSERT_TRUE(builder.AddAndStitchImage(cut(grid.source, cv::Rect(truth, grid.tile)), QPoint(truth.x, truth.y),
                                              10, 0, 20)
                        .IsSuccess());
    std::vector<QPoint> before;
    for (const auto &tile : builder.GetImageStack())
        before.push_back(tile->GetPosition());

    EXPECT_EQ(builder.BuildMontage([](int done, int) { return done < 2; }, 0, 100, 16000), 0);
    EXPECT_EQ(builder.GetMontageImage(), nullptr);
    ASSERT_EQ(builder.GetImageStack().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(builder.GetImageStack()[i]->GetPosition(), before[i]);
    // Still free to change.
    EXPECT_TRUE(builder.DeleteImage(builder.GetImageStack().back().get()));
}

TEST(MontageBuilderTest, AFinalMontageFreezesTheImagesUntilItIsUndone)
{
    const cv::Mat source = texture(600, 300, 6);
    CMontageBuilder builder;
    ASSERT_TRUE(builder.AddAndStitchImage(cut(source, {0, 0, 200, 150}), QPoint(0, 0), 10, 0).IsSuccess());
    ASSERT_TRUE(builder.BuildMontage({}, 0, 100, 16000));
    EXPECT_FALSE(builder.AddAndStitchImage(cut(source, {100, 0, 200, 150}), QPoint(100, 0), 10, 0, 10).IsSuccess());
    EXPECT_FALSE(builder.DeleteImage(builder.GetImageStack().front().get()));
    EXPECT_FALSE(builder.StitchImage(builder.GetImageStack().front()->GetImage(), {}).IsSuccess());
    EXPECT_EQ(builder.GetImageStack().size(), 1u);

    builder.DeleteMontage();
    EXPECT_EQ(builder.GetMontageImage(), nullptr);
    EXPECT_TRUE(builder.AddAndStitchImage(cut(source, {100, 0, 200, 150}), QPoint(100, 0), 10, 0, 10).IsSuccess());
}

TEST(MontageBuilderTest, GeometryOrderAndRemoval)
{
    const cv::Mat source = texture(600, 300, 12);
    CMontageBuilder builder;
    EXPECT_TRUE(builder.GetMontageRect().isEmpty());
    EXPECT_EQ(builder.GetImageSize(), QSize());
    EXPECT_FALSE(builder.AddAndStitchImage(std::make_unique<CImageInfo>(), QPoint(0, 0), 10, 0).IsSuccess());
    EXPECT_EQ(builder.BuildMontage({}, 0, 100, 16000), 0);

    ASSERT_TRUE(builder.AddAndStitchImage(cut(source, {0, 0, 200, 150}), QPoint(-50, 30), 10, 0, 0).IsSuccess());
    ASSERT_TRUE(builder.AddAndStitchImage(cut(source, {300, 0, 100, 120}), QPoint(400, -20), 10, 0, 0).IsSuccess());
    EXPECT_EQ(builder.GetMontageRect(), QRect(QPoint(-50, -20), QPoint(499, 179)));
    EXPECT_EQ(builder.GetMontageOrigin(), QPoint(-50, -20));
    EXPECT_EQ(builder.GetMontageSize(), QSize(550, 200));
    EXPECT_EQ(builder.GetImageSize(), QSize(200, 150));

    const CMontageInputImage *first = builder.GetImageStack()[0].get();
    builder.BringToTop(first);
    EXPECT_EQ(builder.GetImageStack().back().get(), first);
    // The size of one source image stays the first added one's.
    EXPECT_EQ(builder.GetImageSize(), QSize(200, 150));

    EXPECT_TRUE(builder.DeleteImage(first));
    EXPECT_FALSE(builder.DeleteImage(first));
    EXPECT_EQ(builder.GetMontageRect(), QRect(400, -20, 100, 120));
    builder.RemoveAll();
    EXPECT_TRUE(builder.GetImageStack().empty());
}

TEST(MontageBuilderTest, KeyPointsLieInTheImageAndKeepToTheirNumber)
{
    const cv::Mat source = texture(400, 300, 13);
    CMontageBuilder builder;
    ASSERT_TRUE(builder.AddAndStitchImage(cut(source, {0, 0, 400, 300}), QPoint(0, 0), 50, 0).IsSuccess());
    const auto &points = builder.GetImageStack()[0]->GetKeyPoints();
    EXPECT_GT(points.size(), 10u);
    EXPECT_LE(points.size(), 50u);
    for (const CMontageKeyPoint &p : points) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 400);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(p.y, 300);
    }
}

// ---- Specimens of the kinds a laboratory montages, with the places their tiles were cut from

// A calibration slide: dark dots every 37 pixels on a light ground, a little noise; every part of it
// looks like every other.
cv::Mat dotGrid(int width, int height, int seed)
{
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(205, 200, 195));
    for (int y = 18; y < height + 37; y += 37)
        for (int x = 18; x < width + 37; x += 37)
            cv::circle(image, cv::Point(x, y), 7, cv::Scalar(60, 55, 50), cv::FILLED, cv::LINE_AA);
    cv::Mat noise(height, width, CV_8UC3);
    cv::RNG(seed).fill(noise, cv::RNG::UNIFORM, 0, 8);
    cv::add(image, noise, image);
    return image;
}

// Places of a columns x rows montage of `tile` sized tiles overlapping by about a fifth, from (40, 40)
// of the specimen.
std::vector<cv::Point> gridPlaces(int columns, int rows, cv::Size tile)
{
    std::vector<cv::Point> places;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            places.emplace_back(40 + c * (tile.width * 4 / 5), 40 + r * (tile.height * 4 / 5));
    return places;
}

// The largest distance of a tile from its true place, relative to the first tile.
double worstPlacement(const CMontageBuilder &builder, const std::vector<cv::Point> &truth)
{
    const auto &stack = builder.GetImageStack();
    EXPECT_EQ(stack.size(), truth.size());
    double worst = 0;
    for (std::size_t i = 0; i < std::min(stack.size(), truth.size()); ++i) {
        const QPointF placed = stack[i]->GetExactPosition() - stack[0]->GetExactPosition();
        const cv::Point2d expected = truth[i] - truth[0];
        worst = std::max(worst, std::hypot(placed.x() - expected.x, placed.y() - expected.y));
    }
    return worst;
}

int flagged(const CMontageBuilder &builder)
{
    int count = 0;
    for (const auto &tile : builder.GetImageStack())
        count += tile->NeedsChecking() ? 1 : 0;
    return count;
}

// A dot grid of 5 x 5 tiles of 800 x 600 from a stage accurate to +-6 pixels: each tile must land on
// its own dots, not one or two periods off, whether the search radius is sized by the stage's
// accuracy or is the tenth of the field the montage window used; with the wide radius every peak
// within it is as good, so the placements are marked for the operator.
TEST(MontageBuilderTest, ADotGridIsPlacedOnItsOwnDotsNearTheStagePosition)
{
    const cv::Size tile(800, 600);
    const std::vector<cv::Point> truth = gridPlaces(5, 5, tile);
    const cv::Mat slide = dotGrid(40 + 4 * 640 + 800 + 40, 40 + 4 * 480 + 600 + 40, 3);
    const struct {
        const char *name;
        int radius;
        bool marked;
    } cases[] = {
        {"radius by the stage's accuracy", 2 * 6 + 4, false},
        {"a tenth of the field", 80, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cv::RNG rng(41);
        CMontageBuilder builder;
        for (const cv::Point &place : truth) {
            const int dy = rng.uniform(-6, 7);
            const QPoint stage(place.x + rng.uniform(-6, 7), place.y + dy);
            ASSERT_TRUE(builder.AddAndStitchImage(cut(slide, cv::Rect(place, tile)), stage, 100,
                                                  CMontageBuilder::TranslationOnly, c.radius)
                            .IsSuccess());
        }
        EXPECT_LE(worstPlacement(builder, truth), 1.0);
        EXPECT_EQ(builder.GetMontageSize(), QSize(4 * 640 + 800, 4 * 480 + 600)) << "not a period longer";
        if (c.marked) {
            EXPECT_EQ(flagged(builder), 24);
            EXPECT_EQ(builder.GetImageStack()[7]->GetPlacement(), CMontageInputImage::Placement::Ambiguous);
        } else {
            EXPECT_EQ(flagged(builder), 0);
        }
    }
}

// A random-grain texture of 5 x 5 tiles of 800 x 600: every tile exactly where it was cut (to a
// quarter of a pixel), from stage positions +-6 pixels off (radius by that accuracy), from positions
// up to 5 % of the side off (radius a tenth of the side), and from no positions at all (image files
// added one by one). Where the stage said holds an image only where no match does: it pulls no
// matched tile off its place.
TEST(MontageBuilderTest, ARandomGrainTextureIsPlacedExactlyWithAndWithoutStagePositions)
{
    const cv::Size tile(800, 600);
    const std::vector<cv::Point> truth = gridPlaces(5, 5, tile);
    const cv::Mat specimen = texture(40 + 4 * 640 + 800 + 40, 40 + 4 * 480 + 600 + 40, 23);
    const struct {
        const char *name;
        int errorX, errorY; // largest error of the stage, pixels; -1: no positions
        int radius;
    } cases[] = {
        {"stage positions +-6 px", 6, 6, 16},
        {"stage positions up to 5 % off", 40, 30, 80},
        {"no positions", -1, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cv::RNG rng(43);
        CMontageBuilder builder;
        for (const cv::Point &place : truth) {
            const QPoint at = c.errorX >= 0 ? QPoint(place.x + rng.uniform(-c.errorX, c.errorX + 1),
                                                     place.y + rng.uniform(-c.errorY, c.errorY + 1))
                                            : QPoint(100, 100);
            const CRetCode added = builder.AddAndStitchImage(cut(specimen, cv::Rect(place, tile)), at, 100,
                                                             CMontageBuilder::TranslationOnly, c.radius);
            ASSERT_TRUE(added.IsSuccess()) << added.GetMessage().toStdString();
        }
        EXPECT_LE(worstPlacement(builder, truth), 0.25);
        EXPECT_EQ(flagged(builder), 0);
    }
}

// A stage that reports one wrong position, 150 pixels off (beyond the search radius): the tile is
// found where it matches and marked as moved; a tile from elsewhere on the specimen, which matches
// none of the tiles it is said to overlap, stays at its stage position and is marked unverified.
// Neither is placed silently, and the others are where they belong.
TEST(MontageBuilderTest, AWrongStagePositionIsSearchedFurtherOrMarked)
{
    const cv::Size tile(800, 600);
    const std::vector<cv::Point> truth = gridPlaces(3, 3, tile);
    const cv::Mat specimen = texture(40 + 2 * 640 + 800 + 40, 40 + 2 * 480 + 600 + 40, 29);
    const cv::Mat elsewhere = texture(1000, 800, 31);
    const struct {
        const char *name;
        bool foreign;
        CMontageInputImage::Placement placement;
    } cases[] = {
        {"the stage is 150 px off", false, CMontageInputImage::Placement::Moved},
        {"an image from elsewhere", true, CMontageInputImage::Placement::Unverified},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cv::RNG rng(47);
        CMontageBuilder builder;
        const int wrong = 4; // the middle tile
        QPoint wrongStage;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            const int dx = rng.uniform(-6, 7), dy = rng.uniform(-6, 7);
            QPoint stage(truth[i].x + dx, truth[i].y + dy);
            if (int(i) == wrong && !c.foreign)
                stage += QPoint(150, 0);
            if (int(i) == wrong)
                wrongStage = stage;
            const cv::Mat &source = int(i) == wrong && c.foreign ? elsewhere : specimen;
            const cv::Point from = int(i) == wrong && c.foreign ? cv::Point(100, 100) : truth[i];
            ASSERT_TRUE(builder.AddAndStitchImage(cut(source, cv::Rect(from, tile)), stage, 100,
                                                  CMontageBuilder::TranslationOnly, 80)
                            .IsSuccess());
        }
        const auto &stack = builder.GetImageStack();
        EXPECT_EQ(stack[wrong]->GetPlacement(), c.placement);
        EXPECT_TRUE(stack[wrong]->NeedsChecking());
        EXPECT_FALSE(stack[wrong]->DescribePlacement().isEmpty());
        EXPECT_EQ(flagged(builder), 1);
        if (c.foreign) {
            // Where the stage said: the montage's plane is the stage's, fixed by the first tile.
            EXPECT_LE((stack[wrong]->GetExactPosition() - QPointF(wrongStage)).manhattanLength(), 0.5);
            CMontageBuilder others;
            std::vector<cv::Point> rest;
            for (std::size_t i = 0; i < truth.size(); ++i) {
                if (int(i) == wrong)
                    continue;
                rest.push_back(truth[i]);
                others.AddAndStitchImage(std::make_unique<CImageInfo>(*stack[i]->GetImage()),
                                         stack[i]->GetPosition(), 10, CMontageBuilder::TranslationOnly, 0);
            }
            EXPECT_LE(worstPlacement(others, rest), 1.0);
        } else {
            EXPECT_LE(worstPlacement(builder, truth), 1.0);
        }
    }
}

// Tiles seen turned by up to 1.5 degrees either way (a stereo microscope, a camera not square to the
// stage), 4 x 4 of 800 x 600: after the best rigid fit of the montage onto the specimen the corners of
// every tile lie where they belong, because all turns and places are adjusted together.
TEST(MontageBuilderTest, TurnedTilesAreAdjustedTogetherSoThatErrorsDoNotChain)
{
    const cv::Size tile(800, 600);
    const std::vector<cv::Point> truth = gridPlaces(4, 4, tile);
    const cv::Mat specimen = texture(40 + 3 * 640 + 800 + 80, 40 + 3 * 480 + 600 + 80, 37);
    cv::RNG rng(53);
    std::vector<double> turns;
    CMontageBuilder builder;
    const cv::Point2d c(tile.width / 2.0, tile.height / 2.0);
    for (const cv::Point &place : truth) {
        const double degrees = rng.uniform(-1.5, 1.5);
        turns.push_back(degrees);
        // Tile pixel p shows the specimen at R(turn)(p - c) + c + place.
        const double r = degrees * CV_PI / 180.0;
        const cv::Mat toSpecimen = (cv::Mat_<double>(2, 3) << std::cos(r), -std::sin(r),
                                    place.x + c.x - std::cos(r) * c.x + std::sin(r) * c.y, std::sin(r), std::cos(r),
                                    place.y + c.y - std::sin(r) * c.x - std::cos(r) * c.y);
        cv::Mat pixels;
        cv::warpAffine(specimen, pixels, toSpecimen, tile, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
        auto image = std::make_unique<CImageInfo>();
        ASSERT_TRUE(image->SetPixels(pixels));
        const int dy = rng.uniform(-6, 7);
        const QPoint stage(place.x + rng.uniform(-6, 7), place.y + dy);
        const CRetCode added = builder.AddAndStitchImage(std::move(image), stage, 1000,
                                                         CMontageBuilder::TranslationAndRotation, 40);
        ASSERT_TRUE(added.IsSuccess()) << added.GetMessage().toStdString();
    }
    // The corners and middle of each tile: in the specimen, and in the montage.
    std::vector<cv::Point2d> specimenPoints, montagePoints;
    const auto &stack = builder.GetImageStack();
    ASSERT_EQ(stack.size(), truth.size());
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const double r = turns[i] * CV_PI / 180.0, s = stack[i]->GetAngle() * CV_PI / 180.0;
        const QPointF at = stack[i]->GetExactPosition();
        for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(799, 0), cv::Point2d(0, 599), cv::Point2d(799, 599), c}) {
            const cv::Point2d d = p - c;
            specimenPoints.emplace_back(std::cos(r) * d.x - std::sin(r) * d.y + c.x + truth[i].x,
                                        std::sin(r) * d.x + std::cos(r) * d.y + c.y + truth[i].y);
            montagePoints.emplace_back(std::cos(s) * d.x - std::sin(s) * d.y + c.x + at.x(),
                                       std::sin(s) * d.x + std::cos(s) * d.y + c.y + at.y());
        }
    }
    // The best rigid fit of the montage onto the specimen (turn and shift by least squares).
    cv::Point2d ms(0, 0), mm(0, 0);
    for (std::size_t j = 0; j < specimenPoints.size(); ++j) {
        ms += specimenPoints[j];
        mm += montagePoints[j];
    }
    ms /= double(specimenPoints.size());
    mm /= double(montagePoints.size());
    double sxx = 0, sxy = 0;
    for (std::size_t j = 0; j < specimenPoints.size(); ++j) {
        const cv::Point2d a = montagePoints[j] - mm, b = specimenPoints[j] - ms;
        sxx += a.x * b.x + a.y * b.y;
        sxy += a.x * b.y - a.y * b.x;
    }
    const double fit = std::atan2(sxy, sxx);
    double sum = 0, worst = 0;
    for (std::size_t j = 0; j < specimenPoints.size(); ++j) {
        const cv::Point2d a = montagePoints[j] - mm;
        const cv::Point2d moved(std::cos(fit) * a.x - std::sin(fit) * a.y + ms.x, std::sin(fit) * a.x + std::cos(fit) * a.y + ms.y);
        const double residual = std::hypot(moved.x - specimenPoints[j].x, moved.y - specimenPoints[j].y);
        sum += residual;
        worst = std::max(worst, residual);
    }
    const double mean = sum / double(specimenPoints.size());
    EXPECT_LT(mean, 0.6);
    EXPECT_LT(worst, 1.5);
    std::printf("turned tiles: residual mean %.2f px, largest %.2f px\n", mean, worst);
}

TEST(ImageInfoTest, RescaleByAFactorRoundsTheSides)
{
    CImageInfo image;
    ASSERT_TRUE(image.InitImage(1000, 801, 0));
    ASSERT_TRUE(image.Rescale(0.5));
    EXPECT_EQ(image.GetWidth(), 500);
    EXPECT_EQ(image.GetHeight(), 401);
    EXPECT_FALSE(image.Rescale(0.0));
    EXPECT_FALSE(image.Rescale(-1.0));
    EXPECT_FALSE(image.Rescale(std::nan("")));
    EXPECT_EQ(image.GetWidth(), 500);
}

} // namespace
