#pragma once

#include <QtCore/qnamespace.h>

#include <memory>

class COleImageDataSource;
class ImageViewModel;
class QWidget;

// The view's image as data for a drag or the clipboard: the image for processing (what the view
// shows, the presentation copy while a presentation filter is on) under the program's formats with
// the main window and the document's measurements, the working image under the original format, and
// the pixels as a picture for other programs. A live image is frozen first, so the data is a still
// frame.
class CVideoMeasureViewOleImageDataSource
{
public:
    explicit CVideoMeasureViewOleImageDataSource(ImageViewModel &view);

    // The data, rendered now; null without an image or when memory runs out.
    std::unique_ptr<COleImageDataSource> CreateMimeData();
    // Runs the drag from the widget with the effects copy, move and link.
    Qt::DropAction DoDragDrop(QWidget *source);

private:
    ImageViewModel &m_view;
};
