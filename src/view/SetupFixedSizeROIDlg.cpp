/*
 * Edits a region's width, height, unit and position mode, and shows the resulting area beside the
 * image's field of view. The image's calibrated size and unit are copied at construction; the
 * caller's values reach the controls when the dialog is shown. Finished edits go through readEdits
 * into the public members, and refreshTexts derives the texts from those members. OK reads the
 * controls once more before closing. The members also change while the dialog is open, so a caller
 * should use them only after OK.
 */
#include "view/SetupFixedSizeROIDlg.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/util/Units.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

bool sameUnit(const QString &a, const QString &b)
{
    // Names are compared by unit type, so different spellings of one type count as the same unit.
    // A name without a known type matches nothing but its own spelling.
    const int typeA = Units::GetUnitType(a);
    const int typeB = Units::GetUnitType(b);
    if (typeA == Units::Unknown || typeB == Units::Unknown)
        return a == b;
    return typeA == typeB;
}

} // namespace

CSetupFixedSizeROIDlg::CSetupFixedSizeROIDlg(const CImageInfo *image, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetupFixedSizeROIDlg"));
    setWindowTitle(QStringLiteral("Fixed size ROI"));
    // The values are copied and the pointer is not kept, so the dialog does not depend on the
    // image later. With no image the size stays zero and the unit empty.
    if (image) {
        m_imageWidth = image->GetCalibratedWidth();
        m_imageHeight = image->GetCalibratedHeight();
        m_imageUnit = image->GetUnit();
    }

    auto *layout = new QVBoxLayout(this);
    auto *size = new QFormLayout;
    m_width = new QLineEdit;
    m_width->setObjectName(QStringLiteral("RoiWidth"));
    m_height = new QLineEdit;
    m_height->setObjectName(QStringLiteral("RoiHeight"));
    m_unit = new QComboBox;
    m_unit->setObjectName(QStringLiteral("RoiUnit"));
    m_unit->addItems(Units());
    m_area = new QLabel;
    m_area->setObjectName(QStringLiteral("AreaText"));
    size->addRow(QStringLiteral("Width:"), m_width);
    size->addRow(QStringLiteral("Height:"), m_height);
    size->addRow(QStringLiteral("Unit:"), m_unit);
    size->addRow(QString(), m_area);
    layout->addLayout(size);

    auto *field = new QHBoxLayout;
    auto *fieldLabel = new QLabel(QStringLiteral("Field of view size:"));
    fieldLabel->setObjectName(QStringLiteral("FieldOfViewLabel"));
    field->addWidget(fieldLabel);
    m_fieldWidth = new QLineEdit;
    m_fieldWidth->setObjectName(QStringLiteral("FieldWidth"));
    m_fieldHeight = new QLineEdit;
    m_fieldHeight->setObjectName(QStringLiteral("FieldHeight"));
    m_fieldUnit = new QLineEdit;
    m_fieldUnit->setObjectName(QStringLiteral("FieldUnit"));
    m_fieldWidth->setToolTip(QStringLiteral("Width of the image"));
    m_fieldHeight->setToolTip(QStringLiteral("Height of the image"));
    fieldLabel->setBuddy(m_fieldWidth);
    for (QLineEdit *edit : {m_fieldWidth, m_fieldHeight, m_fieldUnit}) {
        edit->setReadOnly(true);
        field->addWidget(edit);
        if (edit == m_fieldWidth)
            field->addWidget(new QLabel(QStringLiteral("x")));
    }
    layout->addLayout(field);

    auto *positions = new QGroupBox;
    auto *positionLayout = new QHBoxLayout(positions);
    m_position = new QButtonGroup(this);
    auto *centred = new QRadioButton(QStringLiteral("&Centered"));
    centred->setObjectName(QStringLiteral("Centered"));
    auto *custom = new QRadioButton(QStringLiteral("&Custom position"));
    custom->setObjectName(QStringLiteral("CustomPosition"));
    // The button ids are the values of m_nPositionMode, which fillControls and accept rely on.
    m_position->addButton(centred, 0);
    m_position->addButton(custom, 1);
    positionLayout->addWidget(centred);
    positionLayout->addWidget(custom);
    layout->addWidget(positions);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetupFixedSizeROIDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // editingFinished comes on Return or when the field loses the focus, so the area follows
    // completed numbers rather than each key typed.
    const auto edited = [this] {
        readEdits();
        refreshTexts();
    };
    connect(m_width, &QLineEdit::editingFinished, this, edited);
    connect(m_height, &QLineEdit::editingFinished, this, edited);
    // A new unit relabels the region without converting it: 10 x 10 stays 10 x 10 when the unit
    // goes from µm to mm. The field of view is converted instead.
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] {
        m_strROIUnit = m_unit->currentText();
        refreshTexts();
    });
}

const QStringList &CSetupFixedSizeROIDlg::Units()
{
    static const QStringList units{QStringLiteral("µm"), QStringLiteral("inch"), QStringLiteral("m"),
                                   QStringLiteral("mm"), QStringLiteral("thou")};
    return units;
}

int CSetupFixedSizeROIDlg::UnitIndex(const QString &unit)
{
    // This spelling is the member's default but is not in the list, so it is mapped to the first
    // entry by hand.
    if (unit == QLatin1String("um"))
        return 0;
    const int index = int(Units().indexOf(unit));
    return index < 0 ? 0 : index;
}

QString CSetupFixedSizeROIDlg::AreaText(double width, double height, const QString &unit)
{
    // Passing both texts in one arg() call keeps a percent sign in the unit from being taken for a
    // placeholder. With a decimal point locale, 2.5 by 4 mm gives "(10.0000 mm²)".
    return QStringLiteral("(%1 %2²)").arg(QLocale().toString(width * height, 'f', 4), unit);
}

QString CSetupFixedSizeROIDlg::FieldOfViewText(double value, const QString &imageUnit, const QString &roiUnit)
{
    // A length already in the region's unit skips the conversion. refreshTexts calls this for
    // image units of a known type and handles the others itself.
    if (sameUnit(imageUnit, roiUnit))
        return Units::ValueToString(value, 1);
    const double converted = Units::ConvertValue(value, Units::GetUnitType(imageUnit), Units::GetUnitType(roiUnit), 1);
    return Units::ValueToString(converted, 4);
}

void CSetupFixedSizeROIDlg::showEvent(QShowEvent *event)
{
    // The controls are filled here and not in the constructor, because the caller sets the public
    // members between construction and running the dialog.
    fillControls();
    QDialog::showEvent(event);
}

void CSetupFixedSizeROIDlg::fillControls()
{
    const QLocale locale;
    m_width->setText(locale.toString(m_dROIWidth));
    m_height->setText(locale.toString(m_dROIHeight));
    {
        // Without the blocker, a change of index would run the unit handler, which overwrites
        // m_strROIUnit with the list's spelling and refreshes the texts too early.
        const QSignalBlocker block(m_unit);
        m_unit->setCurrentIndex(UnitIndex(m_strROIUnit));
    }
    // A mode other than 1 shows as centred, and OK then stores it as 0 unless the user picks the
    // custom position.
    if (QAbstractButton *button = m_position->button(m_nPositionMode == 1 ? 1 : 0))
        button->setChecked(true);
    refreshTexts();
}

void CSetupFixedSizeROIDlg::readEdits()
{
    // The same locale wrote the numbers in fillControls, so they read back with the user's decimal
    // sign. Width and height are judged separately: text that does not parse leaves its member at
    // the last good value.
    const QLocale locale;
    bool ok = false;
    const double width = locale.toDouble(m_width->text(), &ok);
    if (ok)
        m_dROIWidth = width;
    const double height = locale.toDouble(m_height->text(), &ok);
    if (ok)
        m_dROIHeight = height;
}

void CSetupFixedSizeROIDlg::refreshTexts()
{
    m_area->setText(AreaText(m_dROIWidth, m_dROIHeight, m_strROIUnit));
    // An uncalibrated image measures in pixels, which no length unit converts.
    if (Units::GetUnitType(m_imageUnit) == Units::Unknown) {
        m_fieldWidth->setText(Units::ValueToString(m_imageWidth, 1));
        m_fieldHeight->setText(Units::ValueToString(m_imageHeight, 1));
        // An image without a unit name is labelled as pixels, while an unrecognised name is shown
        // as it is.
        m_fieldUnit->setText(m_imageUnit.isEmpty() ? QStringLiteral("pixels") : m_imageUnit);
        return;
    }
    m_fieldWidth->setText(FieldOfViewText(m_imageWidth, m_imageUnit, m_strROIUnit));
    m_fieldHeight->setText(FieldOfViewText(m_imageHeight, m_imageUnit, m_strROIUnit));
    m_fieldUnit->setText(m_strROIUnit);
}

void CSetupFixedSizeROIDlg::accept()
{
    // The edits are read again, so that text for which editingFinished has not run yet still
    // counts.
    readEdits();
    // "um" stays as it was spelt unless another unit was chosen.
    if (m_unit->currentIndex() != UnitIndex(m_strROIUnit))
        m_strROIUnit = m_unit->currentText();
    m_nPositionMode = m_position->checkedId() == 1 ? 1 : 0;
    QDialog::accept();
}
