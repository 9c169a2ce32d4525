/*
 * Turns a whole percentage into a new image size while the user edits it. A change of the spin box
 * recomputes the stored size and its label together, so the label shows what the caller will read
 * after OK.
 */
#include "view/RescaleImageDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString sizeText(int width, int height)
{
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

} // namespace

CRescaleImageDlg::CRescaleImageDlg(int width, int height, QWidget *parent)
    : QDialog(parent)
    , m_width(width)
    , m_height(height)
    , m_factor(new QSpinBox(this))
    , m_currentSize(new QLabel(sizeText(width, height), this))
    , m_newSize(new QLabel(sizeText(width, height), this))
{
    setObjectName(QStringLiteral("CRescaleImageDlg"));
    setWindowTitle(QStringLiteral("Resize Image"));
    m_factor->setObjectName(QStringLiteral("factor"));
    m_factor->setRange(1, 1000);
    m_factor->setValue(100);
    m_newSize->setObjectName(QStringLiteral("newSize"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Resize factor (%):"), m_factor);
    form->addRow(QStringLiteral("Current image size:"), m_currentSize);
    form->addRow(QStringLiteral("New image size:"), m_newSize);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(m_factor, &QSpinBox::valueChanged, this, [this] { factorChanged(); });
    // The value 100 was set before the signal was connected, so this call computes the first size;
    // without it the size would stay 0x0 and OK would be refused.
    factorChanged();
}

void CRescaleImageDlg::factorChanged()
{
    // The 64-bit factor keeps the products from overflowing int before the division. For 640x480
    // at 33 percent, 21120 / 100 and 15840 / 100 give 211x158.
    const qint64 factor = m_factor->value();
    m_newWidth = int(factor * m_width / 100);
    m_newHeight = int(factor * m_height / 100);
    m_newSize->setText(sizeText(m_newWidth, m_newHeight));
}

QString CRescaleImageDlg::GetCurrentSizeText() const
{
    return m_currentSize->text();
}

QString CRescaleImageDlg::GetNewSizeText() const
{
    return m_newSize->text();
}

void CRescaleImageDlg::accept()
{
    // A small side can vanish: 1 percent of 50 pixels gives 0. The dialog then stays open with the
    // focus on the factor.
    if (m_newWidth < 1 || m_newHeight < 1) {
        m_factor->setFocus();
        return;
    }
    QDialog::accept();
}
