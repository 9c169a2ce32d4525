/*
 * Shows the images of a list of cases as a scrolling grid of cells, from which the user selects,
 * opens or compares them. SetCases makes a cell for each permitted image with its keys alone; the
 * pictures are then read one per turn of the event loop, through scheduleLoading and loadNext.
 * Cells keep their places in content coordinates, and painting and hit testing apply the scroll
 * position. m_cells owns the thumbnail data, while m_selection and m_anchor hold plain pointers
 * into it, so a cell that goes must leave both.
 */
#include "cases/ImagePreviewWnd.h"

#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/imaging/OleImageDataSource.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

CImagePreviewWnd::CImagePreviewWnd()
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, moves arrive only while a button is held and the cursor would not change
    // over the cells.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole viewport itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    computeWheelStep();
}

CImagePreviewWnd::~CImagePreviewWnd() = default;

bool CImagePreviewWnd::CreatePane(QWidget *parent, int id)
{
    setParent(parent);
    setObjectName(QString::number(id));
    return true;
}

void CImagePreviewWnd::computeWheelStep()
{
    const int lines = QApplication::wheelScrollLines();
    // A wheel notch is 120 units, so 3 lines per notch make a step of 40 for each line. Zero lines
    // give a step of 0, on which OnMouseWheel does nothing.
    m_wheelStep = lines > 0 ? 120 / lines : 0;
}

namespace {

bool isSelectAll(const QKeyEvent &key)
{
    // Ctrl has only to be among the modifiers held, so Ctrl+Shift+A counts too.
    return key.key() == Qt::Key_A && (key.modifiers() & Qt::ControlModifier);
}

} // namespace

bool CImagePreviewWnd::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::StyleChange)
        computeWheelStep();
    // The main window's Ctrl+A (the arrow's settings) would take the key before it reaches the
    // preview: while the preview has the focus, the key is the preview's.
    if (event->type() == QEvent::ShortcutOverride && isSelectAll(*static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which
        // keyPressEvent then handles.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

// ---- Filling ----------------------------------------------------------------------------------------

void CImagePreviewWnd::SetCases(CDatabaseUI *database, const QList<CaseListItem> &cases, int cellWidth, int cellHeight)
{
    m_database = database;
    m_cellSize = QSize(cellWidth, cellHeight);
    ++m_generation; // pictures still being read belong to the cases shown before
    m_cells.clear();
    // The selection and the anchor point into the cells just destroyed, so they are emptied in the
    // same step, before anything can paint or look them up.
    m_selection.clear();
    m_anchor = nullptr;
    CFennixDatabase *inner = database ? database->GetDatabase() : nullptr;
    if (inner) {
        for (const CaseListItem &item : cases) {
            QList<CDatabaseImageInfo> images;
            // A case whose images cannot be listed is passed over; the other cases are still
            // shown.
            if (!inner->GetCaseImages(item.caseKey, images))
                continue;
            for (const CDatabaseImageInfo &image : std::as_const(images)) {
                // Withheld images and those the user may not see stay out of the preview.
                CImageSecurityInfo security;
                if (!inner->GetImageSecurityInfo(image.imageKey, security) || security.withheld)
                    continue;
                auto data = std::make_unique<CThumbnailData>();
                data->caseKey = item.caseKey;
                data->imageId = image.imageKey;
                data->imageIdentifier = image.identity;
                data->imageName = image.name;
                m_cells.push_back({std::move(data), QRect()});
            }
        }
    }
    LayoutCells();
    // Called directly, as no resize took place: the null event skips the base class and leaves the
    // layout and the scroll ranges to be worked out for the new cells.
    resizeEvent(nullptr);
    scheduleLoading();
}

int CImagePreviewWnd::PendingCount() const
{
    return int(std::count_if(m_cells.begin(), m_cells.end(), [](const Cell &cell) { return !cell.data->loaded; }));
}

void CImagePreviewWnd::scheduleLoading()
{
    // At most one turn is queued at a time; the flag is cleared when that turn runs.
    if (m_loadingScheduled || PendingCount() == 0)
        return;
    m_loadingScheduled = true;
    const quint64 generation = m_generation;
    QPointer<CImagePreviewWnd> self(this);
    // A timer of 0 fires when the event loop comes round again, so input and painting get their
    // turn between two pictures.
    QTimer::singleShot(0, this, [self, generation] {
        if (!self)
            return;
        self->m_loadingScheduled = false;
        if (generation != self->m_generation) {
            // While this outdated turn was waiting, the flag made the scheduleLoading call in
            // SetCases return at once. The new cells would never load unless loading were
            // scheduled again here.
            self->scheduleLoading();
            return;
        }
        if (self->loadNext())
            self->viewport()->update();
        self->scheduleLoading();
    });
}

// Reads the next waiting picture; false when none waited.
bool CImagePreviewWnd::loadNext()
{
    // Each call that finds a waiting cell either marks it loaded or removes it, so repeated calls
    // come to an end. True means that a cell was dealt with, not that it got a picture.
    auto pending = std::find_if(m_cells.begin(), m_cells.end(), [](const Cell &cell) { return !cell.data->loaded; });
    if (pending == m_cells.end())
        return false;
    CFennixDatabase *inner = m_database ? m_database->GetDatabase() : nullptr;
    CThumbnailData &data = *pending->data;
    CImageInfo preview;
    // Without an open database this branch is taken too, and the waiting cells are removed one by
    // one.
    if (!inner || !inner->LoadPreviewImage(data.imageId, preview)) {
        // An image whose preview cannot be read is left out.
        const CThumbnailData *gone = pending->data.get();
        // The pointer must leave the selection and the anchor before the erase below destroys what
        // it points to.
        m_selection.erase(gone);
        if (m_anchor == gone)
            m_anchor = nullptr;
        m_cells.erase(pending);
        // The cells behind the gap move up and the number of rows may fall, so the places come
        // first and the scroll ranges after them.
        LayoutCells();
        updateScrollRanges();
        return true;
    }
    // The stored data (calibration and the rest) goes with the picture, which keeps its own size.
    CImageInfo stored;
    CDatabaseImageInfo info;
    if (inner->GetImageInfo(data.imageId, stored, info))
        preview.CopyMetaData(stored);
    // An identifier carried by the picture itself replaces the one from the database list; a
    // double click passes it to ShowImage.
    if (!preview.GetImageID().isEmpty())
        data.imageIdentifier = preview.GetImageID();
    // The drawable picture is made before the next line moves the image away and leaves preview
    // without its content.
    data.picture = imageformats::PictureFromImage(preview);
    data.image = std::move(preview);
    data.loaded = true;
    return true;
}

// Loads everything that waits in one go, without the event loop. The number returned includes
// cells that were dropped because their preview could not be read.
int CImagePreviewWnd::LoadPendingThumbnails()
{
    int loaded = 0;
    while (loadNext())
        ++loaded;
    viewport()->update();
    return loaded;
}

// ---- Layout and scrolling ---------------------------------------------------------------------------

QList<QRect> CImagePreviewWnd::LayoutCells(const QSize &client, int scrollBarWidth, int scrollBarHeight, const QSize &cell,
                                           int count, int &rows)
{
    const int left = kMargin;
    const int top = kMargin;
    const int right = client.width() - scrollBarWidth;
    Q_UNUSED(scrollBarHeight);
    // The count of rows starts at 1, so an empty grid still reports one row.
    rows = 1;
    QList<QRect> rects;
    int x = left;
    int y = top;
    for (int i = 0; i < count; ++i) {
        rects << QRect(x, y, cell.width(), cell.height());
        x += cell.width() + kGap;
        // Wraps only when another cell follows, so a full last row adds no empty one: 6 cells at 3
        // across give 2 rows, not 3. The first cell of a row is placed without a check, so a
        // client narrower than a cell still gets one cell per row.
        if (i + 1 < count && x + cell.width() > right) {
            x = left;
            y += cell.height() + kGap;
            ++rows;
        }
    }
    return rects;
}

void CImagePreviewWnd::LayoutCells()
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Besides the places, this call sets m_rows, which updateScrollRanges reads; the layout
    // therefore has to run first.
    const QList<QRect> rects = LayoutCells(viewport()->size(), scrollBar, scrollBar, m_cellSize, int(m_cells.size()), m_rows);
    for (int i = 0; i < rects.size(); ++i)
        m_cells.at(std::size_t(i)).rect = rects.at(i);
}

void CImagePreviewWnd::updateScrollRanges()
{
    const int rowStep = m_cellSize.height() + kGap;
    const int columnStep = m_cellSize.width() + kGap;
    verticalScrollBar()->setPageStep(rowStep);
    verticalScrollBar()->setSingleStep(qMax(1, m_cellSize.height() / 3));
    // The range leaves space for one row more than there is, plus 12 pixels. With a row step of
    // 110, 4 rows and a viewport 300 high, the maximum is 110 * 5 + 12 - 300 = 262.
    verticalScrollBar()->setRange(0, qMax(0, rowStep * (m_rows + 1) + 12 - viewport()->height()));
    horizontalScrollBar()->setPageStep(columnStep);
    horizontalScrollBar()->setSingleStep(qMax(1, m_cellSize.width() / 3));
    // The content is taken as two columns wide whatever the layout gave, so there is sideways
    // scrolling only when the viewport is narrower than that.
    horizontalScrollBar()->setRange(0, qMax(0, 2 * (columnStep + kMargin) - viewport()->width()));
    viewport()->update();
}

void CImagePreviewWnd::resizeEvent(QResizeEvent *event)
{
    if (event)
        QAbstractScrollArea::resizeEvent(event);
    LayoutCells();
    updateScrollRanges();
}

void CImagePreviewWnd::ScrollLines(int lines)
{
    // A line is a third of a cell: 40 pixels for a cell 120 high. The scroll bar clamps the result
    // to its range.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + lines * (m_cellSize.height() / 3));
}

void CImagePreviewWnd::OnMouseWheel(int delta)
{
    if (m_wheelStep <= 0)
        return;
    // Fine wheels send less than a notch at a time, so what is left over is kept. With a step of
    // 40, a delta of 30 scrolls nothing; a second 30 makes 60, which scrolls one line up and keeps
    // 20.
    m_wheelRemainder += delta;
    while (m_wheelRemainder >= m_wheelStep) {
        ScrollLines(-1);
        m_wheelRemainder -= m_wheelStep;
    }
    while (m_wheelRemainder <= -m_wheelStep) {
        ScrollLines(1);
        m_wheelRemainder += m_wheelStep;
    }
}

void CImagePreviewWnd::wheelEvent(QWheelEvent *event)
{
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

void CImagePreviewWnd::keyPressEvent(QKeyEvent *event)
{
    if (isSelectAll(*event)) {
        OnSelectAll();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_PageUp:
        bar->setValue(bar->value() - bar->pageStep());
        break;
    case Qt::Key_PageDown:
        bar->setValue(bar->value() + bar->pageStep());
        break;
    case Qt::Key_Home:
        bar->setValue(bar->minimum());
        break;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        break;
    case Qt::Key_Up:
        ScrollLines(-1);
        break;
    case Qt::Key_Down:
        ScrollLines(1);
        break;
    default:
        // Other keys, the left and right arrows among them, are left to the base class.
        QAbstractScrollArea::keyPressEvent(event);
        break;
    }
}

// ---- Painting ---------------------------------------------------------------------------------------

void CImagePreviewWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    if (m_cells.empty()) {
        painter.setPen(Qt::black);
        painter.drawText(viewport()->rect().adjusted(5, 5, -5, -5), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("No images to show."));
        return;
    }
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Cell &cell : m_cells) {
        // From content to viewport coordinates, the reverse of toContent; both must use the same
        // scroll values, or clicks would miss the cells as drawn.
        const QRect rect = cell.rect.translated(-scroll);
        if (!rect.intersects(viewport()->rect()))
            continue;
        const bool selected = m_selection.count(cell.data.get()) > 0;
        painter.setPen(selected ? QPen(palette().color(QPalette::Highlight), 2) : QPen(QColor(212, 208, 200), 1));
        painter.setBrush(Qt::white);
        // An outline covers one pixel more than the rectangle's width and height, so it is drawn
        // one smaller to stay within the cell.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        const QImage &picture = cell.data->picture;
        // A picture not yet read is null: the cell shows its frame until loadNext fills it.
        if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
            continue;
        const QRect inner = rect.adjusted(2, 2, -2, -2);
        // The smaller ratio makes both sides fit. A picture of 800 by 400 in an inner area of 200
        // by 150 has the ratios 0.25 and 0.375, so it is drawn 200 by 100, centred with 25 pixels
        // above and below.
        const double scale = std::min(double(inner.width()) / picture.width(), double(inner.height()) / picture.height());
        // Smaller pictures are drawn at their own size, never enlarged.
        const QSize size = scale < 1.0 ? QSize(int(picture.width() * scale), int(picture.height() * scale)) : picture.size();
        const QRect target(inner.left() + (inner.width() - size.width()) / 2, inner.top() + (inner.height() - size.height()) / 2,
                           size.width(), size.height());
        painter.drawImage(target, picture);
    }
}

// ---- Selection --------------------------------------------------------------------------------------

QPoint CImagePreviewWnd::toContent(const QPoint &viewportPoint) const
{
    return viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Takes viewport coordinates and returns the index of the cell, or -1 in a gap or margin.
int CImagePreviewWnd::HitTest(const QPoint &viewportPoint) const
{
    const QPoint point = toContent(viewportPoint);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells.at(i).rect.contains(point))
            return int(i);
    }
    return -1;
}

int CImagePreviewWnd::indexOf(const CThumbnailData *data) const
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells.at(i).data.get() == data)
            return int(i);
    }
    return -1;
}

bool CImagePreviewWnd::IsSelected(int index) const
{
    return index >= 0 && index < int(m_cells.size()) && m_selection.count(m_cells.at(std::size_t(index)).data.get()) > 0;
}

// A plain click selects the cell alone, Ctrl toggles it, Shift selects the range from the anchor,
// and Shift with Ctrl adds that range to the selection. A click beside the cells clears the
// selection unless Shift or Ctrl is held.
void CImagePreviewWnd::OnLButtonDown(const QPoint &point, bool shift, bool ctrl)
{
    setFocus();
    const CThumbnailData *previousAnchor = m_anchor;
    // Without Shift the cell hit becomes the new anchor below; with Shift the old one stays, so a
    // range can be drawn again from the same start. With anchor 5, Shift-clicking 2 selects 2 to
    // 5, and Shift-clicking 7 next selects 5 to 7.
    if (!shift)
        m_anchor = nullptr;
    const int hit = HitTest(point);
    const CThumbnailData *hitData = hit >= 0 ? m_cells.at(std::size_t(hit)).data.get() : nullptr;
    if (hitData && !m_anchor)
        m_anchor = hitData;
    if (!hitData) {
        // A click that hits nothing leaves the anchor as it was.
        m_anchor = previousAnchor;
        if (!shift && !ctrl)
            m_selection.clear();
    } else if (!shift) {
        if (ctrl) {
            if (m_selection.count(hitData)) {
                m_selection.erase(hitData);
                // A cell just taken out of the selection does not become the anchor, so the
                // earlier one is put back.
                m_anchor = previousAnchor;
            } else {
                m_selection.insert(hitData);
            }
        } else {
            m_selection = {hitData};
        }
    } else {
        if (!ctrl)
            m_selection.clear();
        const int anchor = indexOf(m_anchor);
        const int from = std::min(anchor, hit);
        const int to = std::max(anchor, hit);
        // An anchor that is not among the cells has index -1; the range then begins at the first
        // cell.
        for (int i = std::max(0, from); i <= to; ++i)
            m_selection.insert(m_cells.at(std::size_t(i)).data.get());
    }
    viewport()->update();
}

void CImagePreviewWnd::OnRButtonDown(const QPoint &point, bool shift, bool ctrl)
{
    setFocus();
    const int hit = HitTest(point);
    if (hit < 0) {
        if (!shift && !ctrl)
            m_selection.clear();
    } else {
        const CThumbnailData *hitData = m_cells.at(std::size_t(hit)).data.get();
        // A right click on a selected cell keeps the whole selection, so that the menu applies to
        // all of it. On an unselected cell it selects that one alone, or adds it when Ctrl is
        // held, and then the anchor stays where it was.
        if (!m_selection.count(hitData) && !ctrl) {
            m_selection = {hitData};
            m_anchor = hitData;
        } else {
            m_selection.insert(hitData);
        }
    }
    viewport()->update();
}

void CImagePreviewWnd::OnSelectAll()
{
    const std::size_t before = m_selection.size();
    for (const Cell &cell : m_cells)
        m_selection.insert(cell.data.get());
    // Gives a later Shift click or the menu key a cell to start from when none was clicked before.
    if (!m_anchor && !m_cells.empty())
        m_anchor = m_cells.front().data.get();
    if (m_selection.size() != before)
        viewport()->update();
}

// The pointers belong to m_cells and are valid only until SetCases replaces the cells or loadNext
// drops one.
QList<const CThumbnailData *> CImagePreviewWnd::GetSelectedThumbnails() const
{
    // In display order, as the operator sees them (and as they are compared).
    QList<const CThumbnailData *> selected;
    for (const Cell &cell : m_cells) {
        if (m_selection.count(cell.data.get()))
            selected << cell.data.get();
    }
    return selected;
}

int CImagePreviewWnd::GetSelectedImages(QList<int> &imageKeys)
{
    // Whatever the caller's list held is discarded; the keys follow in display order.
    imageKeys.clear();
    for (const CThumbnailData *data : GetSelectedThumbnails())
        imageKeys << data->imageId;
    return int(imageKeys.size());
}

// ---- Mouse ------------------------------------------------------------------------------------------

void CImagePreviewWnd::mousePressEvent(QMouseEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint(), shift, ctrl);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(event->position().toPoint(), shift, ctrl);
}

void CImagePreviewWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press of the pair has already gone through mousePressEvent, so the cell's
    // selection was settled there.
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(event->position().toPoint());
}

void CImagePreviewWnd::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(HitTest(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool CImagePreviewWnd::OnLButtonDblClk(const QPoint &point)
{
    const int hit = HitTest(point);
    if (hit < 0 || !m_database)
        return false;
    const CThumbnailData &data = *m_cells.at(std::size_t(hit)).data;
    // The image is shown only in a case that opened; a refusal is reported, not passed over.
    const CRetCode opened = m_database->OpenCase(data.caseKey, window());
    if (!opened) {
        CDatabaseUI::ShowFailure(opened, QStringLiteral("The case could not be opened."));
        return false;
    }
    // Relies on the case opened just above, and finds the image in it by its identifier rather
    // than by its database key.
    const CRetCode shown = m_database->ShowImage(data.caseKey, data.imageIdentifier);
    if (!shown) {
        CDatabaseUI::ShowFailure(shown, QStringLiteral("The image could not be shown."));
        return false;
    }
    return true;
}

// Opens the menu and returns at once, without waiting for a choice. Null means that no menu was
// opened: the mouse was over no cell, or the keyboard asked while there was no anchor.
QMenu *CImagePreviewWnd::OnContextMenu(const QPoint &point, bool fromKeyboard)
{
    QPoint at;
    if (fromKeyboard) {
        const int anchor = indexOf(m_anchor);
        if (anchor < 0)
            return nullptr;
        // toContent of the origin is the scroll offset itself, so its negative brings the cell's
        // place back to viewport coordinates.
        const QRect rect = m_cells.at(std::size_t(anchor)).rect.translated(-toContent(QPoint()));
        at = viewport()->mapToGlobal(QPoint(rect.left() + rect.height() / 2, rect.top() + rect.height() / 2));
    } else {
        if (HitTest(point) < 0)
            return nullptr;
        at = viewport()->mapToGlobal(point);
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("casePreviewMenu"));
    // The menu deletes itself when it closes, so the returned pointer must not be kept beyond
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *compare = menu->addAction(platform::loadString(100000 + ID_CASE_COMPARE_SELECTED_IMAGES));
    compare->setData(ID_CASE_COMPARE_SELECTED_IMAGES);
    // A comparison needs at least two images; with fewer the entry is shown but disabled.
    compare->setEnabled(m_selection.size() >= 2);
    connect(compare, &QAction::triggered, this, [this] {
        // Posted rather than sent, so the menu can finish handling the click before the main
        // window runs the command.
        if (!m_mainWindow.isNull())
            casepanes::PostCommand(m_mainWindow, ID_CASE_COMPARE_SELECTED_IMAGES);
    });
    menu->popup(at);
    return menu;
}

void CImagePreviewWnd::contextMenuEvent(QContextMenuEvent *event)
{
    OnContextMenu(event->pos(), event->reason() == QContextMenuEvent::Keyboard);
}
