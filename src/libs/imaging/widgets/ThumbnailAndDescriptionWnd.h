#pragma once

#include "libs/imaging/PreviewPicture.h"
#include "libs/imaging/ThumbnailLoader.h"
#include "platform/MessageHub.h"

#include <QWidget>

class QMenu;

// The thumbnail window of one image file: its picture, loaded in the background, above its file
// name. A double click sends "OpenImage" (wParam: the file's path) to the parent window; its popup
// menu opens, renames and deletes the file, and after a deletion it sends "ImageDeleted" (lParam:
// this window's handle) to the parent, which takes the window away. The parent must be a message
// target for either message to arrive, and must not delete the window inside the message: the
// window is still running the command that sent it.
class CThumbnailAndDescriptionWnd : public QWidget, public platform::MessageTarget
{
public:
    CThumbnailAndDescriptionWnd(const QString &path, QWidget *parent);
    ~CThumbnailAndDescriptionWnd() override;

    // A window for the file, or null for an empty path.
    static CThumbnailAndDescriptionWnd *Create(const QString &path, QWidget *parent);

    QString GetFilePath() const { return m_path; }

    // Queues the loading of the picture at the window's present size; a picture already at hand
    // that covers that size is kept. The windows of one parent load as one group.
    void StartLoading();
    // Moves this window's waiting load to the front, for windows that came into view.
    void PrioritiseLoading();
    // Stops the loading of every window of the same parent: what waits is dropped, what is being
    // read finishes on its thread and is thrown away. Does not wait.
    void CancelLoading();

    bool IsLoading() const { return m_ticket != 0; }
    bool HasPicture() const { return !m_picture.picture.isNull(); }
    const QImage &GetPicture() const { return m_picture.picture; }
    // Why the file could not be shown; empty while it loads or when it was shown.
    QString GetLoadError() const { return m_loadError; }

    // The popup menu's commands, run as the menu runs them.
    void OpenImage();
    void RenameFile();
    void DeleteFile();
    // The popup menu, with its commands connected.
    QMenu *CreatePopupMenu(QWidget *parent);

    // The box the picture is drawn in.
    QRect PictureRect() const;

    qint64 handleMessage(const platform::Message &message) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    platform::WindowHandle parentHandle() const;
    void takePicture(const imaging::PreviewPicture &picture, const QString &error);

    QString m_path;
    imaging::PreviewPicture m_picture;
    QString m_loadError;
    imaging::ThumbnailLoader::Ticket m_ticket = 0;
};
