// The whole program's memory and idle cost, started as the operator starts it (its built-in simulated
// microscope goes live), on the offscreen display:
// - the start-up: the highest resident memory while the program starts and its camera delivers its
//   first frames, against the resident memory it then settles at. Goal: the peak within 1.25x of it
//   (the simulated specimen is made where frames need it, not whole at once).
// - the camera live while no window shows its frames (the main window minimised): the processor time
//   the program takes, against the time that passes. Goal: at most 0.03 of one core.
// - a frozen 20 MP image (5472 x 3648, opened from a file) with all 16 bitplanes shown and painted:
//   the resident memory beyond the idle program, against the image's pixel bytes. Goal: within 3x.

#include "BenchGoal.h"

#include "app/frame/Mainfrm.h"
#include "app/start/Lumaxis.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/RetCode.h"
#include "view/LumaxisView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int Width = 5472;
constexpr int Height = 3648;

// Runs the event loop for a while, sleeping while it has nothing to do, as the program's own loop does.
void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A 20 MP picture of smooth structures, written as an uncompressed TIFF; everything it needed is
// freed before the program opens it.
QString writeImage(const QDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("field.tif"));
    CImageInfo image;
    cv::Mat pixels(Height, Width, CV_8UC3);
    cv::RNG rng(20);
    rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
    cv::blur(pixels, pixels, cv::Size(9, 9));
    image.SetPixels(std::move(pixels));
    if (!image.SaveImage(path, 100, 1).IsSuccess()) {
        std::fprintf(stderr, "programmemorybench: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    qputenv("LUMAXIS_DATA_DIR", folder.filePath(QStringLiteral("data")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dravkin"));
    QApplication::setApplicationName(QStringLiteral("Lumaxis"));

    CSorbelinApp app;
    if (!app.InitInstance()) {
        std::fprintf(stderr, "programmemorybench: the program did not start\n");
        return 1;
    }
    CMainFrame *frame = app.GetMainFrame();
    // The start-up is over once the camera has delivered frames for a while.
    runFor(6000);
    const double startPeak = benchgoal::statusMegabytes("VmHWM");
    const double settled = benchgoal::residentMegabytes();
    benchgoal::report("start-up peak, simulated camera live", startPeak, "resident memory settled at", settled, 1.25,
                      "MB");

    // The camera stays live; nobody sees its frames.
    frame->showMinimized();
    runFor(1000);
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processorSeconds();
    runFor(1000);
    const double cpu = processorSeconds() - cpuBefore;
    benchgoal::report("idle, camera live, main window minimised: processor time", cpu * 1000.0, "time passed",
                      double(wall.elapsed()), 0.03, "ms");
    frame->showNormal();
    runFor(1000);

    const QString path = writeImage(QDir(folder.path()));
    CLumaxisView *view = frame->GetActiveLumaxisView();
    if (!view) {
        std::fprintf(stderr, "programmemorybench: no view\n");
        return 1;
    }
    // The idle program: live, its window shown, before the image.
    runFor(2000);
    const double idle = benchgoal::residentMegabytes();
    if (!frame->OpenImageFile(path)) {
        std::fprintf(stderr, "programmemorybench: the image did not open\n");
        return 1;
    }
    runFor(500);
    CBitplaneBuffer *planes = view->GetBitplaneBuffer();
    // Planes as thresholds leave them: every plane set somewhere.
    for (int y = 0; y < Height; y += 3)
        for (int x = (y / 3) % 16; x < Width; x += 16)
            planes->GetBitplanes()[std::size_t(y) * Width + std::size_t(x)] = std::uint16_t(1u << (x % 16));
    view->SetSelectedBitplanes(0xFFFF);
    view->grab(); // painted once, as the operator sees it
    runFor(2000);
    view->grab();
    const double withImage = benchgoal::residentMegabytes();
    const double pixelBytes = Width * 3.0 * Height / 1048576.0;
    benchgoal::report("20 MP frozen image, 16 planes shown: resident memory beyond the idle program",
                      withImage - idle, "the image's pixel bytes", pixelBytes, 3.0, "MB");
    std::printf("idle program %.0f MB, with the image %.0f MB, peak %.0f MB\n", idle, withImage,
                benchgoal::statusMegabytes("VmHWM"));
    app.ExitInstance();
    return 0;
}
