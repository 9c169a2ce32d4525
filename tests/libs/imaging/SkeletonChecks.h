#pragma once

// What a thinning to the end must give, checked against the shapes of
// tests/data/imaging/skeleton/lines.png and the skeleton scikit-image's skeletonize gives for them
// (lines-skimage.png; make-fixture.py there writes both and lines.txt, which says where each shape
// lies, how wide its lines are and where they end). Shared by the tests that thin through the
// library, the menu command and the routine step.

#include "TestEnvironment.h"
#include "libs/imaging/ImageInfo.h"

#include <QFile>
#include <QStringList>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace skeletontest {

struct Shape
{
    QString name;
    cv::Rect cell;                  // where it lies in lines.png
    int width = 0;                  // of its lines (a disc's diameter); 0 where it varies
    std::vector<cv::Point2d> ends;  // the middle of each line end
    bool flat() const { return name.startsWith(QLatin1String("flat bar")); }
    bool upright() const { return name.startsWith(QLatin1String("upright bar")); }
};

struct Fixture
{
    cv::Mat lines;     // 8-bit, 255 set
    cv::Mat reference; // scikit-image's skeleton of it
    std::vector<Shape> shapes;
};

inline cv::Mat loadMask(const QString &name)
{
    CImageInfo image;
    if (!image.LoadImage(testenv::fixture(QStringLiteral("imaging/skeleton/") + name)))
        return {};
    cv::Mat grey;
    cv::extractChannel(image.mat(), grey, 0);
    return grey > 127;
}

inline Fixture loadFixture()
{
    Fixture fixture;
    fixture.lines = loadMask(QStringLiteral("lines.png"));
    fixture.reference = loadMask(QStringLiteral("lines-skimage.png"));
    QFile table(testenv::fixture(QStringLiteral("imaging/skeleton/lines.txt")));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return fixture;
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char(';'));
        if (fields.size() < 4)
            continue;
        Shape shape;
        shape.name = fields[0].trimmed();
        const QStringList cell = fields[1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        shape.cell = cv::Rect(cell[0].toInt(), cell[1].toInt(), cell[2].toInt(), cell[3].toInt());
        shape.width = fields[2].trimmed().toInt();
        const QStringList ends = fields.size() > 4 ? fields[4].split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
        for (qsizetype i = 0; i + 1 < ends.size(); i += 2)
            shape.ends.emplace_back(ends[i].toDouble(), ends[i + 1].toDouble());
        fixture.shapes.push_back(shape);
    }
    return fixture;
}

inline int neighbours(const cv::Mat &mask, int x, int y)
{
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx;
            const int yy = y + dy;
            if ((dx || dy) && xx >= 0 && yy >= 0 && xx < mask.cols && yy < mask.rows && mask.at<uchar>(yy, xx))
                ++count;
        }
    return count;
}

// 8-connected objects.
inline int objects(const cv::Mat &mask)
{
    cv::Mat labels;
    return cv::connectedComponents(mask > 0, labels, 8) - 1;
}

// 4-connected areas of background that do not reach the edge.
inline int holes(const cv::Mat &mask)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask == 0, labels, stats, centroids, 4);
    int enclosed = 0;
    for (int label = 1; label < count; ++label) {
        const int x = stats.at<int>(label, cv::CC_STAT_LEFT), y = stats.at<int>(label, cv::CC_STAT_TOP);
        const int w = stats.at<int>(label, cv::CC_STAT_WIDTH), h = stats.at<int>(label, cv::CC_STAT_HEIGHT);
        enclosed += x > 0 && y > 0 && x + w < mask.cols && y + h < mask.rows;
    }
    return enclosed;
}

// Whether clearing the pixel would change neither the objects nor the holes of its 3 x 3
// neighbourhood (checked by counting, independently of the library's table).
inline bool isSimple(const cv::Mat &mask, int x, int y)
{
    cv::Mat around(5, 5, CV_8UC1, cv::Scalar(0));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx;
            const int yy = y + dy;
            if (xx >= 0 && yy >= 0 && xx < mask.cols && yy < mask.rows && mask.at<uchar>(yy, xx))
                around.at<uchar>(dy + 2, dx + 2) = 255;
        }
    cv::Mat cleared = around.clone();
    cleared.at<uchar>(2, 2) = 0;
    return objects(around) == objects(cleared) && holes(around) == holes(cleared);
}

// What is wrong with `thin`, the thinning of `shape` (both its cell), against `reference`, scikit-image's
// skeleton of it: the objects and holes must stay, the lines be one pixel wide (no pixel but a line
// end can go without changing them), lie within about a pixel of the middle of the shape's lines
// (flat and upright bars on one of their middle lines), end once
// at each end of them, near it, and be as long as the reference, less the spurs it draws into the
// corners at each line end (up to the line's width).
inline QStringList skeletonFaults(const Shape &shape, const cv::Mat &shapeCell, const cv::Mat &thin,
                                  const cv::Mat &reference)
{
    QStringList faults;
    if (cv::countNonZero(thin & ~shapeCell) > 0)
        faults << QStringLiteral("pixels outside the shape");
    if (objects(thin) != objects(shapeCell) || holes(thin) != holes(shapeCell))
        faults << QStringLiteral("%1 objects and %2 holes instead of %3 and %4")
                      .arg(objects(thin)).arg(holes(thin)).arg(objects(shapeCell)).arg(holes(shapeCell));
    if (objects(reference) != objects(shapeCell) || holes(reference) != holes(shapeCell))
        faults << QStringLiteral("the reference's objects or holes differ");
    std::vector<cv::Point> ends;
    int wide = 0;
    for (int y = 0; y < thin.rows; ++y)
        for (int x = 0; x < thin.cols; ++x) {
            if (!thin.at<uchar>(y, x))
                continue;
            const int n = neighbours(thin, x, y);
            if (n == 1)
                ends.emplace_back(x, y);
            if (n > 1 && isSimple(thin, x, y))
                ++wide;
        }
    if (wide > 0)
        faults << QStringLiteral("%1 pixels could go: not one pixel wide").arg(wide);
    if (int(ends.size()) != int(shape.ends.size()))
        faults << QStringLiteral("%1 line ends instead of %2").arg(ends.size()).arg(shape.ends.size());
    if (shape.width <= 0)
        return faults;

    cv::Mat padded, distance;
    cv::copyMakeBorder(shapeCell, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::distanceTransform(padded, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    double nearest = 1e9;
    for (int y = 0; y < thin.rows; ++y)
        for (int x = 0; x < thin.cols; ++x)
            if (thin.at<uchar>(y, x))
                nearest = std::min(nearest, double(distance.at<float>(y + 1, x + 1)));
    // About a pixel off at most (where a line bends round the inner corner of an L a little more).
    if (nearest < shape.width / 2.0 - 1.25)
        faults << QStringLiteral("a pixel %1 from the outline: off the middle").arg(nearest);
    if (shape.flat() || shape.upright()) {
        // The middle row (column) of the bar, or one of the two middle ones for an even width.
        const int low = ((shape.flat() ? shape.cell.height : shape.cell.width) - shape.width) / 2;
        std::vector<int> across;
        for (int y = 0; y < thin.rows; ++y)
            for (int x = 0; x < thin.cols; ++x)
                if (thin.at<uchar>(y, x)) {
                    const int at = shape.flat() ? y : x;
                    if (std::find(across.begin(), across.end(), at) == across.end())
                        across.push_back(at);
                }
        if (across.size() != 1 || (across[0] != low + (shape.width - 1) / 2 && across[0] != low + shape.width / 2))
            faults << QStringLiteral("not on one middle line of the bar");
    }
    for (const cv::Point2d &end : shape.ends) {
        double closest = 1e9;
        for (const cv::Point &found : ends)
            closest = std::min(closest, std::hypot(found.x + shape.cell.x - end.x, found.y + shape.cell.y - end.y));
        if (closest > shape.width / 2.0 + 1.5)
            faults << QStringLiteral("no line end near (%1, %2): the nearest is %3 away").arg(end.x).arg(end.y).arg(closest);
    }
    const int ours = cv::countNonZero(thin);
    const int theirs = cv::countNonZero(reference);
    if (ours > theirs + 3 || ours < theirs - int(shape.ends.size()) * shape.width - 3)
        faults << QStringLiteral("%1 pixels long where scikit-image's skeleton has %2").arg(ours).arg(theirs);
    return faults;
}

// Thinning with the horizontal (vertical) kernel works from the left and right (top and bottom)
// only: an upright (flat) bar becomes its middle column (row), as long as the bar, or one pixel
// shorter at each end where an even width leaves two middle lines to choose from. Worked by hand
// from the bar's place in its cell.
inline QStringList directionalFaults(const Shape &shape, const cv::Mat &thin)
{
    QStringList faults;
    const bool upright = shape.upright();
    const int across = (upright ? shape.cell.width : shape.cell.height);
    const int along = (upright ? shape.cell.height : shape.cell.width);
    const int low = (across - shape.width) / 2;
    const int length = 100;
    const int first = (along - length) / 2 + (shape.width % 2 == 0 ? 1 : 0);
    const int last = (along - length) / 2 + length - 1 - (shape.width % 2 == 0 ? 1 : 0);
    for (int y = 0; y < thin.rows; ++y)
        for (int x = 0; x < thin.cols; ++x) {
            const int a = upright ? y : x; // along the bar
            const int c = upright ? x : y; // across it
            const bool expected = a >= first && a <= last
                                  && (c == low + (shape.width - 1) / 2 || c == low + shape.width / 2);
            if (thin.at<uchar>(y, x) && !expected)
                faults << QStringLiteral("(%1, %2) is set").arg(x).arg(y);
        }
    if (cv::countNonZero(thin) != last - first + 1)
        faults << QStringLiteral("%1 pixels instead of %2").arg(cv::countNonZero(thin)).arg(last - first + 1);
    if (objects(thin) != 1)
        faults << QStringLiteral("%1 objects").arg(objects(thin));
    return faults;
}

} // namespace skeletontest
