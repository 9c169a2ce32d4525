/*
 * Lets the user edit the 16 bitplane names beside swatches of their colours. RunSheet copies the
 * caller's names into the page, showEvent puts them into the fields on first show, and OnOK
 * gathers the edited text before it is copied back to the caller. Editing works on the page's own
 * copy, so Cancel leaves the caller's names unchanged.
 */
#include "view/BitplanePropertiesDlg.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A box in the plane's overlay colour with a sunken edge and a black one-pixel outline.
class Swatch : public QFrame
{
public:
    Swatch(int index, QWidget *parent)
        : QFrame(parent)
        , m_index(index)
    {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setEnabled(false);
        setFixedSize(40, 16);
    }

    QColor colour() const
    {
        const COLORREF c = CBitplaneBuffer::GetBitplanesColor(CBitplaneBuffer::GetBitplaneFromIndex(m_index));
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QFrame::paintEvent opens its own; Qt allows
            // one active painter on a widget at a time.
            QPainter painter(this);
            painter.setPen(Qt::black);
            painter.setBrush(colour());
            // A one-pixel outline extends one pixel past the given size, so the 40 by 16 box is
            // drawn as 39 by 15 to keep its right and bottom edges inside.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        QFrame::paintEvent(event);
    }

private:
    int m_index;
};

} // namespace

CBitplanePropertiesDlg::CBitplanePropertiesDlg(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CBitplanePropertiesDlg"));
    setWindowTitle(QStringLiteral("Name Bitplanes"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Custom name")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Color")), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Custom name")), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Color")), 0, 5);
    for (int i = 0; i < 16; ++i) {
        // Planes 0..7 fill the left three columns and 8..15 the right three: i = 9 goes to row 2,
        // columns 3 to 5. Row 0 holds the headings.
        const int row = 1 + i % 8;
        const int column = i < 8 ? 0 : 3;
        auto *name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("Name%1").arg(i + 1));
        auto *swatch = new Swatch(i, this);
        swatch->setObjectName(QStringLiteral("Swatch%1").arg(i + 1));
        grid->addWidget(new QLabel(QStringLiteral("Bitplane %1:").arg(i + 1)), row, column);
        grid->addWidget(name, row, column + 1);
        grid->addWidget(swatch, row, column + 2);
        m_names[std::size_t(i)] = name;
        m_swatches[std::size_t(i)] = swatch;
    }
}

void CBitplanePropertiesDlg::showEvent(QShowEvent *event)
{
    // Filled once, so hiding and showing the page again does not overwrite text already typed.
    if (!m_started) {
        m_started = true;
        for (int i = 0; i < 16; ++i)
            m_names[std::size_t(i)]->setText(m_settings.GetName(i));
    }
    QWidget::showEvent(event);
}

void CBitplanePropertiesDlg::OnOK()
{
    // Needs a page that has been shown: before that the fields are empty and would blank the
    // names.
    for (int i = 0; i < 16; ++i)
        m_settings.SetName(i, m_names[std::size_t(i)]->text());
}

QWidget *CBitplanePropertiesDlg::GetSwatch(int index) const
{
    return index >= 0 && index < 16 ? m_swatches[std::size_t(index)] : nullptr;
}

bool CBitplanePropertiesDlg::RunSheet(CBitplaneSettings &names, QWidget *parent)
{
    QDialog sheet(parent);
    sheet.setObjectName(QStringLiteral("BitplanesSheet"));
    sheet.setWindowTitle(platform::loadString(IDS_BITPLANES_SHEET).remove(QLatin1Char('&')));
    auto *layout = new QVBoxLayout(&sheet);
    auto *page = new CBitplanePropertiesDlg(&sheet);
    // Must be set before the sheet runs, because the first show copies it into the fields.
    page->m_settings = names;
    layout->addWidget(page);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(buttons);
    if (platform::Prompts::current().runDialog(sheet) != QDialog::Accepted)
        return false;
    page->OnOK();
    names = page->m_settings;
    return true;
}
