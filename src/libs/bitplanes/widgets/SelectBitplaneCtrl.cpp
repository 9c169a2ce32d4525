/*
 * Shows sixteen checkable buttons, one for each bitplane, and turns their pressed state into a
 * 16-bit mask. The button group made in the constructor decides whether pressing one button
 * releases the others, and its ids are the plane indexes. RefreshNames reads the names from the
 * library again, while the colour swatches are drawn once at construction. The two static
 * functions need no picker: they build a popup for planes 9 to 16 from the same swatches and
 * names.
 */
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/VeldrixDLL.h"

#include <QAction>
#include <QButtonGroup>
#include <QCursor>
#include <QGridLayout>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

namespace {

QString displayName(int index)
{
    return QString::asprintf("%s(%d)", qUtf8Printable(VeldrixDLL_GetBitplaneName(index)), index + 1);
}

QIcon swatch(int index)
{
    const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(CBitplaneBuffer::GetBitplaneFromIndex(index));
    QPixmap pixmap(12, 12);
    pixmap.fill(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    return QIcon(pixmap);
}

} // namespace

CSelectBitplaneCtrl::CSelectBitplaneCtrl(int mode, const QRect &rect, int, int, int, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode == MultipleChoice ? MultipleChoice : SingleChoice)
{
    setObjectName(QStringLiteral("CSelectBitplaneCtrl"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    auto *group = new QButtonGroup(this);
    group->setExclusive(m_mode == SingleChoice);
    for (int index = 0; index < 16; ++index) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("Bitplane%1").arg(index + 1));
        button->setCheckable(true);
        button->setIcon(swatch(index));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button, index);
        // Four buttons a row: index 6 lands in row 1, column 2 and stands for bitplane 7.
        grid->addWidget(button, index / 4, index % 4);
        m_buttons[std::size_t(index)] = button;
    }
    RefreshNames();
    // The group reports clicks here, not changes of state, so setChecked in OnButtonPressed and
    // ClearSelection emits nothing.
    connect(group, &QButtonGroup::idClicked, this, [this] { emit BitplaneSelectionUpdated(); });
    if (!rect.isEmpty())
        setGeometry(rect);
}

std::uint16_t CSelectBitplaneCtrl::GetSelectedBitplanes() const
{
    std::uint16_t mask = 0;
    for (int index = 0; index < 16; ++index) {
        // With buttons 1 and 3 pressed, bits 0 and 2 are set and the mask is 5.
        if (m_buttons[std::size_t(index)]->isChecked())
            mask |= std::uint16_t(1u << index);
    }
    return mask;
}

void CSelectBitplaneCtrl::OnButtonPressed(int index)
{
    if (index < 0 || index > 15)
        return;
    m_buttons[std::size_t(index)]->setChecked(true);
}

void CSelectBitplaneCtrl::ClearSelection()
{
    auto *group = m_buttons[0]->group();
    const bool exclusive = group->exclusive();
    // An exclusive group refuses to release its pressed button, so exclusivity is lifted for the
    // loop and then put back.
    group->setExclusive(false);
    for (QToolButton *button : m_buttons)
        button->setChecked(false);
    group->setExclusive(exclusive);
}

void CSelectBitplaneCtrl::RefreshNames()
{
    for (int index = 0; index < 16; ++index) {
        QToolButton *button = m_buttons[std::size_t(index)];
        button->setText(QString::number(index + 1));
        button->setToolTip(displayName(index));
    }
}

QToolButton *CSelectBitplaneCtrl::GetButton(int index) const
{
    return index >= 0 && index < 16 ? m_buttons[std::size_t(index)] : nullptr;
}

QMenu *CSelectBitplaneCtrl::CreateExtraBitplanesMenu(int shownMask, const std::array<int, 8> &commands, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ExtraBitplanesMenu"));
    for (int i = 0; i < 8; ++i) {
        // Item 0 is plane index 8, so it is checked by bit 0x100 of the mask; item 7 is checked by
        // 0x8000.
        const int index = 8 + i;
        QAction *item = menu->addAction(swatch(index), displayName(index));
        item->setCheckable(true);
        item->setChecked(shownMask & (1 << index));
        item->setData(commands[std::size_t(i)]);
    }
    return menu;
}

int CSelectBitplaneCtrl::ShowExtraBitplanesMenu(int shownMask, QWidget *view, const std::array<int, 8> &commands)
{
    QMenu *menu = CreateExtraBitplanesMenu(shownMask, commands, view);
    const QAction *chosen = menu->exec(QCursor::pos());
    // The menu owns the chosen action, so the command is read before the menu is deleted.
    const int command = chosen ? chosen->data().toInt() : 0;
    delete menu;
    return command;
}
