/*
 * Builds the parameter dialogs of the bitplane operations, carries values between fields and
 * storage, and runs the operation on acceptance. The constructors create the fields and record a
 * binding for each, which points either at a member variable or, by key, at an entry of m_values.
 * Showing the dialog fills the fields from that storage; accepting stores them back, asks
 * refusalOfValues and, if there is a buffer, applies the operation to it. A dialog without a
 * buffer only collects values. The merge at the end takes plain values and needs no dialog.
 */
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/PlaneOperations.h"
#include "libs/bitplanes/widgets/BitplaneOperations.h"
#include "libs/imaging/BitplaneOperationRegistry.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/BlobAnalysis.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/Units.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// µm in one unit of a code; 0 for pixels and unknown codes.
double micrometresPer(int unit)
{
    switch (unit) {
    case CBitplaneOperatorDlg::UnitInch: return 25400.0;
    case CBitplaneOperatorDlg::UnitThou: return 25.4;
    case CBitplaneOperatorDlg::UnitMillimetre: return 1000.0;
    case CBitplaneOperatorDlg::UnitCentimetre: return 10000.0;
    case CBitplaneOperatorDlg::UnitMicrometre: return 1.0;
    case CBitplaneOperatorDlg::UnitMetre: return 1.0e6;
    // ConvertDataBetweenUnits takes 0 as "no known size" and then returns its value unconverted.
    default: return 0.0;
    }
}

// The position is the feature code: the dialog stores the chosen position and GetCriteriaString
// looks the name up by it, so the order has to follow ObjectFeature.
const char *const kFeatureNames[] = {
    "Area", "Aspect ratio", "ASTM grain size", "Breadth", "Compactness", "Convex perimeter", "Intensity",
    "Circular diameter", "Spherical diameter", "Feret 0", "Feret 45", "Feret 90", "Feret 135", "Average Feret",
    "Maximum Feret", "Orientation", "Perimeter", "Roughness", "Sphericity", "String length", "String width", "Width",
    "Center of gravity X", "Center of gravity Y", "Red intensity", "Green intensity", "Blue intensity",
};
// Catches a name too few or too many, but not two names in the wrong order.
static_assert(std::size(kFeatureNames) == ObjectFeatureCount);

// The names of 0..count-1.
QStringList names(QString (*name)(int), int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(name(i));
    return list;
}

} // namespace

CBitplaneOperatorDlg::CBitplaneOperatorDlg(const char *className, const QString &title,
                                           const std::vector<registration::Parameter> &parameters, bool clears,
                                           CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
    : QDialog(view)
    , m_clears(clears)
    , m_buffer(buffer)
    , m_image(image)
{
    // The feature-limit dialogs find their registration again through this name when they run, so
    // it must not be changed later.
    setObjectName(QString::fromLatin1(className));
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    // The form has to be the first item of the layout, because addRow fetches it as item 0.
    layout->addLayout(new QFormLayout);
    // A parameter that is skipped gets neither a field nor an entry in m_values.
    for (const registration::Parameter &parameter : parameters) {
        // Applied to a buffer without the image's calibration, a size cannot become cycles: the
        // dialog then offers cycles only.
        if (parameter.needsImage && buffer && !image)
            continue;
        addParameter(parameter);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so the OK button reaches the override that stores the fields and runs the
    // operation.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// An empty label lets the widget span both columns; check boxes and radio groups use this, as they
// carry their own text.
void CBitplaneOperatorDlg::addRow(const QString &label, QWidget *widget)
{
    auto *form = static_cast<QFormLayout *>(layout()->itemAt(0)->layout());
    if (label.isEmpty())
        form->addRow(widget);
    else
        form->addRow(label, widget);
}

// Creates the field of a registered parameter together with its entry in m_values. The binding has
// no member pointer, so number(), real() and text() find the value by its key.
void CBitplaneOperatorDlg::addParameter(const registration::Parameter &parameter)
{
    using Kind = registration::Parameter::Kind;
    m_values.push_back({.key = parameter.key});
    const QString key = QString::fromLatin1(parameter.key);
    const QString label = QString::fromUtf8(parameter.label);
    QWidget *widget = nullptr;
    Binding::Kind kind = Binding::Int;
    switch (parameter.kind) {
    case Kind::Integer: {
        auto *box = new QSpinBox(this);
        box->setRange(parameter.minimum, parameter.maximum);
        addRow(label, box);
        widget = box;
        break;
    }
    case Kind::Real: {
        auto *box = new QDoubleSpinBox(this);
        // A parameter that gives no positive number of decimals gets four.
        box->setDecimals(parameter.decimals > 0 ? parameter.decimals : 4);
        box->setRange(-1.0e9, 1.0e9);
        addRow(label, box);
        widget = box;
        kind = Binding::Double;
        break;
    }
    // Both kinds look alike on screen. Choice stores the item's index, TextChoice the text itself,
    // so only the latter survives a change in the order of the choices.
    case Kind::Choice:
    case Kind::ChoiceText: {
        auto *box = new QComboBox(this);
        for (int i = 0; i < parameter.choices.size(); ++i)
            box->addItem(parameter.choices.at(i), i);
        addRow(label, box);
        widget = box;
        kind = parameter.kind == Kind::Choice ? Binding::Choice : Binding::TextChoice;
        break;
    }
    case Kind::Check:
        widget = new QCheckBox(label, this);
        addRow(QString(), widget);
        kind = Binding::Flag;
        break;
    case Kind::RadioPair: {
        auto *box = new QGroupBox(label, this);
        auto *pair = new QHBoxLayout(box);
        // The buttons are named key plus 0 and key plus 1; option() depends on these names to find
        // them again.
        for (int option = 0; option < 2; ++option) {
            auto *button = new QRadioButton(parameter.options.value(option), box);
            button->setObjectName(key + QString::number(option));
            pair->addWidget(button);
        }
        addRow(QString(), box);
        widget = box;
        kind = Binding::Radio;
        break;
    }
    case Kind::Plane:
        widget = new CSelectBitplaneCtrl(CSelectBitplaneCtrl::SingleChoice, QRect(), 0, 1, 1, this);
        addRow(label, widget);
        // Only a parameter that allows no plane may be accepted with nothing selected; it is then
        // stored as -1.
        kind = parameter.noneAllowed ? Binding::OptionalPlane : Binding::Plane;
        break;
    }
    widget->setObjectName(key);
    m_bindings.push_back({kind, widget, nullptr, parameter.key});
}

// Binds the field straight to a variable, which must live as long as the dialog. The key only
// names the widget and takes no part in finding the value.
void CBitplaneOperatorDlg::addInt(const char *key, const QString &label, int *value, int low, int high)
{
    auto *box = new QSpinBox(this);
    box->setObjectName(QString::fromLatin1(key));
    box->setRange(low, high);
    addRow(label, box);
    m_bindings.push_back({Binding::Int, box, value, nullptr});
}

void CBitplaneOperatorDlg::addChoice(const char *key, const QString &label, int *value, const QStringList &names)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(key));
    // The index is attached as item data because that is what showEvent searches for and accept
    // stores.
    for (int i = 0; i < names.size(); ++i)
        box->addItem(names.at(i), i);
    addRow(label, box);
    m_bindings.push_back({Binding::Choice, box, value, nullptr});
}

void CBitplaneOperatorDlg::addDouble(const char *key, const QString &label, double *value)
{
    auto *box = new QDoubleSpinBox(this);
    box->setObjectName(QString::fromLatin1(key));
    // The field rounds to these places and accept stores what the field holds, so 0.00004 would
    // come back as 0. Fields for finer values raise the number after this call.
    box->setDecimals(4);
    box->setRange(-1.0e9, 1.0e9);
    addRow(label, box);
    m_bindings.push_back({Binding::Double, box, value, nullptr});
}

void CBitplaneOperatorDlg::addText(const char *key, const QString &label, QString *value)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(key));
    addRow(label, edit);
    m_bindings.push_back({Binding::Text, edit, value, nullptr});
}

// Finds the m_values entry of a binding that has no member pointer. The callers use the reference
// at once and look it up anew each time, rather than keeping it while entries may be appended.
registration::Value &CBitplaneOperatorDlg::value(const Binding &binding)
{
    registration::Value *found = m_values.find(binding.key);
    if (!found) {
        // Values the caller replaced without this one: it starts at nothing.
        m_values.push_back({.key = binding.key});
        found = &m_values.back();
    }
    return *found;
}

// The member pointer is untyped and the cast unchecked, so a binding's kind must fit its variable:
// Int, Flag, Choice, Radio and both plane kinds use number(), Double uses real(), Text and
// TextChoice use text().
int &CBitplaneOperatorDlg::number(const Binding &binding)
{
    return binding.member ? *static_cast<int *>(binding.member) : value(binding).number;
}

double &CBitplaneOperatorDlg::real(const Binding &binding)
{
    return binding.member ? *static_cast<double *>(binding.member) : value(binding).real;
}

QString &CBitplaneOperatorDlg::text(const Binding &binding)
{
    return binding.member ? *static_cast<QString *>(binding.member) : value(binding).text;
}

// Finds a radio button by the name addParameter gave it, inside the group only. The result is null
// if there is no such button, which both callers test.
QRadioButton *CBitplaneOperatorDlg::option(const Binding &binding, int choice) const
{
    return binding.widget->findChild<QRadioButton *>(binding.widget->objectName() + QString::number(choice));
}

// Loads the stored values into the fields. This happens on showing and not in the constructor, so
// that values set in between are seen; accept reads the fields, which therefore must have been
// filled here first.
void CBitplaneOperatorDlg::showEvent(QShowEvent *event)
{
    for (const Binding &binding : m_bindings) {
        switch (binding.kind) {
        // The box clamps a number outside its range, and accept then stores the clamped one: a
        // first destination of -1 would become 0, as that field runs from 0 to 15.
        case Binding::Int: static_cast<QSpinBox *>(binding.widget)->setValue(number(binding)); break;
        case Binding::Flag: static_cast<QCheckBox *>(binding.widget)->setChecked(number(binding) != 0); break;
        case Binding::Double: {
            auto *box = static_cast<QDoubleSpinBox *>(binding.widget);
            // A value that is no number (read from a routine file) shows as an empty field, not as
            // an end of the field's range.
            if (std::isfinite(real(binding)))
                box->setValue(real(binding));
            else
                box->clear();
            break;
        }
        case Binding::Text: static_cast<QLineEdit *>(binding.widget)->setText(text(binding)); break;
        case Binding::Plane:
        case Binding::OptionalPlane: {
            auto *picker = static_cast<CSelectBitplaneCtrl *>(binding.widget);
            // Cleared first, so that a choice from an earlier showing does not linger beside the
            // stored plane.
            picker->ClearSelection();
            picker->OnButtonPressed(number(binding));
            break;
        }
        case Binding::Choice: {
            // Looks for the number among the item data, not the positions. An unknown 99 gets an
            // item "99 (unknown)" whose data is 99, so accept stores 99 again.
            auto *box = static_cast<QComboBox *>(binding.widget);
            const int shown = number(binding);
            int at = box->findData(shown);
            if (at < 0) {
                // A value the dialog has no name for stays as it came, unless the operator picks another.
                box->addItem(QStringLiteral("%1 (unknown)").arg(shown), shown);
                at = box->count() - 1;
            }
            box->setCurrentIndex(at);
            break;
        }
        case Binding::TextChoice: {
            auto *box = static_cast<QComboBox *>(binding.widget);
            // The comparison is exact and heeds case, so a text that differs only in case gets an
            // item of its own.
            const QString shown = text(binding);
            if (box->findText(shown) < 0)
                box->addItem(shown, box->count()); // kept as it came, as above
            box->setCurrentIndex(box->findText(shown));
            break;
        }
        // Any number but 1 selects the first button, and accept will then store it as 0.
        case Binding::Radio:
            if (QRadioButton *button = option(binding, number(binding) == 1 ? 1 : 0))
                button->setChecked(true);
            break;
        }
    }
    QDialog::showEvent(event);
}

// Stores the selected planes as indices from 0. The first loop checks the required planes and the
// second stores, so a refusal leaves the stored planes as they were, even when other pickers hold
// a valid choice.
bool CBitplaneOperatorDlg::readPlanes()
{
    for (const Binding &binding : m_bindings) {
        if (binding.kind != Binding::Plane && binding.kind != Binding::OptionalPlane)
            continue;
        const std::uint16_t mask = static_cast<CSelectBitplaneCtrl *>(binding.widget)->GetSelectedBitplanes();
        if (mask == 0 && binding.kind == Binding::Plane) {
            platform::Prompts::current().messageBox(tr("Please select a bitplane..."), platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Error);
            return false;
        }
    }
    for (const Binding &binding : m_bindings) {
        if (binding.kind != Binding::Plane && binding.kind != Binding::OptionalPlane)
            continue;
        const std::uint16_t mask = static_cast<CSelectBitplaneCtrl *>(binding.widget)->GetSelectedBitplanes();
        // The lowest set bit gives the index: mask 0x0008 becomes 3. An empty mask is handled
        // apart, since counting its zeros would give the width of the type and not -1.
        number(binding) = mask == 0 ? -1 : std::countr_zero(unsigned(mask));
    }
    return true;
}

// Stores the fields, then tests and runs, and closes only when nothing was refused. Planes come
// first, so a required plane left open stops before anything is stored. Later refusals keep the
// dialog open with the new values already stored, and the operator can correct them and accept
// again.
void CBitplaneOperatorDlg::accept()
{
    if (!readPlanes())
        return;
    for (const Binding &binding : m_bindings) {
        switch (binding.kind) {
        case Binding::Int: number(binding) = static_cast<QSpinBox *>(binding.widget)->value(); break;
        case Binding::Flag: number(binding) = static_cast<QCheckBox *>(binding.widget)->isChecked() ? 1 : 0; break;
        case Binding::Double: {
            // A field left without a number keeps the value it came with.
            auto *box = static_cast<QDoubleSpinBox *>(binding.widget);
            if (box->hasAcceptableInput())
                real(binding) = box->value();
            break;
        }
        case Binding::Text: text(binding) = static_cast<QLineEdit *>(binding.widget)->text(); break;
        // Takes the item's data rather than its row, since an item added for an unknown value sits
        // at a row that differs from its number.
        case Binding::Choice: number(binding) = static_cast<QComboBox *>(binding.widget)->currentData().toInt(); break;
        case Binding::TextChoice: text(binding) = static_cast<QComboBox *>(binding.widget)->currentText(); break;
        case Binding::Radio: {
            const QRadioButton *second = option(binding, 1);
            // With neither button checked the value becomes 0, the first option.
            number(binding) = second && second->isChecked() ? 1 : 0;
            break;
        }
        case Binding::Plane:
        case Binding::OptionalPlane: break; // taken above
        }
    }
    // (values the operation cannot run with, such as a size read from a routine file that is no
    // number: the fields take only numbers)
    if (const QString reason = refusalOfValues(); !reason.isEmpty()) {
        platform::Prompts::current().messageBox(reason, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return;
    }
    // A clearing operation has no destination. The entry is set to -1, the same mark readPlanes
    // uses for no plane, whatever the caller had put there.
    if (m_clears)
        m_values.setNumber("destination", -1);
    // Without a buffer the dialog just closes with its values stored. Otherwise m_refusal, handed
    // to the run, holds the text to show when it fails.
    if (m_buffer && !applyToBuffer()) {
        platform::Prompts::current().messageBox(m_refusal, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return;
    }
    QDialog::accept();
}

int CBitplaneOperatorDlg::RunOperation(CBitplaneOperators &) const
{
    return 0;
}

// An empty text lets accept go on; a derived dialog returns the message to show, and nothing is
// run.
QString CBitplaneOperatorDlg::refusalOfValues() const
{
    return QString();
}

// Planes to add to the selection after a successful run, as a bit mask; 0 adds none.
int CBitplaneOperatorDlg::GetResultBitplanes() const
{
    return 0;
}

// The selection is extended only after the operation has succeeded, so a refused run leaves it
// alone.
bool CBitplaneOperatorDlg::applyToBuffer()
{
    if (!planeoperations::RunOnPlanes(*m_buffer, m_image,
                                      [this](CBitplaneOperators &operators) { return RunOperation(operators); },
                                      m_refusal))
        return false;
    m_buffer->AddBitplanesToSelection(GetResultBitplanes());
    return true;
}

// The result is used as the power of length in the feature's unit: 2 for an area, 0 for a feature
// without a unit or a code out of range.
int CBitplaneOperatorDlg::GetMeasurementUnitType(int feature)
{
    return feature >= 0 && feature < ObjectFeatureCount ? objectFeatureDimension(ObjectFeature(feature)) : 0;
}

// Converts by the ratio of the two unit sizes raised to unitType. 2 mm² to µm² is 2 × (1000 / 1)²
// = 2000000; 400 square pixels of 0.5 µm to mm² is 400 × (0.5 / 1000)² = 0.0001.
double CBitplaneOperatorDlg::ConvertDataBetweenUnits(double value, int fromUnit, int toUnit, double pixelSize,
                                                     int unitType)
{
    // Values without a unit pass unchanged, and equal units need no pixel size, so pixels to
    // pixels works on an uncalibrated image too.
    if (unitType <= 0 || fromUnit == toUnit)
        return value;
    // µm in one unit of each side; pixels count by the pixel size.
    const bool pixelsKnown = std::isfinite(pixelSize) && pixelSize > 0.0;
    const double from = fromUnit == UnitPixels ? (pixelsKnown ? pixelSize : 0.0) : micrometresPer(fromUnit);
    const double to = toUnit == UnitPixels ? (pixelsKnown ? pixelSize : 0.0) : micrometresPer(toUnit);
    // An unknown unit code, or pixels without a usable size, returns the value as it came; the
    // caller gets no sign that nothing was converted.
    if (from <= 0.0 || to <= 0.0)
        return value;
    return value * std::pow(from / to, unitType);
}

QString CBitplaneOperatorDlg::GetUnitCodeName(int unit)
{
    return bitplaneoperations::LimitUnitName(unit);
}

// ---- Feature limits

namespace {

using bitplaneoperations::BitplaneOperation;

// The registration of a dialog class of its own: its title, the planes it offers, whether it clears.
const BitplaneOperation &registrationOf(const char *dialogClass)
{
    // The class name has to be registered: the pointer is dereferenced, and the assertion is
    // checked only in builds that keep assertions.
    const BitplaneOperation *operation = bitplaneoperations::ForDialogClass(dialogClass);
    Q_ASSERT(operation);
    return *operation;
}

} // namespace

CBitplaneOpDlgMoveByFeatureSize::CBitplaneOpDlgMoveByFeatureSize(CBitplaneBuffer *buffer, QWidget *view,
                                                                 CImageInfo *image)
    : CBitplaneOpDlgMoveByFeatureSize("CBitplaneOpDlgMoveByFeatureSize", buffer, view, image)
{
}

// The class name selects the registration, which supplies the title, the parameters and the
// clearing flag. Derived dialogs need only pass another name.
CBitplaneOpDlgMoveByFeatureSize::CBitplaneOpDlgMoveByFeatureSize(const char *className, CBitplaneBuffer *buffer,
                                                                 QWidget *view, CImageInfo *image)
    : CBitplaneOperatorDlg(className, registration::DialogTitle(registrationOf(className).dialog),
                           registrationOf(className).parameters, registrationOf(className).clears, buffer, view, image)
{
    QStringList features;
    for (const char *feature : kFeatureNames)
        features.append(QString::fromLatin1(feature));
    addChoice("feature", tr("Feature"), &m_nFeature, features);
    // The position is the stored value: 0 keeps objects inside the limits, 1 those outside, as
    // GetCriteriaString reads it.
    addChoice("limitType", tr("Objects"), &m_nLimitType, {tr("Inside the limits"), tr("Outside the limits")});
    addDouble("minimum", tr("Minimum"), &m_dMinimum);
    addDouble("maximum", tr("Maximum"), &m_dMaximum);
    // Areas of small objects in mm² need more places than other values.
    for (const char *limit : {"minimum", "maximum"})
        if (auto *field = findChild<QDoubleSpinBox *>(QString::fromLatin1(limit)))
            field->setDecimals(8);
    // Item positions serve as unit codes, so the codes must run from 0 to UnitCodeCount - 1
    // without a gap.
    addChoice("unit", tr("Unit"), &m_nUnit, names(GetUnitCodeName, UnitCodeCount));
    addDouble("pixelSize", tr("Pixel size (\u00b5m)"), &m_dPixelSize);
    if (image) {
        m_nUnit = GetUnitCode(image->GetUnit());
        // Keeps the unrounded size. accept writes m_dPixelSize back from a field of four places,
        // so 0.123456 would be stored there as 0.1235.
        m_dImagePixelSize = GetPixelSizeInMicrometres(*image);
        if (IsPixelSizeFromImage()) {
            // The image's own calibration, shown as it is: the field edits nothing then.
            m_dPixelSize = m_dImagePixelSize;
            if (auto *field = findChild<QDoubleSpinBox *>(QStringLiteral("pixelSize")))
                field->setReadOnly(true);
        }
    }
}

// A unit that has no code here counts as pixels.
int CBitplaneOpDlgMoveByFeatureSize::GetUnitCode(const QString &unit)
{
    switch (Units::GetUnitType(unit)) {
    case Units::Micrometre: return UnitMicrometre;
    case Units::Millimetre: return UnitMillimetre;
    case Units::Metre: return UnitMetre;
    case Units::Thou: return UnitThou;
    case Units::Inch: return UnitInch;
    case Units::Centimetre: return UnitCentimetre;
    default: return UnitPixels;
    }
}

// The calibrated width of a pixel, or 0 if the image has none. A width of 0.01 mm at scale factor
// 2 gives 0.005 mm, hence 5 µm. The height is not considered.
double CBitplaneOpDlgMoveByFeatureSize::GetPixelSizeInMicrometres(const CImageInfo &image)
{
    const int type = Units::GetUnitType(image.GetUnit());
    // Written as a negated comparison so that a scale factor that is no number is turned away
    // along with zero and negative ones.
    if (type == Units::Unknown || !(image.GetScaleFactor() > 0.0))
        return 0.0;
    const double size = Units::ConvertValue(image.GetPixelWidth() / image.GetScaleFactor(), type, Units::Micrometre, 1);
    return std::isfinite(size) && size > 0.0 ? size : 0.0;
}

QString CBitplaneOpDlgMoveByFeatureSize::GetCriteriaString(int unit, int limitType, int feature, double minimum,
                                                           double maximum)
{
    const QString name = feature >= 0 && feature < ObjectFeatureCount ? QString::fromLatin1(kFeatureNames[feature])
                                                                      : QStringLiteral("??");
    QString unitText;
    const int kind = GetMeasurementUnitType(feature);
    if (kind > 0) {
        unitText = QLatin1Char(' ') + GetUnitCodeName(unit);
        // The square sign is left off for pixels, where the unit name stands alone.
        if (kind == 2 && unit != UnitPixels)
            unitText += QString::fromUtf8("\u00b2");
    }
    // asprintf reads its %s arguments as UTF-8, which is why the texts are passed in that
    // encoding; the square sign would be garbled otherwise.
    return QString::asprintf("%s %s %.2f %s %.2f%s", qUtf8Printable(name), limitType ? "outside" : "between", minimum,
                             limitType ? "to" : "and", maximum, qUtf8Printable(unitText));
}

CBitplaneOpDlgClearByFeatureSize::CBitplaneOpDlgClearByFeatureSize(CBitplaneBuffer *buffer, QWidget *view,
                                                                   CImageInfo *image)
    : CBitplaneOpDlgMoveByFeatureSize("CBitplaneOpDlgClearByFeatureSize", buffer, view, image)
{
}

// Merges the members bound to fields into a copy of m_values, the form in which a registered
// operation takes its parameters. Note that the field named "unit" goes under the key "limitUnit".
registration::Values CBitplaneOpDlgMoveByFeatureSize::GetLimitValues() const
{
    registration::Values values = m_values;
    const auto put = [&values](const char *key, int number, double real) {
        // The entry is created before it is set, because these keys belong to member variables and
        // need not be in m_values.
        if (!values.find(key))
            values.push_back({.key = key});
        values.setNumber(key, number);
        values.setReal(key, real);
    };
    put("feature", m_nFeature, 0.0);
    put("limitType", m_nLimitType, 0.0);
    put("minimum", 0, m_dMinimum);
    put("maximum", 0, m_dMaximum);
    put("limitUnit", m_nUnit, 0.0);
    // A dialog without a destination field still hands over the key, with -1 for no plane.
    if (!values.find("destination"))
        values.push_back({.key = "destination", .number = -1});
    return values;
}

int CBitplaneOpDlgMoveByFeatureSize::RunOperation(CBitplaneOperators &operators) const
{
    // The object name is the class name given to the constructor, so a derived dialog runs its own
    // registered operation through this same code.
    const BitplaneOperation &operation = registrationOf(objectName().toLatin1().constData());
    return operation.run(operators, GetLimitValues(), GetImage());
}

int CBitplaneOpDlgMoveByFeatureSize::GetResultBitplanes() const
{
    // Uses the same values as the run, so the planes shown match the planes worked on.
    return bitplaneoperations::ShownPlanes(registrationOf(objectName().toLatin1().constData()), GetLimitValues());
}

// ---- Merge

CBitplaneOpDlgCombine::CBitplaneOpDlgCombine(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
    : CBitplaneOperatorDlg("CBitplaneOpDlgCombine", QStringLiteral("Merge objects (special)"),
                           {{.kind = registration::Parameter::Kind::Plane, .key = "source", .label = "Bitplane"}}, false,
                           buffer, view, image)
{
    // Plane indices from 0. The first destination is required; the others accept -1, at which
    // RunBitplaneMerge stops.
    addInt("destination1", tr("Destination 1"), &m_destinations[0], 0, 15);
    for (int i = 1; i < 5; ++i)
        addInt(QStringLiteral("destination%1").arg(i + 1).toLatin1().constData(), tr("Destination %1").arg(i + 1),
               &m_destinations[std::size_t(i)], -1, 15);
    addDouble("xDistance", tr("X distance"), &m_dXDistance);
    addDouble("yDistance", tr("Y distance"), &m_dYDistance);
    addDouble("thirdDistance", tr("Distance"), &m_dThirdDistance);
    addText("unit", tr("Unit"), &m_strUnit);
    addInt("objectCount", tr("Number of objects"), &m_nObjectCount, 0, 9999);
}

int CBitplaneOpDlgCombine::RunOperation(CBitplaneOperators &operators) const
{
    // The distances cannot be converted to pixels without the image's calibration, so nothing is
    // run.
    if (!GetImage())
        return 0;
    const BitplaneMergeValues values{m_values.number("source"), m_destinations, m_dXDistance, m_dYDistance,
                                     m_dThirdDistance, m_strUnit, m_nObjectCount};
    // Each run begins at the first destination with nothing left over; the final round and
    // remainder are dropped here.
    double round = 1.0;
    int leftOver = 0;
    return RunBitplaneMerge(operators, *GetImage(), values, round, leftOver);
}

int CBitplaneOpDlgCombine::GetResultBitplanes() const
{
    // Only the first destination joins the selection, even if later rounds filled others.
    return bitplaneoperations::PlaneBit(m_destinations[0]);
}

namespace {

// Whole pixels of a distance in a unit, truncated: converted into the image's unit, then divided by
// the pixel size. A unit either side does not know (the default "pixels") is taken as pixels.
int toPixels(double distance, const QString &unit, const CImageInfo &image, double pixelSize)
{
    // With pixels of 2 µm in an image calibrated in µm, 0.055 mm becomes 55 µm, then 27.5 and
    // finally 27 pixels. Truncation goes towards zero, so -27.5 gives -27.
    const int from = Units::GetUnitType(unit);
    const int to = Units::GetUnitType(image.GetUnit());
    if (from < 0 || to < 0 || !(pixelSize > 0.0))
        return int(std::trunc(distance));
    const double pixels = Units::ConvertValue(distance, from, to, 1) / pixelSize;
    // Converting a double beyond the range of int is undefined, so such a result, or one that is
    // no number, becomes 0.
    return std::isfinite(pixels) && std::abs(pixels) < 2147483647.0 ? int(std::trunc(pixels)) : 0;
}

// The merge counts planes from 1: index 0 becomes 1 and 15 becomes 16, while an index outside that
// range becomes -1.
int mergePlane(int index)
{
    return index >= 0 && index < 16 ? index + 1 : -1;
}

} // namespace

// Fills the destinations in turn while objects are left over; round and leftOver carry the state
// in and out. With destinations 3, 5, -1 and 2 objects left after the first round, round becomes 2
// and plane 5 is used. If 1 is still left, round becomes 3, whose destination is -1, so the call
// ends with round 3 and leftOver 1.
int RunBitplaneMerge(CBitplaneOperators &operators, const CImageInfo &image, const BitplaneMergeValues &values,
                     double &round, int &leftOver)
{
    // The distances in pixels of the image as calibrated (pixel size over the scale factor), the
    // calibration the operators get too.
    const double pixelWidth = image.GetPixelWidth() / image.GetScaleFactor();
    const double pixelHeight = image.GetPixelHeight() / image.GetScaleFactor();
    const int xPixels = toPixels(values.xDistance, values.unit, image, pixelWidth);
    const int yPixels = toPixels(values.yDistance, values.unit, image, pixelHeight);
    // The third distance is measured by the pixel height, like the y distance.
    const int thirdPixels = toPixels(values.thirdDistance, values.unit, image, pixelHeight);
    int taken = 1;
    for (int k = 1; k <= 5; ++k) {
        const int destination = values.destinations[std::size_t(k - 1)];
        // Only the current round runs, so a caller may resume at a later one. A round that is not
        // a whole number from 1 to 5 runs nothing, and the result is still 1.
        if (round != double(k) || (k > 1 && destination == -1))
            continue;
        // A failed round makes the result 0 for good, but the next destination is still tried if
        // objects are left over.
        if (!operators.DoBinaryCombine(mergePlane(values.source), mergePlane(destination), xPixels, yPixels,
                                       thirdPixels, values.objectCount, leftOver))
            taken = 0;
        if (leftOver > 0 && k < 5)
            round = k + 1;
    }
    return taken;
}
