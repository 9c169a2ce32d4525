#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/PlaneOperations.h"
#include "libs/bitplanes/widgets/BitplaneOperations.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/BlobAnalysis.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/Units.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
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
    default: return 0.0;
    }
}

const char *const kFeatureNames[] = {
    "Area", "Aspect ratio", "ASTM grain size", "Breadth", "Compactness", "Convex perimeter", "Intensity",
    "Circular diameter", "Spherical diameter", "Feret 0", "Feret 45", "Feret 90", "Feret 135", "Average Feret",
    "Maximum Feret", "Orientation", "Perimeter", "Roughness", "Sphericity", "String length", "String width", "Width",
    "Center of gravity X", "Center of gravity Y", "Red intensity", "Green intensity", "Blue intensity",
};
static_assert(std::size(kFeatureNames) == ObjectFeatureCount);

int planeBit(int index)
{
    return index >= 0 && index < 16 ? 1 << index : 0;
}

// The names of 0..count-1.
QStringList names(QString (*name)(int), int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(name(i));
    return list;
}

} // namespace

CBitplaneOperatorDlg::CBitplaneOperatorDlg(const char *className, const QString &title, unsigned fields,
                                           CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
    : QDialog(view)
    , m_fields(fields)
    , m_buffer(buffer)
    , m_image(image)
{
    setObjectName(QString::fromLatin1(className));
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(new QFormLayout);
    BitplaneOpValues &v = m_values;
    // Applied to a buffer without the image's calibration, a size cannot become cycles: the
    // dialog then offers cycles only.
    if (buffer && !image)
        fields &= ~unsigned(BySize | Size);
    m_fields = fields;
    if (fields & Source)
        addPlane("source", tr("Bitplane"), &v.source, false);
    if (fields & Second)
        addPlane("second", tr("Second bitplane"), &v.second, false);
    if (fields & Operation)
        addChoice("operation", tr("Operator"), &v.operation, names(LogicalOperatorName, 7));
    if (fields & Destination)
        addPlane("destination", (fields & DestinationMayBeNone) ? tr("Destination (none: clear)") : tr("Destination"),
                 &v.destination, fields & DestinationMayBeNone);
    if (fields & BySize)
        addFlag("bySize", tr("By size"), &v.bySize);
    if (fields & Size)
        addDouble("size", tr("Size"), &v.size);
    if (fields & ToEnd)
        addFlag("toEnd", tr("To end"), &v.toEnd);
    if (fields & Cycles)
        addInt("cycles", tr("Cycles"), &v.cycles, 0, 999);
    if (fields & Kernel)
        addChoice("kernel", tr("Kernel"), &v.kernel, names(KernelName, CBitplaneOperators::KernelCount));
    if (fields & MinVariation)
        addInt("minVariation", tr("Min variation"), &v.minVariation, 0, 9999);
    if (fields & Borders) {
        addFlag("top", tr("Top"), &v.borders[0]);
        addFlag("right", tr("Right"), &v.borders[1]);
        addFlag("bottom", tr("Bottom"), &v.borders[2]);
        addFlag("left", tr("Left"), &v.borders[3]);
    }
    if (fields & Sizes) {
        addInt("firstSize", tr("Size from"), &v.firstSize, 0, std::numeric_limits<int>::max());
        addInt("secondSize", tr("Size to"), &v.secondSize, 0, std::numeric_limits<int>::max());
    }
    if (fields & RadialGrid) {
        addInt("circles", tr("Circles"), &v.circles, 0, 999);
        addInt("diagonals", tr("Diagonal lines"), &v.diagonals, 0, 999);
        addFlag("extendToFrame", tr("Extend to frame"), &v.extendToFrame);
    }
    if (fields & SquareGrid) {
        addInt("countA", tr("Lines across"), &v.countA, 0, 999);
        addInt("countB", tr("Lines down"), &v.countB, 0, 999);
        addFlag("withFrame", tr("With frame"), &v.withFrame);
    }
    if (fields & ClearTouching)
        addFlag("clearTouching", tr("Also clear objects that touch the ROI"), &v.clearTouching);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CBitplaneOperatorDlg::addInt(const char *key, const QString &label, int *value, int low, int high)
{
    auto *box = new QSpinBox(this);
    box->setObjectName(QString::fromLatin1(key));
    box->setRange(low, high);
    static_cast<QFormLayout *>(layout()->itemAt(0)->layout())->addRow(label, box);
    m_bindings.push_back({Binding::Int, value, box});
}

void CBitplaneOperatorDlg::addPlane(const char *key, const QString &label, int *value, bool mayBeNone)
{
    auto *picker = new CSelectBitplaneCtrl(CSelectBitplaneCtrl::SingleChoice, QRect(), 0, 1, 1, this);
    picker->setObjectName(QString::fromLatin1(key));
    static_cast<QFormLayout *>(layout()->itemAt(0)->layout())->addRow(label, picker);
    m_bindings.push_back({mayBeNone ? Binding::OptionalPlane : Binding::Plane, value, picker});
}

void CBitplaneOperatorDlg::addChoice(const char *key, const QString &label, int *value, const QStringList &names)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(key));
    for (int i = 0; i < names.size(); ++i)
        box->addItem(names.at(i), i);
    static_cast<QFormLayout *>(layout()->itemAt(0)->layout())->addRow(label, box);
    m_bindings.push_back({Binding::Choice, value, box});
}

QString CBitplaneOperatorDlg::KernelName(int kernel)
{
    static const char *const names[] = {"3x3 rectangular", "3x3 hexagonal", "5x5 octagon",
                                        "3x3 cross", "1x3 horizontal", "1x3 vertical"};
    static_assert(std::size(names) == CBitplaneOperators::KernelCount);
    return kernel >= 0 && kernel < CBitplaneOperators::KernelCount ? QString::fromLatin1(names[kernel]) : QString();
}

QString CBitplaneOperatorDlg::LogicalOperatorName(int operation)
{
    static const char *const names[] = {"OR", "AND", "XOR", "NOR", "NAND", "NXOR", "Minus"};
    return operation >= 0 && operation < int(std::size(names)) ? QString::fromLatin1(names[operation]) : QString();
}

void CBitplaneOperatorDlg::addFlag(const char *key, const QString &label, int *value)
{
    auto *box = new QCheckBox(label, this);
    box->setObjectName(QString::fromLatin1(key));
    static_cast<QFormLayout *>(layout()->itemAt(0)->layout())->addRow(box);
    m_bindings.push_back({Binding::Flag, value, box});
}

void CBitplaneOperatorDlg::addDouble(const char *key, const QString &label, double *value)
{
    auto *box = new QDoubleSpinBox(this);
    box->setObjectName(QString::fromLatin1(key));
    box->setDecimals(4);
    box->setRange(-1.0e9, 1.0e9);
    static_cast<QFormLayout *>(layout()->itemAt(0)->layout())->addRow(label, box);
    m_bindings.push_back({Binding::Double, value, box});
}

void CBitplaneOperatorDlg::addText(const char *key, const QString &label, QString *value)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(key));
    static_cast<QFormLayout *>(layout()->itemAt(0)->layout())->addRow(label, edit);
    m_bindings.push_back({Binding::Text, value, edit});
}

void CBitplaneOperatorDlg::showEvent(QShowEvent *event)
{
    for (const Binding &binding : m_bindings) {
        switch (binding.kind) {
        case Binding::Int: static_cast<QSpinBox *>(binding.widget)->setValue(*static_cast<int *>(binding.value)); break;
        case Binding::Flag:
            static_cast<QCheckBox *>(binding.widget)->setChecked(*static_cast<int *>(binding.value) != 0);
            break;
        case Binding::Double: {
            auto *box = static_cast<QDoubleSpinBox *>(binding.widget);
            const double value = *static_cast<double *>(binding.value);
            // A value that is no number (read from a routine file) shows as an empty field, not as
            // an end of the field's range.
            if (std::isfinite(value))
                box->setValue(value);
            else
                box->clear();
            break;
        }
        case Binding::Text: static_cast<QLineEdit *>(binding.widget)->setText(*static_cast<QString *>(binding.value)); break;
        case Binding::Plane:
        case Binding::OptionalPlane: {
            auto *picker = static_cast<CSelectBitplaneCtrl *>(binding.widget);
            picker->ClearSelection();
            picker->OnButtonPressed(*static_cast<int *>(binding.value));
            break;
        }
        case Binding::Choice: {
            auto *box = static_cast<QComboBox *>(binding.widget);
            const int value = *static_cast<int *>(binding.value);
            int at = box->findData(value);
            if (at < 0) {
                // A value the dialog has no name for stays as it came, unless the operator picks another.
                box->addItem(QStringLiteral("%1 (unknown)").arg(value), value);
                at = box->count() - 1;
            }
            box->setCurrentIndex(at);
            break;
        }
        }
    }
    QDialog::showEvent(event);
}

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
        *static_cast<int *>(binding.value) = mask == 0 ? -1 : std::countr_zero(unsigned(mask));
    }
    return true;
}

void CBitplaneOperatorDlg::accept()
{
    if (!readPlanes())
        return;
    for (const Binding &binding : m_bindings) {
        switch (binding.kind) {
        case Binding::Int: *static_cast<int *>(binding.value) = static_cast<QSpinBox *>(binding.widget)->value(); break;
        case Binding::Flag:
            *static_cast<int *>(binding.value) = static_cast<QCheckBox *>(binding.widget)->isChecked() ? 1 : 0;
            break;
        case Binding::Double: {
            // A field left without a number keeps the value it came with.
            auto *box = static_cast<QDoubleSpinBox *>(binding.widget);
            if (box->hasAcceptableInput())
                *static_cast<double *>(binding.value) = box->value();
            break;
        }
        case Binding::Text: *static_cast<QString *>(binding.value) = static_cast<QLineEdit *>(binding.widget)->text(); break;
        case Binding::Choice:
            *static_cast<int *>(binding.value) = static_cast<QComboBox *>(binding.widget)->currentData().toInt();
            break;
        case Binding::Plane:
        case Binding::OptionalPlane: break; // taken above
        }
    }
    if ((m_fields & BySize) && m_values.bySize && !std::isfinite(m_values.size)) {
        // (a size read from a routine file; the field takes only numbers)
        platform::Prompts::current().messageBox(platform::loadString(IDS_BITPLANE_SIZE_NOT_A_NUMBER),
                                                platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return;
    }
    if (m_fields & Clears)
        m_values.destination = -1;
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

int CBitplaneOperatorDlg::GetResultBitplanes() const
{
    if (m_fields & Clears)
        return planeBit(m_values.source);
    if (m_fields & Destination)
        return planeBit(m_values.destination);
    return planeBit(m_values.source);
}

bool CBitplaneOperatorDlg::applyToBuffer()
{
    if (!planeoperations::RunOnPlanes(*m_buffer, m_image,
                                      [this](CBitplaneOperators &operators) { return RunOperation(operators); },
                                      m_refusal))
        return false;
    m_buffer->AddBitplanesToSelection(GetResultBitplanes());
    return true;
}

void CBitplaneOperatorDlg::SetIncludeBorders(int top, int right, int bottom, int left)
{
    m_values.borders = {top, right, bottom, left};
}

void CBitplaneOperatorDlg::GetIncludeBorders(int &top, int &right, int &bottom, int &left) const
{
    top = m_values.borders[0];
    right = m_values.borders[1];
    bottom = m_values.borders[2];
    left = m_values.borders[3];
}

int CBitplaneOperatorDlg::GetMeasurementUnitType(int feature)
{
    return feature >= 0 && feature < ObjectFeatureCount ? objectFeatureDimension(ObjectFeature(feature)) : 0;
}

double CBitplaneOperatorDlg::ConvertDataBetweenUnits(double value, int fromUnit, int toUnit, double pixelSize,
                                                     int unitType)
{
    if (unitType <= 0 || fromUnit == toUnit)
        return value;
    // µm in one unit of each side; pixels count by the pixel size.
    const bool pixelsKnown = std::isfinite(pixelSize) && pixelSize > 0.0;
    const double from = fromUnit == UnitPixels ? (pixelsKnown ? pixelSize : 0.0) : micrometresPer(fromUnit);
    const double to = toUnit == UnitPixels ? (pixelsKnown ? pixelSize : 0.0) : micrometresPer(toUnit);
    if (from <= 0.0 || to <= 0.0)
        return value;
    return value * std::pow(from / to, unitType);
}

QString CBitplaneOperatorDlg::GetUnitCodeName(int unit)
{
    static const char *const names[] = {"pixels", "inch", "thou", "mm", "cm", "\u00b5m", "m"};
    return unit >= 0 && unit < UnitCodeCount ? QString::fromUtf8(names[unit]) : QString();
}

// ---- Feature limits

CBitplaneOpDlgMoveByFeatureSize::CBitplaneOpDlgMoveByFeatureSize(CBitplaneBuffer *buffer, QWidget *view,
                                                                 CImageInfo *image)
    : CBitplaneOpDlgMoveByFeatureSize("CBitplaneOpDlgMoveByFeatureSize", QStringLiteral("Move objects, by feature"),
                                      Source | Destination | DestinationMayBeNone, buffer, view, image)
{
}

CBitplaneOpDlgMoveByFeatureSize::CBitplaneOpDlgMoveByFeatureSize(const char *className, const QString &title,
                                                                 unsigned fields, CBitplaneBuffer *buffer,
                                                                 QWidget *view, CImageInfo *image)
    : CBitplaneOperatorDlg(className, title, fields, buffer, view, image)
{
    QStringList features;
    for (const char *feature : kFeatureNames)
        features.append(QString::fromLatin1(feature));
    addChoice("feature", tr("Feature"), &m_nFeature, features);
    addChoice("limitType", tr("Objects"), &m_nLimitType, {tr("Inside the limits"), tr("Outside the limits")});
    addDouble("minimum", tr("Minimum"), &m_dMinimum);
    addDouble("maximum", tr("Maximum"), &m_dMaximum);
    // Areas of small objects in mm² need more places than other values.
    for (const char *limit : {"minimum", "maximum"})
        if (auto *field = findChild<QDoubleSpinBox *>(QString::fromLatin1(limit)))
            field->setDecimals(8);
    addChoice("unit", tr("Unit"), &m_nUnit, names(GetUnitCodeName, UnitCodeCount));
    addDouble("pixelSize", tr("Pixel size (\u00b5m)"), &m_dPixelSize);
    if (image) {
        m_nUnit = GetUnitCode(image->GetUnit());
        m_dImagePixelSize = GetPixelSizeInMicrometres(*image);
        if (IsPixelSizeFromImage()) {
            // The image's own calibration, shown as it is: the field edits nothing then.
            m_dPixelSize = m_dImagePixelSize;
            if (auto *field = findChild<QDoubleSpinBox *>(QStringLiteral("pixelSize")))
                field->setReadOnly(true);
        }
    }
}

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

double CBitplaneOpDlgMoveByFeatureSize::GetPixelSizeInMicrometres(const CImageInfo &image)
{
    const int type = Units::GetUnitType(image.GetUnit());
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
        if (kind == 2 && unit != UnitPixels)
            unitText += QString::fromUtf8("\u00b2");
    }
    return QString::asprintf("%s %s %.2f %s %.2f%s", qUtf8Printable(name), limitType ? "outside" : "between", minimum,
                             limitType ? "to" : "and", maximum, qUtf8Printable(unitText));
}

CBitplaneOpDlgClearByFeatureSize::CBitplaneOpDlgClearByFeatureSize(CBitplaneBuffer *buffer, QWidget *view,
                                                                   CImageInfo *image)
    : CBitplaneOpDlgMoveByFeatureSize("CBitplaneOpDlgClearByFeatureSize", QStringLiteral("Clear objects, by feature"),
                                      Source | Clears, buffer, view, image)
{
}

int CBitplaneOpDlgMoveByFeatureSize::RunOperation(CBitplaneOperators &operators) const
{
    const BitplaneOperation *operation = bitplaneoperations::ForDialogClass(objectName().toLatin1().constData());
    if (!operation)
        return 0;
    BitplaneOpValues values = m_values;
    values.feature = m_nFeature;
    values.limitType = m_nLimitType;
    values.minimum = m_dMinimum;
    values.maximum = m_dMaximum;
    values.limitUnit = m_nUnit;
    return operation->run(operators, values, GetImage());
}

// ---- Merge

CBitplaneOpDlgCombine::CBitplaneOpDlgCombine(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
    : CBitplaneOperatorDlg("CBitplaneOpDlgCombine", QStringLiteral("Merge objects (special)"), Source, buffer, view,
                           image)
{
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
    if (!GetImage())
        return 0;
    const BitplaneMergeValues values{m_values.source, m_destinations, m_dXDistance, m_dYDistance,
                                     m_dThirdDistance, m_strUnit, m_nObjectCount};
    double round = 1.0;
    int leftOver = 0;
    return RunBitplaneMerge(operators, *GetImage(), values, round, leftOver);
}

int CBitplaneOpDlgCombine::GetResultBitplanes() const
{
    return planeBit(m_destinations[0]);
}

namespace {

// Whole pixels of a distance in a unit, truncated: converted into the image's unit, then divided by
// the pixel size. A unit either side does not know (the default "pixels") is taken as pixels.
int toPixels(double distance, const QString &unit, const CImageInfo &image, double pixelSize)
{
    const int from = Units::GetUnitType(unit);
    const int to = Units::GetUnitType(image.GetUnit());
    if (from < 0 || to < 0 || !(pixelSize > 0.0))
        return int(std::trunc(distance));
    const double pixels = Units::ConvertValue(distance, from, to, 1) / pixelSize;
    return std::isfinite(pixels) && std::abs(pixels) < 2147483647.0 ? int(std::trunc(pixels)) : 0;
}

int mergePlane(int index)
{
    return index >= 0 && index < 16 ? index + 1 : -1;
}

} // namespace

int RunBitplaneMerge(CBitplaneOperators &operators, const CImageInfo &image, const BitplaneMergeValues &values,
                     double &round, int &leftOver)
{
    // The distances in pixels of the image as calibrated (pixel size over the scale factor), the
    // calibration the operators get too.
    const double pixelWidth = image.GetPixelWidth() / image.GetScaleFactor();
    const double pixelHeight = image.GetPixelHeight() / image.GetScaleFactor();
    const int xPixels = toPixels(values.xDistance, values.unit, image, pixelWidth);
    const int yPixels = toPixels(values.yDistance, values.unit, image, pixelHeight);
    const int thirdPixels = toPixels(values.thirdDistance, values.unit, image, pixelHeight);
    int taken = 1;
    for (int k = 1; k <= 5; ++k) {
        const int destination = values.destinations[std::size_t(k - 1)];
        if (round != double(k) || (k > 1 && destination == -1))
            continue;
        if (!operators.DoBinaryCombine(mergePlane(values.source), mergePlane(destination), xPixels, yPixels,
                                       thirdPixels, values.objectCount, leftOver))
            taken = 0;
        if (leftOver > 0 && k < 5)
            round = k + 1;
    }
    return taken;
}
