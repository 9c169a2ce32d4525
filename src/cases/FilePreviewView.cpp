/*
 * Shows the image files of one folder as a grid of thumbnail windows and lays the grid out again
 * when it is scrolled, zoomed, resized or changed. ShowFolder replaces the thumbnails, a drop
 * appends one and a message about a deleted image removes one; all three then call UpdateLayout,
 * which derives the places from m_thumbnailSize, the widget size and the scroll bar. New
 * thumbnails are placed before their loading starts. The scroll bar counts rows, not pixels, and
 * the thumbnail size is kept in the profile store from one view to the next.
 */
#include "cases/FilePreviewView.h"

#include "libs/imaging/widgets/ThumbnailAndDescriptionWnd.h"
#include "libs/util/ErrorMessage.h"
#include "libs/util/FileNames.h"
#include "libs/util/RetCode.h"
#include "libs/util/SettingsValues.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/WaitCursor.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>

namespace {

const QString kPreviewSection = QStringLiteral("FilePreview");
const QString kSizeKey = QStringLiteral("ThumbnailSize");
constexpr int kDefaultSize = 120;
// A size read from the profile may go down to 40, while zooming out stops at 60; both share the
// upper bound of 400.
constexpr int kSmallestStored = 40;
constexpr int kSmallestZoom = 60;
constexpr int kLargestZoom = 400;
constexpr int kZoomStep = 20;
// Room left for the scroll bar at the right edge.
constexpr int kScrollBarRoom = 27;

// The extensions shown, in the order their files are listed: all JPEG files named .jpg, then
// those named .jpeg, then the TIFF files.
const QList<QStringList> &imagePatterns()
{
    static const QList<QStringList> patterns = {{QStringLiteral("jpg")},
                                                {QStringLiteral("jpeg")},
                                                {QStringLiteral("tif"), QStringLiteral("tiff")}};
    return patterns;
}

} // namespace

CFilePreviewView::CFilePreviewView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FilePreviewView"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    // The stored value is clamped because the width derived from it is a divisor in
    // GetColumnCount: a size of zero would divide by zero.
    const int stored = platform::ProfileStore::instance().readInt(kPreviewSection, kSizeKey, kDefaultSize);
    m_thumbnailSize = std::clamp(stored, kSmallestStored, kLargestZoom);

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    // One unit of the scroll bar is one row of thumbnails, so both steps move by a single row.
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setPageStep(1);
    m_scrollBar->setRange(0, 0);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] { UpdateLayout(); });
}

CFilePreviewView::~CFilePreviewView()
{
    releaseHandle();
    if (!m_thumbnails.empty())
        m_thumbnails.front()->CancelLoading();
    platform::ProfileStore::instance().writeInt(kPreviewSection, kSizeKey, m_thumbnailSize);
}

int CFilePreviewView::GetThumbnailWidth() const
{
    // Cells are 4:3 in whole pixels: a size of 120 gives 160 by 120.
    return (4 * m_thumbnailSize) / 3;
}

int CFilePreviewView::GetThumbnailHeight() const
{
    return m_thumbnailSize;
}

int CFilePreviewView::GetColumnCount() const
{
    // At size 120 a view 600 wide has (600 - 27) / 160 = 3 columns. A view narrower than one
    // thumbnail gives zero or less, which the next line raises to 1, so callers may divide by the
    // result.
    const int columns = (width() - kScrollBarRoom) / GetThumbnailWidth();
    return columns < 2 ? 1 : columns;
}

int CFilePreviewView::GetRowCount() const
{
    const int count = int(m_thumbnails.size());
    const int columns = GetColumnCount();
    // Rounds up, so a part-filled last row counts: 7 thumbnails in 3 columns make (7 + 2) / 3 = 3
    // rows. An empty view still reports 1 row.
    const int rows = std::min((count + columns - 1) / columns, count);
    return rows < 2 ? 1 : rows;
}

int CFilePreviewView::GetFullyVisibleRowCount() const
{
    // Counts whole rows only: a height of 500 at size 120 holds 4, and the 20 pixels left over do
    // not count. The result is never more than the rows there are and never less than 1, so the
    // difference taken in UpdateLayout cannot be negative.
    const int rows = std::min(height() / GetThumbnailHeight(), GetRowCount());
    return rows < 2 ? 1 : rows;
}

CThumbnailAndDescriptionWnd *CFilePreviewView::AddThumbnail(const QString &path)
{
    CThumbnailAndDescriptionWnd *thumbnail = CThumbnailAndDescriptionWnd::Create(path, this);
    // The vector order is the display order, so a file added later appears at the end of the grid.
    if (thumbnail)
        m_thumbnails.push_back(thumbnail);
    return thumbnail;
}

void CFilePreviewView::removeThumbnails()
{
    // The member is emptied before the first window is deleted, so a layout run during the
    // deletions finds no pointer to a window already gone.
    std::vector<CThumbnailAndDescriptionWnd *> thumbnails;
    thumbnails.swap(m_thumbnails);
    for (CThumbnailAndDescriptionWnd *thumbnail : thumbnails)
        delete thumbnail;
}

void CFilePreviewView::ShowFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    m_folder = folder;
    // The explorer keeps the view out of sight until it has a folder to show.
    if (isHidden())
        show();
    if (!m_thumbnails.empty())
        m_thumbnails.front()->CancelLoading();
    removeThumbnails();

    // One listing, sorted by name as the system lists a folder, then one pass per extension.
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    // The outer loop over the extensions sets the order: a.tif, b.jpeg and c.jpg are shown as
    // c.jpg, b.jpeg, a.tif. The case of the suffix does not matter, and since no extension is in
    // two groups, no file is added twice.
    for (const QStringList &extensions : imagePatterns()) {
        for (const QFileInfo &file : files) {
            if (extensions.contains(file.suffix(), Qt::CaseInsensitive))
                AddThumbnail(file.filePath());
        }
    }
    // A new folder is shown from its top.
    const QSignalBlocker blocker(m_scrollBar);
    // With signals blocked, going back to the top does not start a layout of its own; the call
    // below does it once for the new set.
    m_scrollBar->setValue(0);
    UpdateLayout();
    for (CThumbnailAndDescriptionWnd *thumbnail : m_thumbnails)
        thumbnail->StartLoading();
}

void CFilePreviewView::UpdateLayout()
{
    const int thumbnailWidth = GetThumbnailWidth();
    const int thumbnailHeight = GetThumbnailHeight();
    const int columns = GetColumnCount();
    const int hidden = GetRowCount() - GetFullyVisibleRowCount();
    {
        // A smaller range can pull the value down and emit valueChanged, which is connected to
        // this very method; the blocker prevents that nested layout.
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setRange(0, std::max(hidden, 0));
    }
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollBar);
    m_scrollBar->setGeometry(width() - extent, 0, extent, height());
    m_scrollBar->setVisible(hidden > 0);
    // Read only after setRange, which has clamped the value: when zooming out or a deletion leaves
    // fewer rows, the old position could lie past the end.
    const int position = m_scrollBar->value();

    // Windows out of sight are placed but stay hidden: a large folder costs no drawing and no
    // window events for what cannot be seen.
    const QRect client = rect();
    for (std::size_t i = 0; i < m_thumbnails.size(); ++i) {
        const int index = int(i);
        // With 3 columns of 160 by 120 and position 1, index 7 falls in column 1 of row 2 and is
        // placed at x 160, y 120. Rows above the position get a negative y.
        const QRect place(thumbnailWidth * (index % columns), (index / columns - position) * thumbnailHeight,
                          thumbnailWidth, thumbnailHeight);
        m_thumbnails[i]->setGeometry(place);
        m_thumbnails[i]->setVisible(place.intersects(client));
    }
    // What came into view loads first: its windows go to the front of the queue, the first last.
    const int first = position * columns;
    // One row beyond the fully visible ones is included, as it may show in part: with 4 full rows,
    // 3 columns and position 0, the indexes up to 14 are moved forward, or fewer when the folder
    // holds less.
    const int last = std::min(int(m_thumbnails.size()), (position + GetFullyVisibleRowCount() + 1) * columns);
    for (int i = last - 1; i >= first; --i)
        m_thumbnails[std::size_t(i)]->PrioritiseLoading();
}

void CFilePreviewView::redrawNow()
{
    update();
    // Unlike update, repaint paints before it returns, so the step is drawn before the next wheel
    // event is handled.
    repaint();
}

bool CFilePreviewView::OnWheelStep(int delta, bool keyOrButtonHeld)
{
    if (!keyOrButtonHeld) {
        const int before = m_scrollBar->value();
        // The scroll bar clamps the value to its range, so at either end it stays as it was and
        // the step reports no change.
        m_scrollBar->setValue(delta < 0 ? before + 1 : before - 1);
        if (m_scrollBar->value() == before)
            return false;
    } else {
        // Zooming moves in steps of 20 between 60 and 400: from 390 a step up gives 400, and the
        // next one returns false without a new layout.
        const int size = delta < 0 ? std::max(kSmallestZoom, m_thumbnailSize - kZoomStep)
                                   : std::min(kLargestZoom, m_thumbnailSize + kZoomStep);
        if (size == m_thumbnailSize)
            return false;
        m_thumbnailSize = size;
    }
    UpdateLayout();
    redrawNow();
    return true;
}

void CFilePreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UpdateLayout();
}

void CFilePreviewView::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    // The horizontal angle stands in when the vertical one is zero, as some platforms turn the
    // wheel sideways while a modifier key is held. Only the sign is used later, so one event is
    // one step however large its angle.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    const bool held = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) || event->buttons() != Qt::NoButton;
    OnWheelStep(delta, held);
    event->accept();
}

Qt::DropAction CFilePreviewView::DropEffect(Qt::KeyboardModifiers modifiers)
{
    return modifiers & Qt::ShiftModifier ? Qt::CopyAction : Qt::MoveAction;
}

void CFilePreviewView::dragEnterEvent(QDragEnterEvent *event)
{
    // The drag is accepted whatever it carries; whether there is an image to save is decided at
    // the drop.
    m_dropTarget.Examine(event->mimeData());
    event->setDropAction(DropEffect(event->modifiers()));
    event->accept();
}

void CFilePreviewView::dragMoveEvent(QDragMoveEvent *event)
{
    // The effect is worked out again on each move, so pressing or releasing Shift during the drag
    // changes it.
    event->setDropAction(DropEffect(event->modifiers()));
    event->accept();
}

void CFilePreviewView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropTarget.ForgetImage();
    QWidget::dragLeaveEvent(event);
}

void CFilePreviewView::dropEvent(QDropEvent *event)
{
    const Qt::DropAction effect = DropEffect(event->modifiers());
    if (OnDrop(event->mimeData())) {
        event->setDropAction(effect);
        event->accept();
    } else {
        // An ignored drop tells the source that nothing was taken, so a source that offered a move
        // keeps its data.
        event->ignore();
    }
}

bool CFilePreviewView::OnDrop(const QMimeData *data)
{
    platform::WaitCursor wait;
    auto &prompts = platform::Prompts::current();
    if (m_folder.isEmpty()) {
        prompts.messageBox(QStringLiteral("You need to select a folder first!"));
        m_dropTarget.ResetFileNameListInfo();
        m_dropTarget.ForgetImage();
        return false;
    }
    // The data is examined here again, so the drop does not rely on an earlier dragEnterEvent.
    m_dropTarget.Examine(data);
    CImageInfo *image = m_dropTarget.GetImage();
    if (!image) {
        // Files dragged from a file browser are not copied.
        m_dropTarget.ResetFileNameListInfo();
        return false;
    }

    // The name is reserved by creating the file, so the save can never replace a file that appeared
    // under the same name meanwhile; a name taken in between moves on to the next.
    QString path;
    // Starting with EEXIST lets the loop run its first turn. It ends on 0, when the name is
    // reserved, on any other error, which a new name would not cure, or after 100 taken names,
    // when EEXIST remains and is reported.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const QString name = GetNextImageFileName(m_folder);
        if (name.isEmpty()) {
            error = ENOENT;
            break;
        }
        path = QDir(m_folder).filePath(name);
        error = CreateNewEmptyFile(path);
    }
    // Stands as the result when no file could be reserved; once one was, the outcome of the save
    // replaces it.
    CRetCode saved = CRetCode::Failure(GetFormatedErrorMessage(error));
    if (error == 0) {
        const int quality = settingsvalues::configInt(QStringLiteral("JPEG"), QStringLiteral("FILECOMPRESSION"), 90, 1, 100);
        saved = image->SaveImage(path, quality, 1);
        // Removes the empty or part-written file that held the name, or it would turn up as an
        // image the next time the folder is shown.
        if (!saved)
            QFile::remove(path);
    }
    if (!saved) {
        prompts.messageBox(QStringLiteral("Failed to save '%1' image! Cause:%2")
                               .arg(QDir::toNativeSeparators(path.isEmpty() ? m_folder : path), saved.GetMessage()));
        return false;
    }
    CThumbnailAndDescriptionWnd *thumbnail = AddThumbnail(path);
    // The image pointer came from the drop target, so it is forgotten only after the save has used
    // it.
    m_dropTarget.ForgetImage();
    UpdateLayout();
    // Placed first: the picture is loaded at the size of its place.
    if (thumbnail)
        thumbnail->StartLoading();
    m_dropTarget.ResetFileNameListInfo();
    return true;
}

qint64 CFilePreviewView::handleMessage(const platform::Message &message)
{
    static const platform::MessageId imageDeleted = platform::registeredMessage(platform::messages::explorerPreview::ImageDeleted);
    static const platform::MessageId openImage = platform::registeredMessage(platform::messages::imageFrame::OpenImage);
    if (message.id == imageDeleted) {
        // The message names the thumbnail by its window handle; a handle that matches none in the
        // grid changes nothing.
        const platform::WindowHandle deleted = message.lParam.toWindow();
        const auto found = std::find_if(m_thumbnails.begin(), m_thumbnails.end(),
                                        [deleted](CThumbnailAndDescriptionWnd *t) { return t->handle() == deleted; });
        if (found != m_thumbnails.end()) {
            CThumbnailAndDescriptionWnd *thumbnail = *found;
            // Taken out of the vector before the layout runs, so UpdateLayout neither places nor
            // shows the window that is about to go.
            m_thumbnails.erase(found);
            // The window is still inside the command that sent this; it goes once that returns.
            thumbnail->hide();
            thumbnail->deleteLater();
            UpdateLayout();
            redrawNow();
        }
        return 0;
    }
    if (message.id == openImage) {
        // Only wParam is passed on, unchanged, and lParam is set to 0. The main window is the one
        // given to SetMainWindow.
        platform::MessageHub::instance().send(m_mainWindow, openImage, message.wParam, qint64(0));
        return 0;
    }
    return 0;
}
