// The image explorer's file preview on a folder of 1,000 JPEG images of 5 megapixels (2592 x 1944):
// how long showing the folder takes (the grid must appear at once), how long until every thumbnail
// of the first screen has its picture, the longest the event loop is kept from running while the
// pictures load and how much of that is the loop's own work (the user interface must never wait).
// Goals: the first screen within 1.0x of OpenCV reading the same pictures one after another (reduced
// decode, then shrink), and one preview picture within 1.2x of OpenCV's reduced decode and shrink;
// both sides warmed up and run in turns, best of each.
//
// The folder is made once in $TMPDIR/lumaxis-bench-explorer-1000x5mp and kept for later runs; it
// is in the page cache after it was written, so the figures are those of a warm disk cache.

#include "BenchGoal.h"

#include "cases/FilePreviewView.h"
#include "libs/imaging/PreviewPicture.h"
#include "libs/imaging/ThumbnailLoader.h"
#include "libs/imaging/widgets/ThumbnailAndDescriptionWnd.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kImages = 1000;
constexpr int kWidth = 2592;
constexpr int kHeight = 1944;

QString folder()
{
    return QDir::temp().filePath(QStringLiteral("lumaxis-bench-explorer-1000x5mp"));
}

// A micrograph-like picture: grains of varying grey with fine noise, so the files are of a
// realistic size (about a megabyte at quality 90). Each file gets its own brightness.
void makeFolder()
{
    QDir dir(folder());
    if (dir.exists(QStringLiteral("complete")))
        return;
    dir.mkpath(QStringLiteral("."));
    std::printf("making %d images of %d x %d in %s ...\n", kImages, kWidth, kHeight, qPrintable(dir.path()));
    std::fflush(stdout);
    cv::Mat base(kHeight, kWidth, CV_8UC3);
    cv::RNG rng(11);
    rng.fill(base, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(base, base, cv::Size(0, 0), 6);
    cv::normalize(base, base, 30, 230, cv::NORM_MINMAX);
    cv::Mat noise(kHeight, kWidth, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    base += noise;
    std::vector<std::vector<uchar>> encoded(8);
    for (int variant = 0; variant < 8; ++variant) {
        cv::Mat shifted = base + cv::Scalar::all(variant * 3);
        cv::imencode(".jpg", shifted, encoded[std::size_t(variant)], {cv::IMWRITE_JPEG_QUALITY, 90});
    }
    for (int i = 0; i < kImages; ++i) {
        QFile file(dir.filePath(QStringLiteral("Specimen%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        const auto &bytes = encoded[std::size_t(i % 8)];
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
            std::printf("cannot write %s\n", qPrintable(file.fileName()));
            std::exit(2);
        }
    }
    QFile(dir.filePath(QStringLiteral("complete"))).open(QIODevice::WriteOnly);
    std::printf("  %.1f MB a file\n", encoded[0].size() / 1048576.0);
}

QString firstImage()
{
    return QDir(folder()).filePath(QStringLiteral("Specimen0000.jpg"));
}

// The thumbnails of the first screen: those of the fully or partly visible rows.
std::vector<CThumbnailAndDescriptionWnd *> firstScreen(const CFilePreviewView &view)
{
    const auto &all = view.GetThumbnails();
    std::vector<CThumbnailAndDescriptionWnd *> shown;
    for (CThumbnailAndDescriptionWnd *thumbnail : all) {
        if (thumbnail->geometry().intersects(view.rect()))
            shown.push_back(thumbnail);
    }
    return shown;
}

bool allLoaded(const std::vector<CThumbnailAndDescriptionWnd *> &thumbnails)
{
    return std::all_of(thumbnails.begin(), thumbnails.end(),
                       [](const CThumbnailAndDescriptionWnd *t) { return t->HasPicture(); });
}

struct ScreenTiming
{
    double showMs = 0;        // ShowFolder: listing, windows, layout, queueing
    double firstScreenMs = 0; // from the start of ShowFolder until every visible picture arrived
    int visible = 0;
    double longestStallMs = 0; // longest gap between two runs of a 5 ms timer while loading
    double longestBusyMs = 0;  // most processor time the user-interface thread spent in one pass of the loop
    double allMs = 0;          // until every picture of the folder arrived
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Shows the folder in a view of the given size and runs the event loop as the program would,
// while a 5 ms timer records how long the loop was kept busy at a stretch.
ScreenTiming showAndLoad(const QSize &client, bool clearCache, bool loadAll)
{
    if (clearCache)
        imaging::ThumbnailLoader::instance().clearCache();
    auto view = std::make_unique<CFilePreviewView>();
    view->resize(client);
    view->show();
    QApplication::processEvents();

    ScreenTiming timing;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        timing.longestStallMs = std::max(timing.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });

    clock.start();
    view->ShowFolder(folder());
    timing.showMs = clock.nsecsElapsed() / 1e6;
    const auto shown = firstScreen(*view);
    timing.visible = int(shown.size());
    sinceTick.start();
    ticker.start();
    const auto runLoopUntil = [&](const std::vector<CThumbnailAndDescriptionWnd *> &thumbnails) {
        while (!allLoaded(thumbnails)) {
            // Blocked waiting costs no processor time; only the work of one pass is counted.
            const double before = threadCpuMs();
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            timing.longestBusyMs = std::max(timing.longestBusyMs, threadCpuMs() - before);
        }
    };
    runLoopUntil(shown);
    timing.firstScreenMs = clock.nsecsElapsed() / 1e6;
    if (loadAll) {
        runLoopUntil({view->GetThumbnails().begin(), view->GetThumbnails().end()});
        timing.allMs = clock.nsecsElapsed() / 1e6;
    }
    ticker.stop();
    view.reset();
    imaging::ThumbnailLoader::instance().waitForIdle();
    return timing;
}

// The reference for a screen: OpenCV reading the same number of pictures the plain way, one after
// another: a reduced JPEG decode (an eighth of each side) and a shrink to the thumbnail.
double openCvScreen(int pictures)
{
    const double start = benchgoal::nowMs();
    for (int i = 0; i < pictures; ++i) {
        const QString path = QDir(folder()).filePath(QStringLiteral("Specimen%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        const cv::Mat reduced = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_REDUCED_COLOR_8);
        cv::Mat small;
        cv::resize(reduced, small, cv::Size(133, 100), 0, 0, cv::INTER_AREA);
    }
    return benchgoal::nowMs() - start;
}

void reportScreens()
{
    std::printf("\nfolder of %d images of %d x %d (%.1f MP), thumbnails of the default size 120\n", kImages, kWidth,
                kHeight, kWidth * double(kHeight) / 1e6);
    const struct
    {
        QSize client;
        const char *what;
    } screens[] = {{{700, 500}, "a 700 x 500 preview"}, {{1400, 900}, "a 1400 x 900 preview"}};
    for (const auto &screen : screens) {
        // The first runs pay for the first use of the codecs; they are not counted.
        const int visible = showAndLoad(screen.client, true, false).visible;
        openCvScreen(visible);
        ScreenTiming last;
        double stall = 0, busy = 0, show = 0;
        const benchgoal::Times times = benchgoal::compare(
            5,
            [&] {
                last = showAndLoad(screen.client, true, false);
                stall = std::max(stall, last.longestStallMs);
                busy = std::max(busy, last.longestBusyMs);
                show = std::max(show, last.showMs);
                return last.firstScreenMs;
            },
            [&] { return openCvScreen(visible); }, 0);
        std::printf("%s, %d thumbnails on the first screen, cold picture cache:\n", screen.what, last.visible);
        std::printf("  folder shown (list, windows, layout):    %7.1f ms at most\n", show);
        std::printf("  longest the event loop waited meanwhile: %7.1f ms (of it, work of the loop itself: at most %.1f ms\n"
                    "                                           of processor time in one pass)\n",
                    stall, busy);
        benchgoal::report(QStringLiteral("explorer's first screen of pictures, %1 (%2 of 5 MP)")
                              .arg(QLatin1String(screen.what))
                              .arg(last.visible)
                              .toStdString(),
                          times, "OpenCV reading them one after another", 1.0);
    }
    const ScreenTiming all = showAndLoad({1400, 900}, true, true);
    std::printf("every picture of the folder (1400 x 900):  %7.1f ms, event loop never held longer than %.1f ms "
                "(at most %.1f ms of its own work in one pass)\n",
                all.allMs, all.longestStallMs, all.longestBusyMs);
    const ScreenTiming cached = showAndLoad({1400, 900}, false, false);
    std::printf("the folder again, pictures cached:         %7.1f ms to the first screen (%.1f ms to show it)\n",
                cached.firstScreenMs, cached.showMs);
}

// One picture: ours (reduced decode) against OpenCV's own reduced decode and shrink.
void previewPictureGoal()
{
    const QString path = firstImage();
    const std::string file = QFile::encodeName(path).toStdString();
    const benchgoal::Times times = benchgoal::compare(
        20,
        [&] {
            imaging::PreviewPicture picture;
            imaging::loadPreviewPicture(path, QSize(154, 100), picture);
        },
        [&] {
            const cv::Mat reduced = cv::imread(file, cv::IMREAD_REDUCED_COLOR_8);
            cv::Mat small;
            cv::resize(reduced, small, cv::Size(133, 100), 0, 0, cv::INTER_AREA);
        });
    benchgoal::report("one preview picture of a 5 MP JPEG", times, "cv::imread reduced + resize", 1.2);
}

// A scroll or zoom step: every one of the 1,000 thumbnail windows is placed again.
void layoutStep()
{
    CFilePreviewView view;
    view.resize(1400, 900);
    view.show();
    view.ShowFolder(folder());
    double best = 1e300;
    for (int i = 0; i < 20; ++i)
        best = std::min(best, benchgoal::timeMs([&] { view.OnWheelStep(-120, false) || view.OnWheelStep(120, false); }));
    view.GetThumbnails().front()->CancelLoading();
    imaging::ThumbnailLoader::instance().waitForIdle();
    std::printf("a zoom step placing the 1,000 thumbnail windows again: %.2f ms\n", best);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    qputenv("LUMAXIS_DATA_DIR", settings.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    makeFolder();
    previewPictureGoal();
    layoutStep();
    reportScreens();
    return 0;
}
