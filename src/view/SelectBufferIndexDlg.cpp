/*
 * Offers five buffers as radio buttons whose group ids are the zero-based index. The index is
 * applied when the dialog is shown and written back on OK, so Cancel leaves the caller's value as
 * it was.
 */
#include "view/SelectBufferIndexDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

CSelectBufferIndexDlg::CSelectBufferIndexDlg(int index, QWidget *parent)
    : QDialog(parent)
    , m_nIndex(index)
{
    setObjectName(QStringLiteral("CSelectBufferIndexDlg"));
    setWindowTitle(QStringLiteral("Select image buffer"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Images buffer"));
    auto *groupLayout = new QVBoxLayout(group);
    m_buttons = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        auto *button = new QRadioButton(QStringLiteral(" %1").arg(i + 1));
        button->setObjectName(QStringLiteral("Buffer%1").arg(i + 1));
        // The id counts from zero while the label and object name count from one: id 2 is the
        // button " 3".
        m_buttons->addButton(button, i);
        groupLayout->addWidget(button);
    }
    layout->addWidget(group);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectBufferIndexDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CSelectBufferIndexDlg::showEvent(QShowEvent *event)
{
    // An index from a damaged routine file still shows one of the five.
    if (QAbstractButton *button = m_buttons->button(std::clamp(m_nIndex, 0, 4)))
        button->setChecked(true);
    QDialog::showEvent(event);
}

void CSelectBufferIndexDlg::accept()
{
    // checkedId() is -1 when nothing is checked, and the index then keeps its value. An index of 7
    // shows " 5", and OK stores 4.
    if (m_buttons->checkedId() >= 0)
        m_nIndex = m_buttons->checkedId();
    QDialog::accept();
}
