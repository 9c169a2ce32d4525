/*
 * Stacks images taken at different focus into one sharp result and shows the sources in a strip
 * above it. The frame owns the builder; the strip reads the stack straight from it, while the
 * result window only holds a pointer to one of its images and must be given null before those
 * images go. Images from the view, from files or from a drop all pass through the builder's
 * StackImage, after which the result is set again and the strip repainted. While browsing is on,
 * the wheel steps through the sources instead of zooming.
 */
#include "acquisition/MultifocusXTPFrameWnd.h"

#include "acquisition/MontageWnd.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/RetCode.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"
#include "view/ImageViewModel.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Rounds towards zero on both sides, so -2.5 becomes -2; scroll positions here can be negative.
// The value has to fit into an int.
int truncatedToInt(double value)
{
    return int(std::trunc(value));
}

// Tells the main window that an image of the stack (its index, -1 for the result) was double-clicked.
void sendDoubleClick(int index)
{
    // Without a main frame there is nobody to tell, and the double-click is dropped.
    services::IFrameServices *frame = services::MainFrame();
    if (!frame)
        return;
    platform::MessageHub &hub = platform::MessageHub::instance();
    hub.send(frame->GetFrameHandle(), hub.registerMessage(QString::fromLatin1(platform::messages::imageFrame::MultifocusImageLButtonDblClk)),
             platform::MessageParam(qint64(index)), platform::MessageParam());
}

// Draws the text in black and again in red one pixel up and to the left, so that it stands out on
// bright and dark images alike. The painter keeps the new font and the red pen; a caller that
// draws more has to set its own.
void drawLabel(QPainter &painter, const QRect &box, const QString &text, int pixelSize)
{
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    painter.setPen(Qt::red);
    painter.drawText(box.translated(-1, -1), Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace

// ---- Strip

CMultifocusImageStripWnd::CMultifocusImageStripWnd(QWidget *parent)
    : QWidget(parent)
    , m_scrollBar(new QScrollBar(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("Multifocus strip"));
    m_scrollBar->setRange(0, 1);
    // Qt emits this after moving the slider position but before changing the value. Scroll
    // therefore still reads the old value and, by setting a new one, replaces the step Qt had
    // planned with a step of one image.
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // The bar moves by whole images; a drag takes the position it reaches.
        if (action == QAbstractSlider::SliderMove)
            return;
        Scroll(action, m_scrollBar->sliderPosition());
    });
    // This is what repaints the strip during a drag of the slider, since the handler above leaves
    // drags alone.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] { update(); });
}

void CMultifocusImageStripWnd::resizeEvent(QResizeEvent *)
{
    // The bar takes the bottom edge. The cells get their size from the strip's height, so the
    // range is worked out again after every change of size.
    const int barHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_scrollBar->setGeometry(0, height() - barHeight, width(), barHeight);
    UpdateScrollRange();
}

int CMultifocusImageStripWnd::GetScrollPosition() const
{
    return m_scrollBar->value();
}

void CMultifocusImageStripWnd::SetScrollPosition(int position)
{
    m_scrollBar->setValue(std::clamp(position, m_scrollBar->minimum(), m_scrollBar->maximum()));
    // Asked for explicitly because Scroll calls this with the bar's signals blocked, and
    // valueChanged then does not bring the repaint.
    update();
}

void CMultifocusImageStripWnd::Scroll(int action, int position)
{
    // Arrow and page steps both move by one image, whatever page step the bar has.
    int target = GetScrollPosition();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        target += 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        target -= 1;
        break;
    case QAbstractSlider::SliderMove:
        target = position;
        break;
    // Other actions, such as a jump to either end, leave the position where it was.
    default:
        break;
    }
    QSignalBlocker block(m_scrollBar);
    SetScrollPosition(target);
}

void CMultifocusImageStripWnd::UpdateScrollRange()
{
    // Counts the cells that fit and lets the bar scroll until the last images are in view. With a
    // height of 135 and a width of 800, a cell takes 168 + 8 = 176 pixels and 4 fit; 10 images
    // then give last = 6. With fewer images than cells, last is 0.
    const int count = m_builder ? m_builder->GetStackCount() : 0;
    const int cell = height() - 8;
    // The lower limit of 1 keeps the division valid while the strip has no height yet: a height of
    // 0 would give -10 + 8 = -2.
    const int visible = width() / std::max(1, truncatedToInt(cell * 1.33) + 8);
    const int last = std::max(count - visible, 0);
    // paintEvent calls this method, so a valueChanged sent from here would ask for the next
    // repaint out of the current one.
    QSignalBlocker block(m_scrollBar);
    // The range ends one past last, so it is never empty, while the value itself is pulled back to
    // last below.
    m_scrollBar->setRange(0, last + 1);
    if (m_scrollBar->value() > last)
        m_scrollBar->setValue(last);
}

// Gives the largest rectangle of the image's shape that fits into the cell, centred in it. A 640 x
// 640 image in a 160 x 120 cell gets the scale 0.1875, so it is 120 x 120 and starts 20 pixels
// from the left. An image without a size gives an empty rectangle, which also avoids the division
// by zero.
QRect CMultifocusImageStripWnd::FitRect(const QRect &cell, const CImageInfo &image)
{
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return {};
    const double scale = std::min(double(cell.height()) / image.GetHeight(), double(cell.width()) / image.GetWidth());
    const QSize size(truncatedToInt(image.GetWidth() * scale), truncatedToInt(image.GetHeight() * scale));
    return QRect(QPoint(cell.left() + truncatedToInt((cell.width() - size.width()) / 2.0),
                        cell.top() + truncatedToInt((cell.height() - size.height()) / 2.0)),
                 size);
}

QRect CMultifocusImageStripWnd::CellRect(int visibleIndex) const
{
    // Takes the place on the screen, counted from the first cell shown, not the index in the
    // stack. With a height of 135 and a bar of 15 pixels a cell is 112 high and 148 wide; the
    // first starts at x = 4, the second at x = 156.
    const int cellHeight = height() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 8;
    const int cellWidth = truncatedToInt(cellHeight * 1.33);
    return QRect(4 + visibleIndex * (cellWidth + 4), 4, cellWidth, cellHeight);
}

int CMultifocusImageStripWnd::HitTest(QPoint point) const
{
    // Returns the index in the stack, or -1 for a point in a gap, on the free cell or on an empty
    // strip. It uses the same scroll position and CellRect as the painting, so a click meets the
    // image that is drawn there.
    if (!m_builder || m_builder->GetStackCount() == 0)
        return -1;
    for (int index = GetScrollPosition(); index < m_builder->GetStackCount(); ++index)
        if (CellRect(index - GetScrollPosition()).contains(point))
            return index;
    return -1;
}

void CMultifocusImageStripWnd::paintEvent(QPaintEvent *)
{
    // The builder does not tell the strip when the stack changes. Bringing the range up to date
    // here means that whoever changes the stack only has to call update().
    UpdateScrollRange();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int count = m_builder ? m_builder->GetStackCount() : 0;
    const int first = GetScrollPosition();
    // Runs along with index but starts at 0; after the loop it is the place of the free cell
    // behind the last image.
    int visible = 0;
    for (int index = first; index < count; ++index, ++visible) {
        const QRect cell = CellRect(visible);
        const CImageInfo *image = m_builder->GetImage(index);
        painter.save();
        painter.setClipRect(cell);
        painter.drawImage(FitRect(cell, *image), acquisition::ToQImage(*image));
        painter.restore();
        // The operator sees numbers from 1, while the stack counts from 0.
        drawLabel(painter, cell, QString::asprintf("%d", index + 1), 20);
    }
    // The dotted cell only invites a drop. The strip does not accept drops itself; they go up to
    // the frame, which takes them anywhere on its area.
    const QRect free = CellRect(visible);
    painter.setPen(QPen(QColor(100, 100, 100), 1, Qt::DotLine));
    painter.drawRect(free);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::red);
    painter.drawText(free.adjusted(4, 15, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     platform::loadString(IDS_DRAG_IMAGE_HERE));
}

int CMultifocusImageStripWnd::ChooseFromContextMenu(QPoint point)
{
    QMenu menu(this);
    QAction *remove = menu.addAction(platform::loadString(IDS_REMOVE_IMAGE));
    // Closing the menu without a choice makes exec return null, which gives 0, meaning no command.
    return menu.exec(mapToGlobal(point)) == remove ? ID_MULTIFOCUS_REMOVE_IMAGE : 0;
}

void CMultifocusImageStripWnd::DragImageOut(const CImageInfo &image)
{
    // Created on the heap without a delete because Qt disposes of the drag object itself once the
    // drag is over. The call to exec returns only when the image has been dropped or the drag
    // given up.
    auto *drag = new QDrag(this);
    drag->setMimeData(acquisition::MimeDataForImage(image));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

void CMultifocusImageStripWnd::mousePressEvent(QMouseEvent *event)
{
    // The left button starts the drag on the press itself, without waiting for a movement. Presses
    // beside the images do nothing.
    const int index = HitTest(event->position().toPoint());
    if (index < 0)
        return;
    if (event->button() == Qt::LeftButton) {
        DragImageOut(*m_builder->GetImage(index));
    } else if (event->button() == Qt::RightButton) {
        // onCommand runs later and without a point, so the image it is meant for is remembered
        // here.
        m_rightClicked = index;
        // The command is put off until this mouse event is finished, so the stack does not change
        // in the middle of it. With the strip as context, the call is dropped if the strip is
        // deleted first.
        if (const int command = ChooseFromContextMenu(event->position().toPoint()))
            QTimer::singleShot(0, this, [this, command] { onCommand(command); });
    }
}

void CMultifocusImageStripWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int index = HitTest(event->position().toPoint());
    if (index >= 0)
        sendDoubleClick(index);
}

void CMultifocusImageStripWnd::onCommand(int id)
{
    if (id == ID_MULTIFOCUS_REMOVE_IMAGE && m_builder) {
        m_builder->RemoveImage(m_rightClicked);
        update();
    }
}

// ---- Result window

CMultifocusResultWnd::CMultifocusResultWnd(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MontageWnd"));
    // Qt then does not clear the background before painting. paintEvent has to go on filling the
    // whole area, or old pixels would stay behind.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The zoom is read and written with the montage window's number helpers, so both directions
    // agree on the text format. A stored zoom below 0.1 is raised to 0.1.
    const QString stored = platform::ProfileStore::instance().readString(
        QStringLiteral("MontageWnd"), QStringLiteral("PresentationZoom"), QStringLiteral("0.25"));
    m_zoom = std::max(0.1, CMontageWnd::ParseProfileNumber(stored, 0.25));
}

CMultifocusResultWnd::~CMultifocusResultWnd()
{
    SaveSettings();
}

void CMultifocusResultWnd::SaveSettings() const
{
    platform::ProfileStore::instance().writeString(QStringLiteral("MontageWnd"), QStringLiteral("PresentationZoom"),
                                                   CMontageWnd::FormatProfileNumber(m_zoom));
}

void CMultifocusResultWnd::SetAutoZoom(int autoZoom)
{
    // Switching on only asks for a repaint, because the fitting happens in paintEvent. Switching
    // off keeps the zoom and the scroll position last fitted.
    m_autoZoom = autoZoom;
    if (m_autoZoom)
        update();
}

void CMultifocusResultWnd::SetZoom(double zoom)
{
    // Setting the zoom it already has changes nothing and leaves auto zoom as it is. Any other
    // value switches auto zoom off, since the next paint would otherwise replace it with the
    // fitted one.
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    m_autoZoom = 0;
    update();
}

void CMultifocusResultWnd::SetScrollPosition(int x, int y, bool redraw)
{
    // Positions are screen pixels at the present zoom and are not limited. A negative one moves
    // the image right or down, which is how fit centres it.
    m_scrollX = x;
    m_scrollY = y;
    if (redraw)
        update();
}

void CMultifocusResultWnd::SetImage(const CImageInfo *image, const QString &label)
{
    // Only the pointer is kept. Whoever removes the image must set another one or null here before
    // the next paint.
    m_image = image;
    m_label = label;
    update();
}

void CMultifocusResultWnd::fit()
{
    // The side that is more oversized decides the zoom, and the other side is centred. An image of
    // 2000 x 1000 in a 500 x 500 window gives 4 against 2, so the zoom is 0.25 and m_scrollY is
    // (500 - 250) * -0.5 = -125, which leaves 125 pixels free above and below.
    if (!m_image || m_image->IsEmpty() || width() <= 0 || height() <= 0)
        return;
    const double w = m_image->GetWidth(), h = m_image->GetHeight();
    if (w / width() > h / height()) {
        m_zoom = width() / w;
        m_scrollX = 0;
        m_scrollY = truncatedToInt((height() - m_zoom * h) * -0.5);
    } else {
        m_zoom = height() / h;
        m_scrollY = 0;
        m_scrollX = truncatedToInt((width() - m_zoom * w) * -0.5);
    }
}

void CMultifocusResultWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 10, 0));
    if (!m_image || m_image->IsEmpty())
        return;
    // Fitting here follows every change of window size or image without further calls. It
    // overwrites m_zoom and the scroll position, so the fitted zoom is also what SaveSettings
    // stores.
    if (m_autoZoom)
        fit();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(-m_scrollX, -m_scrollY, truncatedToInt(m_image->GetWidth() * m_zoom),
                            truncatedToInt(m_image->GetHeight() * m_zoom)),
                      acquisition::ToQImage(*m_image));
    drawLabel(painter, QRect(5, 5, 295, 295), m_label, 20);
}

void CMultifocusResultWnd::DragImageOut(const CImageInfo &image)
{
    auto *drag = new QDrag(this);
    drag->setMimeData(acquisition::MimeDataForImage(image));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

void CMultifocusResultWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // In panning mode the press fixes the starting point of the movement. Auto zoom has to go off,
    // or the next paint would fit the image again and undo the pan. In the other mode the press
    // drags the image out.
    if (m_mouseMode == 1) {
        m_capturing = true;
        m_autoZoom = 0;
        m_pressPoint = event->position().toPoint();
        m_pressScroll = QPoint(m_scrollX, m_scrollY);
    } else if (m_image) {
        DragImageOut(*m_image);
    }
}

void CMultifocusResultWnd::mouseMoveEvent(QMouseEvent *event)
{
    if (m_mouseMode == 1 && m_capturing) {
        const QPoint now = event->position().toPoint();
        // Always worked out from the press and not from the previous move, so no error adds up.
        // Pressed at x = 100 with a scroll of 30 and now at x = 80, the scroll becomes 50 and the
        // image follows the cursor 20 pixels to the left.
        SetScrollPosition(m_pressScroll.x() + m_pressPoint.x() - now.x(), m_pressScroll.y() + m_pressPoint.y() - now.y(),
                          true);
    }
}

void CMultifocusResultWnd::mouseReleaseEvent(QMouseEvent *)
{
    m_capturing = false;
}

void CMultifocusResultWnd::mouseDoubleClickEvent(QMouseEvent *)
{
    if (m_image)
        sendDoubleClick(-1);
}

void CMultifocusResultWnd::wheelEvent(QWheelEvent *event)
{
    if (m_wheelOff || !m_image) {
        // Passed on: while browsing, the frame turns the wheel into the next or previous image.
        event->ignore();
        return;
    }
    event->accept();
    // Any wheel movement over an image ends auto zoom, even one that leaves the zoom unchanged at
    // its limit.
    m_autoZoom = 0;
    const int delta = event->angleDelta().y();
    const double old = m_zoom;
    // The limits are tested before the step, so the zoom can end up to one step beyond them: 3.9
    // still becomes 4.68, and only then is zooming in refused.
    double zoom = old;
    if (delta < 0 && old > 0.1)
        zoom = old / 1.2;
    else if (delta > 0 && old < 4.0)
        zoom = old * 1.2;
    if (zoom == old)
        return;
    // Keeps the image pixel under the cursor in place. With scroll 100, cursor 50 and zoom 0.5
    // that is pixel 150 / 0.5 = 300; at zoom 0.6 the new scroll is 0.6 * 300 - 50 = 130. The inner
    // truncation settles on a whole image pixel.
    const QPoint cursor = event->position().toPoint();
    m_scrollX = truncatedToInt(zoom * truncatedToInt((m_scrollX + cursor.x()) / old) - cursor.x());
    m_scrollY = truncatedToInt(zoom * truncatedToInt((m_scrollY + cursor.y()) / old) - cursor.y());
    m_zoom = zoom;
    update();
}

// ---- Options dialog

CMultifocusOptionsDlg::CMultifocusOptionsDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MultifocusOptions"));
    setWindowTitle(QStringLiteral("Multifocus Options"));
    auto *layout = new QVBoxLayout(this);
    auto *stacking = new QGroupBox(QStringLiteral("Stacking"), this);
    auto *column = new QVBoxLayout(stacking);
    m_modeGroup = new QButtonGroup(this);
    // The mode number becomes the button's id in the group, comes back from checkedId in accept
    // and goes on to the builder as the stacking mode. The numbers are also stored in the profile,
    // so an existing one must keep its meaning.
    const struct
    {
        int mode;
        const char *text;
        const char *explanation;
        const char *name;
    } modes[] = {
        {0, "Optimize for light microscopy", "The images are stacked exactly on top of each other.", "LightMicroscopy"},
        {1, "Optimize for stereo microscopy",
         "The images are aligned taking into account \"some\" rotation, perspective and translation shift between the "
         "images. This is needed when using a light microscope or when moving the sample by hand.",
         "StereoMicroscopy"},
    };
    for (const auto &m : modes) {
        auto *button = new QRadioButton(QString::fromLatin1(m.text), stacking);
        button->setObjectName(QString::fromLatin1(m.name));
        m_modeGroup->addButton(button, m.mode);
        column->addWidget(button);
        auto *explanation = new QLabel(QString::fromUtf8(m.explanation), stacking);
        explanation->setWordWrap(true);
        column->addWidget(explanation);
    }
    layout->addWidget(stacking);
    // The algorithm's group is kept hidden, as in the program it stands for; its value is still
    // exchanged and checked.
    auto *algorithm = new QGroupBox(QStringLiteral("Multifocus algorithm"), this);
    auto *row = new QHBoxLayout(algorithm);
    row->addWidget(new QLabel(QStringLiteral("Object Size Threshold:")));
    m_thresholdEdit = new QLineEdit(algorithm);
    m_thresholdEdit->setObjectName(QStringLiteral("ObjectSizeThreshold"));
    row->addWidget(m_thresholdEdit);
    row->addWidget(new QLabel(QStringLiteral("Values from 10 - 20 are recommended.")));
    algorithm->hide();
    layout->addWidget(algorithm);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // QDialog::accept is virtual, so the OK button ends in the accept below, which may keep the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CMultifocusOptionsDlg::ExchangeToControls()
{
    // A mode without a button, perhaps from an edited profile, leaves both choices unticked;
    // accept then falls back to mode 0.
    if (QAbstractButton *button = m_modeGroup->button(m_stackingMode))
        button->setChecked(true);
    // Written in the user's locale because accept reads the text back with the same locale.
    m_thresholdEdit->setText(QLocale().toString(m_objectSizeThreshold));
}

void CMultifocusOptionsDlg::accept()
{
    bool ok = false;
    // Anything but a whole number from 1 to 255 gives the warning and leaves the dialog open with
    // both members unchanged. Spaces around the number are allowed.
    const int threshold = QLocale().toInt(m_thresholdEdit->text().trimmed(), &ok);
    if (!ok || threshold < 1 || threshold > 255) {
        platform::Prompts::current().messageBox(QStringLiteral("Please enter an integer between 1 and 255."),
                                                platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
        return;
    }
    m_objectSizeThreshold = threshold;
    // With no button ticked, checkedId is -1, which becomes 0.
    m_stackingMode = std::max(0, m_modeGroup->checkedId());
    QDialog::accept();
}

// ---- Frame

CMultifocusXTPFrameWnd::CMultifocusXTPFrameWnd(QWidget *owner)
    : QMainWindow(owner, Qt::Widget)
    , m_view(acquisition::DefaultViewProvider())
{
    setObjectName(QStringLiteral("MultifocusFrameWnd"));
    setAcceptDrops(true);
    m_stackingMode = platform::ProfileStore::instance().readInt(QStringLiteral("Multifocus"),
                                                                QStringLiteral("StackingMode"), 0);
    auto *centre = new QWidget(this);
    m_strip = new CMultifocusImageStripWnd(centre);
    // The strip keeps the address of the frame's member. As a child widget it is deleted after
    // that member, so its destructor must not use the builder.
    m_strip->SetBuilder(&m_builder);
    const double scale = std::max(1.0, logicalDpiX() / 96.0);
    // Grows with the screen's resolution but never falls below the size for 96 dpi: 187 - 60 = 127
    // pixels there, 281 - 60 = 221 at 144 dpi.
    m_strip->setFixedHeight(truncatedToInt(187.5 * scale) - 60);
    m_result = new CMultifocusResultWnd(centre);
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_strip);
    layout->addWidget(m_result, 1);
    setCentralWidget(centre);
    // The filters let the frame see the wheel before its two child windows do, which browsing
    // depends on.
    m_strip->installEventFilter(this);
    m_result->installEventFilter(this);
    createCommands();
    createBars();
    UpdateCommands();
}

CMultifocusXTPFrameWnd::~CMultifocusXTPFrameWnd()
{
    platform::ProfileStore::instance().writeInt(QStringLiteral("Multifocus"), QStringLiteral("StackingMode"),
                                                m_stackingMode);
    // The result window shows the builder's images; it must not paint them once they are gone.
    m_result->SetImage(nullptr, QString());
    m_builder.RemoveAll();
}

bool CMultifocusXTPFrameWnd::CreatePane(QWidget *parent)
{
    setParent(parent, Qt::Widget);
    resize(700, 400);
    return true;
}

void CMultifocusXTPFrameWnd::createCommands()
{
    platform::CommandMap &map = m_commands.map();
    map.addCommand(ID_MULTIFOCUS_ADD_CURRENT_IMAGE, [this] { AddCurrentImage(); });
    map.addCommand(ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE, [this] { AddImagesFromFiles(); });
    map.addCommand(ID_MULTIFOCUS_DELETE_ALL_IMAGES, [this] {
        // After this call the result window still points to an image of the builder. It is reset
        // in the same handler, before control returns to the event loop and a paint could use the
        // pointer.
        m_builder.RemoveAll();
        // Files added before the clearing can then be added again without the question about
        // duplicates.
        m_addedFiles.clear();
        m_result->SetImage(nullptr, QString());
        m_strip->update();
        update();
    });
    map.addUpdate(ID_MULTIFOCUS_DELETE_ALL_IMAGES,
                  [this](platform::CommandUpdate &u) { u.enabled = m_builder.GetStackCount() > 0; });
    map.addCommand(ID_MULTIFOCUS_SETTINGS, [this] {
        CMultifocusOptionsDlg dialog(this);
        // The values go into the members first and ExchangeToControls then shows them. They are
        // taken back only on OK; a new mode applies to images added from then on, as nothing is
        // stacked again here.
        dialog.m_stackingMode = m_stackingMode;
        dialog.m_objectSizeThreshold = m_builder.GetObjectSizeThreshold();
        dialog.ExchangeToControls();
        if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
            m_builder.SetObjectSizeThreshold(dialog.m_objectSizeThreshold);
            m_stackingMode = dialog.m_stackingMode;
        }
    });
    map.addCommand(ID_MULTIFOCUS_ZOOM_OUT, [this] { m_result->SetZoom(m_result->GetZoom() * 0.9); });
    map.addCommand(ID_MULTIFOCUS_ZOOM_IN, [this] { m_result->SetZoom(m_result->GetZoom() * 1.1); });
    map.addCommand(ID_MULTIFOCUS_AUTO_ZOOM, [this] { m_result->SetAutoZoom(m_result->GetAutoZoom() ? 0 : 1); });
    map.addUpdate(ID_MULTIFOCUS_AUTO_ZOOM,
                  [this](platform::CommandUpdate &u) { u.checked = m_result->GetAutoZoom() != 0; });
    map.addCommand(ID_MULTIFOCUS_PANNING, [this] { m_result->SetMouseMode(m_result->GetMouseMode() == 0 ? 1 : 0); });
    map.addUpdate(ID_MULTIFOCUS_PANNING,
                  [this](platform::CommandUpdate &u) { u.checked = m_result->GetMouseMode() == 1; });
    map.addCommand(ID_MULTIFOCUS_BROWSE_SOURCES, [this] { toggleBrowsing(); });
    map.addUpdate(ID_MULTIFOCUS_BROWSE_SOURCES, [this](platform::CommandUpdate &u) { u.checked = m_browsing; });
    // The View menu's items have no handler in this frame and stay disabled.
    for (int id : {ID_VIEW_AUTO_ZOOM, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT})
        map.addUpdate(id, [](platform::CommandUpdate &u) { u.enabled = false; });

    m_commands.createActions({ID_MULTIFOCUS_ADD_CURRENT_IMAGE, ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE,
                              ID_MULTIFOCUS_DELETE_ALL_IMAGES, ID_MULTIFOCUS_SETTINGS, ID_MULTIFOCUS_ZOOM_OUT,
                              ID_MULTIFOCUS_ZOOM_IN, ID_MULTIFOCUS_AUTO_ZOOM, ID_MULTIFOCUS_PANNING,
                              ID_MULTIFOCUS_BROWSE_SOURCES, ID_VIEW_AUTO_ZOOM, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT});
    for (int id : {ID_MULTIFOCUS_AUTO_ZOOM, ID_MULTIFOCUS_PANNING, ID_MULTIFOCUS_BROWSE_SOURCES})
        m_commands.action(id)->setCheckable(true);
}

void CMultifocusXTPFrameWnd::createBars()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("Multifocus Menu Bar"));
    m_commands.fillMenu(bar->addMenu(QStringLiteral("&File")),
                        {ID_MULTIFOCUS_ADD_CURRENT_IMAGE, ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE, 0,
                         ID_MULTIFOCUS_DELETE_ALL_IMAGES, 0, ID_MULTIFOCUS_SETTINGS});
    m_commands.fillMenu(bar->addMenu(QStringLiteral("&View")),
                        {ID_VIEW_AUTO_ZOOM, 0, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT});
    m_toolBar = addToolBar(QStringLiteral("Multifocus tool bar"));
    m_toolBar->setObjectName(QStringLiteral("Multifocus tool bar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(26, 26));
    m_commands.fillToolBar(m_toolBar, {ID_MULTIFOCUS_ADD_CURRENT_IMAGE, ID_MULTIFOCUS_DELETE_ALL_IMAGES, 0,
                                       ID_MULTIFOCUS_PANNING, ID_MULTIFOCUS_ZOOM_OUT, ID_MULTIFOCUS_ZOOM_IN,
                                       ID_MULTIFOCUS_AUTO_ZOOM, 0, ID_MULTIFOCUS_BROWSE_SOURCES});
}

bool CMultifocusXTPFrameWnd::ExecuteCommand(int id)
{
    return m_commands.execute(id);
}

void CMultifocusXTPFrameWnd::UpdateCommands()
{
    m_commands.update();
}

void CMultifocusXTPFrameWnd::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_strip->UpdateScrollRange();
}

void CMultifocusXTPFrameWnd::showResult()
{
    // The builder owns the image, so the pointer is fetched anew after each change of the stack
    // instead of being kept from earlier.
    m_result->SetImage(m_builder.GetMultiFocusImage(), QStringLiteral("M"));
}

void CMultifocusXTPFrameWnd::AddImage(const CImageInfo &image, int)
{
    // A failure is reported, but the windows are still refreshed so that they show what the
    // builder holds now.
    const CRetCode stacked = m_builder.StackImage(image, m_stackingMode);
    if (!stacked)
        stacked.ShowMessage({}, platform::Prompts::Icon::Error);
    showResult();
    if (ImageViewModel *view = m_view ? m_view() : nullptr)
        view->ResetPresentationFilter();
    m_strip->update();
    UpdateCommands();
}

void CMultifocusXTPFrameWnd::AddCurrentImage()
{
    ImageViewModel *view = m_view ? m_view() : nullptr;
    if (!view)
        return;
    const bool live = view->GetInputDevice() && view->IsLive();
    // AddImage works on the view's own image and not on a copy made here, so the view stays frozen
    // until the stacking is done and goes live only after it.
    if (live)
        view->Freeze(1, 1);
    if (const CImageInfo *image = view->GetImage())
        AddImage(*image, 1);
    if (live)
        view->Freeze(0);
}

void CMultifocusXTPFrameWnd::AddImagesFromFiles()
{
    platform::Prompts &prompts = platform::Prompts::current();
    const QString folder = acquisition::SampleFolder(QStringLiteral("Sample Images/Multifocus Images"));
    QStringList paths = prompts.openFiles(platform::loadString(IDS_LOADING_IMAGE), folder,
                                          acquisition::QtFilter(platform::loadString(IDS_IMAGE_FORMATS_FILTER)));
    if (paths.isEmpty())
        return;
    // Stored before the list is cut to MaxFiles, so the profile holds the whole selection, one
    // path on each line.
    platform::ProfileStore::instance().writeString(QStringLiteral("MultifocusFile"), QStringLiteral("LastUsedFiles"),
                                                   paths.join(QLatin1Char('\n')));
    if (paths.size() > MaxFiles) {
        prompts.messageBox(QStringLiteral("MAX_NR_OF_IMAGES"), platform::Prompts::Buttons::Ok,
                           platform::Prompts::Icon::Error);
        paths = paths.mid(0, MaxFiles);
    }
    // Frame n of N, cancellable: a cancel drops the frame in work; the frames stacked before stay.
    QProgressDialog progress(platform::loadString(IDS_LOADING_IMAGE), QStringLiteral("Cancel"), 0, int(paths.size()),
                             this);
    // The stacking below processes events while it runs. The modal dialog keeps the operator from
    // using the frame's commands, such as deleting all images, in the meantime.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    int done = 0;
    // Goes through the list from its end: of three files the last is stacked first, as "1 of 3".
    // Skipped files count in done too, so the number shown always matches the place in the list.
    for (int i = int(paths.size()) - 1; i >= 0 && !progress.wasCanceled(); --i, ++done) {
        const QString &path = paths.at(i);
        progress.setLabelText(QStringLiteral("%1\n%2 of %3")
                                  .arg(platform::loadString(IDS_LOADING_IMAGE))
                                  .arg(done + 1)
                                  .arg(paths.size()));
        // For a modal progress dialog setValue also processes events, so a click on Cancel is
        // noticed between files, even if they are all skipped.
        progress.setValue(done);
        if (path.size() <= 4)
            continue;
        // No skips just this file and goes on with the next; Yes stacks it a second time.
        if (IsFileAdded(path)
            && prompts.messageBox(IDS_IMAGE_ALREADY_ADDED, platform::Prompts::Buttons::YesNo,
                                  platform::Prompts::Icon::Question)
                   == platform::Prompts::Button::No)
            continue;
        platform::WaitCursor wait;
        m_addedFiles.append(path);
        CImageInfo image;
        QString why;
        if (!image.LoadImageA(path, &why)) {
            prompts.messageBox(why, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
            continue;
        }
        // The builder calls this while it works. Processing events lets the click on Cancel
        // arrive, and returning false asks the builder to stop. The image is moved in and must not
        // be used afterwards.
        const CRetCode stacked = m_builder.StackImage(std::move(image), m_stackingMode, [&](int, int) {
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
        if (!stacked) {
            if (progress.wasCanceled()) {
                // The path of this file was appended last, so only its entry is taken back, and
                // the file can be chosen again later without the question.
                m_addedFiles.removeLast();
                break;
            }
            // An error other than a cancel concerns this file alone; the loop goes on with the
            // next one.
            stacked.ShowMessage({}, platform::Prompts::Icon::Error);
        }
        showResult();
        if (ImageViewModel *view = m_view ? m_view() : nullptr)
            view->ResetPresentationFilter();
        m_strip->update();
    }
    // Inside the loop the value stays below the maximum, so the dialog would not close by itself.
    progress.reset();
    UpdateCommands();
}

int CMultifocusXTPFrameWnd::OnDropImages(const QMimeData *data)
{
    platform::WaitCursor wait;
    const QStringList files = acquisition::FilesFromMimeData(data);
    // Files take precedence over image data carried by the same drop. They are stacked in the
    // order given, without the progress dialog and the duplicate question of AddImagesFromFiles,
    // and one that cannot be loaded is passed over.
    if (!files.isEmpty()) {
        for (const QString &file : files) {
            CImageInfo image;
            if (image.LoadImageA(file))
                AddImage(image, 0);
        }
    } else if (std::unique_ptr<CImageInfo> image = acquisition::ImageFromMimeData(data)) {
        AddImage(*image, 1);
    }
    return 1;
}

void CMultifocusXTPFrameWnd::dragEnterEvent(QDragEnterEvent *event)
{
    // Decides for the whole drag whether it is welcome. Left unaccepted, the drag brings neither
    // moves nor a drop to the frame, which is why the handlers below do not test the data again.
    if (event->mimeData()->hasImage() || !acquisition::FilesFromMimeData(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMultifocusXTPFrameWnd::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void CMultifocusXTPFrameWnd::dropEvent(QDropEvent *event)
{
    OnDropImages(event->mimeData());
    event->acceptProposedAction();
}

void CMultifocusXTPFrameWnd::toggleBrowsing()
{
    // Browsing starts at the first image each time, and leaving it brings the result back.
    // Switching the wheel off makes the result window pass wheel events on instead of zooming.
    m_browsing = !m_browsing;
    m_browseIndex = 0;
    m_result->SetWheelOff(m_browsing ? 1 : 0);
    if (m_browsing)
        m_result->SetImage(m_builder.GetImage(0), QStringLiteral("1"));
    else
        showResult();
}

void CMultifocusXTPFrameWnd::BrowseWheel(int delta)
{
    if (!m_browsing)
        return;
    const int last = m_builder.GetStackCount() - 1;
    if (last < 0) {
        // Nothing to browse through.
        m_result->SetImage(nullptr, QString());
        return;
    }
    // Each wheel event moves one image, however large its delta, and stops at the ends instead of
    // wrapping round: with three images, index 2 stays at 2 and the label at "3".
    if (delta > 0)
        m_browseIndex = std::min(m_browseIndex + 1, last);
    else if (delta < 0)
        m_browseIndex = std::max(m_browseIndex - 1, 0);
    m_result->SetImage(m_builder.GetImage(m_browseIndex), QString::number(m_browseIndex + 1));
}

bool CMultifocusXTPFrameWnd::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here, so the strip and the result window do not also react to
    // it. The cast is valid because the type has been tested first.
    if (m_browsing && event->type() == QEvent::Wheel && (watched == m_strip || watched == m_result)) {
        BrowseWheel(static_cast<QWheelEvent *>(event)->angleDelta().y());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMultifocusXTPFrameWnd::wheelEvent(QWheelEvent *event)
{
    // Takes the wheel over the frame's other parts, which have no filter. Outside browsing the
    // event gets Qt's normal treatment.
    if (!m_browsing) {
        QMainWindow::wheelEvent(event);
        return;
    }
    BrowseWheel(event->angleDelta().y());
    event->accept();
}
