#include "routine/commands/StepSetupDialogs.h"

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

void addOkCancel(QDialog *dialog, QBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

// The bucket of a type in the map the list is read from: 17 buckets, the key hashed by the
// minimal-standard generator step.
int bucketOf(int type)
{
    constexpr qint64 modulus = 2147483647; // 2^31 - 1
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
    addOkCancel(this, layout);
}

void CLoadImageFromCaseDlg::showEvent(QShowEvent *event)
{
    m_edit->setText(m_strText);
    QDialog::showEvent(event);
}

void CLoadImageFromCaseDlg::accept()
{
    m_strText = m_edit->text();
    QDialog::accept();
}

// ---- CSetupInteractiveMeasurmentDlg

CSetupInteractiveMeasurmentDlg::CSetupInteractiveMeasurmentDlg(QWidget *parent)
    : QDialog(parent)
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
    addOkCancel(this, layout);
}

void CSetupInteractiveMeasurmentDlg::AddType(int type, const QString &name)
{
    m_offered.emplace_back(type, name);
}

std::vector<int> CSetupInteractiveMeasurmentDlg::GetListedTypes() const
{
    // Bucket by bucket; within a bucket the type offered last comes first.
    std::vector<int> listed;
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
    m_edit->setText(m_strText);
    m_list->clear();
    for (const int type : GetListedTypes()) {
        QString name;
        for (const auto &offered : m_offered) {
            if (offered.first == type)
                name = offered.second;
        }
        auto *item = new QListWidgetItem(name, m_list);
        item->setData(Qt::UserRole, type);
        if (type == m_nType)
            m_list->setCurrentItem(item);
    }
    if (!m_list->currentItem())
        m_list->setCurrentRow(-1);
    QDialog::showEvent(event);
}

void CSetupInteractiveMeasurmentDlg::accept()
{
    m_strText = m_edit->text();
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    m_nType = selected.isEmpty() ? -1 : selected.front()->data(Qt::UserRole).toInt();
    QDialog::accept();
}

// ---- CSetBitplaneOperatorDlg

CSetBitplaneOperatorDlg::CSetBitplaneOperatorDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetBitplaneOperatorDlg"));
    setWindowTitle(QStringLiteral("Set bitplane operator"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_tool = new QComboBox;
    m_tool->setObjectName(QStringLiteral("Tool"));
    m_tool->addItems({QStringLiteral("Pen"), QStringLiteral("Line"), QStringLiteral("Square"), QStringLiteral("Fill"),
                      QStringLiteral("Area"), QStringLiteral("Eraser"), QStringLiteral("Select and move")});
    form->addRow(QStringLiteral("Tool:"), m_tool);
    m_bitplane = new QSpinBox;
    m_bitplane->setObjectName(QStringLiteral("Bitplane"));
    m_bitplane->setRange(1, 16);
    form->addRow(QStringLiteral("Bitplane:"), m_bitplane);
    m_instruction = new QLineEdit;
    m_instruction->setObjectName(QStringLiteral("Instruction"));
    form->addRow(QStringLiteral("Instruction:"), m_instruction);
    layout->addLayout(form);
    addOkCancel(this, layout);
}

void CSetBitplaneOperatorDlg::showEvent(QShowEvent *event)
{
    m_tool->setCurrentIndex(m_nTool >= 0 && m_nTool < m_tool->count() ? m_nTool : 0);
    int bitplane = 1;
    for (int n = 0; n < 16; ++n)
        if (m_nBitplaneMask == (1 << n))
            bitplane = n + 1;
    m_bitplane->setValue(bitplane);
    m_instruction->setText(m_strInstruction);
    QDialog::showEvent(event);
}

void CSetBitplaneOperatorDlg::accept()
{
    m_nTool = m_tool->currentIndex();
    m_nBitplaneMask = 1 << (m_bitplane->value() - 1);
    m_strInstruction = m_instruction->text();
    QDialog::accept();
}
