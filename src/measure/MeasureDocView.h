#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class CAnnotation;
class CBitplaneBuffer;
class CCountMeasure;
class CGrid;
class CImageInfo;
class QWidget;

// What the measurement document needs of the image view. The view implements it and hands itself to
// the document (CMeasureDoc::SetView); the document never reaches the view another way. Points are
// client pixels unless said otherwise.
class IMeasureDocView
{
public:
    virtual ~IMeasureDocView() = default;

    // The view's window, handed to measurements as theirs; may be null.
    virtual QWidget *GetWindow() = 0;
    // The working image; null while there is none.
    virtual CImageInfo *GetImage() = 0;
    // Client pixels per image pixel, and the image point at the client's top-left corner.
    virtual double GetZoom() const = 0;
    virtual void GetScrollOrigin(int &x, int &y) const = 0;
    // (0, 0, width, height) of the image shown.
    virtual QRect GetImageRect() const = 0;
    virtual bool IsMagnifierOn() const = 0;

    // 1 when the working image was taken with the active input device (the image's device name is the
    // device's; without a device list, an image of no device).
    virtual int IsImageFromCurrentDevice() const;
    // Non-zero while the view shows the input device's live image.
    virtual int IsLive() const { return 0; }
    // Freezes a live image into the working image (grab 1: with a grabbed frame).
    virtual int Freeze(int grab, int grabOption) = 0;
    // Opens an image file as the view's new working image, the way the view loads every file (it
    // freezes, reads the file first, then ends the measurements and fits the zoom and the bitplanes);
    // a failed load changes nothing. Non-zero on success; a view that loads no files answers 0.
    virtual int LoadImageFile(const QString &path)
    {
        Q_UNUSED(path);
        return 0;
    }
    // Whether the working image holds what no file or case holds: a frame frozen and never saved, or
    // changes made since the image was loaded or saved. A live image is never unsaved.
    virtual bool HasUnsavedImage() const { return false; }
    // The working image as it is now is held by a file or a case (just loaded or saved).
    virtual void MarkImageKept() {}
    // Rebuilds the display image from the working image.
    virtual void UpdateDisplay() = 0;
    // Drops the working image's annotations and the document's measurements (they belonged to the
    // image it showed before).
    virtual void DiscardOverlays() {}
    // Redraws the whole view at once, or a client rectangle of it.
    virtual void RedrawNow() = 0;
    virtual void RedrawNow(const QRect &clientRect) = 0;
    // The view's size-all cursor while the mouse is over a result text box.
    virtual void SetSizeAllCursor() = 0;
    // The bitplane tools' cursor resource (11485, 11486, 11487).
    virtual void SetToolCursor(int cursorId) = 0;
    virtual void ResetPresentationFilter() = 0;

    // Annotations of the working image.
    virtual int CountScaleBars() const = 0;
    virtual void AddAnnotation(std::unique_ptr<CAnnotation> annotation) = 0;
    // Selects an annotation; null deselects.
    virtual void SelectAnnotation(CAnnotation *annotation) = 0;

    // Bitplanes and the region of interest.
    virtual CBitplaneBuffer *GetBitplaneBuffer() = 0;
    // Shows the planes of the mask; a single plane becomes the one the paint tools paint in.
    virtual void AddBitplanesToSelection(int mask) = 0;
    // The plane the paint tools paint in (its bit of the mask); 0 while none was chosen.
    virtual int GetCurrentBitplane() const { return 0; }
    // Asks the operator for the plane to paint in: 1 when one was chosen (it is shown and current).
    virtual int AskPaintBitplane() { return 0; }
    virtual QRect GetROIRect() const = 0;
    // Area of the region in pixels.
    virtual double GetROIArea() const = 0;

    // The overlay grid shown over the image; null while there is none.
    virtual const CGrid *GetOverlayGrid() const { return nullptr; }
};

// The modeless counting panel of the manual object count, as the document drives it.
class ICountObjectsWindow
{
public:
    virtual ~ICountObjectsWindow() = default;

    virtual void AttachCountMeasure(CCountMeasure *measure, int fieldCount) = 0;
    virtual bool HasCountMeasure() const = 0;
    virtual CCountMeasure *DetachCountMeasure() = 0;
    virtual void NextFieldIfNeeded(const CImageInfo *image) = 0;
    virtual void UpdateCounts() = 0;
};
