/*
 * Drives a measurement document in tests without a real image window. A test sends mouse events in
 * client pixels and command numbers to the document, the document works on the fake view's image
 * and bitplanes, and the view counts the calls that come back. Results are read from the
 * document's measure list, the results window and the status bar. The fixture connects
 * application, frame, document and view in that order when it is built, and takes the view away
 * from the document again before the members are destroyed.
 */
#pragma once

#include "ScriptedPromptsGuard.h"

#include "app/frame/LumaxisStatusBar.h"
#include "app/frame/VideoMeasureFrameWnd.h"
#include "app/start/measapp.h"
#include "libs/annotations/AnnoRuler.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/Measure.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "measure/MeasureDocView.h"
#include "measure/Measdoc.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QWidget>

#include <memory>
#include <vector>

namespace measuredoctest {

// The image view as the document sees it: a calibrated working image, bitplanes, zoom and scroll,
// and a record of what the document asked of it.
class FakeView : public IMeasureDocView
{
public:
    FakeView()
        : bitplanes(800, 600)
    {
        image.InitImage(800, 600, 0);
        image.SetUnit(QStringLiteral("\u00B5m"));
        // Half a micron a pixel: a horizontal drag over 100 pixels measures 50 µm.
        image.SetPixelSize(0.5);
    }

    QWidget *GetWindow() override { return &window; }
    CImageInfo *GetImage() override { return &image; }
    double GetZoom() const override { return zoom; }
    void GetScrollOrigin(int &x, int &y) const override
    {
        x = scroll.x();
        y = scroll.y();
    }
    QRect GetImageRect() const override { return QRect(0, 0, image.GetWidth(), image.GetHeight()); }
    bool IsMagnifierOn() const override { return false; }
    // Gives a new number at each call, the first being 1, so two freezes can be told apart. The
    // grab argument is kept for a test to read; the second argument is ignored.
    int Freeze(int grab, int) override
    {
        lastFreezeGrab = grab;
        return ++freezes;
    }
    void UpdateDisplay() override { ++displayUpdates; }
    void DiscardOverlays() override { ++overlayDiscards; }
    void RedrawNow() override { ++redraws; }
    void RedrawNow(const QRect &) override { ++redraws; }
    void SetSizeAllCursor() override { ++sizeAllCursors; }
    void SetToolCursor(int cursorId) override { toolCursor = cursorId; }
    void ResetPresentationFilter() override { ++filterResets; }
    int CountScaleBars() const override
    {
        // Counted from the image's annotation list at each call, so no separate counter has to be
        // kept in step. The cast also accepts classes derived from CAnnoRuler.
        int count = 0;
        for (const auto &annotation : image.GetAnnotations())
            count += dynamic_cast<const CAnnoRuler *>(annotation.get()) ? 1 : 0;
        return count;
    }
    void AddAnnotation(std::unique_ptr<CAnnotation> annotation) override
    {
        // Ownership goes to the image; selected is a plain pointer and owns nothing.
        selected = image.AddAnnotation(std::move(annotation));
    }
    void SelectAnnotation(CAnnotation *annotation) override { selected = annotation; }
    CBitplaneBuffer *GetBitplaneBuffer() override { return &bitplanes; }
    void AddBitplanesToSelection(int mask) override { bitplanes.AddBitplanesToSelection(mask); }
    QRect GetROIRect() const override { return roi; }
    // The width is converted before multiplying, so the product is not worked out in int. The
    // initial region gives 800 x 600 = 480000 square pixels.
    double GetROIArea() const override { return double(roi.width()) * roi.height(); }
    const CGrid *GetOverlayGrid() const override { return grid; }

    QWidget window;
    CImageInfo image;
    CBitplaneBuffer bitplanes;
    double zoom = 1.0;
    QPoint scroll;
    QRect roi = QRect(0, 0, 800, 600);
    CAnnotation *selected = nullptr;
    // Not owned; null stands for no overlay grid until a test sets one.
    const CGrid *grid = nullptr;
    int freezes = 0;
    // Stays -1 until the first Freeze, so a grab value of 0 can be told from no call.
    int lastFreezeGrab = -1;
    int displayUpdates = 0;
    int overlayDiscards = 0;
    int redraws = 0;
    int sizeAllCursors = 0;
    int toolCursor = 0;
    int filterResets = 0;
};

// Application, image frame with its status bar and results window, the document and the view,
// wired as the program wires them.
class MeasureDocTest : public ::testing::Test
{
protected:
    MeasureDocTest()
    {
        // Number texts follow the default locale; the C locale gives a decimal point whatever the
        // machine is set to.
        QLocale::setDefault(QLocale::c());
        // Unit and decimals are kept by the measurement library and not by the document, so values
        // left by an earlier test would show up here. -1 reports in the calibration unit, 2 is the
        // number of decimals.
        BrevmoorDLL_SetUnit(-1, 2);
        app.SetMainWnd(&frame);
        frame.OnCreate();
        frame.SetActiveDocument(&doc);
        doc.SetView(&view);
    }
    ~MeasureDocTest() override
    {
        // Detaches the view while both objects are still alive; the members go only after this
        // body.
        doc.SetView(nullptr);
        QLocale::setDefault(m_locale);
    }

    // Mouse events of the view, in client pixels.
    bool press(QPoint p) { return doc.OnLButtonDown(MouseLeftButton, p, &view.window); }
    // By default the left button is held, as in a drag; pass 0 for a move with no button down.
    bool move(QPoint p, unsigned flags = MouseLeftButton) { return doc.OnMouseMove(flags, p, &view.window); }
    bool release(QPoint p) { return doc.OnLButtonUp(0, p, &view.window); }
    void rightDown(QPoint p) { doc.OnRButtonDown(MouseRightButton, p, &view.window); }
    void rightUp(QPoint p) { doc.OnRButtonUp(0, p, &view.window); }
    void drag(std::initializer_list<QPoint> path)
    {
        // The path needs at least one point, since its first and last are dereferenced. {A, B, C}
        // becomes press A, move B, move C, release C; a single point becomes a press and a release
        // in the same place.
        press(*path.begin());
        for (auto p = path.begin() + 1; p != path.end(); ++p)
            move(*p);
        release(*(path.end() - 1));
    }
    void click(QPoint p)
    {
        press(p);
        release(p);
    }
    bool command(int id) { return doc.onCommand(id); }
    // Starts from a default state and returns what the document made of it; the command itself is
    // not run.
    platform::CommandUpdate update(int id)
    {
        platform::CommandUpdate state;
        doc.onUpdateCommand(id, state);
        return state;
    }

    CMeasureDataXTPFrameWnd &results() { return *frame.GetResultsWindow(); }
    QString statusText() { return frame.GetStatusBar()->GetMessageText(); }
    // The pointer is borrowed from the document's list; do not use it after that measure is
    // removed.
    CMeasure *measure(int index) const { return doc.GetMeasureList().at(std::size_t(index)).get(); }
    int measureCount() const { return int(doc.GetMeasureList().size()); }

    // A default-constructed QLocale takes the current default, so this holds the locale in force
    // before the constructor body changes it.
    QLocale m_locale;
    // The order of these members matters: destruction runs backwards, so doc goes first, then
    // view, frame, app and prompts, and the document never outlives what it is wired to.
    ScriptedPromptsGuard prompts;
    CMeasureApp app;
    CVideoMeasureFrameWnd frame;
    FakeView view;
    CMeasureDoc doc;
};

} // namespace measuredoctest
