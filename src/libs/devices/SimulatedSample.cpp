#include "libs/devices/SimulatedSample.h"

#include <QCoreApplication>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>

namespace simulatedsample {

namespace {

struct Store
{
    QMutex mutex;
    QMap<QPair<int, unsigned>, QFuture<Pixels>> specimens;
    Maker maker;
};

Store &store()
{
    static Store instance;
    return instance;
}

// Set when the application ends: its end waits for every worker, and a specimen nobody will look at
// again is not worth seconds of it.
std::atomic<bool> g_abandoned{false};

void abandonUnfinished()
{
    g_abandoned.store(true, std::memory_order_relaxed);
}

bool abandoned()
{
    return g_abandoned.load(std::memory_order_relaxed);
}

} // namespace

QFuture<Pixels> request(int side, unsigned seed)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    const QPair<int, unsigned> key(side, seed);
    auto it = s.specimens.find(key);
    if (it == s.specimens.end()) {
        // Routines added here run as the application object goes, before it waits for the workers.
        static const bool hooked = (qAddPostRoutine(abandonUnfinished), true);
        Q_UNUSED(hooked);
        Maker maker = s.maker ? s.maker : Maker(make);
        it = s.specimens.insert(key, QtConcurrent::run([maker, side, seed] {
            return Pixels(std::make_shared<const cv::Mat>(maker(side, seed)));
        }));
    }
    return it.value();
}

bool isReady(int side, unsigned seed)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    const auto it = s.specimens.constFind(QPair<int, unsigned>(side, seed));
    return it != s.specimens.cend() && it.value().isFinished();
}

Pixels get(int side, unsigned seed)
{
    QFuture<Pixels> future = request(side, seed);
    return future.result();
}

Maker setMaker(Maker maker)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    std::swap(s.maker, maker);
    return maker;
}

cv::Mat make(int side, unsigned seed)
{
    if (abandoned())
        return {};
    cv::RNG rng(seed);

    // Grains: the cells of the nearest of randomly scattered seeds, about 60 pixels across.
    const int grainCount = std::max(4, side * side / 3600);
    cv::Mat seeds(side, side, CV_8U, cv::Scalar(255));
    for (int i = 0; i < grainCount; ++i)
        seeds.at<uchar>(rng.uniform(0, side), rng.uniform(0, side)) = 0;
    cv::Mat distances, labels;
    cv::distanceTransform(seeds, distances, labels, cv::DIST_L2, cv::DIST_MASK_5, cv::DIST_LABEL_PIXEL);
    if (abandoned())
        return {};

    double maxLabel = 0;
    cv::minMaxLoc(labels, nullptr, &maxLabel);
    std::vector<cv::Vec3b> tones(size_t(maxLabel) + 1);
    for (cv::Vec3b &tone : tones) {
        // Light grey with a warm tint, each grain etched a little differently.
        const int grey = rng.uniform(135, 215);
        tone = cv::Vec3b(uchar(grey - rng.uniform(6, 22)), uchar(grey - rng.uniform(0, 8)),
                         uchar(std::min(255, grey + rng.uniform(0, 12))));
    }

    cv::Mat specimen(side, side, CV_8UC3);
    cv::Mat boundaries(side, side, CV_8U, cv::Scalar(0));
    for (int y = 0; y < side; ++y) {
        if (y % 256 == 0 && abandoned())
            return {};
        const int *row = labels.ptr<int>(y);
        const int *below = labels.ptr<int>(std::min(y + 1, side - 1));
        auto *out = specimen.ptr<cv::Vec3b>(y);
        auto *edge = boundaries.ptr<uchar>(y);
        for (int x = 0; x < side; ++x) {
            out[x] = tones[size_t(row[x])];
            if (row[x] != row[std::min(x + 1, side - 1)] || row[x] != below[x])
                edge[x] = 255;
        }
    }
    cv::dilate(boundaries, boundaries, cv::Mat::ones(2, 2, CV_8U));
    specimen.setTo(cv::Scalar(58, 62, 72), boundaries);

    // Dark inclusions.
    const int inclusionCount = std::max(1, side * side / 150000);
    for (int i = 0; i < inclusionCount; ++i) {
        const cv::Point centre(rng.uniform(0, side), rng.uniform(0, side));
        const cv::Size axes(rng.uniform(2, 11), rng.uniform(2, 11));
        cv::ellipse(specimen, centre, axes, rng.uniform(0.0, 180.0), 0.0, 360.0, cv::Scalar(36, 38, 46), cv::FILLED,
                    cv::LINE_AA);
    }

    if (abandoned())
        return {};
    // A little sensor-like grain so that flat areas are not perfectly flat.
    cv::Mat noise(side, side, CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    if (abandoned())
        return {};
    cv::Mat withNoise;
    specimen.convertTo(withNoise, CV_16SC3);
    withNoise += noise;
    withNoise.convertTo(specimen, CV_8UC3);
    return specimen;
}

} // namespace simulatedsample
