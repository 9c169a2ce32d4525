/*
 * Shows the rows of a step list as a table and turns clicks, keys, menu choices and drops into
 * calls on that list, which keeps the steps. The cells store no text: each asks the list when it
 * is read, so after a change a repaint is enough, and a delegate paints the Parameters column with
 * coloured bitplane boxes. Signals from the list refresh rows, icons and bitplane names, while the
 * table's selection is passed back to the list. A comment is typed into a line edit laid over its
 * cell and tied to the step; it must be committed before rows are rebuilt or moved.
 */
#include "routine/editor/CommandListWnd.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ColorRef.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/CmdObjectDataSource.h"
#include "routine/commands/StepServices.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/StepDrag.h"
#include "routine/editor/StepIcons.h"
#include "settings/BitplaneSettings.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kMinCommentsWidth = 80;

// A cell that shows what its row of the list holds when it is drawn: its text is the list's row text,
// read from the step each time, so no text of the cell can lag behind the step's values.
class StepCell : public QTableWidgetItem
{
public:
    // The cell keeps a reference to the list, so the list has to outlive the table.
    StepCell(const CCommandListCtrl &list, int row, int column)
        : QTableWidgetItem(UserType)
        , m_list(list)
        , m_row(row)
        , m_column(column)
    {
    }

    void setRow(int row) { m_row = row; }

    QVariant data(int role) const override
    {
        // The other roles, such as the icon and the text colour that refreshStates sets, are
        // stored in the base item.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_list.GetRowText(m_row, m_column);
        return QTableWidgetItem::data(role);
    }

private:
    const CCommandListCtrl &m_list;
    int m_row;
    int m_column;
};

// Draws the Command column's block shade, the running step and the Parameters cells with their
// bitplane boxes.
class StepListDelegate : public QStyledItemDelegate
{
public:
    // The window is the delegate's Qt parent and so deletes it; setItemDelegate alone would not
    // take ownership.
    explicit StepListDelegate(CCommandListWnd &window)
        : QStyledItemDelegate(&window)
        , m_window(window)
    {
    }

    // The background goes in first and the cell is painted over it. On the running row the
    // highlight fills every column and takes precedence over the block shade, which appears in the
    // Command column only. The end row has no step, so its Parameters cell is painted the standard
    // way.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CCommandListCtrl &list = m_window.GetList();
        const int row = index.row();
        // The step a run is at stands out while the list is disabled for the run.
        if (list.IsRunning() && row == list.GetCurrentStep())
            painter->fillRect(option.rect, QColor(255, 240, 160));
        else if (index.column() == CCommandListCtrl::ColumnCommand && m_window.IsInFieldBlock(row))
            painter->fillRect(option.rect, CCommandListWnd::BlockColour());
        if (index.column() != CCommandListCtrl::ColumnParameters || !list.GetStepAt(row)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        paintParameters(painter, option, index);
    }

private:
    void paintParameters(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        const bool enabled = m_window.isEnabled();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const bool focused = selected && m_window.hasFocus();
        const QPalette &palette = option.palette;
        QColor textColour = palette.color(QPalette::Text);
        // The window is disabled during a run, so the grey fill below would cover the highlight
        // that paint has just drawn. The running row therefore skips that fill.
        const bool runningHere =
            m_window.GetList().IsRunning() && index.row() == m_window.GetList().GetCurrentStep();
        if (!enabled) {
            if (!runningHere)
                painter->fillRect(option.rect, palette.color(QPalette::Button));
            textColour = palette.color(QPalette::Disabled, QPalette::Text);
        } else if (focused) {
            painter->fillRect(option.rect, palette.color(QPalette::Highlight));
            textColour = palette.color(QPalette::HighlightedText);
        } else if (selected) {
            painter->fillRect(option.rect, palette.color(QPalette::Button));
        } else {
            painter->fillRect(option.rect, palette.color(QPalette::Base));
        }

        painter->save();
        // Text wider than the column is cut at the cell's edge. The matching restore gives the
        // clip, font, pen and brush back before the next cell is painted.
        painter->setClipRect(option.rect);
        painter->setFont(option.font);
        const QFontMetrics metrics(option.font);
        const int lineHeight = metrics.height();
        // Centres the line vertically: in a row 30 pixels high with a 16 pixel line, the text
        // starts 7 pixels below the top. The left margin is the width of one letter in the current
        // font, so it scales with the font.
        const int top = option.rect.top() + (option.rect.height() - lineHeight) / 2;
        int x = option.rect.left() + metrics.horizontalAdvance(QLatin1Char('D'));
        const QString text = index.data(Qt::DisplayRole).toString();
        for (const parametertext::Run &run : parametertext::Split(text, m_window.BitplaneDisplayNames())) {
            const int width = metrics.horizontalAdvance(run.text);
            // Split marks plain text with bitplane -1; any other value is an index into the
            // display names and selects the box colour.
            if (run.bitplane < 0) {
                painter->setPen(textColour);
                painter->drawText(QRect(x, top, width + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, run.text);
                x += width;
                continue;
            }
            const QColor box = parametertext::BoxColour(run.bitplane);
            // The box starts one pixel right of x and x then moves on by the width plus one, so
            // the following run begins just behind the box's right edge.
            const QRect boxRect(x + 1, top + 1, width, lineHeight - 1);
            painter->setPen(QPen(box, 1));
            painter->setBrush(box);
            painter->drawRoundedRect(boxRect, 2, 2);
            painter->setPen(parametertext::BoxTextColour(box));
            painter->drawText(boxRect, Qt::AlignCenter, run.text);
            x += width + 1;
        }
        painter->restore();
    }

    CCommandListWnd &m_window;
};

} // namespace

namespace parametertext {

// Cuts the text into plain runs and boxed runs; only the part of a name from its last "(" on is
// boxed. With "Red (2)" as name 2, "Area in Red (2) now" is found at 8 and its box starts at 12,
// giving "Area in Red " as plain text, " 2 " as a box for bitplane 2 and " now" as plain text. An
// empty text gives no runs.
std::vector<Run> Split(const QString &text, const QStringList &displayNames)
{
    std::vector<Run> runs;
    QString rest = text;
    QString plain;
    while (!rest.isEmpty()) {
        // The name found first; at one place the higher bitplane wins.
        int found = -1;
        qsizetype at = -1;
        for (int i = 0; i < displayNames.size(); ++i) {
            const QString &name = displayNames.at(i);
            // An empty name would be found at position 0 and use up no text, so the outer loop
            // would never end. Skipping it here, rather than removing it from the list, keeps the
            // other names at their bitplane index.
            if (name.isEmpty())
                continue;
            const qsizetype position = rest.indexOf(name);
            if (position >= 0 && (at < 0 || position <= at)) {
                found = i;
                at = position;
            }
        }
        if (found < 0)
            break;
        const QString &name = displayNames.at(found);
        // Without a "(" the result is -1, which the maximum turns into 0, so the whole name goes
        // into the box.
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        const qsizetype boxStart = at + std::max<qsizetype>(open, 0);
        QString boxText = name.mid(std::max<qsizetype>(open, 0));
        // Brackets become spaces instead of being dropped, which leaves some room on either side
        // of the text in the box.
        boxText.replace(QLatin1Char('('), QLatin1Char(' ')).replace(QLatin1Char(')'), QLatin1Char(' '));
        plain += rest.left(boxStart);
        if (!plain.isEmpty())
            runs.push_back({plain, -1});
        plain.clear();
        runs.push_back({boxText, found});
        // Continues behind the whole name, so no part of a name already found can match again.
        rest = rest.mid(at + name.size());
    }
    plain += rest;
    if (!plain.isEmpty())
        runs.push_back({plain, -1});
    return runs;
}

QColor BoxColour(int bitplane)
{
    // A COLORREF has red in its lowest byte, unlike Qt's colour values, so the channels are taken
    // out one by one. The argument is a bitplane index; the -1 of a plain run must not be passed.
    const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(CBitplaneBuffer::GetBitplaneFromIndex(bitplane));
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

QColor BoxTextColour(const QColor &box)
{
    // The match is exact: these four box colours get black text, and a colour that differs by one
    // in a single channel gets white.
    const QRgb light[] = {qRgb(255, 128, 0), qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(0, 255, 255)};
    return std::find(std::begin(light), std::end(light), box.rgb()) != std::end(light) ? QColor(Qt::black)
                                                                                       : QColor(Qt::white);
}

} // namespace parametertext

CCommandListWnd::CCommandListWnd(CCommandListCtrl &list, QWidget *parent)
    : QTableWidget(0, CCommandListCtrl::ColumnCount, parent)
    , m_list(list)
{
    setObjectName(QStringLiteral("CCommandListCtrl"));
    setHorizontalHeaderLabels({QString(), platform::loadString(IDS_COLUMN_COMMAND),
                               platform::loadString(IDS_COLUMN_PARAMETERS), platform::loadString(IDS_COLUMN_COMMENTS)});
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->hide();
    // The user cannot change row heights. DropStepAt relies on rows of equal height when it works
    // out the half a step was dropped on.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The table's built-in cell editor stays off because comments have their own line edit, opened
    // by openCommentEditor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // Room for two images 16 pixels wide with a gap of 2 between them, the same size as the pixmap
    // refreshStates draws.
    setIconSize(QSize(34, 16));
    setColumnWidth(CCommandListCtrl::ColumnNumber, 75);
    setColumnWidth(CCommandListCtrl::ColumnCommand, 120);
    setColumnWidth(CCommandListCtrl::ColumnParameters, 180);
    setColumnWidth(CCommandListCtrl::ColumnComments, kMinCommentsWidth);
    setItemDelegate(new StepListDelegate(*this));
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The view only receives drops. Drags of steps are started by mousePressEvent through
    // stepdrag::Run.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);

    connect(&m_list, &CCommandListCtrl::parameterTextsRefreshed, this, &CCommandListWnd::readBitplaneNames);
    connect(&m_list, &CCommandListCtrl::rowsChanged, this, &CCommandListWnd::refreshRows);
    connect(&m_list, &CCommandListCtrl::rowChanged, this, &CCommandListWnd::refreshRow);
    connect(&m_list, &CCommandListCtrl::stateImagesChanged, this, &CCommandListWnd::refreshStates);
    connect(&m_list, &CCommandListCtrl::ensureVisible, this, [this](int row) {
        if (QTableWidgetItem *cell = item(row, 0))
            scrollToItem(cell);
    });
    // Keeps the list's selection equal to the table's. refreshRows blocks this signal while it
    // copies the selection the other way.
    connect(this, &QTableWidget::itemSelectionChanged, this, [this] {
        QList<int> rows;
        for (const QModelIndex &index : selectionModel()->selectedRows())
            rows.append(index.row());
        m_list.SetSelectedRows(rows);
    });
    // Scrolling commits an open comment.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CCommandListWnd::CommitComment);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CCommandListWnd::CommitComment);
    readBitplaneNames();
    refreshRows();
}

CCommandListWnd::~CCommandListWnd()
{
    // QObject would cut the connections itself, but only after this class and the table are
    // already destroyed; a signal from the list in between would reach a half-destroyed window.
    m_list.disconnect(this);
}

// Caches the display names because each painted Parameters cell needs them. The position in the
// list is the bitplane index Split returns, so the order must stay as read. Without a shell the
// names come from the settings.
void CCommandListWnd::readBitplaneNames()
{
    QStringList names;
    if (const IStepShell *shell = StepServices::Shell()) {
        for (int i = 0; i < CBitplaneSettings::kCount; ++i)
            names << shell->GetBitplaneDisplayName(i);
    } else {
        const CBitplaneSettings settings;
        for (int i = 0; i < CBitplaneSettings::kCount; ++i)
            names << settings.GetDisplayName(i);
    }
    m_bitplaneNames = names;
    viewport()->update();
}

// Both ends count. A start of -1 means no block: it becomes 10000, beyond the rows of any list up
// to that length. An end of -1 means up to the last step. With six steps, start 2 and end -1 cover
// rows 2 to 5; the end row is left out in each case.
bool CCommandListWnd::IsInFieldBlock(int row) const
{
    const CRoutineMultifieldSetup &setup = m_list.GetMultifieldSetup();
    const int start = setup.m_nStartStep == -1 ? 10000 : setup.m_nStartStep;
    const int end = setup.m_nEndStep == -1 ? m_list.GetStepCount() : setup.m_nEndStep;
    return row < m_list.GetStepCount() && row >= start && row <= end;
}

void CCommandListWnd::refreshRows()
{
    // The rows change under an open comment editor: its text is kept for its step.
    CommitComment();
    // Without the blocker, clearSelection would report an empty selection to the list before it
    // has been read below, and the selection would be lost.
    const QSignalBlocker blocker(this);
    setRowCount(m_list.GetRowCount());
    for (int row = 0; row < m_list.GetRowCount(); ++row)
        refreshRow(row);
    // The selection follows the list's (its rows move with their steps).
    clearSelection();
    const QList<int> selected = m_list.GetSelectedRows();
    for (int row : selected) {
        for (int column = 0; column < columnCount(); ++column) {
            if (QTableWidgetItem *cell = item(row, column))
                cell->setSelected(true);
        }
    }
    refreshStates();
}

void CCommandListWnd::refreshRow(int row)
{
    // A row signal can arrive while the table still has its old number of rows, for instance when
    // refreshRows commits a comment before it adjusts the row count.
    if (row < 0 || row >= rowCount())
        return;
    for (int column = 0; column < CCommandListCtrl::ColumnCount; ++column) {
        // An existing cell is kept together with its icon and colour. A missing one gives null
        // here and is created; setItem takes ownership of it.
        if (auto *cell = dynamic_cast<StepCell *>(item(row, column)))
            cell->setRow(row);
        else
            setItem(row, column, new StepCell(m_list, row, column));
    }
    // The cells hold no text of their own, so no item change would trigger a redraw; the repaint
    // has to be asked for.
    viewport()->update();
}

void CCommandListWnd::refreshStates()
{
    // Limited by both counts, since the list may already have gained or lost rows that the table
    // does not show yet.
    for (int row = 0; row < rowCount() && row < m_list.GetRowCount(); ++row) {
        QTableWidgetItem *number = item(row, CCommandListCtrl::ColumnNumber);
        if (!number)
            continue;
        // The state image, then the category image.
        QPixmap images(34, 16);
        images.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is copied into the icon; a pixmap
            // must not be copied while it is being painted on.
            QPainter painter(&images);
            painter.drawPixmap(0, 0, stepicons::StateImage(m_list.GetRowStateImage(row)));
            painter.drawPixmap(18, 0, stepicons::CategoryImage(m_list.GetRowCategoryImage(row)));
        }
        number->setIcon(QIcon(images));
        const bool omitted = m_list.GetRowStateImage(row) == 9;
        for (int column = 0; column < columnCount(); ++column) {
            // The empty brush matters as much as the grey one: it returns a row to the default
            // colour once its step is no longer omitted.
            if (QTableWidgetItem *cell = item(row, column))
                cell->setForeground(omitted ? QBrush(Qt::gray) : QBrush());
        }
    }
    viewport()->update();
}

// Gives the Comments column what the others leave over, but never less than the minimum. With the
// starting widths of 75, 120 and 180, a viewport of 600 leaves 225; one of 400 would leave 25, so
// the column gets 80 and the table is wider than its viewport.
void CCommandListWnd::FitCommentsColumn()
{
    int others = 0;
    for (int column = 0; column < CCommandListCtrl::ColumnComments; ++column)
        others += columnWidth(column);
    setColumnWidth(CCommandListCtrl::ColumnComments, std::max(viewport()->width() - others, kMinCommentsWidth));
}

void CCommandListWnd::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    FitCommentsColumn();
}

// Returns whether the command belongs to this window, not whether it did anything. During a run
// its own six commands are swallowed without effect, and other ids still return false so the
// caller can handle them elsewhere.
bool CCommandListWnd::OnCommand(int id)
{
    if (m_list.IsRunning())
        return id == ID_ROUTINE_EDIT_STEP || id == ID_ROUTINE_EDIT_COMMENT || id == ID_ROUTINE_DELETE_SELECTED_STEPS
               || id == ID_ROUTINE_OMIT_STEP || id == ID_ROUTINE_TOGGLE_BREAKPOINT || id == ID_ROUTINE_ALWAYS_EDIT;
    const QList<int> selected = m_list.GetSelectedRows();
    switch (id) {
    case ID_ROUTINE_EDIT_STEP:
        if (!selected.isEmpty())
            m_list.EditStep(selected.first());
        return true;
    case ID_ROUTINE_EDIT_COMMENT:
        OnEditComment();
        return true;
    case ID_ROUTINE_DELETE_SELECTED_STEPS:
        // An open comment is stored first, while its step still exists and before the list asks
        // for confirmation.
        CommitComment();
        m_list.OnDeleteSteps();
        return true;
    case ID_ROUTINE_OMIT_STEP:
        m_list.OnOmitStep();
        return true;
    case ID_ROUTINE_TOGGLE_BREAKPOINT:
        m_list.OnToggleBreakpoint();
        return true;
    case ID_ROUTINE_ALWAYS_EDIT:
        m_list.OnAlwaysEditStep();
        return true;
    default:
        return false;
    }
}

// ---- Comments

void CCommandListWnd::OnEditComment()
{
    const QList<int> selected = m_list.GetSelectedRows();
    // The end row can be selected but has no step, and so no comment to edit.
    if (selected.isEmpty() || !m_list.GetStepAt(selected.first()))
        return;
    const int row = selected.first();
    openCommentEditor(row, visualRect(model()->index(row, CCommandListCtrl::ColumnComments)));
}

void CCommandListWnd::openCommentEditor(int row, const QRect &cell)
{
    CCmdObject *step = m_list.GetStepAt(row);
    if (!step)
        return;
    // Finishes a comment still open on another step, so there is at most one editor. The new one
    // is a child of the viewport because the cell rectangle is in viewport coordinates.
    CommitComment();
    auto *editor = new QLineEdit(viewport());
    editor->setObjectName(QStringLiteral("10382"));
    editor->setFont(font());
    editor->setFrame(false);
    editor->setGeometry(cell);
    editor->setText(step->GetComment());
    editor->installEventFilter(this);
    m_commentEditor = editor;
    // Remembers the step, not the row: the comment then reaches the right step even if rows were
    // inserted or moved in the meantime.
    m_commentStep = platform::ObjectRef(step);
    // Also fires when the editor loses the focus, so clicking elsewhere keeps the typed text.
    connect(editor, &QLineEdit::editingFinished, this, &CCommandListWnd::CommitComment);
    editor->show();
    editor->setFocus();
}

void CCommandListWnd::CommitComment()
{
    QPointer<QLineEdit> editor = m_commentEditor;
    if (!editor)
        return;
    // Cleared before the editor is hidden. Hiding takes the focus away, which can fire
    // editingFinished and call this method again; that inner call then finds no editor and
    // returns.
    m_commentEditor = nullptr;
    CCmdObject *step = m_commentStep.as<CCmdObject>();
    m_commentStep = {};
    const QString text = editor->text();
    editor->removeEventFilter(this);
    editor->hide();
    // This can run from the editor's own signal or from a key event on its way to it, so the
    // editor must not be deleted until control is back in the event loop.
    editor->deleteLater();
    if (!step)
        return;
    step->SetComment(text);
    m_list.OnStepChanged(step);
}

void CCommandListWnd::CancelComment()
{
    QPointer<QLineEdit> editor = m_commentEditor;
    if (!editor)
        return;
    // Takes the editor down in the same order as CommitComment. With the member already null, the
    // editingFinished that hiding may cause cannot store the text being discarded.
    m_commentEditor = nullptr;
    CCmdObject *step = m_commentStep.as<CCmdObject>();
    m_commentStep = {};
    editor->removeEventFilter(this);
    editor->hide();
    editor->deleteLater();
    if (step)
        m_list.OnStepChanged(step);
}

bool CCommandListWnd::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Escape end the comment; neither reaches the list, where Enter would edit the step.
    if (watched == m_commentEditor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            CancelComment();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CommitComment();
            return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

// ---- Context menu

void CCommandListWnd::postCommand(int id)
{
    // Runs the command from the event loop, after the menu has finished handling the click.
    // OnCommand checks then whether a run is going on, and the timer is dropped if this window is
    // destroyed first.
    QTimer::singleShot(0, this, [this, id] { OnCommand(id); });
}

QMenu *CCommandListWnd::ShowContextMenu(const QPoint &viewportPoint)
{
    if (m_contextMenu)
        m_contextMenu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("stepListContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int selectedSteps = m_list.GetSelectedStepCount();
    const QList<int> selected = m_list.GetSelectedRows();
    const CCmdObject *first = selected.isEmpty() ? nullptr : m_list.GetStepAt(selected.first());
    const auto add = [this, menu](int textId, int command, bool enabled) {
        QAction *action = menu->addAction(platform::loadString(textId));
        action->setData(command);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, command] { postCommand(command); });
        return action;
    };
    // Editing, the comment, always-interactive and the breakpoint need exactly one selected step,
    // deleting needs at least one, and the enable entry is available even without a selection.
    add(IDS_MENU_EDIT, ID_ROUTINE_EDIT_STEP, selectedSteps == 1);
    add(IDS_MENU_EDIT_COMMENT, ID_ROUTINE_EDIT_COMMENT, selectedSteps == 1);
    QAction *always = add(IDS_MENU_ALWAYS_INTERACTIVE, ID_ROUTINE_ALWAYS_EDIT, selectedSteps == 1);
    always->setCheckable(true);
    always->setChecked(selectedSteps == 1 && first && first->IsAlwaysEdit());
    add(IDS_MENU_DELETE, ID_ROUTINE_DELETE_SELECTED_STEPS, selectedSteps >= 1);
    menu->addSeparator();
    add(IDS_MENU_BREAKPOINT, ID_ROUTINE_TOGGLE_BREAKPOINT, selectedSteps == 1);
    add(IDS_MENU_ENABLE_STEP, ID_ROUTINE_OMIT_STEP, true);
    m_contextMenu = menu;
    // popup returns at once instead of waiting for a choice, so the caller gets the menu while it
    // is still open; the choice arrives later through the triggered signals.
    menu->popup(viewport()->mapToGlobal(viewportPoint));
    return menu;
}

// ---- Mouse and keys

void CCommandListWnd::mousePressEvent(QMouseEvent *event)
{
    // The table handles the press first, so the selection is already up to date when the menu
    // reads it or a drag begins.
    QTableWidget::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    if (event->button() == Qt::RightButton) {
        ShowContextMenu(point);
        return;
    }
    if (event->button() != Qt::LeftButton || !m_list.GetStepAt(row))
        return;
    // The number column serves as the drag handle, while a single click on the Comments column
    // opens its editor. Clicks on other columns only select.
    if (column == CCommandListCtrl::ColumnNumber) {
        stepdrag::Run(m_list.GetStepAt(row), this);
    } else if (column == CCommandListCtrl::ColumnComments) {
        QRect cell = visualRect(model()->index(row, column));
        cell.adjust(1, 0, 0, -1);
        openCommentEditor(row, cell);
    }
}

void CCommandListWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableWidget::mouseDoubleClickEvent(event);
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point.y());
    // The Comments column is left out because the first press of the double click has already
    // opened the comment editor there.
    if (event->button() == Qt::LeftButton && m_list.GetStepAt(row)
        && columnAt(point.x()) != CCommandListCtrl::ColumnComments)
        m_list.EditStep(row);
}

void CCommandListWnd::keyPressEvent(QKeyEvent *event)
{
    // Return, Enter and Delete also go on to the table's own key handling after their command; F2
    // stops here.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnCommand(ID_ROUTINE_EDIT_STEP);
        break;
    case Qt::Key_Delete:
        OnCommand(ID_ROUTINE_DELETE_SELECTED_STEPS);
        break;
    case Qt::Key_F2:
        // The view's own F2 would take the focus from the comment editor just opened.
        OnCommand(ID_ROUTINE_EDIT_COMMENT);
        event->accept();
        return;
    default:
        break;
    }
    QTableWidget::keyPressEvent(event);
}

// ---- Drop target

void CCommandListWnd::dragEnterEvent(QDragEnterEvent *event)
{
    // Anything other than a dragged step is refused, so files or text dragged over the list show
    // no drop cursor.
    if (!event->mimeData()->hasFormat(cmdobjectformat::MimeType())) {
        event->ignore();
        return;
    }
    const COleCmdObjectDropTarget target;
    event->setDropAction(target.OnDragEnter(event->modifiers()));
    event->accept();
}

void CCommandListWnd::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasFormat(cmdobjectformat::MimeType())) {
        event->ignore();
        return;
    }
    const COleCmdObjectDropTarget target;
    event->setDropAction(target.OnDragOver());
    event->accept();
}

void CCommandListWnd::dropEvent(QDropEvent *event)
{
    COleCmdObjectDropTarget target;
    // The run is checked first, so during a run the dropped data is not even read.
    if (m_list.IsRunning() || !target.OnDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // The pointer has to be fetched before the target forgets it. Who owns the step is settled in
    // DropStepAt.
    CCmdObject *step = target.GetDroppedStep();
    target.ClearDroppedStep();
    DropStepAt(step, event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CCommandListWnd::DropStepAt(CCmdObject *step, const QPoint &viewportPoint)
{
    // A drop can move or insert rows, so an open comment is stored while its editor still lies
    // over the right cell.
    CommitComment();
    // Below the last row rowAt gives -1, which DropCommand takes as a drop on no row; lowerHalf
    // then stays false.
    const int target = rowAt(viewportPoint.y());
    bool lowerHalf = false;
    if (target >= 0) {
        // Rows are of one height: the row that has the target index once a moved step has left its
        // place lies where the target row lies now.
        const QRect rect = visualRect(model()->index(target, 0));
        // For a row with its top at 40 and a height of 20, a drop at 49 counts as the upper half
        // and one at 50 as the lower.
        lowerHalf = viewportPoint.y() >= rect.top() + rect.height() / 2;
    }
    // Take hands over ownership of a step that is not in a list yet, and it is inserted. When it
    // returns null the list already owns the step, and the overload with the plain pointer moves
    // it.
    if (std::unique_ptr<CCmdObject> newStep = stepdrag::Take(step))
        m_list.DropCommand(std::move(newStep), target, lowerHalf);
    else
        m_list.DropCommand(step, target, lowerHalf);
}
