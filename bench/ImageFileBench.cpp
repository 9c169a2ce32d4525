// Loading and saving image files through CImageInfo against OpenCV's own reader and writer
// (cv::imread, cv::imwrite) on the same files, for generated 5 MP and 20 MP images in BMP, PNG, JPEG
// (quality 90) and TIFF.
//
// CImageInfo's saves are on the disk when they end (the file synced, renamed into place, its folder
// synced); OpenCV's writer stops at the write, so its side syncs the file and the folder after it,
// as a save that is to survive a power cut must.
//
// Prints one line per format, size and direction: the best time of each side over a few runs and
// their ratio (CImageInfo / OpenCV). The two sides take turns after two warming runs each (the
// benchgoal helper), so that a change in the load of the machine falls on both. The goal is a ratio
// of at most 1.0, printed as met or missed for the 20 MP cases. The files are written to a temporary
// folder in memory (/dev/shm where there is one; --dir for another) and removed at the end: on a
// disk the kernel's writeback of earlier runs falls on whichever side is writing when it starts,
// which decided the ratio of a run more than the writers did.
//
//   imagefilebench [--runs N] [--only FORMAT] [--small] [--dir FOLDER] [--cpu-time]
//
// On a busy machine --cpu-time gives steadier ratios: the processor time the process gets (its
// own and the kernel's work for it) rather than the clock.

#include "BenchGoal.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/util/RetCode.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A specimen-like picture (uneven light, dark particles, grain), so that the compressing formats
// see the kind of content they meet in the program rather than a flat or random field.
cv::Mat specimen(int width, int height)
{
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        auto *row = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x) {
            const double light = 170 + 50 * std::sin(x * 0.0021) * std::cos(y * 0.0017);
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>(light * 0.95), cv::saturate_cast<uchar>(light),
                               cv::saturate_cast<uchar>(light * 0.9));
        }
    }
    cv::RNG rng(7);
    for (int i = 0; i < width * height / 4000; ++i) {
        const int level = rng.uniform(20, 110);
        cv::circle(image, cv::Point(rng.uniform(0, width), rng.uniform(0, height)), rng.uniform(3, 25),
                   cv::Scalar(level, level + 10, level + 20), cv::FILLED, cv::LINE_AA);
    }
    cv::Mat grain(height, width, CV_8UC3);
    rng.fill(grain, cv::RNG::UNIFORM, 0, 8);
    cv::add(image, grain, image);
    return image;
}

// What a durable save does after writing: the file's data, then the folder's entry, on the disk.
bool syncToDisk(const std::string &path, const std::string &folder)
{
    bool ok = true;
    for (const auto &[name, flags] : {std::pair(path, O_RDONLY), std::pair(folder, O_RDONLY | O_DIRECTORY)}) {
        const int fd = ::open(name.c_str(), flags | O_CLOEXEC);
        ok = ok && fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    return ok;
}

struct Size
{
    const char *name;
    int width;
    int height;
    bool goal = false; // the camera's 20 MP frame is what the goals are set on
};

// The 20 MP cases are the goals; the others are printed for comparison.
void printLine(const char *format, const char *direction, const Size &size, double ours, double theirs,
               qint64 ourBytes, qint64 theirBytes)
{
    std::printf("%-4s %-4s %-18s  CImageInfo %8.1f ms  OpenCV %8.1f ms  ratio %5.2f", format, direction, size.name,
                ours, theirs, ours / theirs);
    if (ourBytes > 0)
        std::printf("   files %6.1f / %6.1f MB", ourBytes / 1e6, theirBytes / 1e6);
    std::printf("\n");
    if (size.goal) {
        char what[64];
        std::snprintf(what, sizeof what, "%s %s, %s", format, direction, size.name);
        benchgoal::report(what, ours, std::strcmp(direction, "save") == 0 ? "cv::imwrite and the syncs" : "cv::imread",
                          theirs, 1.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    bool small = false;
    std::string only;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--small")
            small = true;
        else if (arg == "--cpu-time")
            benchgoal::processorTime() = true;
        else if (arg == "--dir" && i + 1 < argc)
            folder = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--only bmp|png|jpg|tif] [--small] [--dir FOLDER] [--cpu-time]\n", argv[0]);
            return 2;
        }
    }
    if (folder.isEmpty())
        folder = QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir temporary(QDir(folder).filePath("imagefilebench-XXXXXX"));
    if (!temporary.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QDir dir(temporary.path());

    std::vector<Size> sizes = {{"5 MP 2592x1944", 2592, 1944},
                               {"5 MP 2591x1943 odd", 2591, 1943},
                               {"20 MP 5472x3648", 5472, 3648, true}};
    if (small)
        sizes = {{"0.3 MP 640x480", 640, 480}, {"0.3 MP 641x479 odd", 641, 479}};
    const char *formats[] = {"bmp", "png", "jpg", "tif"};
    const std::vector<int> jpegQuality{cv::IMWRITE_JPEG_QUALITY, 90};

    std::printf("best of %d runs (%s), files in %s; ratio = CImageInfo / OpenCV (goal <= 1.0)\n", runs,
                benchgoal::processorTime() ? "processor time" : "clock time", qPrintable(folder));
    for (const Size &size : sizes) {
        const cv::Mat pixels = specimen(size.width, size.height);
        CImageInfo image;
        if (!image.SetPixels(pixels)) {
            std::fprintf(stderr, "cannot set up the image\n");
            return 1;
        }
        for (const char *format : formats) {
            if (!only.empty() && only != format)
                continue;
            const QString ours = dir.filePath(QStringLiteral("ours.") + format);
            const std::string theirs = dir.filePath(QStringLiteral("theirs.") + format).toStdString();
            const std::vector<int> parameters = std::strcmp(format, "jpg") == 0 ? jpegQuality : std::vector<int>();

            bool ok = true;
            const auto [saveOurs, saveTheirs] =
                benchgoal::compare(runs, [&] { ok = ok && image.SaveImage(ours, 90, 1).IsSuccess(); },
                                   [&] {
                                       ok = ok && cv::imwrite(theirs, pixels, parameters)
                                            && syncToDisk(theirs, dir.path().toStdString());
                                   });
            if (!ok) {
                std::fprintf(stderr, "saving %s failed\n", format);
                return 1;
            }
            printLine(format, "save", size, saveOurs, saveTheirs, QFileInfo(ours).size(),
                      QFileInfo(QString::fromStdString(theirs)).size());

            // Both readers read the same file: the one CImageInfo wrote (for TIFF it carries the
            // calibration tag, which OpenCV skips).
            const std::string same = ours.toStdString();
            CImageInfo loaded;
            cv::Mat read;
            const auto [loadOurs, loadTheirs] = benchgoal::compare(runs, [&] { ok = ok && loaded.LoadImage(ours); },
                                                                   [&] {
                                                                       read = cv::imread(same, cv::IMREAD_COLOR);
                                                                       ok = ok && !read.empty();
                                                                   });
            if (!ok) {
                std::fprintf(stderr, "loading %s failed\n", format);
                return 1;
            }
            printLine(format, "load", size, loadOurs, loadTheirs, 0, 0);
        }
    }
    return 0;
}
