/*
 * Three setup dialogs: the image number to load from a case, an interactive measurement, and the
 * tool and bitplane for manual editing. Each builds its controls in the constructor, copies its
 * members into them in showEvent() and copies them back in accept(), so cancelling leaves the
 * members as they were. The measurement dialog also needs its types offered through AddType()
 * before it is shown, and the bitplane dialog refuses OK until a bitplane and a tool are chosen.
 */
#include "routine/commands/StepSetupDialogs.h"

#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "platform/Prompts.h"
#include "platform/widgets/DialogButtons.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// The bucket of a type in the map the list is read from: 17 buckets, the key hashed by the
// minimal-standard generator step.
int bucketOf(int type)
{
    constexpr qint64 modulus = 2147483647; // 2^31 - 1
    // A qint64 holds 16807 times any int, and adding the modulus before the second % brings a
    // negative type into range: type 1 gives 16807 and bucket 11, type 2 gives 33614 and bucket 5,
    // type -1 gives 2147466840 and bucket 14.
    const qint64 hash = ((16807 * qint64(type)) % modulus + modulus) % modulus;
    return int(hash % 17);
}

} // namespace

// ---- CLoadImageFromCaseDlg

CLoadImageFromCaseDlg::CLoadImageFromCaseDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CLoadImageFromCaseDlg"));
    setWindowTitle(QStringLiteral("Load image from Case"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Select image number to load"));
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Image number:")), 0, 0);
    m_edit = new QLineEdit;
    m_edit->setObjectName(QStringLiteral("ImageNumber"));
    grid->addWidget(m_edit, 0, 1);
    auto *first = new QLabel(QStringLiteral("Image number '1' is the first image shown in the case."));
    grid->addWidget(first, 1, 0, 1, 2);
    auto *note = new QLabel(QStringLiteral(
        "Note: In a multifield script you can use the variable #CurrentField (or %counter%) to load different "
        "images for each iteration... You can also use any other custom variable of choice."));
    note->setWordWrap(true);
    grid->addWidget(note, 2, 0, 1, 2);
    layout->addWidget(group);
    platform::addOkCancel(this, layout);
}

void CLoadImageFromCaseDlg::showEvent(QShowEvent *event)
{
    // Refilled at each show, so text typed and then cancelled does not come back.
    m_edit->setText(m_strText);
    QDialog::showEvent(event);
}

void CLoadImageFromCaseDlg::accept()
{
    // Stored as typed, with no test for a number, because the field may hold a variable such as
    // #CurrentField.
    m_strText = m_edit->text();
    QDialog::accept();
}

// ---- CSetupInteractiveMeasurmentDlg

CSetupInteractiveMeasurmentDlg::CSetupInteractiveMeasurmentDlg(const InteractiveMeasureParams &values, QWidget *parent)
    : QDialog(parent)
    , m_values(values)
{
    setObjectName(QStringLiteral("CSetupInteractiveMeasurmentDlg"));
    setWindowTitle(QStringLiteral("Interactive measurment"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Settings"));
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Instruction:")), 0, 0);
    m_edit = new QLineEdit;
    m_edit->setObjectName(QStringLiteral("Instruction"));
    grid->addWidget(m_edit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Mesaurement:")), 1, 0);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("Measurement"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(m_list, 1, 1);
    layout->addWidget(group);
    platform::addOkCancel(this, layout);
}

// Only records the type; the list is filled in showEvent(), so a type added while the dialog is
// visible appears at the next show.
void CSetupInteractiveMeasurmentDlg::AddType(int type, const QString &name)
{
    m_offered.emplace_back(type, name);
}

std::vector<int> CSetupInteractiveMeasurmentDlg::GetListedTypes() const
{
    // Bucket by bucket; within a bucket the type offered last comes first.
    std::vector<int> listed;
    // Types 1, 2 and 3 fall into buckets 11, 5 and 16 and are listed as 2, 1, 3; type 18 shares
    // bucket 11 with type 1 and, if offered after it, is listed just before it.
    for (int bucket = 0; bucket < 17; ++bucket) {
        for (auto it = m_offered.rbegin(); it != m_offered.rend(); ++it) {
            if (bucketOf(it->first) == bucket)
                listed.push_back(it->first);
        }
    }
    return listed;
}

void CSetupInteractiveMeasurmentDlg::showEvent(QShowEvent *event)
{
    m_edit->setText(m_values.instruction);
    // Each show builds the rows anew; without clearing, a second show would add them all again.
    m_list->clear();
    for (const int type : GetListedTypes()) {
        QString name;
        // There is no break here: if a type was offered more than once, the name offered last is
        // used.
        for (const auto &offered : m_offered) {
            if (offered.first == type)
                name = offered.second;
        }
        auto *item = new QListWidgetItem(name, m_list);
        // The row number follows the bucket order, so the type is stored with the row for accept()
        // to read.
        item->setData(Qt::UserRole, type);
        if (type == m_values.measureType)
            m_list->setCurrentItem(item);
    }
    // A stored type that is not among those offered leaves no row chosen; accept() stores -1 if
    // none is selected by then.
    if (!m_list->currentItem())
        m_list->setCurrentRow(-1);
    QDialog::showEvent(event);
}

void CSetupInteractiveMeasurmentDlg::accept()
{
    m_values.instruction = m_edit->text();
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    m_values.measureType = selected.isEmpty() ? -1 : selected.front()->data(Qt::UserRole).toInt();
    QDialog::accept();
}

// ---- CSetBitplaneOperatorDlg

CSetBitplaneOperatorDlg::CSetBitplaneOperatorDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetBitplaneOperatorDlg"));
    setWindowTitle(QStringLiteral("Edit the Manual Edit Bitplane Command"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tool to use for manual edit of Bitplane")));
    m_tool = new QListWidget;
    m_tool->setObjectName(QStringLiteral("Tool"));
    // The tools' menu texts without their "&" and trailing full stops, with the tool's number.
    const int names[] = {IDS_PEN_TOOL,  IDS_LINE_TOOL,   IDS_SQUARE_TOOL,         IDS_FILL_TOOL,
                         IDS_AREA_TOOL, IDS_ERASER_TOOL, IDS_SELECT_AND_MOVE_TOOL};
    // The tool's number is its index in names, so the order of the array fixes the stored value:
    // IDS_PEN_TOOL is 0 and IDS_SELECT_AND_MOVE_TOOL is 6.
    for (int tool = 0; tool < 7; ++tool) {
        QString name = platform::loadString(names[tool]).remove(QLatin1Char('&'));
        while (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        auto *item = new QListWidgetItem(name, m_tool);
        item->setData(Qt::UserRole, tool);
    }
    layout->addWidget(m_tool);
    m_picker = new CSelectBitplaneCtrl(CSelectBitplaneCtrl::SingleChoice, QRect(), 0, 1, 1, this);
    layout->addWidget(m_picker);
    layout->addWidget(new QLabel(QStringLiteral("Instruction to the user:")));
    m_instruction = new QLineEdit;
    m_instruction->setObjectName(QStringLiteral("Instruction"));
    layout->addWidget(m_instruction);
    platform::addOkCancel(this, layout);
}

void CSetBitplaneOperatorDlg::showEvent(QShowEvent *event)
{
    // Done on the first show only, so choices made in the controls survive hiding and showing the
    // dialog again.
    if (!m_started) {
        m_started = true;
        for (int row = 0; row < m_tool->count(); ++row)
            if (m_tool->item(row)->data(Qt::UserRole).toInt() == m_nTool)
                m_tool->setCurrentRow(row);
        // The picker is single-choice, so only the lowest bit set counts: mask 12 (bits 2 and 3)
        // presses button 2, and mask 0 presses none.
        for (int index = 0; index < 16; ++index)
            if (m_nBitplaneMask & (1 << index)) {
                m_picker->OnButtonPressed(index);
                break;
            }
        m_instruction->setText(m_strInstruction);
    }
    QDialog::showEvent(event);
}

void CSetBitplaneOperatorDlg::accept()
{
    // Both choices are checked before a member is written, so a refused OK leaves the dialog open
    // and the old values intact.
    const int mask = m_picker->GetSelectedBitplanes();
    if (mask == 0) {
        platform::Prompts::current().messageBox(IDS_SELECT_A_BITPLANE, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return;
    }
    const QList<QListWidgetItem *> selected = m_tool->selectedItems();
    if (selected.isEmpty()) {
        platform::Prompts::current().messageBox(IDS_SELECT_BITPLANE_OPERATOR, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return;
    }
    m_nBitplaneMask = mask;
    m_nTool = selected.front()->data(Qt::UserRole).toInt();
    m_strInstruction = m_instruction->text();
    QDialog::accept();
}
