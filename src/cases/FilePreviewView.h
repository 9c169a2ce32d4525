#pragma once

#include "libs/imaging/OleImageDropTarget.h"
#include "platform/MessageHub.h"

#include <QWidget>

#include <vector>

class CThumbnailAndDescriptionWnd;
class QMimeData;
class QScrollBar;

// The right-hand view of the image explorer: the image files of one folder as a grid of thumbnail
// windows that load their pictures in the background. The grid scrolls by rows and zooms with the
// wheel; a thumbnail opened by the operator is passed on to the main window as "OpenImage"; an
// image dropped onto the view is saved into the folder under a new name.
class CFilePreviewView : public QWidget, public platform::MessageTarget
{
public:
    // The drop target of the view: an image carried by the drag, or a list of file names.
    class CFilePreviewWndDropTarget : public COleImageDropTarget
    {
    };

    explicit CFilePreviewView(QWidget *parent = nullptr);
    ~CFilePreviewView() override;

    // The window that "OpenImage" is passed on to.
    void SetMainWindow(platform::WindowHandle window) { m_mainWindow = window; }
    platform::WindowHandle GetMainWindow() const { return m_mainWindow; }

    // Replaces the thumbnails by those of the folder's image files; an empty path changes nothing.
    void ShowFolder(const QString &folder);
    QString GetFolder() const { return m_folder; }

    // A thumbnail window for the file, appended; null when it cannot be made.
    virtual CThumbnailAndDescriptionWnd *AddThumbnail(const QString &path);
    virtual int GetColumnCount() const;
    virtual int GetRowCount() const;
    virtual int GetFullyVisibleRowCount() const;
    virtual int GetThumbnailWidth() const;
    virtual int GetThumbnailHeight() const;

    int GetThumbnailSize() const { return m_thumbnailSize; }
    const std::vector<CThumbnailAndDescriptionWnd *> &GetThumbnails() const { return m_thumbnails; }
    QScrollBar *GetScrollBar() const { return m_scrollBar; }

    // Places every thumbnail for the present size, zoom and scroll position.
    void UpdateLayout();

    // One wheel step: down when delta is negative; with a key or mouse button held, zooms instead.
    // True when anything changed (the view was then redrawn).
    bool OnWheelStep(int delta, bool keyOrButtonHeld);

    // The drop of dragged data; copy is the effect asked for (Shift held). True when performed.
    bool OnDrop(const QMimeData *data);
    // The effect offered for a drag: copy while Shift is held, else move.
    static Qt::DropAction DropEffect(Qt::KeyboardModifiers modifiers);

    qint64 handleMessage(const platform::Message &message) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void removeThumbnails();
    void redrawNow();

    CFilePreviewWndDropTarget m_dropTarget;
    int m_thumbnailSize = 120;
    std::vector<CThumbnailAndDescriptionWnd *> m_thumbnails; // children, deleted with the view
    QString m_folder;
    QScrollBar *m_scrollBar = nullptr;
    platform::WindowHandle m_mainWindow;
};
