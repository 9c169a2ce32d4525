/*
 * Shows the measured values of an object analysis' current object in a modeless dialog and lets
 * the operator include or exclude that object. ShowObject stores a reference to the analysis,
 * looks up the current object through it and either fills the labels or hides the dialog. A click
 * on a status button goes the other way: it changes the object in the analysis, registers the
 * measurement again and refreshes the view. The current object is looked up anew on each of these
 * paths, so the selection held by the analysis decides which object is meant.
 */
#include "measure/ObjectInfoDlg.h"

#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/measures/ObjectMeasures.h"
#include "measure/MeasureDocView.h"
#include "measure/Measdoc.h"
#include "platform/ProfileStore.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The object features shown, by their numbers in the object measurements.
constexpr int kArea = 0;
// These numbers index MeasuredObject::values, so they must agree with the order in which the
// measurement stores its features.
constexpr int kCompactness = 4;
constexpr int kMaximumFeret = 14;
constexpr int kPerimeter = 16;
constexpr int kStringLength = 19;
constexpr int kCentreX = 22;
constexpr int kCentreY = 23;

// Rejects NaN and infinity as well as zero and negatives; fill() shows such values as not
// calculated.
bool positive(double value)
{
    return std::isfinite(value) && value > 0.0;
}

} // namespace

CObjectInfoDlg::CObjectInfoDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CObjectInfoDlg"));
    setWindowTitle(QStringLiteral("Object information"));
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const QList<QPair<int, QString>> rows = {
        {FieldObjectNumber, QStringLiteral("Object number:")},
        {FieldPixels, QStringLiteral("Number of pixels:")},
        {FieldArea, QStringLiteral("Area:")},
        {FieldPerimeter, QStringLiteral("Perimeter:")},
        {FieldLength, QStringLiteral("Length:")},
        {FieldMaximalDiameter, QStringLiteral("Maximal diameter:")},
        {FieldCompactness, QStringLiteral("Compactness:")},
        {FieldCentreOfGravity, QStringLiteral("Centre of gravity:")},
        {FieldBoundingRectangle, QStringLiteral("Bounding rectangle:")},
    };
    // The labels and buttons are created without a parent; adding them to the layouts of this
    // dialog gives them one, and with it their owner. m_fields only keeps pointers for lookup by
    // field id.
    for (const auto &[id, caption] : rows) {
        auto *value = new QLabel;
        value->setObjectName(QString::number(id));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, value);
        m_fields.insert(id, value);
    }
    layout->addLayout(form);

    auto *status = new QGroupBox(QStringLiteral("Status"));
    auto *statusLayout = new QHBoxLayout(status);
    m_included = new QRadioButton(QStringLiteral("Included"));
    m_included->setObjectName(QStringLiteral("10264"));
    m_excluded = new QRadioButton(QStringLiteral("Excluded"));
    m_excluded->setObjectName(QStringLiteral("10265"));
    auto *group = new QButtonGroup(this);
    // The ids 0 for included and 1 for excluded are what statusChosen receives and what GetStatus
    // returns.
    group->addButton(m_included, 0);
    group->addButton(m_excluded, 1);
    statusLayout->addWidget(m_included);
    statusLayout->addWidget(m_excluded);
    layout->addWidget(status);
    // idClicked reports clicks, not programmatic changes, so the setChecked call in fill() does
    // not come back as a status change and register the measurement again.
    connect(group, &QButtonGroup::idClicked, this, &CObjectInfoDlg::statusChosen);
}

CObjectsMeasure *CObjectInfoDlg::GetMeasurement() const
{
    return m_measurement.as<CObjectsMeasure>();
}

// Returns null without an analysis or when the current index lies outside the object list; with 3
// objects only 0 to 2 are accepted. The result points into the analysis' own list, so do not keep
// it once the objects may have changed.
const MeasuredObject *CObjectInfoDlg::GetCurrentObject() const
{
    const CObjectsMeasure *analysis = GetMeasurement();
    if (!analysis)
        return nullptr;
    const int index = analysis->GetCurrentSubMeasure();
    const auto &objects = analysis->GetObjects();
    return index >= 0 && index < int(objects.size()) ? &objects[std::size_t(index)] : nullptr;
}

// An unknown field id gives a null label from the lookup, and so an empty string.
QString CObjectInfoDlg::GetFieldText(int field) const
{
    const QLabel *label = m_fields.value(field);
    return label ? label->text() : QString();
}

int CObjectInfoDlg::GetStatus() const
{
    return m_excluded->isChecked() ? 1 : 0;
}

void CObjectInfoDlg::ShowObject(CObjectsMeasure *analysis)
{
    // Has to come first: GetCurrentObject, and later fill(), reach the analysis through this
    // member.
    m_measurement = platform::ObjectRef(analysis);
    const MeasuredObject *object = GetCurrentObject();
    if (!object) {
        hide();
        return;
    }
    fill(*object, analysis->GetCurrentSubMeasure());
    // A dialog already on screen is only refilled. Calling show() just when it is hidden keeps a
    // step to another object from moving the window back to its profile position.
    if (!isVisible())
        show();
}

// Expects m_measurement to be set, since the unit comes from there. The number is the object's
// index as the analysis counts it, so the first object appears as 0.
void CObjectInfoDlg::fill(const MeasuredObject &object, int number)
{
    const QString notCalculated = platform::loadString(IDS_NOT_CALCULATED);
    const CObjectsMeasure *analysis = GetMeasurement();
    const QString unit = analysis ? analysis->GetUnit() : QString();
    // A feature number outside the array yields NaN, which the checks below turn into the "not
    // calculated" text.
    const auto value = [&](int feature) {
        return feature >= 0 && feature < MeasureObjectFeatureCount ? object.values[std::size_t(feature)] : NAN;
    };
    const auto length = [&](int feature, const QString &suffix) {
        const double v = value(feature);
        // The suffix follows the unit directly: 12.5 with "mm" and the area suffix reads "12.50
        // mm²". Both strings are passed as UTF-8 because that is what %s expects in
        // QString::asprintf.
        return positive(v) ? QString::asprintf("%.2f %s%s", v, qUtf8Printable(unit), qUtf8Printable(suffix))
                           : notCalculated;
    };

    m_fields.value(FieldObjectNumber)->setText(QString::asprintf("%ld", long(number)));
    m_fields.value(FieldPixels)
        ->setText(object.pixelCount >= 1 ? QString::asprintf("%ld pixels", long(object.pixelCount)) : notCalculated);
    m_fields.value(FieldArea)->setText(length(kArea, QStringLiteral("\u00B2")));
    m_fields.value(FieldPerimeter)->setText(length(kPerimeter, QString()));
    m_fields.value(FieldLength)->setText(length(kStringLength, QString()));
    m_fields.value(FieldMaximalDiameter)->setText(length(kMaximumFeret, QString()));
    const double compactness = value(kCompactness);
    m_fields.value(FieldCompactness)
        ->setText(positive(compactness) ? QString::asprintf("%.2f ", compactness) : notCalculated);
    const double x = value(kCentreX);
    const double y = value(kCentreY);
    m_fields.value(FieldCentreOfGravity)
        ->setText((std::isfinite(x) && x >= 0.0) || (std::isfinite(y) && y >= 0.0)
                      ? QString::asprintf("(%.0f,%.0f)", x, y)
                      : notCalculated);
    const QRect box = object.boundingRect;
    m_fields.value(FieldBoundingRectangle)
        ->setText(box.isValid() ? QString::asprintf("(%ld,%ld),(%ld,%ld)", long(box.left()), long(box.top()),
                                                    long(box.left() + box.width()), long(box.top() + box.height()))
                                : notCalculated);
    (object.excluded ? m_excluded : m_included)->setChecked(true);
}

void CObjectInfoDlg::statusChosen(int status)
{
    CObjectsMeasure *analysis = GetMeasurement();
    if (!analysis || !GetCurrentObject())
        return;
    // The object is changed before the registration and the display update, so both work with its
    // new state. Status 0 means included, hence the comparison.
    analysis->IncludeObject(analysis->GetCurrentSubMeasure(), status == 0);
    // The measurement is filed again, so the results and, while somebody is logged on, the case
    // database hold the new totals; the display shows the object as left in or out.
    if (auto *frame = services::MainFrameAs<services::IImageFrameServices>())
        frame->RegisterMeasurement(analysis);
    if (CMeasureDoc *document = GetActiveMeasureDoc()) {
        if (IMeasureDocView *view = document->GetView())
            view->UpdateDisplay();
    }
    update();
}

// The position is read from the profile each time the dialog is shown, with 768 and 20 as defaults
// where no entry exists.
void CObjectInfoDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    auto &profile = platform::ProfileStore::instance();
    move(profile.readInt(QStringLiteral("ObjectInfoWnd"), QStringLiteral("PosX"), 768),
         profile.readInt(QStringLiteral("ObjectInfoWnd"), QStringLiteral("PosY"), 20));
}
