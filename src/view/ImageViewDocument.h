#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>

class CImageInfo;
class CMeasure;
namespace platform {
class Trackable;
}
class QPainter;
class QWidget;

// What the image view needs of the measurement document: the tool state it dispatches the mouse
// on, the document's mouse road for measuring tools and the idle state, and the measurement
// operations that a new image, going live or the view's commands run. The operations keep the
// document's own names. The program's document is reached through MeasureDocLink; tests give the
// view one of their own.
class ImageViewDocument
{
public:
    virtual ~ImageViewDocument() = default;

    // The tool state: 0 idle, 38..44 annotation tools, 45..54 view tools, 55..61 bitplane paint
    // tools, any other non-zero value a measuring tool.
    virtual int GetTool() const = 0;
    virtual void SetTool(int tool) = 0;
    virtual void CancelTool() = 0;
    virtual int IsMeasureToolActive() const = 0;
    virtual int IsMeasureInProgress() const = 0;
    // The number of measurements of the document.
    virtual int GetMeasureCount() const = 0;
    // The measurements themselves, as objects other windows can refer to (an image dragged with its
    // measurements names them).
    virtual QList<const platform::Trackable *> GetMeasureObjects() const { return {}; }
    // Whether the document holds a measurement with the same identity, and adding a copy of one
    // (false when nothing was added).
    virtual bool HoldsMeasure(const CMeasure &) const { return false; }
    virtual bool AddMeasureCopy(const CMeasure &) { return false; }

    virtual int OnLButtonDown(unsigned flags, const QPoint &client, QWidget *view) = 0;
    virtual int OnMouseMove(unsigned flags, const QPoint &client, QWidget *view) = 0;
    virtual int OnLButtonUp(unsigned flags, const QPoint &client, QWidget *view) = 0;
    virtual void OnRButtonDown(unsigned flags, const QPoint &client, QWidget *view) = 0;
    virtual void OnRButtonUp(unsigned flags, const QPoint &client, QWidget *view) = 0;
    virtual void OnRButtonDblClk(unsigned flags, const QPoint &client, QWidget *view) = 0;

    // mode 0 removes the measurements of single frames.
    virtual void RemoveMeasures(int mode) = 0;
    virtual void ClearMeasurements() = 0;
    virtual void EndCurrentMeasure() = 0;
    virtual void ResetLabelCounters() = 0;
    virtual void LoadExportSettings() = 0;
    // Places a scale bar at one of the nine anchors (0..8).
    virtual void PlaceScaleBar(int anchor) = 0;

    // The measurements over the image, in client pixels, as the GDI and the Direct2D modes draw them.
    virtual void DrawMeasures(QPainter &painter, QWidget *view, int scrollX, int scrollY, double zoom) = 0;
    virtual void DrawMeasuresDD(QPainter &painter, QWidget *view, int scrollX, int scrollY, double zoom) = 0;
    // The measurements that are drawn into the display copy itself.
    virtual void DrawMeasuresIntoImage(CImageInfo &display) = 0;
    // Every measurement burnt into the image's pixels as it is drawn at zoom 1, none as the current one.
    virtual void DrawMeasuresForBurnIn(CImageInfo &image) = 0;
    // The picture shown in place of the image while the current measurement has one (the labelled
    // objects of an object analysis); null otherwise.
    virtual QImage GetCurrentMeasureBitmap() const = 0;
    // The part of the image (image pixels) that picture covers; null for the whole image.
    virtual QRectF GetCurrentMeasureBitmapArea() const { return {}; }
};
