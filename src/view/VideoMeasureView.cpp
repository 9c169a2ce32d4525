/*
 * Connects the measuring view to Qt: events are translated into the base class's handlers, and the
 * base class's needs, such as cursors, menus, dialogs and popups, are met with widgets. Mouse and
 * key input is reduced to flags, points and key codes before it is passed on. Showing, hiding and
 * minimising come together in ReportShown, for which the view also watches its top-level window.
 * The overview window is created with the view and refreshed on resize, while the preview window
 * is created on demand and reused until it is closed.
 */
#include "view/VideoMeasureView.h"

#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"
#include "settings/LumaxisProperties.h"
#include "view/DisplayWarning.h"
#include "view/FullScreen.h"
#include "view/OverviewDlg.h"
#include "view/SetupFixedSizeROIDlg.h"
#include "view/VideoMeasureViewOleImageDataSource.h"

#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

namespace {

// The bitmap of the objective popups and how long they stay.
constexpr int IDB_OBJECTIVE = 10015;
constexpr int kPopupTime = 1500;

Qt::CursorShape cursorShape(int cursor)
{
    // Several tools share a Qt shape, and an unlisted value falls back to the arrow. The eraser
    // does not come here, as ApplyCursor draws it.
    switch (cursor) {
    case ImageViewModel::CursorSizeAll:
        return Qt::SizeAllCursor;
    case ImageViewModel::CursorWait:
        return Qt::WaitCursor;
    case ImageViewModel::CursorCrosshair:
    case ImageViewModel::CursorCross:
        return Qt::CrossCursor;
    case ImageViewModel::CursorHand:
        return Qt::OpenHandCursor;
    case ImageViewModel::CursorPipette:
    case ImageViewModel::CursorPencil:
    case ImageViewModel::CursorBucket:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

CVideoMeasureView::CVideoMeasureView(QWidget *parent)
    : CMeasureView(parent)
{
    // Without tracking, Qt would send move events only while a button is held down.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so the paint code must cover the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    m_overview = new COverviewDlg(this);
    m_overview->SetImage(GetImage());
}

CVideoMeasureView::~CVideoMeasureView()
{
    // The windows are deleted while this class's members still exist; a child left to the QWidget
    // destructor would go after them. Deleting null does nothing, so a preview that was never
    // opened needs no check.
    delete m_previewWindow.data();
    delete m_overview.data();
}

void CVideoMeasureView::UpdateOverview()
{
    if (!m_overview)
        return;
    // The image is handed over afresh at each update, so the overview does not hold on to the
    // pointer it got at construction.
    m_overview->SetImage(GetImage());
    m_overview->UpdateOverview();
}

void CVideoMeasureView::StartImageDrag()
{
    CVideoMeasureViewOleImageDataSource source(*this);
    // The flag is set just for the duration of the drag call. While it is set, the drag handlers
    // do not accept the view's own image as something to drop on it.
    SetSelfDrag(true);
    source.DoDragDrop(this);
    SetSelfDrag(false);
}

void CVideoMeasureView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Returning without accepting refuses the drag. Files and other addresses arrive as URLs, and
    // bitmaps as image data.
    if (IsSelfDrag() || !data || !(data->hasUrls() || data->hasImage()))
        return;
    event->acceptProposedAction();
}

void CVideoMeasureView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!IsSelfDrag())
        event->acceptProposedAction();
}

void CVideoMeasureView::dropEvent(QDropEvent *event)
{
    if (DropData(event->mimeData()))
        event->acceptProposedAction();
}

int CVideoMeasureView::ShowDisplayWarning()
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    const QString section = QStringLiteral("Annotations");
    const QString key = QStringLiteral("DisplayWarningDontShowAgain");
    // The function gives 1 only after the dialog was accepted; a warning suppressed earlier gives
    // 0, just like a cancelled one.
    if (profile.readInt(section, key, 0) != 0)
        return 0;
    CDisplayWarning dialog(this);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return 0;
    // The check box is honoured after OK only: with Cancel the function has already returned, so
    // the warning comes again next time.
    if (dialog.IsDontShowAgainChecked())
        profile.writeInt(section, key, 1);
    return 1;
}

unsigned CVideoMeasureView::mouseFlags(const QMouseEvent &event)
{
    // buttons() is the state after the event, so a release does not include the button let go:
    // releasing the left button with Shift held gives Shift alone. That is why the handlers choose
    // by button() instead.
    unsigned flags = 0;
    if (event.buttons() & Qt::LeftButton)
        flags |= LeftButton;
    if (event.buttons() & Qt::RightButton)
        flags |= RightButton;
    if (event.modifiers() & Qt::ShiftModifier)
        flags |= Shift;
    if (event.modifiers() & Qt::ControlModifier)
        flags |= Control;
    return flags;
}

void CVideoMeasureView::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(mouseFlags(*event), point);
    else if (event->button() == Qt::RightButton)
        HandleRButtonDown(mouseFlags(*event), point);
    event->accept();
}

void CVideoMeasureView::mouseMoveEvent(QMouseEvent *event)
{
    OnMouseMove(mouseFlags(*event), event->position().toPoint());
}

void CVideoMeasureView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(mouseFlags(*event), point);
    else if (event->button() == Qt::RightButton)
        HandleRButtonUp(mouseFlags(*event), point);
}

void CVideoMeasureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(mouseFlags(*event), point);
    else if (event->button() == Qt::RightButton)
        HandleRButtonDblClk(mouseFlags(*event), point);
}

void CVideoMeasureView::wheelEvent(QWheelEvent *event)
{
    // A purely horizontal turn has a vertical delta of 0 and does nothing, but it is still
    // accepted and so does not reach the parent.
    const int delta = event->angleDelta().y();
    if (delta != 0)
        OnMouseWheel(delta, event->position().toPoint());
    event->accept();
}

void CVideoMeasureView::keyPressEvent(QKeyEvent *event)
{
    // A bar-code reader types like a keyboard: its characters go to the main window's reader input
    // first; a key that belongs to a scan goes no further (a space in a code toggles nothing), any
    // other is handled as usual.
    const CLumaxisProperties *properties = GetAppProperties();
    if (properties && properties->m_BarCodeSettings.m_bUseBarCodeScanner) {
        if (auto *frame = services::MainFrameAs<services::IImageFrameServices>()) {
            bool taken = false;
            // The call stands before "|| taken" so that every character reaches the reader even
            // after one was taken. Keys without text, such as the arrows, skip the loop and are
            // handled as usual.
            for (const QChar character : event->text())
                taken = frame->OnBarCodeKey(character.unicode()) || taken;
            if (taken) {
                event->accept();
                return;
            }
        }
    }
    // A key the view passes on goes up to the main window.
    if (OnKeyDown(event->key(), event->isAutoRepeat()))
        event->ignore();
    else
        event->accept();
}

void CVideoMeasureView::keyReleaseEvent(QKeyEvent *event)
{
    // As in keyPressEvent, a true result means that the view does not keep the key, and ignoring
    // the event lets the parent have it.
    if (OnKeyUp(event->key()))
        event->ignore();
    else
        event->accept();
}

void CVideoMeasureView::resizeEvent(QResizeEvent *event)
{
    CMeasureView::resizeEvent(event);
    // The view takes in its new size before the overview is refreshed, since the overview is
    // updated from the view's state.
    ViewSizeChanged();
    UpdateOverview();
}

void CVideoMeasureView::showEvent(QShowEvent *event)
{
    CMeasureView::showEvent(event);
    // From the time it is shown the document knows its view.
    document();
    // Minimising changes the state of the top-level window and not of the view, so that window is
    // filtered. The view may have been moved to another window since the last show; the filter
    // then moves with it and the old window is released. A view that is its own window installs
    // none.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        if (m_watchedWindow != this)
            m_watchedWindow->installEventFilter(this);
    }
    ReportShown(isSeen());
}

void CVideoMeasureView::hideEvent(QHideEvent *event)
{
    CMeasureView::hideEvent(event);
    // Hidden, or its window minimised (a hide the window system sends).
    ReportShown(false);
}

bool CVideoMeasureView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter just observes: the event continues to the base class and on to the window.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        ReportShown(isSeen());
    return CMeasureView::eventFilter(watched, event);
}

bool CVideoMeasureView::isSeen() const
{
    // Qt still counts a widget as visible after the window system has hidden it by minimising, so
    // the window's state has to be checked as well.
    return isVisible() && !window()->isMinimized();
}

void CVideoMeasureView::Repaint(const QRect &clientArea, bool now)
{
    // An empty rectangle asks for the whole view. A rectangle that lies wholly outside becomes
    // empty after the intersection, and nothing is drawn for it.
    const QRect area = clientArea.isEmpty() ? rect() : clientArea.intersected(rect());
    if (area.isEmpty())
        return;
    // repaint() paints before it returns; update() merges requests until the event loop runs. A
    // hidden view takes the second path even when asked to paint now.
    if (now && isVisible())
        repaint(area);
    else
        update(area);
}

void CVideoMeasureView::ApplyCursor(int cursor)
{
    if (cursor != CursorEraser) {
        setCursor(cursorShape(cursor));
        return;
    }
    // The eraser shows the square it clears: black and white, so it shows on any image.
    const int side = GetEraserCursorSize();
    QPixmap square(side, side);
    square.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the cursor.
        QPainter painter(&square);
        painter.setPen(Qt::black);
        // A one-pixel outline reaches one pixel beyond the given width, hence side - 1. With a
        // side of 9 the black square covers 0 to 8 and the white one inside it 1 to 7.
        painter.drawRect(0, 0, side - 1, side - 1);
        // A side of 1 or 2 has no room for an inner square.
        if (side > 2) {
            painter.setPen(Qt::white);
            painter.drawRect(1, 1, side - 3, side - 3);
        }
    }
    // The hot spot is the middle of the square, so the cleared area is centred on the mouse: 4, 4
    // for a side of 9.
    setCursor(QCursor(square, side / 2, side / 2));
}

int CVideoMeasureView::RunExtraBitplanesMenu(int shownMask)
{
    std::array<int, 8> commands{};
    // The menu covers the upper eight planes, so entry 0 has the command offset 8 and entry 7 the
    // offset 15.
    for (int i = 0; i < 8; ++i)
        commands[std::size_t(i)] = ID_VIEW_BITPLANE_FIRST + 8 + i;
    return CSelectBitplaneCtrl::ShowExtraBitplanesMenu(shownMask, this, commands);
}

QRect CVideoMeasureView::ScreenToClient(const QRect &screen) const
{
    // Mapping moves the rectangle without scaling it, so the corner is mapped and the size is
    // kept.
    return QRect(mapFromGlobal(screen.topLeft()), screen.size());
}

QPoint CVideoMeasureView::ScreenToClient(const QPoint &screen) const
{
    return mapFromGlobal(screen);
}

QPoint CVideoMeasureView::CursorPosition() const
{
    return mapFromGlobal(QCursor::pos());
}

bool CVideoMeasureView::RunFixedSizeRoiDialog(FixedSizeRoiSettings &settings)
{
    CSetupFixedSizeROIDlg dialog(GetImage(), this);
    // The members must be set before the dialog runs, because it fills its controls from them when
    // it is shown.
    dialog.m_dROIWidth = settings.xSize;
    dialog.m_dROIHeight = settings.ySize;
    dialog.m_strROIUnit = settings.unit;
    dialog.m_nPositionMode = settings.type;
    // The dialog writes its own members while it is edited; returning here keeps those changes out
    // of the caller's settings.
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return false;
    settings.xSize = dialog.m_dROIWidth;
    settings.ySize = dialog.m_dROIHeight;
    settings.unit = dialog.m_strROIUnit;
    settings.type = dialog.m_nPositionMode;
    return true;
}

void CVideoMeasureView::RunFullScreen(const CImageInfo &image)
{
    // The dialog is given the address of the image, so the image must stay alive until runDialog
    // returns.
    CFullScreen dialog(&image, this);
    platform::Prompts::current().runDialog(dialog);
}

void CVideoMeasureView::ShowInfoPopup(const QString &text)
{
    // The popup deletes itself when its time is up.
    if (services::IFrameServices *frame = services::MainFrame())
        frame->ShowInfoWindow(text, IDB_OBJECTIVE, kPopupTime, this, services::IFrameServices::Centred,
                              services::IFrameServices::Centred);
}

void CVideoMeasureView::ShowContextMenu(const std::vector<ContextMenuEntry> &entries, const QPoint &client)
{
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself on closing; a local one would vanish at the end of this function.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ContextMenuEntry &entry : entries) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(platform::loadString(entry.stringId));
        action->setEnabled(entry.enabled);
        // The id is copied because the handler runs after this function has returned, when the
        // caller's entries may be gone.
        const int id = entry.commandId;
        // The chosen command takes the main window's command routing, as a menu item's would.
        connect(action, &QAction::triggered, this, [this, id] {
            // The window is looked up when the command is chosen. If it does not offer the main
            // window's services, the view handles the command itself.
            if (auto *frame = dynamic_cast<services::IMainFrameServices *>(window()))
                frame->ExecuteCommand(id);
            else
                onCommand(id);
        });
    }
    menu->popup(mapToGlobal(client));
}

void CVideoMeasureView::ShowPreviewWindow(const CImageInfo *image, const QRect &screenGeometry)
{
    if (!m_previewWindow)
        m_previewWindow = new CPreviewWnd(this);
    // The preview window keeps this pointer and paints from it later, so the caller must keep the
    // image alive until it is replaced or the window is closed.
    m_previewWindow->SetImage(image);
    m_previewWindow->setGeometry(screenGeometry);
    m_previewWindow->show();
    // show() does nothing for a window already open, so the update is what brings changed pixels
    // to the screen when the same image is passed again.
    m_previewWindow->update();
}

void CVideoMeasureView::ClosePreviewWindow()
{
    // Closing the preview destroys the window and its borrowed image pointer, but not the image.
    // With no preview open, null is deleted, which does nothing.
    delete m_previewWindow.data();
}
