#pragma once

// The scene of the object-feature fixture (tests/data/imaging/object-features): discs, ellipses,
// lines, rectangles and specks, 400 x 300 pixels of 0.5 x 0.25 µm, with the intensities of a random
// 24-bit image. BlobAnalysisTest measures it, and the fixture's generator drew the stored values
// from it: both take it from here, so they cannot drift apart.

#include "libs/imaging/BlobAnalysis.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace objectfeaturescene {

struct Scene
{
    cv::Mat mask;  // 8-bit, the objects 255
    cv::Mat image; // BGR, for the intensities
    BlobCalibration calibration;
};

inline Scene make()
{
    Scene scene;
    scene.mask = cv::Mat(300, 400, CV_8UC1, cv::Scalar(0));
    cv::RNG rng(44);
    for (int i = 0; i < 60; ++i) {
        // (each draw named, in the order the stored values were first drawn in: the arguments of one
        // call are evaluated in an order the compiler chooses)
        const int cy = rng.uniform(0, 300);
        const cv::Point c(rng.uniform(0, 400), cy);
        switch (i % 4) {
        case 0:
            cv::circle(scene.mask, c, rng.uniform(1, 14), 255, -1);
            break;
        case 1: {
            const int angle = rng.uniform(0, 180);
            const int h = rng.uniform(1, 8);
            const int w = rng.uniform(1, 20);
            cv::ellipse(scene.mask, c, cv::Size(w, h), angle, 0, 360, 255, -1);
            break;
        }
        case 2: {
            const int thickness = rng.uniform(1, 3);
            const int dy = rng.uniform(-30, 30);
            const int dx = rng.uniform(-30, 30);
            cv::line(scene.mask, c, c + cv::Point(dx, dy), 255, thickness);
            break;
        }
        default: {
            const int h = rng.uniform(1, 12);
            const int w = rng.uniform(1, 12);
            cv::rectangle(scene.mask, cv::Rect(c.x, c.y, w, h), 255, -1);
            break;
        }
        }
    }
    cv::Mat noise(300, 400, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 1000);
    scene.mask.setTo(255, noise < 1);
    scene.image = cv::Mat(300, 400, CV_8UC3);
    rng.fill(scene.image, cv::RNG::UNIFORM, 0, 256);
    scene.calibration.pixelWidth = 0.5;
    scene.calibration.pixelHeight = 0.25;
    scene.calibration.unit = QStringLiteral("um");
    return scene;
}

} // namespace objectfeaturescene
