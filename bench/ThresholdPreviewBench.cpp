// The object analysis threshold preview on a 20 MP image. The clipped copy and the grey levels are
// made once per dialog; a step of a threshold bar marks the band on the part of the image the view
// shows, at the view's resolution, and hands that picture to the measurement the view paints.
//
// Goal: one step (the bar's move up to the picture handed over) of a view of 1920 x 1200 pixels,
// showing the whole image zoomed to fit and 1:1 scrolled into its middle, within 1.0x of
// cv::inRange on the same image's 20 MP grey plane. One thread on both sides: the dialog runs on
// the user interface thread of a machine that may be busy.
//
// Also printed: the once-per-dialog preparation against OpenCV making the same two buffers.

#include "BenchGoal.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ObjectMeasures.h"
#include "measure/ThresholdDlg.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QApplication>

#include <cstdio>

namespace {

constexpr int Width = 5472;
constexpr int Height = 3648;
const QSize Screen(1920, 1200);

CImageInfo &scene()
{
    static CImageInfo image = [] {
        CImageInfo made;
        made.InitImage(Width, Height, 0);
        cv::RNG rng(11);
        rng.fill(made.mat(), cv::RNG::UNIFORM, 0, 256);
        return made;
    }();
    return image;
}

cv::Mat greyPlane()
{
    cv::Mat grey;
    cv::cvtColor(scene().mat(), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

void stepGoal(const char *what, const CThresholdDlg::ViewPlacement &placement, const cv::Mat &grey)
{
    CLabelMeasure measure(&scene(), 0, 0.0);
    measure.SetThresholds(90, 170);
    CThresholdDlg dialog(&measure, &scene(), &scene(), nullptr, QRect(0, 0, Width, Height));
    dialog.SetViewPlacement([placement] { return placement; });
    dialog.PreparePreview();
    // The lower bar dragged back and forth by 20 levels, where the grey levels are most frequent: a
    // step marks or unmarks about a sixth of the pixels shown.
    int step = 0;
    cv::Mat band;
    int level = 0;
    const benchgoal::Times times = benchgoal::compare(
        30,
        [&] {
            dialog.OnHScroll(CThresholdDlg::ThumbTrack, step++ % 2 ? 90 : 110, CThresholdDlg::IdLowerBar);
            // The picture the view is handed.
            volatile QRgb first = measure.GetD2D1Bitmap().pixel(0, 0);
            (void)first;
            // The next move is a step of its own, as after the view painted this one.
            QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
        },
        [&] {
            cv::inRange(grey, cv::Scalar(level++ % 2 ? 90 : 110), cv::Scalar(170), band);
        });
    const QSize shown = measure.GetD2D1Bitmap().size();
    benchgoal::report(QStringLiteral("threshold preview step, 20 MP, %1 (%2 x %3 shown)")
                          .arg(QLatin1String(what))
                          .arg(shown.width())
                          .arg(shown.height())
                          .toStdString(),
                      times, "cv::inRange, 20 MP grey", 1.0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cv::setNumThreads(1);
    scene();
    const cv::Mat grey = greyPlane();

    const double fit = std::min(Screen.width() / double(Width), Screen.height() / double(Height));
    stepGoal("zoomed to fit", {Screen, fit, QPoint(0, 0)}, grey);
    stepGoal("1:1 in the middle", {Screen, 1.0, QPoint(Width / 2 - Screen.width() / 2, Height / 2 - Screen.height() / 2)},
             grey);

    // Once per dialog: the clipped copy and the grey levels, against OpenCV making the same.
    CLabelMeasure measure(&scene(), 0, 0.0);
    cv::Mat clipped, levels, sum;
    const benchgoal::Times prepare = benchgoal::compare(
        5,
        [&] {
            CThresholdDlg dialog(&measure, &scene(), &scene(), nullptr, QRect(0, 0, Width, Height));
            dialog.PreparePreview();
        },
        [&] {
            cv::Mat bgra;
            cv::cvtColor(cv::min(scene().mat(), cv::Scalar::all(200)), bgra, cv::COLOR_BGR2BGRA);
            cv::Mat channels[3];
            cv::split(scene().mat(), channels);
            cv::add(channels[0], channels[1], sum, cv::noArray(), CV_16U);
            cv::add(sum, channels[2], sum, cv::noArray(), CV_16U);
            sum.convertTo(levels, CV_8U, 1.0 / 3.0);
        },
        1);
    std::printf("once per dialog: the clipped copy and grey levels %.1f ms, OpenCV making the same %.1f ms\n",
                prepare.ours, prepare.reference);
    return 0;
}
