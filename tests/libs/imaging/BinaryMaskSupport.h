#pragma once

// Small binary masks drawn as text ('#' set, anything else clear) and plane words built from them,
// for the bitplane operator and blob analysis tests.

#include <opencv2/core.hpp>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace masktest {

inline cv::Mat maskFrom(std::initializer_list<const char *> rows)
{
    const int height = int(rows.size());
    const int width = height ? int(std::string(*rows.begin()).size()) : 0;
    cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
    int y = 0;
    for (const char *row : rows) {
        for (int x = 0; x < width && row[x]; ++x)
            mask.at<uchar>(y, x) = row[x] == '#' ? 255 : 0;
        ++y;
    }
    return mask;
}

inline std::string maskText(const cv::Mat &mask)
{
    std::string text;
    for (int y = 0; y < mask.rows; ++y) {
        for (int x = 0; x < mask.cols; ++x)
            text += mask.at<uchar>(y, x) ? '#' : '.';
        text += '\n';
    }
    return text;
}

// Plane words of a width x height image; every bit starts random so that a test sees any write to
// a plane it did not ask for.
struct Planes
{
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> words;

    Planes(int w, int h, unsigned seed = 7) : width(w), height(h), words(std::size_t(w) * std::size_t(h))
    {
        std::mt19937 random(seed);
        for (std::uint16_t &word : words)
            word = std::uint16_t(random());
    }

    static std::uint16_t bit(int plane) { return std::uint16_t(1u << (plane - 1)); }

    void set(int plane, const cv::Mat &mask, int x0 = 0, int y0 = 0)
    {
        for (int y = 0; y < mask.rows; ++y)
            for (int x = 0; x < mask.cols; ++x) {
                std::uint16_t &w = words[std::size_t(y + y0) * std::size_t(width) + std::size_t(x + x0)];
                w = std::uint16_t(mask.at<uchar>(y, x) ? (w | bit(plane)) : (w & ~bit(plane)));
            }
    }

    void clear(int plane) { set(plane, cv::Mat(height, width, CV_8UC1, cv::Scalar(0))); }

    cv::Mat get(int plane) const
    {
        cv::Mat mask(height, width, CV_8UC1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                mask.at<uchar>(y, x) = (words[std::size_t(y) * std::size_t(width) + std::size_t(x)] & bit(plane)) ? 255 : 0;
        return mask;
    }
};

inline int differingPixels(const cv::Mat &a, const cv::Mat &b)
{
    return cv::countNonZero(a != b);
}

} // namespace masktest
