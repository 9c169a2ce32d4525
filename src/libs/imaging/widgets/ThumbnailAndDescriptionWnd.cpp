/*
 * Shows one image file as a tile with picture and name, and runs the commands to open, rename and
 * delete it. StartLoading asks the shared ThumbnailLoader for a picture and keeps the ticket;
 * takePicture receives the answer, clears the ticket, stores the picture or the error and
 * repaints. A nonzero m_ticket marks a request under way, so whatever cancels a request must also
 * reset it before loading can start again. Opening and deleting are reported to the parent by
 * message, while a rename is handled here by changing m_path.
 */
#include "libs/imaging/widgets/ThumbnailAndDescriptionWnd.h"

#include "libs/util/ErrorMessage.h"
#include "libs/util/FileNames.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include <cerrno>

namespace {

constexpr int kMargin = 3;

} // namespace

CThumbnailAndDescriptionWnd::CThumbnailAndDescriptionWnd(const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
{
    setObjectName(QStringLiteral("Thumbnail"));
    setFocusPolicy(Qt::ClickFocus);
    setToolTip(Qt::convertFromPlainText(QDir::toNativeSeparators(path))); // a name with "<" is no markup
}

CThumbnailAndDescriptionWnd::~CThumbnailAndDescriptionWnd()
{
    releaseHandle();
    // The callback captures this window, so a request left running would call into a destroyed
    // object.
    if (m_ticket)
        imaging::ThumbnailLoader::instance().cancel(m_ticket);
}

CThumbnailAndDescriptionWnd *CThumbnailAndDescriptionWnd::Create(const QString &path, QWidget *parent)
{
    if (path.isEmpty())
        return nullptr;
    return new CThumbnailAndDescriptionWnd(path, parent);
}

QRect CThumbnailAndDescriptionWnd::PictureRect() const
{
    // One text line under the picture is kept for the file name: a 100 by 100 window with a font
    // height of 15 leaves a box of 94 by 79 at (3, 3).
    const int text = fontMetrics().height();
    return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin - text);
}

void CThumbnailAndDescriptionWnd::StartLoading()
{
    const QSize box = PictureRect().size();
    if (box.width() < 1 || box.height() < 1 || m_ticket || m_picture.covers(box))
        return;
    m_loadError.clear();
    // The parent is the group key that CancelLoading later passes to cancelGroup.
    m_ticket = imaging::ThumbnailLoader::instance().request(
        m_path, box, parentWidget(),
        [this](const imaging::PreviewPicture &picture, const QString &error) { takePicture(picture, error); });
}

void CThumbnailAndDescriptionWnd::PrioritiseLoading()
{
    if (m_ticket)
        imaging::ThumbnailLoader::instance().prioritise(m_ticket);
}

void CThumbnailAndDescriptionWnd::CancelLoading()
{
    imaging::ThumbnailLoader::instance().cancelGroup(parentWidget());
    // The parent's other windows are about to go as well (a new folder replaces them all); a
    // cancelled window that stays draws without a picture until it is asked to load again.
    m_ticket = 0;
    if (!parentWidget())
        return;
    // The group cancel dropped the siblings' requests too. A ticket left set would keep their
    // IsLoading true and make their next StartLoading return at once.
    for (QObject *child : parentWidget()->children()) {
        if (auto *sibling = dynamic_cast<CThumbnailAndDescriptionWnd *>(child))
            sibling->m_ticket = 0;
    }
}

void CThumbnailAndDescriptionWnd::takePicture(const imaging::PreviewPicture &picture, const QString &error)
{
    // Cleared first, because the StartLoading below does nothing while a ticket is set.
    m_ticket = 0;
    if (picture.picture.isNull()) {
        // A picture from an earlier load stays in m_picture, and paintEvent prefers it to the
        // error text.
        m_loadError = error.isEmpty() ? QStringLiteral("The file cannot be shown.") : error;
    } else {
        m_picture = picture;
        m_loadError.clear();
        // The window may have grown while the picture was read.
        if (!m_picture.covers(PictureRect().size()))
            StartLoading();
    }
    update();
}

void CThumbnailAndDescriptionWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRect box = PictureRect();
    if (HasPicture()) {
        QSize size = m_picture.picture.size();
        // Pictures are only shrunk, never enlarged: in a 94 by 79 box, 400 by 200 becomes 94 by
        // 47, while 50 by 40 keeps its size and is centred.
        if (size.width() > box.width() || size.height() > box.height())
            size.scale(box.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), size);
        target.moveCenter(box.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture.picture);
    } else if (!m_loadError.isEmpty()) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        // The tile has a fixed text; the actual reason is available from GetLoadError.
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Cannot show this file"));
    }
    // QRect::bottom is the last row inside the box, so the name starts one row below it.
    const QRect text(kMargin, box.bottom() + 1, width() - 2 * kMargin, fontMetrics().height());
    painter.setPen(palette().color(QPalette::Text));
    // Eliding in the middle keeps the start of the name and its extension readable.
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                     fontMetrics().elidedText(QFileInfo(m_path).fileName(), Qt::ElideMiddle, text.width()));
    painter.setPen(hasFocus() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, so it is
    // shrunk by one to stay within the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CThumbnailAndDescriptionWnd::resizeEvent(QResizeEvent *)
{
    // A larger window needs a larger picture; a loading one asks again with the new size.
    const QSize box = PictureRect().size();
    // Without a picture a resize starts nothing. A first load still under way goes on with the old
    // size, and takePicture asks again if the result is too small.
    if (!HasPicture() || m_picture.covers(box))
        return;
    if (m_ticket) {
        imaging::ThumbnailLoader::instance().cancel(m_ticket);
        m_ticket = 0;
    }
    StartLoading();
}

void CThumbnailAndDescriptionWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OpenImage();
}

void CThumbnailAndDescriptionWnd::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = CreatePopupMenu(this);
    // popup returns at once, so the menu has to delete itself on closing; otherwise each right
    // click would leave another child menu behind.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu *CThumbnailAndDescriptionWnd::CreatePopupMenu(QWidget *parent)
{
    // The parent only owns the menu; the actions are connected to this window, so they act on its
    // file whoever shows the menu.
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("&Open"), this, &CThumbnailAndDescriptionWnd::OpenImage);
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Rename..."), this, &CThumbnailAndDescriptionWnd::RenameFile);
    menu->addAction(QStringLiteral("&Delete"), this, &CThumbnailAndDescriptionWnd::DeleteFile);
    return menu;
}

// A parent that is no message target gives a null handle.
platform::WindowHandle CThumbnailAndDescriptionWnd::parentHandle() const
{
    const auto *target = dynamic_cast<const platform::MessageTarget *>(parentWidget());
    return target ? target->handle() : platform::WindowHandle();
}

void CThumbnailAndDescriptionWnd::OpenImage()
{
    static const platform::MessageId openImage = platform::registeredMessage(platform::messages::imageFrame::OpenImage);
    platform::MessageHub::instance().send(parentHandle(), openImage, m_path, qint64(0));
}

void CThumbnailAndDescriptionWnd::RenameFile()
{
    const QFileInfo file(m_path);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RenameImageDlg"));
    dialog.setWindowTitle(QStringLiteral("Rename image"));
    dialog.setLabelText(QStringLiteral("New name:"));
    dialog.setTextValue(file.fileName());
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return;
    const QString name = dialog.textValue();
    if (name == file.fileName())
        return;
    auto &prompts = platform::Prompts::current();
    const QString failed = QStringLiteral("Failed to rename '%1'.\nCause: %2").arg(file.fileName());
    // The name is joined to the file's folder below, so one like "../a.tif" would move the file
    // rather than rename it.
    if (!IsSingleEntryName(name)) {
        prompts.messageBox(failed.arg(QStringLiteral("Invalid name.")), platform::Prompts::Buttons::Ok,
                           platform::Prompts::Icon::Error);
        return;
    }
    const QString target = file.dir().filePath(name);
    if (const int error = RenameWithoutReplacing(m_path, target)) {
        prompts.messageBox(failed.arg(GetFormatedErrorMessage(error)), platform::Prompts::Buttons::Ok,
                           platform::Prompts::Icon::Error);
        return;
    }
    // The path changes only after the rename on disk succeeded, so later commands and the painted
    // name follow the real file. The picture is kept, since the contents are the same.
    m_path = target;
    setToolTip(Qt::convertFromPlainText(QDir::toNativeSeparators(target)));
    update();
}

void CThumbnailAndDescriptionWnd::DeleteFile()
{
    static const platform::MessageId imageDeleted = platform::registeredMessage(platform::messages::explorerPreview::ImageDeleted);
    auto &prompts = platform::Prompts::current();
    const QString name = QFileInfo(m_path).fileName();
    if (prompts.messageBox(QStringLiteral("Do you want to delete the file '%1'?").arg(name),
                           platform::Prompts::Buttons::YesNo, platform::Prompts::Icon::Question)
        != platform::Prompts::Button::Yes)
        return;
    QFile file(m_path);
    // On failure the parent is not told, so the tile stays with its file.
    if (!file.remove()) {
        prompts.messageBox(QStringLiteral("Failed to delete the file '%1'.\nCause: %2").arg(name, file.errorString()),
                           platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return;
    }
    platform::MessageHub::instance().send(parentHandle(), imageDeleted, qint64(0), handle());
}

// Messages get no action here; the handle serves to identify this window to the parent in
// "ImageDeleted".
qint64 CThumbnailAndDescriptionWnd::handleMessage(const platform::Message &)
{
    return 0;
}
