/*
 * Lets the view model run without a real document, dialogs or window, and keeps what it did for
 * tests to compare. TestView attaches its own FakeDocument on construction; document calls are
 * logged there as text, while the view's hooks fill lists and counters. Answers the model asks for
 * come from public fields and callbacks that a test sets beforehand. The image helpers encode
 * coordinates in pixel colours, so that a test can tell where a pixel came from.
 */
#pragma once

// Test doubles of the view tests: a document with a tool state, a paint tool that paints the points
// it is shown, and the view model with its hooks recorded (the window that records the messages it
// gets is tests/support's MessageRecorder).

#include "libs/imaging/ImageInfo.h"
#include "platform/MessageHub.h"
#include "view/ImageViewDocument.h"
#include "view/ImageViewModel.h"
#include "view/PaintTool.h"

#include "MessageRecorder.h"

#include <QStringList>

#include <opencv2/core.hpp>

#include <functional>
#include <utility>
#include <memory>
#include <vector>

// Calls are logged in the order they arrive, so tests can check sequences. Mouse moves, right
// button releases and double clicks are not logged and leave no trace in calls.
class FakeDocument : public ImageViewDocument
{
public:
    int tool = 0;
    // Set by the test; RemoveMeasures, whatever its mode, and ClearMeasurements put it back to 0.
    int measures = 0;
    // Changed only by the test: EndCurrentMeasure is logged but does not clear it.
    bool inProgress = false;
    int lButtonDownResult = 0;
    QStringList calls;

    int GetTool() const override { return tool; }
    void SetTool(int newTool) override
    {
        calls << QStringLiteral("SetTool %1").arg(newTool);
        tool = newTool;
    }
    // Writes the field directly, so a cancel logs a single entry and no "SetTool 0".
    void CancelTool() override
    {
        calls << QStringLiteral("CancelTool");
        tool = 0;
    }
    // Tools 1 to 37 count as measuring tools; 0 and 38 upwards do not.
    int IsMeasureToolActive() const override { return tool > 0 && tool < 38 ? 1 : 0; }
    int IsMeasureInProgress() const override { return inProgress ? 1 : 0; }
    int GetMeasureCount() const override { return measures; }
    int OnLButtonDown(unsigned, const QPoint &, QWidget *) override
    {
        calls << QStringLiteral("OnLButtonDown");
        return lButtonDownResult;
    }
    int OnMouseMove(unsigned, const QPoint &, QWidget *) override { return 0; }
    int OnLButtonUp(unsigned, const QPoint &, QWidget *) override
    {
        calls << QStringLiteral("OnLButtonUp");
        return 0;
    }
    void OnRButtonDown(unsigned, const QPoint &, QWidget *) override { calls << QStringLiteral("OnRButtonDown"); }
    void OnRButtonUp(unsigned, const QPoint &, QWidget *) override {}
    void OnRButtonDblClk(unsigned, const QPoint &, QWidget *) override {}
    void RemoveMeasures(int mode) override
    {
        calls << QStringLiteral("RemoveMeasures %1").arg(mode);
        measures = 0;
    }
    void ClearMeasurements() override
    {
        calls << QStringLiteral("ClearMeasurements");
        measures = 0;
    }
    void EndCurrentMeasure() override { calls << QStringLiteral("EndCurrentMeasure"); }
    void ResetLabelCounters() override { calls << QStringLiteral("ResetLabelCounters"); }
    void LoadExportSettings() override {}
    void PlaceScaleBar(int anchor) override { calls << QStringLiteral("PlaceScaleBar %1").arg(anchor); }
    void DrawMeasures(QPainter &, QWidget *, int, int, double) override {}
    void DrawMeasuresDD(QPainter &, QWidget *, int, int, double) override {}
    void DrawMeasuresIntoImage(CImageInfo &) override {}
    void DrawMeasuresForBurnIn(CImageInfo &) override {}
    QImage GetCurrentMeasureBitmap() const override { return {}; }
};

// Paints every point the mouse passes (image pixels) into its plane; finished at the release.
class FakePaintTool : public CPaintTool
{
public:
    explicit FakePaintTool(int plane)
        : m_plane(plane)
    {
    }

    int GetBitplane() const override { return m_plane; }
    void OnLButtonDown(unsigned, const QPoint &client, double zoom, int ox, int oy) override
    {
        add(client, zoom, ox, oy);
    }
    void OnMouseMove(unsigned, const QPoint &client, double zoom, int ox, int oy) override
    {
        add(client, zoom, ox, oy);
    }
    // The release point is added too, so a click without movement queues the same pixel twice. The
    // finished flag is never reset, which makes one object good for one stroke.
    void OnLButtonUp(unsigned, const QPoint &client, double zoom, int ox, int oy) override
    {
        add(client, zoom, ox, oy);
        m_finished = true;
    }
    std::vector<QPoint> GetPixelsToClear(bool) override { return {}; }
    // Hands over the queued points and leaves the queue empty, so each point is delivered once and
    // a second call without new mouse input returns nothing.
    std::vector<QPoint> GetPixelsToSet(bool) override { return std::exchange(m_pending, {}); }
    bool IsFinished() const override { return m_finished; }
    void DrawPreview(QPainter &, int, int, double) const override {}

private:
    void add(const QPoint &client, double zoom, int ox, int oy)
    {
        // ox and oy are image pixels and the client offset is truncated after division: at zoom 2
        // with ox 10, client x 7 gives 10 + 3 = 13. Points are not limited to the image.
        m_pending.push_back(QPoint(ox + int(client.x() / zoom), oy + int(client.y() / zoom)));
    }

    int m_plane;
    std::vector<QPoint> m_pending;
    bool m_finished = false;
};

// The view model on its own, with a 400 x 300 client area, the fake document and its hooks recorded.
class TestView : public ImageViewModel
{
public:
    FakeDocument doc;
    QStringList statusTexts;
    QStringList popups;
    int repaints = 0;
    // Holds the entries of the latest menu only; menusShown tells how many were shown.
    std::vector<ContextMenuEntry> shownMenu;
    int menusShown = 0;
    int rightButtonAction = 0;
    // Plays the user: it may edit the settings in place and returns true to accept. Left unset,
    // the dialog counts as cancelled.
    std::function<bool(FixedSizeRoiSettings &)> fixedSizeDialog;
    // Left unset, no paint tool is created and the model receives a null pointer.
    std::function<std::unique_ptr<CPaintTool>(int tool, int plane)> paintTools;
    QWidget *widget = nullptr; // the window the view's dialogs and progress open over

    TestView()
    {
        // Virtual calls made from this constructor body already reach the overrides below, so the
        // recorders may hold entries before a test starts; compare against a starting value where
        // counts matter.
        SetClientSize(QSize(400, 300));
        SetDocument(&doc);
        SetRenderingMode(0);
    }

    using ImageViewModel::SetClientSize;

protected:
    void Repaint(const QRect &, bool) override { ++repaints; }
    void ShowStatusText(const QString &text) override { statusTexts << text; }
    void ShowInfoPopup(const QString &text) override { popups << text; }
    void ShowContextMenu(const std::vector<ContextMenuEntry> &entries, const QPoint &) override
    {
        shownMenu = entries;
        ++menusShown;
    }
    bool RunFixedSizeRoiDialog(FixedSizeRoiSettings &settings) override
    {
        return fixedSizeDialog && fixedSizeDialog(settings);
    }
    int GetRightMouseButtonAction() const override { return rightButtonAction; }
    QWidget *ViewWidget() override { return widget; }
    std::unique_ptr<CPaintTool> CreatePaintTool(int tool, int plane, int) override
    {
        return paintTools ? paintTools(tool, plane) : nullptr;
    }
};

// An image whose every pixel tells its position: blue x, green y, red x + y (each mod 256).
inline CImageInfo positionImage(int width, int height)
{
    // cv::Mat takes rows before columns, hence height first. Values wrap at 256: pixel (300, 10)
    // holds blue 44, green 10, red 54, so pixels 256 apart in x or y look alike.
    cv::Mat pixels(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), uchar(x + y));
    CImageInfo image;
    image.SetPixels(pixels);
    return image;
}

// The image must hold three 8-bit channels and the point must lie inside it, because at() reads
// the memory as the type it is given.
inline cv::Vec3b pixelAt(const CImageInfo &image, int x, int y)
{
    return image.mat().at<cv::Vec3b>(y, x);
}
