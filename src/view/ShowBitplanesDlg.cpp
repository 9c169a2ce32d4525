/*
 * Three dialogs pass a choice of bitplanes between the caller and a picker control. The start
 * selection is pressed into the picker on the first show, because two of them get their mask
 * through a public member after construction; m_started keeps a later show from pressing it again.
 * The single and the multiple picker return a mask on OK. The threshold dialog returns a plane
 * index and a polarity, and meanwhile changes the planes shown in the shared buffer, which Cancel
 * restores.
 */
#include "view/ShowBitplanesDlg.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/DialogButtons.h"
#include "resources/StringIds.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The lowest plane of a mask as an index, -1 for none.
int lowestPlane(int mask)
{
    // Bits above the sixteenth are ignored. A mask of 12 has bits 2 and 3 set and gives 2.
    for (int index = 0; index < 16; ++index)
        if (mask & (1 << index))
            return index;
    return -1;
}

// Shared by the dialogs that cannot close without a plane; the caller returns after it and stays
// open.
void askForAPlane()
{
    platform::Prompts::current().messageBox(IDS_SELECT_A_BITPLANE, platform::Prompts::Buttons::Ok,
                                            platform::Prompts::Icon::Error);
}

} // namespace

// ---- CSelectSingleBitplaneDlg

CSelectSingleBitplaneDlg::CSelectSingleBitplaneDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSelectSingleBitplaneDlg"));
    setWindowTitle(QStringLiteral("Select bitplane"));
    auto *layout = new QVBoxLayout(this);
    m_picker = new CSelectBitplaneCtrl(CSelectBitplaneCtrl::SingleChoice, QRect(), 0, 1, 1, this);
    layout->addWidget(m_picker);
    // No OK button: a plane click chooses; Enter still gives OK.
    connect(m_picker, &CSelectBitplaneCtrl::BitplaneSelectionUpdated, this, &CSelectSingleBitplaneDlg::accept);
}

void CSelectSingleBitplaneDlg::showEvent(QShowEvent *event)
{
    if (!m_started) {
        m_started = true;
        if (!m_strCaption.isEmpty())
            setWindowTitle(m_strCaption);
        // The picker holds a single choice, so a mask with several planes starts at its lowest
        // one. An empty mask passes -1, which stands for no plane.
        m_picker->OnButtonPressed(lowestPlane(m_nMask));
    }
    QDialog::showEvent(event);
}

void CSelectSingleBitplaneDlg::accept()
{
    // Enter can arrive here with nothing chosen. The dialog then stays open and m_nMask keeps the
    // caller's value.
    const int mask = m_picker->GetSelectedBitplanes();
    if (mask == 0) {
        askForAPlane();
        return;
    }
    m_nMask = mask;
    QDialog::accept();
}

// ---- CShowBitplanesDlg

CShowBitplanesDlg::CShowBitplanesDlg(const QString &caption, const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CShowBitplanesDlg"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Select bitplanes to show") : caption);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(text.isEmpty() ? QStringLiteral("Bitplanes") : text);
    group->setObjectName(QStringLiteral("Group"));
    auto *groupLayout = new QVBoxLayout(group);
    m_picker = new CSelectBitplaneCtrl(CSelectBitplaneCtrl::MultipleChoice, QRect(), 0, 1, 1, group);
    groupLayout->addWidget(m_picker);
    layout->addWidget(group);
    platform::addOkCancel(this, layout);
}

void CShowBitplanesDlg::showEvent(QShowEvent *event)
{
    if (!m_started) {
        m_started = true;
        // Every set bit is pressed in turn: a mask of 5 presses planes 0 and 2.
        for (int index = 0; index < 16; ++index)
            if (m_nMask & (1 << index))
                m_picker->OnButtonPressed(index);
    }
    QDialog::showEvent(event);
}

void CShowBitplanesDlg::accept()
{
    // An empty selection is a valid answer here and returns 0, unlike in the single picker.
    m_nMask = m_picker->GetSelectedBitplanes();
    QDialog::accept();
}

// ---- CAutoThresholdSettingsDlg

CAutoThresholdSettingsDlg::CAutoThresholdSettingsDlg(CBitplaneBuffer *bitplanes, const AutoThresholdParams &values,
                                                     QWidget *parent)
    : QDialog(parent)
    , m_values(values)
    , m_bitplanes(bitplanes)
{
    setObjectName(QStringLiteral("CAutoThresholdSettingsDlg"));
    setWindowTitle(QStringLiteral("Auto Threshold Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Destination bit plane:")));
    m_picker = new CSelectBitplaneCtrl(CSelectBitplaneCtrl::SingleChoice, QRect(), 0, 1, 1, this);
    layout->addWidget(m_picker);
    connect(m_picker, &CSelectBitplaneCtrl::BitplaneSelectionUpdated, this,
            &CAutoThresholdSettingsDlg::onSelectionUpdated);
    m_polarity = new QButtonGroup(this);
    auto *darker = new QRadioButton(QStringLiteral("Objects are darker than background"));
    darker->setObjectName(QStringLiteral("Darker"));
    auto *brighter = new QRadioButton(QStringLiteral("Objects are brighter than background"));
    brighter->setObjectName(QStringLiteral("Brighter"));
    // The button ids are the polarity values themselves, so accept can store the checked id.
    m_polarity->addButton(darker, 1);
    m_polarity->addButton(brighter, 0);
    layout->addWidget(darker);
    layout->addWidget(brighter);
    layout->addWidget(new QLabel(QStringLiteral("The resulting cut-off threshold value is stored in #Threshold")));
    platform::addOkCancel(this, layout);
    // Taken before a pick can change the buffer, since this mask is both the base for showing a
    // picked plane and what Cancel restores.
    if (m_bitplanes)
        m_shownBefore = m_bitplanes->GetSelectedBitplaneMask();
}

void CAutoThresholdSettingsDlg::showEvent(QShowEvent *event)
{
    if (!m_started) {
        m_started = true;
        // A plane outside 0..15 (a damaged routine file) shows none chosen.
        m_picker->OnButtonPressed(m_values.bitplane);
        // A polarity other than 0 counts as darker, so one of the two buttons is checked whatever
        // value came in.
        m_polarity->button(m_values.polarity != 0 ? 1 : 0)->setChecked(true);
    }
    QDialog::showEvent(event);
}

void CAutoThresholdSettingsDlg::onSelectionUpdated()
{
    // A negative index means that the selection yields no plane; the stored plane and the view
    // then stay as they are.
    const int index = CBitplaneBuffer::GetIndexFromBitplaneCombination(m_picker->GetSelectedBitplanes());
    if (index < 0)
        return;
    // The plane shown is added to m_shownBefore and not to the buffer's current mask, so trying
    // several planes in turn does not pile them up on the view.
    m_values.bitplane = index;
    // The view shows what it showed before and the plane just picked.
    if (m_bitplanes)
        m_bitplanes->SetSelectedtBitplanes(m_shownBefore | CBitplaneBuffer::GetBitplaneFromIndex(index));
    notifyView();
}

void CAutoThresholdSettingsDlg::notifyView()
{
    // The parent may be missing or may not take messages; the cast gives null in both cases and
    // nothing is sent or repainted.
    auto *view = dynamic_cast<platform::MessageTarget *>(parentWidget());
    if (!view)
        return;
    platform::MessageHub &hub = platform::MessageHub::instance();
    // The static registers the message name on the first call and reuses its id afterwards.
    static const platform::MessageId changed =
        hub.registerMessage(QString::fromLatin1(platform::messages::imageView::BitplaneBufferChanged));
    hub.send(view->handle(), changed);
    // repaint() draws at once instead of waiting for the event loop, and it comes after the
    // message has been sent.
    parentWidget()->repaint();
}

void CAutoThresholdSettingsDlg::accept()
{
    // A destination must be chosen: without one the step would threshold into no plane.
    const int index = CBitplaneBuffer::GetIndexFromBitplaneCombination(m_picker->GetSelectedBitplanes());
    if (index < 0) {
        askForAPlane();
        return;
    }
    // The picker is read again because the start value reaches m_values without a pick. The planes
    // shown in the buffer are left as they are on OK.
    m_values.bitplane = index;
    m_values.polarity = m_polarity->checkedId() == 1 ? 1 : 0;
    QDialog::accept();
}

void CAutoThresholdSettingsDlg::reject()
{
    // Escape and closing the window also end up here. If the mask is unchanged, the view is spared
    // a message and a repaint.
    if (m_bitplanes && m_bitplanes->GetSelectedBitplaneMask() != m_shownBefore) {
        m_bitplanes->SetSelectedtBitplanes(m_shownBefore);
        notifyView();
    }
    QDialog::reject();
}
