#include "libs/imaging/BlobAnalysis.h"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <cstdio>
// Writes the fixture of BlobAnalysisTest.EveryObjectFeatureOfASceneIsTheStoredValue (README.md).
int main()
{
    cv::Mat mask(300, 400, CV_8UC1, cv::Scalar(0));
    cv::RNG rng(44);
    for (int i = 0; i < 60; ++i) {
        const cv::Point c(rng.uniform(0, 400), rng.uniform(0, 300));
        switch (i % 4) {
        case 0: cv::circle(mask, c, rng.uniform(1, 14), 255, -1); break;
        case 1: cv::ellipse(mask, c, cv::Size(rng.uniform(1, 20), rng.uniform(1, 8)), rng.uniform(0, 180), 0, 360, 255, -1); break;
        case 2: cv::line(mask, c, c + cv::Point(rng.uniform(-30, 30), rng.uniform(-30, 30)), 255, rng.uniform(1, 3)); break;
        default: cv::rectangle(mask, cv::Rect(c.x, c.y, rng.uniform(1, 12), rng.uniform(1, 12)), 255, -1); break;
        }
    }
    cv::Mat noise(300, 400, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 1000);
    mask.setTo(255, noise < 1);
    cv::Mat image(300, 400, CV_8UC3);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    BlobLabelling objects;
    objects.label(mask, 8, QPoint(0, 0));
    BlobCalibration cal;
    cal.pixelWidth = 0.5;
    cal.pixelHeight = 0.25;
    cal.unit = "um";
    const auto measured = measureObjects(objects, AllObjectFeatures, cal, &image);
    std::printf("%zu\n", measured.size());
    for (const auto &m : measured) {
        std::printf("%d %d", m.label, m.pixelCount);
        for (double v : m.values) std::printf(" %a", v);
        std::printf("\n");
    }
}
