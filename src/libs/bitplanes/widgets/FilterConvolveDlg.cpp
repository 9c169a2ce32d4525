/*
 * Edits a copy of a convolution kernel in a grid of text cells whose size follows two spin boxes.
 * The constructor fills the grid through resizeTable, and later changes of width or height go
 * through the same function. accept checks the input, builds a fresh kernel from the widgets and
 * replaces m_kernel only at the end, so a refused OK leaves the given kernel untouched.
 */
#include "libs/bitplanes/widgets/FilterConvolveDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QSpinBox *spinBox(const QString &name, int minimum, int maximum, int value, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    // The range goes before the value because a spin box clamps to its current range, 0 to 99 at
    // first: a divisor of 300 set earlier would become 99.
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

CFilterConvolveDlg::CFilterConvolveDlg(QWidget *parent, const CFilterConvolveObj &kernel)
    : QDialog(parent)
    , m_kernel(kernel)
    , m_width(spinBox(QStringLiteral("width"), 1, CFilterConvolveObj::MaxSide, int(kernel.GetWidth()), this))
    , m_height(spinBox(QStringLiteral("height"), 1, CFilterConvolveObj::MaxSide, int(kernel.GetHeight()), this))
    , m_divisor(spinBox(QStringLiteral("divisor"), -32768, 32767, int(kernel.GetDivisor()), this))
    , m_absolute(new QCheckBox(QStringLiteral("Absolute value"), this))
    , m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("CFilterConvolveDlg"));
    setWindowTitle(QStringLiteral("Convolution filter"));
    m_absolute->setObjectName(QStringLiteral("absolute"));
    m_absolute->setChecked(kernel.IsAbsolute() != 0);
    m_table->setObjectName(QStringLiteral("coefficients"));
    m_table->horizontalHeader()->setDefaultSectionSize(40);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Width:"), m_width);
    form->addRow(QStringLiteral("Height:"), m_height);
    form->addRow(QStringLiteral("Divisor:"), m_divisor);
    form->addRow(QString(), m_absolute);
    layout->addLayout(form);
    layout->addWidget(m_table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Runs while the table still has no columns, which is how resizeTable knows to take the
    // coefficients from the kernel.
    resizeTable();
    connect(m_width, &QSpinBox::valueChanged, this, [this] { resizeTable(); });
    connect(m_height, &QSpinBox::valueChanged, this, [this] { resizeTable(); });
}

void CFilterConvolveDlg::resizeTable()
{
    const int width = m_width->value();
    const int height = m_height->value();
    // Read before the counts change, since they tell kept cells from new ones. Growing from 3x3 to
    // 5 columns keeps nine cells and adds six zeros; shrinking deletes the cells cut off, so
    // widening again brings them back as 0.
    const int oldWidth = m_table->columnCount();
    const int oldHeight = m_table->rowCount();
    m_table->setColumnCount(width);
    m_table->setRowCount(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < oldWidth && y < oldHeight && m_table->item(y, x))
                continue;
            // A new table starts with the kernel's coefficients, cells added later with 0.
            const int value = oldWidth == 0 ? m_kernel.GetCoefficient(x, y) : 0;
            // The table takes ownership of the item.
            m_table->setItem(y, x, new QTableWidgetItem(QString::number(value)));
        }
    }
}

void CFilterConvolveDlg::accept()
{
    // A divisor of 0 or a coefficient that is not a number from -128 to 127 keeps the dialog open.
    if (m_divisor->value() == 0) {
        // The box's range runs through 0 to reach negative divisors, so 0 can only be turned away
        // here.
        m_divisor->setFocus();
        return;
    }
    CFilterConvolveObj kernel;
    kernel.SetSize(m_width->value(), m_height->value());
    for (int y = 0; y < m_height->value(); ++y) {
        for (int x = 0; x < m_width->value(); ++x) {
            const QTableWidgetItem *item = m_table->item(y, x);
            bool ok = false;
            // An empty cell or "1.5" leaves ok false and is refused rather than read as 0, while
            // spaces around a number are accepted. The range is checked before the cast below,
            // which would turn 200 into -56.
            const int value = item ? item->text().trimmed().toInt(&ok) : 0;
            if (!item || !ok || value < -128 || value > 127) {
                // Selects the first bad cell, going row by row, to show the user where to correct.
                m_table->setCurrentCell(y, x);
                return;
            }
            kernel.SetCoefficient(x, y, static_cast<signed char>(value));
        }
    }
    kernel.SetDivisor(m_divisor->value());
    kernel.SetAbsolute(m_absolute->isChecked() ? 1 : 0);
    m_kernel = kernel;
    QDialog::accept();
}
