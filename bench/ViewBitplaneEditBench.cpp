// The bitplane editing of the image view at 20 megapixels, each step against a reference measured in
// the same run (warmed up, run as often as ours, in turns, best of each):
// - a threshold dialog's preview step (one limit moved by one: the dialog thresholds the plane whose
//   limit moved, then the view rebuilds its display), for the intensity and the RGB dialog, against
//   OpenCV thresholding the same image (cv::inRange, after a grey conversion for the intensity) and
//   merging the mask into a copy of the image. Goal: within 1.0x of the reference.
// - a select-and-move of a 40 x 40 blob (the click that selects it, then the press, drag and release
//   that move it), and a pen stroke's step, against a full rebuild of the display. Goal: within 0.25x
//   of it: a tool costs its object, not the image.
// One thread on both sides: the view works on the user interface thread.

#include "BenchGoal.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/ThresholdDlgs.h"
#include "libs/imaging/ImageInfo.h"
#include "view/ImageViewDocument.h"
#include "view/ImageViewModel.h"

#include <QApplication>
#include <QSpinBox>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <memory>

namespace {

constexpr int Width = 5472; // 5472 x 3648 = 20.0 megapixels
constexpr int Height = 3648;

CImageInfo makeImage()
{
    cv::Mat pixels(Height, Width, CV_8UC3);
    cv::RNG rng(20);
    rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
    cv::blur(pixels, pixels, cv::Size(9, 9));
    CImageInfo image;
    image.SetPixels(std::move(pixels));
    return image;
}

// A document that only holds a tool state.
class ToolDocument : public ImageViewDocument
{
public:
    int tool = 0;
    int GetTool() const override { return tool; }
    void SetTool(int newTool) override { tool = newTool; }
    void CancelTool() override { tool = 0; }
    int IsMeasureToolActive() const override { return 0; }
    int IsMeasureInProgress() const override { return 0; }
    int GetMeasureCount() const override { return 0; }
    int OnLButtonDown(unsigned, const QPoint &, QWidget *) override { return 0; }
    int OnMouseMove(unsigned, const QPoint &, QWidget *) override { return 0; }
    int OnLButtonUp(unsigned, const QPoint &, QWidget *) override { return 0; }
    void OnRButtonDown(unsigned, const QPoint &, QWidget *) override {}
    void OnRButtonUp(unsigned, const QPoint &, QWidget *) override {}
    void OnRButtonDblClk(unsigned, const QPoint &, QWidget *) override {}
    void RemoveMeasures(int) override {}
    void ClearMeasurements() override {}
    void EndCurrentMeasure() override {}
    void ResetLabelCounters() override {}
    void LoadExportSettings() override {}
    void PlaceScaleBar(int) override {}
    void DrawMeasures(QPainter &, QWidget *, int, int, double) override {}
    void DrawMeasuresDD(QPainter &, QWidget *, int, int, double) override {}
    void DrawMeasuresIntoImage(CImageInfo &) override {}
    void DrawMeasuresForBurnIn(CImageInfo &) override {}
    QImage GetCurrentMeasureBitmap() const override { return {}; }
};

class View : public ImageViewModel
{
public:
    View()
    {
        SetClientSize(QSize(1600, 1000));
        SetDocument(&doc);
        SetRenderingMode(0);
    }
    ToolDocument doc;
};

View &view()
{
    static View *instance = [] {
        auto *v = new View;
        const CImageInfo image = makeImage();
        v->SetImage(&image, 1, 1);
        v->SetZoom(1.0);
        return v;
    }();
    return *instance;
}

constexpr int Rounds = 20;

void intensityGoal()
{
    View &v = view();
    v.SetSelectedBitplanes(0);
    IntensityThresholdParams values;
    values.enabled[0] = 1;
    values.high.fill(128);
    CIntensityThresholdDlg dialog(v.GetImage(), v.GetBitplaneBuffer(), nullptr, 0, values);
    auto *box = dialog.findChild<QSpinBox *>(QStringLiteral("High1"));
    int level = 100;

    const cv::Mat &pixels = v.GetImage()->mat();
    cv::Mat grey, mask, display;
    const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(1);
    const cv::Scalar paint(GetBValue(colour), GetGValue(colour), GetRValue(colour));
    int referenceLevel = 100;
    const benchgoal::Times times = benchgoal::compare(
        Rounds,
        [&] {
            level = level == 100 ? 101 : 100;
            box->setValue(level);     // the dialog thresholds plane 1 again
            v.UpdateDisplay(nullptr); // what "BitplaneBufferChanged" makes the view do
        },
        [&] {
            referenceLevel = referenceLevel == 100 ? 101 : 100;
            cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
            cv::inRange(grey, 0, referenceLevel, mask);
            pixels.copyTo(display);
            display.setTo(paint, mask);
        });
    dialog.reject();
    benchgoal::report("intensity threshold preview step, 20 MP", times, "grey + inRange + merge", 1.0);
}

void rgbGoal()
{
    View &v = view();
    v.SetSelectedBitplanes(0);
    RGBThresholdParams values;
    values.bitplane = 1;
    values.redLow = 60;
    values.redHigh = 180;
    values.greenLow = 50;
    values.greenHigh = 200;
    values.blueLow = 70;
    values.blueHigh = 160;
    CColorRGBThresholdDlg dialog(v.GetImage(), v.GetBitplaneBuffer(), nullptr, values);
    dialog.show(); // the values come into the form, the preview starts
    auto *box = dialog.findChild<QSpinBox *>(QStringLiteral("Redhigh"));
    int level = 180;

    const cv::Mat &pixels = v.GetImage()->mat();
    cv::Mat mask, display;
    const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(2);
    const cv::Scalar paint(GetBValue(colour), GetGValue(colour), GetRValue(colour));
    int referenceLevel = 180;
    const benchgoal::Times times = benchgoal::compare(
        Rounds,
        [&] {
            level = level == 180 ? 181 : 180;
            box->setValue(level);
            v.UpdateDisplay(nullptr);
        },
        [&] {
            referenceLevel = referenceLevel == 180 ? 181 : 180;
            cv::inRange(pixels, cv::Scalar(70, 50, 60), cv::Scalar(160, 200, referenceLevel), mask);
            pixels.copyTo(display);
            display.setTo(paint, mask);
        });
    dialog.reject();
    benchgoal::report("RGB threshold preview step, 20 MP", times, "inRange + merge", 1.0);
}

// A blob of 40 x 40 pixels selected and moved by 3 pixels, with the old and new places rebuilt,
// 16 planes shown.
void moveBlobGoal()
{
    View &v = view();
    CBitplaneBuffer &planes = *v.GetBitplaneBuffer();
    planes.SetSelectedtBitplanes(0xFFFF);
    planes.ClearBitplanes(0x8);
    for (int y = 600; y < 640; ++y)
        for (int x = 600; x < 640; ++x)
            planes.SetBitplaneValue(x, y, 0x8, true);
    v.AddBitplanesToSelection(0x8);
    v.doc.tool = 59;
    int at = 600;
    const benchgoal::Times times = benchgoal::compare(
        Rounds,
        [&] {
            const int to = at == 600 ? 603 : 600;
            v.OnLButtonDown(ImageViewModel::LeftButton, QPoint(at + 5, 605));
            v.OnLButtonUp(0, QPoint(at + 5, 605));
            v.OnLButtonDown(ImageViewModel::LeftButton, QPoint(at + 5, 605));
            v.OnMouseMove(ImageViewModel::LeftButton, QPoint(to + 5, 605));
            v.OnLButtonUp(0, QPoint(to + 5, 605));
            at = to;
        },
        [&] { v.UpdateDisplay(nullptr); });
    v.doc.tool = 0;
    benchgoal::report("select and move a 40 x 40 blob, 20 MP, 16 planes shown", times, "full display rebuild", 0.25);
}

// One move of a pen stroke: 8 image pixels further, with its squares set and the rectangle rebuilt.
void penStrokeGoal()
{
    View &v = view();
    v.GetBitplaneBuffer()->SetSelectedtBitplanes(0xFFFF);
    v.AddBitplanesToSelection(0x4);
    v.doc.tool = 55;
    int x = 100;
    v.OnLButtonDown(ImageViewModel::LeftButton, QPoint(x, 500));
    const benchgoal::Times times = benchgoal::compare(
        Rounds,
        [&] {
            x = x >= 1500 ? 100 : x + 8;
            v.OnMouseMove(ImageViewModel::LeftButton, QPoint(x, 500 + (x / 8) % 5));
        },
        [&] { v.UpdateDisplay(nullptr); });
    v.OnLButtonUp(0, QPoint(x, 500));
    v.doc.tool = 0;
    benchgoal::report("pen stroke step, 20 MP, 16 planes shown", times, "full display rebuild", 0.25);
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
    cv::setNumThreads(1);
    view();
    intensityGoal();
    rgbGoal();
    moveBlobGoal();
    penStrokeGoal();
    return 0;
}
