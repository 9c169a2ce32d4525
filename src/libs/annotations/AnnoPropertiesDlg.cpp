/*
 * Builds a settings form from the values an annotation has and reads the edited values back. Only
 * the colour row is always there; an optional value that is set gets a widget, and otherwise its
 * member pointer stays null. GetSettings() goes by those pointers and starts from the settings
 * passed in, so what had no field comes back as it was given. Call it after the dialog was
 * accepted, since the widgets hold the edits whether or not the user confirmed them.
 */
#include "libs/annotations/AnnoPropertiesDlg.h"

#include "platform/Prompts.h"

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <algorithm>

namespace {

// RGB(255, 0, 128) becomes "#ff0080", the form the validator of the colour field accepts.
QString colorText(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color)).name();
}

QSpinBox *spinBox(QWidget *parent, const char *name, int low, int high, int value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range has to come first: a fresh QSpinBox ends at 99 and would cut a value of 300 down
    // to that.
    box->setRange(low, high);
    box->setValue(std::clamp(value, low, high));
    return box;
}

} // namespace

CAnnoPropertiesDlg::CAnnoPropertiesDlg(const QString &title, const AnnoSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("CAnnoPropertiesDlg"));
    setWindowTitle(title);
    auto *form = new QFormLayout;

    if (settings.text) {
        m_text = new QPlainTextEdit(*settings.text, this);
        m_text->setObjectName(QStringLiteral("Text"));
        form->addRow(tr("Text:"), m_text);
    }
    m_color = new QLineEdit(colorText(settings.color), this);
    m_color->setObjectName(QStringLiteral("Color"));
    m_color->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("#[0-9A-Fa-f]{6}")), m_color));
    auto *choose = new QPushButton(tr("Choose..."), this);
    choose->setObjectName(QStringLiteral("ChooseColor"));
    connect(choose, &QPushButton::clicked, this, &CAnnoPropertiesDlg::chooseColor);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(m_color);
    colorRow->addWidget(choose);
    form->addRow(tr("Colour:"), colorRow);
    if (settings.thickness) {
        m_thickness = spinBox(this, "Thickness", 1, MaxThickness, *settings.thickness);
        form->addRow(tr("Thickness:"), m_thickness);
    }
    if (settings.headSize) {
        m_headSize = spinBox(this, "HeadSize", 1, MaxHeadSize, *settings.headSize);
        form->addRow(tr("Arrow head:"), m_headSize);
    }
    if (settings.fontSize) {
        m_fontSize = spinBox(this, "FontSize", MinFontSize, MaxFontSize, *settings.fontSize);
        form->addRow(tr("Text size:"), m_fontSize);
    }
    if (settings.autoPlacement) {
        m_autoPlacement = new QCheckBox(tr("Place automatically"), this);
        m_autoPlacement->setObjectName(QStringLiteral("AutoPlacement"));
        m_autoPlacement->setChecked(*settings.autoPlacement);
        form->addRow(QString(), m_autoPlacement);
    }
    if (settings.anchor) {
        m_anchor = new QComboBox(this);
        m_anchor->setObjectName(QStringLiteral("Anchor"));
        // The index of an entry is the anchor number itself, row by row: 0 is top left, 4 the
        // centre, 8 bottom right. Translations may change the words, but the order has to stay.
        m_anchor->addItems({tr("Top left"), tr("Top centre"), tr("Top right"), tr("Middle left"), tr("Centre"),
                            tr("Middle right"), tr("Bottom left"), tr("Bottom centre"), tr("Bottom right")});
        m_anchor->setCurrentIndex(std::clamp(*settings.anchor, 0, 8));
        form->addRow(tr("Position:"), m_anchor);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CAnnoPropertiesDlg::chooseColor()
{
    QColorDialog dialog(QColor(m_color->text()), this);
    // The choice goes back through the text field, which stays the one place GetSettings() reads
    // an edited colour from.
    if (platform::Prompts::current().runDialog(dialog, QStringLiteral("ColorDialog")) == QDialog::Accepted)
        m_color->setText(dialog.currentColor().name());
}

AnnoSettings CAnnoPropertiesDlg::GetSettings() const
{
    AnnoSettings result = m_settings;
    const QColor color(m_color->text());
    // OK is not blocked by unfinished text. "#ff0" is a valid QColor but not the six digits the
    // validator wants, so the colour passed in is kept.
    if (m_color->hasAcceptableInput() && color.isValid())
        result.color = RGB(color.red(), color.green(), color.blue());
    if (m_thickness)
        result.thickness = m_thickness->value();
    if (m_headSize)
        result.headSize = m_headSize->value();
    if (m_fontSize)
        result.fontSize = m_fontSize->value();
    // The edit field sets no limit of its own; text beyond 4096 UTF-16 units is dropped here.
    if (m_text)
        result.text = m_text->toPlainText().left(MaxTextLength);
    if (m_autoPlacement)
        result.autoPlacement = m_autoPlacement->isChecked();
    if (m_anchor)
        result.anchor = m_anchor->currentIndex();
    return result;
}
