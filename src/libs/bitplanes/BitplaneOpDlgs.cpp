/*
 * Builds one parameter dialog for many bitplane operations from a set of field bits, with
 * subclasses that add rows of their own. Each row ties an input widget to the address of a value
 * through a list of bindings. Showing the dialog copies the values into the widgets and OK copies
 * them back, so callers set values before showing it and read them after acceptance. Cancel leaves
 * the values as they were. Beside the dialogs stand helpers that convert measurements between
 * units and put feature limits into words.
 */
#include "libs/bitplanes/BitplaneOpDlgs.h"

#include "libs/imaging/BlobAnalysis.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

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

// Indexed by feature number, so the order has to follow ObjectFeature; the assertion below checks
// the count but not the order.
const char *const kFeatureNames[] = {
    "Area", "Aspect ratio", "ASTM grain size", "Breadth", "Compactness", "Convex perimeter", "Intensity",
    "Circular diameter", "Spherical diameter", "Feret 0", "Feret 45", "Feret 90", "Feret 135", "Average Feret",
    "Maximum Feret", "Orientation", "Perimeter", "Roughness", "Sphericity", "String length", "String width", "Width",
    "Center of gravity X", "Center of gravity Y", "Red intensity", "Green intensity", "Blue intensity",
};
static_assert(std::size(kFeatureNames) == ObjectFeatureCount);

} // namespace

// Adds rows for the bits set in fields, in the order of the tests below. A value without its bit
// gets no widget and no binding, so showing and accepting leave it as it was, except for the
// destination under Clears.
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
    // The form has to be the first item of the outer layout, because the add functions fetch it as
    // itemAt(0). Subclasses can thus add rows after this constructor has placed the buttons, and
    // the rows still land above them.
    layout->addLayout(new QFormLayout);
    BitplaneOpValues &v = m_values;
    if (fields & Source)
        addInt("source", tr("Bitplane"), &v.source, 0, 15);
    if (fields & Second)
        addInt("second", tr("Second bitplane"), &v.second, 0, 15);
    if (fields & Operation)
        addInt("operation", tr("Operator"), &v.operation, 0, 6);
    if (fields & Destination)
        addInt("destination", tr("Destination"), &v.destination, -1, 15);
    if (fields & BySize)
        addFlag("bySize", tr("By size"), &v.bySize);
    if (fields & Size)
        addDouble("size", tr("Size"), &v.size);
    if (fields & ToEnd)
        addFlag("toEnd", tr("To end"), &v.toEnd);
    if (fields & Cycles)
        addInt("cycles", tr("Cycles"), &v.cycles, 0, 999);
    if (fields & Kernel)
        addInt("kernel", tr("Kernel"), &v.kernel, 0, 5);
    if (fields & MinVariation)
        addInt("minVariation", tr("Min variation"), &v.minVariation, 0, 9999);
    if (fields & Borders) {
        addFlag("top", tr("Top"), &v.borders[0]);
        addFlag("right", tr("Right"), &v.borders[1]);
        addFlag("bottom", tr("Bottom"), &v.borders[2]);
        addFlag("left", tr("Left"), &v.borders[3]);
    }
    if (fields & Sizes) {
        // The limit is the largest int because setValue() cuts a number down to the box's maximum,
        // and accept() would then store the cut size.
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

// Appends a labelled spin box and binds it to value. The address is kept, not the number, so value
// has to live as long as the dialog; here the targets are members of the dialog itself.
void CBitplaneOperatorDlg::addInt(const char *key, const QString &label, int *value, int low, int high)
{
    auto *box = new QSpinBox(this);
    box->setObjectName(QString::fromLatin1(key));
    box->setRange(low, high);
    static_cast<QFormLayout *>(layout()->itemAt(0)->layout())->addRow(label, box);
    // The kind tells showEvent() and accept() which types to cast the value and the widget to, so
    // it has to match both.
    m_bindings.push_back({Binding::Int, value, box});
}

// Binds a check box to an int: a non-zero value shows as checked, and accept() writes back 1 or 0,
// so 5 comes back as 1.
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
    // QDoubleSpinBox rounds to its decimals on setValue(), so 2.71828 shows as 2.7183 and is
    // stored that way after OK.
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

// Loads the widgets on showing, not at construction, so values set in between appear. The spin
// boxes hold a number to their range: a source of 20 shows as 15, and OK then stores 15.
void CBitplaneOperatorDlg::showEvent(QShowEvent *event)
{
    for (const Binding &binding : m_bindings) {
        switch (binding.kind) {
        case Binding::Int: static_cast<QSpinBox *>(binding.widget)->setValue(*static_cast<int *>(binding.value)); break;
        case Binding::Flag:
            static_cast<QCheckBox *>(binding.widget)->setChecked(*static_cast<int *>(binding.value) != 0);
            break;
        case Binding::Double:
            static_cast<QDoubleSpinBox *>(binding.widget)->setValue(*static_cast<double *>(binding.value));
            break;
        case Binding::Text: static_cast<QLineEdit *>(binding.widget)->setText(*static_cast<QString *>(binding.value)); break;
        }
    }
    QDialog::showEvent(event);
}

// Stores what the widgets hold, so the dialog must have been shown first; otherwise the widgets'
// initial contents would overwrite the values.
void CBitplaneOperatorDlg::accept()
{
    for (const Binding &binding : m_bindings) {
        switch (binding.kind) {
        case Binding::Int: *static_cast<int *>(binding.value) = static_cast<QSpinBox *>(binding.widget)->value(); break;
        case Binding::Flag:
            *static_cast<int *>(binding.value) = static_cast<QCheckBox *>(binding.widget)->isChecked() ? 1 : 0;
            break;
        case Binding::Double:
            *static_cast<double *>(binding.value) = static_cast<QDoubleSpinBox *>(binding.widget)->value();
            break;
        case Binding::Text: *static_cast<QString *>(binding.value) = static_cast<QLineEdit *>(binding.widget)->text(); break;
        }
    }
    // Comes after the loop so that -1 stands even if a destination row was bound too.
    if (m_fields & Clears)
        m_values.destination = -1;
    QDialog::accept();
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

// Gives the power of length a feature is measured in: 2 for the area, 1 for lengths and positions,
// 0 for the rest and for unknown numbers. ConvertDataBetweenUnits() can take the result as its
// unitType.
int CBitplaneOperatorDlg::GetMeasurementUnitType(int feature)
{
    switch (ObjectFeature(feature)) {
    case ObjectFeature::Area: return 2;
    case ObjectFeature::Breadth:
    case ObjectFeature::ConvexPerimeter:
    case ObjectFeature::CircularDiameter:
    case ObjectFeature::SphericalDiameter:
    case ObjectFeature::Feret0:
    case ObjectFeature::Feret45:
    case ObjectFeature::Feret90:
    case ObjectFeature::Feret135:
    case ObjectFeature::AverageFeret:
    case ObjectFeature::MaximumFeret:
    case ObjectFeature::Perimeter:
    case ObjectFeature::StringLength:
    case ObjectFeature::StringWidth:
    case ObjectFeature::Width:
    case ObjectFeature::CenterOfGravityX:
    case ObjectFeature::CenterOfGravityY: return 1;
    default: return 0;
    }
}

// Converts through micrometres and raises the ratio of the units to the power unitType. From inch
// to mm the ratio is 25400 / 1000 = 25.4, so a length of 2 becomes 50.8 and an area of 2 becomes 2
// * 25.4 * 25.4 = 1290.32.
double CBitplaneOperatorDlg::ConvertDataBetweenUnits(double value, int fromUnit, int toUnit, double pixelSize,
                                                     int unitType)
{
    if (unitType <= 0 || fromUnit == toUnit)
        return value;
    // µm in one unit of each side; pixels count by the pixel size.
    const bool pixelsKnown = std::isfinite(pixelSize) && pixelSize > 0.0;
    // With a pixel size of 0.5, 10 pixels become 5 µm as a length and 2.5 µm² as an area.
    const double from = fromUnit == UnitPixels ? (pixelsKnown ? pixelSize : 0.0) : micrometresPer(fromUnit);
    const double to = toUnit == UnitPixels ? (pixelsKnown ? pixelSize : 0.0) : micrometresPer(toUnit);
    // An unknown unit or a missing pixel size ends here with the number unchanged, still in
    // fromUnit; this also keeps the division below away from zero.
    if (from <= 0.0 || to <= 0.0)
        return value;
    return value * std::pow(from / to, unitType);
}

QString CBitplaneOperatorDlg::GetUnitCodeName(int unit)
{
    // The order has to follow the unit codes, which index this table.
    static const char *const names[] = {"pixels", "inch", "thou", "mm", "cm", "\u00b5m", "m"};
    return unit >= 0 && unit < UnitCodeCount ? QString::fromUtf8(names[unit]) : QString();
}

// ---- Feature limits

CBitplaneOpDlgMoveByFeatureSize::CBitplaneOpDlgMoveByFeatureSize(CBitplaneBuffer *buffer, QWidget *view,
                                                                 CImageInfo *image)
    : CBitplaneOpDlgMoveByFeatureSize("CBitplaneOpDlgMoveByFeatureSize", QStringLiteral("Move objects, by feature"),
                                      Source | Destination, buffer, view, image)
{
}

// Shared with the clear dialog, which passes Clears instead of Destination. The base constructor
// has built the form by the time this body runs, and the members bound here are already
// initialised.
CBitplaneOpDlgMoveByFeatureSize::CBitplaneOpDlgMoveByFeatureSize(const char *className, const QString &title,
                                                                 unsigned fields, CBitplaneBuffer *buffer,
                                                                 QWidget *view, CImageInfo *image)
    : CBitplaneOperatorDlg(className, title, fields, buffer, view, image)
{
    addInt("feature", tr("Feature"), &m_nFeature, 0, ObjectFeatureCount - 1);
    addInt("limitType", tr("Inside (0) or outside (1) the limits"), &m_nLimitType, 0, 1);
    addDouble("minimum", tr("Minimum"), &m_dMinimum);
    addDouble("maximum", tr("Maximum"), &m_dMaximum);
    addInt("unit", tr("Unit"), &m_nUnit, 0, UnitCodeCount - 1);
    addDouble("pixelSize", tr("Pixel size (\u00b5m)"), &m_dPixelSize);
}

// Puts the limits into words. For the area with limits 10 and 50 in mm it gives "Area between
// 10.00 and 50.00 mm²", and for the perimeter outside them "Perimeter outside 10.00 to 50.00 mm".
// A feature without a length unit gets no unit text.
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

// ---- Merge

CBitplaneOpDlgCombine::CBitplaneOpDlgCombine(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
    : CBitplaneOperatorDlg("CBitplaneOpDlgCombine", QStringLiteral("Merge objects (special)"), Source, buffer, view,
                           image)
{
    // The first destination has to be a plane, 0..15, while the four added by the loop also take
    // -1.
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
