/*
 * Builds and runs the dialogs in which an operator chooses bitplanes, the features to measure on
 * them and the limits that exclude objects. Two constant tables link list rows to feature numbers,
 * and the dialogs go through them whenever a row is shown or clicked. A dialog fills its members
 * from the profile when it is built, copies them into the widgets when it is shown, and checks
 * them on OK before it writes the profile. The caller therefore has to set its own values between
 * construction and showing. The small dialog for the limits of one feature works on its members
 * alone and leaves storing to the object page.
 */
#include "measure/BitplaneMeasureSetup.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ExcelExporter.h"
#include "libs/util/NumberText.h"
#include "measure/ObjectAnalysisSheet.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/widgets/DialogButtons.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace {

// The field, object and relative area dialogs share this one profile section, so their key names
// must stay distinct. A changed section or key name makes choices stored earlier read as their
// defaults.
const QString kSection = QStringLiteral("BitplaneMeasure");

// These values fill the unit column of the tables below and are turned into text by
// ObjectFeatureLimitUnit. The field table uses UnitNone throughout, since field features have no
// limits here.
enum LimitUnit { UnitNone = 0, UnitLength = 1, UnitArea = 2, UnitDegrees = 3 };

// The order of the rows is the order in the list box, while the first number is the index into
// m_bCalculate. The two differ: list row 0 is the number of objects, stored under feature 4. Rows
// may be moved freely, but a changed feature number would attach stored choices to another
// feature. The numbers 0 to 17 each occur once.
const std::array<BitplaneFeatureRow, 18> kFieldTable = {{
    {4, IDS_FIELD_NO_OF_OBJECTS, UnitNone},
    {1, IDS_FIELD_AREA_FRACTION, UnitNone},
    {7, IDS_FIELD_ANISOTROPY, UnitNone},
    {0, IDS_FIELD_TOTAL_AREA, UnitNone},
    {2, IDS_FIELD_AVERAGE_ASTM_E_112_96, UnitNone},
    {3, IDS_FIELD_AVERAGE_AREA, UnitNone},
    {13, IDS_FIELD_AVERAGE_CIRCULAR_DIAMETER, UnitNone},
    {12, IDS_FIELD_INTENSITY, UnitNone},
    {17, IDS_FIELD_BLUE_INTENSITY, UnitNone},
    {15, IDS_FIELD_RED_INTENSITY, UnitNone},
    {16, IDS_FIELD_GREEN_INTENSITY, UnitNone},
    {9, IDS_FIELD_NO_OF_HORIZONTAL_INTERCEPTS, UnitNone},
    {10, IDS_FIELD_NO_OF_VERTICAL_INTERCEPTS, UnitNone},
    {5, IDS_FIELD_MEAN_HORIZONTAL_CHORD, UnitNone},
    {6, IDS_FIELD_MEAN_VERTICAL_CHORD, UnitNone},
    {11, IDS_FIELD_DENSITY, UnitNone},
    {8, IDS_FIELD_TOTAL_PERIMETER, UnitNone},
    {14, IDS_FIELD_AVERAGE_SPHERICAL_DIAMETER, UnitNone},
}};

// Works like the field table, but the list box shows the bounding box first, so table row r is
// list row r + 1. The numbers 0 to 26 each occur once and index the flag and limit arrays of the
// object settings, which must have a slot for each of them.
const std::array<BitplaneFeatureRow, 27> kObjectTable = {{
    {0, IDS_OBJECT_AREA, UnitArea},
    {16, IDS_OBJECT_PERIMETER, UnitLength},
    {3, IDS_OBJECT_BREADTH, UnitLength},
    {1, IDS_OBJECT_ASPECT_RATIO, UnitNone},
    {22, IDS_OBJECT_CENTER_OF_GRAVITY_X, UnitLength},
    {23, IDS_OBJECT_CENTER_OF_GRAVITY_Y, UnitLength},
    {4, IDS_OBJECT_COMPACTNESS, UnitNone},
    {17, IDS_OBJECT_ROUGHNESS, UnitNone},
    {2, IDS_OBJECT_ASTM_E_112_96, UnitNone},
    {14, IDS_OBJECT_MAXIMUM_FERET_LENGTH, UnitLength},
    {13, IDS_OBJECT_AVERAGE_FERET_DIAMETER, UnitLength},
    {9, IDS_OBJECT_0_DEGREE_FERET, UnitLength},
    {10, IDS_OBJECT_45_DEGREE_FERET, UnitLength},
    {11, IDS_OBJECT_90_DEGREE_FERET, UnitLength},
    {12, IDS_OBJECT_135_DEGREE_FERET, UnitLength},
    {7, IDS_OBJECT_CIRCULAR_DIAMETER, UnitLength},
    {5, IDS_OBJECT_CONVEX_PERIMETER, UnitLength},
    {6, IDS_OBJECT_INTENSITY, UnitNone},
    {24, IDS_OBJECT_RED_INTENSITY, UnitNone},
    {25, IDS_OBJECT_GREEN_INTENSITY, UnitNone},
    {26, IDS_OBJECT_BLUE_INTENSITY, UnitNone},
    {15, IDS_OBJECT_ORIENTATION, UnitDegrees},
    {8, IDS_OBJECT_SPHERICAL_DIAMETER, UnitLength},
    {18, IDS_OBJECT_SPHERICITY, UnitNone},
    {19, IDS_OBJECT_STRING_LENGTH, UnitLength},
    {20, IDS_OBJECT_STRING_WIDTH, UnitLength},
    {21, IDS_OBJECT_WIDTH, UnitLength},
}};

// Searches by feature number, not by row, because the tables are sorted for display. The text is
// loaded from the string table at each call, and an unknown number gives an empty string.
template <std::size_t N>
QString featureText(const std::array<BitplaneFeatureRow, N> &table, int feature)
{
    for (const BitplaneFeatureRow &row : table)
        if (row.feature == feature)
            return platform::loadString(row.stringId);
    return QString();
}

platform::ProfileStore &profile()
{
    return platform::ProfileStore::instance();
}

// A key that is not in the profile gives the fallback. With the default of 0, a feature or
// criterion that was never stored starts switched off.
int readInt(const QString &key, int fallback = 0)
{
    return profile().readInt(kSection, key, fallback);
}

void writeInt(const QString &key, int value)
{
    profile().writeInt(kSection, key, value);
}

// Limits are kept as the shortest decimal text that reads back as the same number, in the C notation
// whatever the operator's language; texts written with fewer digits still read.
double readLimit(const QString &key)
{
    // A missing key reads as "0", and text that is not a number in C notation also gives 0.0, so a
    // damaged entry ends as a limit of 0 instead of an error.
    return numbertext::Read(profile().readString(kSection, key, QStringLiteral("0")), numbertext::Order::CFormOnly).value_or(0.0);
}

void writeLimit(const QString &key, double value)
{
    // QString::number ignores the locale and always writes a decimal point, which is the form
    // readLimit accepts. A limit of 0.1 is stored as "0.1", not with a tail of rounding digits.
    profile().writeString(kSection, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

// The name is a printf format that must hold exactly one %d: "CalculateFieldFeature%d" with index
// 4 gives "CalculateFieldFeature4".
QString key(const char *name, int index)
{
    return QString::asprintf(name, index);
}

void message(int stringId, platform::Prompts::Icon icon = platform::Prompts::Icon::Warning)
{
    platform::Prompts::current().messageBox(stringId, platform::Prompts::Buttons::Ok, icon);
}

// The numeric id becomes the object name, so the edit can be found among the dialog's children by
// that number. The parent owns the edit.
QLineEdit *lineEdit(int id, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    return edit;
}

// The bitplane picker over the hidden button that marks its place.
CSelectBitplaneCtrl *selector(int placeId, int mode, QWidget *parent, QBoxLayout *layout)
{
    // The button is never put in the layout and stays hidden; it only carries the numeric id. The
    // picker beside it gets a name derived from the same id, so 10295 gives "Bitplanes10295". Both
    // belong to the parent, and ids need to be unique only within one dialog.
    auto *place = new QPushButton(parent);
    place->setObjectName(QString::number(placeId));
    place->hide();
    auto *picker = new CSelectBitplaneCtrl(mode, QRect(), 0, 1, 1, parent);
    picker->setObjectName(QStringLiteral("Bitplanes%1").arg(placeId));
    layout->addWidget(picker);
    return picker;
}

// Presses every plane of a combination: a dialog opened over planes 1 and 3 and closed with OK
// keeps both.
void pressPlanes(CSelectBitplaneCtrl *picker, quint16 planes)
{
    // Clearing first drops planes left from an earlier showing, so that afterwards just the planes
    // of the mask are pressed. A mask of 0x0005 presses indexes 0 and 2.
    picker->ClearSelection();
    for (int index = 0; index < 16; ++index)
        if (planes & CBitplaneBuffer::GetBitplaneFromIndex(index))
            picker->OnButtonPressed(index);
}

// The single plane index pressed; below 0 when none or several are.
int singlePlane(const CSelectBitplaneCtrl *picker)
{
    // The whole mask is compared with one plane's bit, not tested with &, so a combination matches
    // no index. 0x0004 gives 2, while 0x0005 and an empty mask both give -1.
    const std::uint16_t planes = picker->GetSelectedBitplanes();
    for (int index = 0; index < 16; ++index)
        if (planes == CBitplaneBuffer::GetBitplaneFromIndex(index))
            return index;
    return -1;
}

} // namespace

const std::array<BitplaneFeatureRow, 18> &FieldFeatureTable()
{
    return kFieldTable;
}

const std::array<BitplaneFeatureRow, 27> &ObjectFeatureTable()
{
    return kObjectTable;
}

QString FieldFeatureText(int feature)
{
    return featureText(kFieldTable, feature);
}

QString ObjectFeatureText(int feature)
{
    return featureText(kObjectTable, feature);
}

// Maps the unit column of the object table to text. With unit "mm", the area (feature 0) gives
// "mm²", the perimeter (16) "mm", the orientation (15) a degree sign and the aspect ratio (1) an
// empty string. An unknown feature also gives an empty string.
QString ObjectFeatureLimitUnit(int feature, const QString &unit)
{
    for (const BitplaneFeatureRow &row : kObjectTable) {
        if (row.feature != feature)
            continue;
        switch (row.unit) {
        case UnitLength: return unit;
        case UnitArea: return unit + QStringLiteral("\u00B2");
        case UnitDegrees: return QStringLiteral("\u00B0");
        default: return QString();
        }
    }
    return QString();
}

// ---- CCheckListBoxEx

CCheckListBoxEx::CCheckListBoxEx(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt emits itemChanged for any change to an item's data, not just its check. AddString and
    // SetCheck therefore block the list's signals, which leaves CheckChanged to report changes the
    // operator makes.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { emit CheckChanged(row(item)); });
}

void CCheckListBoxEx::AddString(const QString &text)
{
    // Inserting the item and setting its flags and state would otherwise emit itemChanged while
    // the list is still being filled, and the page's handler would take the unchecked state for
    // the operator's choice and clear the stored flag.
    const QSignalBlocker blocker(this);
    auto *item = new QListWidgetItem(text, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // An item shows a check box only once it has a check state, so the flag alone would not be
    // enough.
    item->setCheckState(Qt::Unchecked);
}

bool CCheckListBoxEx::GetCheck(int row) const
{
    // A row outside the list has no item and counts as unchecked, so callers may pass -1.
    const QListWidgetItem *entry = item(row);
    return entry && entry->checkState() == Qt::Checked;
}

void CCheckListBoxEx::SetCheck(int row, bool checked)
{
    if (QListWidgetItem *entry = item(row)) {
        // Keeps a check set by the program from coming back to the page as if the operator had
        // clicked it. The view still repaints, since only signals sent by the list itself are
        // blocked. A row that does not exist is ignored.
        const QSignalBlocker blocker(this);
        entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

QRect CCheckListBoxEx::CheckRectOf(int row)
{
    QListWidgetItem *entry = item(row);
    if (!entry)
        return QRect();
    QStyleOptionViewItem option;
    // This fills in only what holds for the whole view. The row's rectangle and the presence of a
    // check box must be added by hand, or the style could not work out where the box lies.
    initViewItemOption(&option);
    option.rect = visualItemRect(entry);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    // The result is also kept for GetCheckRect. For a row that does not exist the method returns
    // earlier, and the rectangle of the previous call stays in place.
    m_checkRect = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return m_checkRect;
}

// Returns true when the event has been dealt with, including the call to the base class, and false
// when the caller must still pass it on. Calling the base class in both places would process one
// click twice.
bool CCheckListBoxEx::toggleSelected(QMouseEvent *event, bool doubleClick)
{
    // The current row has to be read before the base class sees the event, because its handler
    // moves the current row to the one clicked. Read afterwards, it would make the first click on
    // a row look like a second one.
    const int selected = currentRow();
    const QPoint point = event->position().toPoint();
    const int hit = row(itemAt(point));
    // Without a current row, off the items or on the check box itself, the normal handling is
    // enough. The base class already toggles a check when its box is clicked, so a toggle here as
    // well would undo it.
    if (selected < 0 || hit < 0 || CheckRectOf(hit).contains(point)) {
        return false;
    }
    if (doubleClick)
        QListWidget::mouseDoubleClickEvent(event);
    else
        QListWidget::mousePressEvent(event);
    // A second click on the text of the row already selected toggles its check.
    if (currentRow() == selected && hit == selected) {
        // With row 2 current, a click on the text of row 5 only makes row 5 current; the next
        // click on that text gets here and toggles it. Signals are not blocked, so CheckChanged
        // tells the page.
        QListWidgetItem *entry = item(selected);
        entry->setCheckState(entry->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    return true;
}

void CCheckListBoxEx::mousePressEvent(QMouseEvent *event)
{
    if (!toggleSelected(event, false))
        QListWidget::mousePressEvent(event);
}

void CCheckListBoxEx::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press of two quick clicks. Handling it in the
    // same way lets that second click toggle the check too.
    if (!toggleSelected(event, true))
        QListWidget::mouseDoubleClickEvent(event);
}

// ---- CSetupFieldMeasurementsPage

CSetupFieldMeasurementsPage::CSetupFieldMeasurementsPage(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetupFieldMeasurementsPage"));
    setWindowTitle(QStringLiteral("Field measurements"));
    // The flags are loaded here and not in showEvent, so that values a caller puts into m_settings
    // before showing the dialog are not overwritten by the profile.
    for (int feature = 0; feature < MeasureFieldFeatureCount; ++feature)
        m_settings.m_bCalculate[std::size_t(feature)] = readInt(key("CalculateFieldFeature%d", feature));

    auto *layout = new QVBoxLayout(this);
    m_selector = selector(10295, CSelectBitplaneCtrl::MultipleChoice, this, layout);
    m_list = new CCheckListBoxEx(this);
    m_list->setObjectName(QStringLiteral("10383"));
    layout->addWidget(m_list);
    auto *form = new QFormLayout;
    m_name = lineEdit(10415, this);
    m_variable = lineEdit(10578, this);
    form->addRow(QStringLiteral("Measurement name:"), m_name);
    form->addRow(QStringLiteral("Variable:"), m_variable);
    layout->addLayout(form);
    platform::addOkCancel(this, layout);
    // The row is translated through the table: a click on row 0 changes m_bCalculate[4]. The
    // member follows each click at once, while the profile waits for OK, so after Cancel
    // m_settings may hold changes that were not confirmed.
    connect(m_list, &CCheckListBoxEx::CheckChanged, this, [this](int row) {
        if (row >= 0 && row < int(kFieldTable.size()))
            m_settings.m_bCalculate[std::size_t(kFieldTable[std::size_t(row)].feature)] = m_list->GetCheck(row) ? 1 : 0;
    });
}

void CSetupFieldMeasurementsPage::showEvent(QShowEvent *event)
{
    pressPlanes(m_selector, m_nBitplaneMask);
    // The list is rebuilt at each showing, and without the clear a second showing would append
    // every feature again. Rows must be added in table order, because the check handler uses the
    // row as an index into kFieldTable.
    m_list->clear();
    for (std::size_t row = 0; row < kFieldTable.size(); ++row) {
        m_list->AddString(QLatin1Char(' ') + platform::loadString(kFieldTable[row].stringId));
        m_list->SetCheck(int(row), m_settings.m_bCalculate[std::size_t(kFieldTable[row].feature)] != 0);
    }
    m_name->setText(m_strName);
    m_variable->setText(m_strVariable);
    QDialog::showEvent(event);
}

void CSetupFieldMeasurementsPage::accept()
{
    // The texts are taken over before the checks, so they are kept in the members even when OK is
    // refused. The planes reach m_nBitplaneMask only after both checks have passed.
    m_strName = m_name->text();
    m_strVariable = m_variable->text();
    const quint16 planes = m_selector->GetSelectedBitplanes();
    if (planes == 0) {
        message(IDS_SELECT_BITPLANES);
        return;
    }
    bool any = false;
    for (const BitplaneFeatureRow &row : kFieldTable)
        any = any || m_settings.m_bCalculate[std::size_t(row.feature)] != 0;
    if (!any) {
        message(IDS_SELECT_FEATURE);
        return;
    }
    m_nBitplaneMask = planes;
    // Only the feature flags go into the profile. The name, variable and planes stay in the
    // members, where the caller sets and reads them.
    for (int feature = 0; feature < MeasureFieldFeatureCount; ++feature)
        writeInt(key("CalculateFieldFeature%d", feature), m_settings.m_bCalculate[std::size_t(feature)]);
    QDialog::accept();
}

// ---- CExcludeObjectsOnCriteriaDlg

CExcludeObjectsOnCriteriaDlg::CExcludeObjectsOnCriteriaDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CExcludeObjectsOnCriteriaDlg"));
    setWindowTitle(QStringLiteral("Exclude objects"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Row 0 of the grid is the lower limit and row 1 the upper. The checks and unit labels get
    // their texts in showEvent, since they depend on the feature the caller chose.
    m_below = new QCheckBox(this);
    m_below->setObjectName(QStringLiteral("10399"));
    m_above = new QCheckBox(this);
    m_above->setObjectName(QStringLiteral("10400"));
    m_lower = lineEdit(10257, this);
    m_upper = lineEdit(10258, this);
    m_lowerUnit = new QLabel(this);
    m_lowerUnit->setObjectName(QStringLiteral("10256"));
    m_upperUnit = new QLabel(this);
    m_upperUnit->setObjectName(QStringLiteral("10259"));
    grid->addWidget(m_below, 0, 0);
    grid->addWidget(m_lower, 0, 1);
    grid->addWidget(m_lowerUnit, 0, 2);
    grid->addWidget(m_above, 1, 0);
    grid->addWidget(m_upper, 1, 1);
    grid->addWidget(m_upperUnit, 1, 2);
    layout->addLayout(grid);
    platform::addOkCancel(this, layout);
}

void CExcludeObjectsOnCriteriaDlg::showEvent(QShowEvent *event)
{
    m_below->setText(m_strSmallerText);
    m_above->setText(m_strGreaterText);
    m_lowerUnit->setText(m_strSmallerUnit);
    m_upperUnit->setText(m_strGreaterUnit);
    m_below->setChecked(m_bExcludeBelow != 0);
    m_above->setChecked(m_bExcludeAbove != 0);
    m_lower->setText(QString::number(m_dLower, 'g', 15));
    m_upper->setText(QString::number(m_dUpper, 'g', 15));
    QDialog::showEvent(event);
}

void CExcludeObjectsOnCriteriaDlg::accept()
{
    double values[2] = {0.0, 0.0};
    QLineEdit *edits[2] = {m_upper, m_lower};
    // Both fields must hold an acceptable number, even one whose check is off. The upper limit is
    // tested first, so it is the one reported when both are wrong. The focus goes to the refused
    // field and the dialog stays open.
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        values[i] = QLocale().toDouble(edits[i]->text().trimmed(), &ok);
        if (!ok)
            values[i] = QLocale::c().toDouble(edits[i]->text().trimmed(), &ok);
        QString refusal;
        if (!ok)
            refusal = QStringLiteral("Enter a number.");
        else if (values[i] < 0.0 || values[i] > CExcludeObjectDlg::kMaximumLimit)
            refusal = QStringLiteral("Enter a number between 0 and 9999999.");
        if (!refusal.isEmpty()) {
            platform::Prompts::current().messageBox(refusal, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Warning);
            edits[i]->setFocus();
            return;
        }
    }
    // The members change only after both numbers have passed, so a refused OK leaves the caller's
    // values as they were. Index 0 is the upper limit and index 1 the lower, as in edits.
    m_bExcludeAbove = m_above->isChecked() ? 1 : 0;
    m_bExcludeBelow = m_below->isChecked() ? 1 : 0;
    m_dUpper = values[0];
    m_dLower = values[1];
    QDialog::accept();
}

// ---- CSetupObjectMeasurementsPage

CSetupObjectMeasurementsPage::CSetupObjectMeasurementsPage(CImageInfo *image, QWidget *parent)
    : QDialog(parent)
    , m_unit(image ? image->GetUnit() : QString())
{
    // Only the unit text was taken from the image, and the image pointer is not kept. Without an
    // image the unit is empty, and length limits show no unit.
    setObjectName(QStringLiteral("CSetupObjectMeasurementsPage"));
    setWindowTitle(QStringLiteral("Object measurements"));
    CBitplaneObjectMeasureSettings &s = m_settings;
    s.m_bInitiallyExcluded = readInt(QStringLiteral("ObjectExcludeMode"));
    // Each slot has a flag for measuring, a flag and a number for the lower limit, and the same
    // for the upper. Flag and number are separate, so a limit that is switched off keeps its
    // value.
    for (int f = 0; f < CBitplaneObjectMeasureSettings::FeatureSlots; ++f) {
        const auto i = std::size_t(f);
        s.m_bCalculate[i] = readInt(key("CalculateObjectFeature%d", f));
        s.m_bExcludeBelow[i] = readInt(key("ExcludeOnObjectFeatureLowerLimit%d", f));
        s.m_bExcludeAbove[i] = readInt(key("ExcludeOnObjectFeatureUpperLimit%d", f));
        s.m_dLower[i] = readLimit(key("ObjectFeatureLowerLimit%d", f));
        s.m_dUpper[i] = readLimit(key("ObjectFeatureUpperLimit%d", f));
    }
    s.m_bCalculatePosition = readInt(QStringLiteral("CalculatePosition"));
    s.m_bExcludeOnTopBorder = readInt(QStringLiteral("ExcludeObjectsOnTopBorder"));
    s.m_bExcludeOnRightBorder = readInt(QStringLiteral("ExcludeObjectsOnRightBorder"));
    s.m_bExcludeOnBottomBorder = readInt(QStringLiteral("ExcludeObjectsOnBottomBorder"));
    s.m_bExcludeOnLeftBorder = readInt(QStringLiteral("ExcludeObjectsOnLeftBorder"));

    auto *layout = new QVBoxLayout(this);
    m_selector = selector(10295, CSelectBitplaneCtrl::MultipleChoice, this, layout);
    m_list = new CCheckListBoxEx(this);
    m_list->setObjectName(QStringLiteral("10387"));
    layout->addWidget(m_list);
    m_initiallyExcluded = new QCheckBox(QStringLiteral("&Initially mark all objects as excluded"), this);
    m_initiallyExcluded->setObjectName(QStringLiteral("10388"));
    layout->addWidget(m_initiallyExcluded);
    // Criteria come from the profile and from the routine step that owns the settings: these stay hidden.
    auto *criteria = new QHBoxLayout;
    auto *setCriteria = new QPushButton(QStringLiteral("&Set criteria..."), this);
    setCriteria->setObjectName(QStringLiteral("10386"));
    auto *removeAll = new QPushButton(QStringLiteral("&Remove all criteria..."), this);
    removeAll->setObjectName(QStringLiteral("10254"));
    auto *radio = new QRadioButton(this);
    radio->setObjectName(QStringLiteral("10318"));
    for (QWidget *hidden : std::initializer_list<QWidget *>{setCriteria, removeAll, radio}) {
        criteria->addWidget(hidden);
        hidden->hide();
    }
    layout->addLayout(criteria);
    auto *form = new QFormLayout;
    m_name = lineEdit(10305, this);
    form->addRow(QStringLiteral("Measurement name:"), m_name);
    layout->addLayout(form);
    platform::addOkCancel(this, layout);

    // Row 0 is the bounding box, which has its own member instead of a feature slot. The other
    // rows are shifted by one: row 2 is kObjectTable[1], the perimeter, so it changes
    // m_bCalculate[16].
    connect(m_list, &CCheckListBoxEx::CheckChanged, this, [this](int row) {
        const int checked = m_list->GetCheck(row) ? 1 : 0;
        if (row == 0)
            m_settings.m_bCalculatePosition = checked;
        else if (row > 0 && row <= int(kObjectTable.size()))
            m_settings.m_bCalculate[std::size_t(kObjectTable[std::size_t(row - 1)].feature)] = checked;
    });
    // The signal clicked comes only from the operator, unlike toggled. In showEvent the box is set
    // before the name field is filled, so with toggled readControls would overwrite m_strName with
    // the field's old text.
    connect(m_initiallyExcluded, &QCheckBox::clicked, this, [this] {
        readControls();
        showChecks();
    });
    connect(radio, &QRadioButton::clicked, this, [this] {
        readControls();
        showChecks();
    });
    connect(setCriteria, &QPushButton::clicked, this, &CSetupObjectMeasurementsPage::OnSetCriteria);
    connect(removeAll, &QPushButton::clicked, this, &CSetupObjectMeasurementsPage::OnRemoveAllCriteria);
}

void CSetupObjectMeasurementsPage::showChecks()
{
    // SetCheck sends no CheckChanged, so showing the settings does not write them back. The rows
    // must already exist, because a missing row is skipped silently.
    m_list->SetCheck(0, m_settings.m_bCalculatePosition != 0);
    for (std::size_t row = 0; row < kObjectTable.size(); ++row)
        m_list->SetCheck(int(row) + 1, m_settings.m_bCalculate[std::size_t(kObjectTable[row].feature)] != 0);
}

void CSetupObjectMeasurementsPage::readControls()
{
    // Takes over just the check box and the name. The feature flags are kept up to date by the
    // list's handler, and the planes are read in accept.
    m_settings.m_bInitiallyExcluded = m_initiallyExcluded->isChecked() ? 1 : 0;
    m_strName = m_name->text();
}

void CSetupObjectMeasurementsPage::showEvent(QShowEvent *event)
{
    pressPlanes(m_selector, m_nBitplaneMask);
    m_list->clear();
    // The bounding box must be added first, since the click handler, showChecks and OnSetCriteria
    // all treat row 0 as that entry and subtract one for the others.
    m_list->AddString(QLatin1Char(' ') + platform::loadString(IDS_BOUNDING_BOX));
    for (const BitplaneFeatureRow &row : kObjectTable)
        m_list->AddString(QLatin1Char(' ') + platform::loadString(row.stringId));
    showChecks();
    m_initiallyExcluded->setChecked(m_settings.m_bInitiallyExcluded != 0);
    m_name->setText(m_strName);
    QDialog::showEvent(event);
}

void CSetupObjectMeasurementsPage::OnSetCriteria()
{
    const int row = m_list->currentRow();
    if (row < 0) {
        message(IDS_SELECT_ITEM);
        return;
    }
    // Criteria can be set only for a feature that is being measured, so an unchecked row is
    // refused even when it is selected.
    if (!m_list->GetCheck(row)) {
        message(IDS_MEASUREMENT_NOT_CALCULATED);
        return;
    }
    platform::Prompts &prompts = platform::Prompts::current();
    CBitplaneObjectMeasureSettings &s = m_settings;
    if (row == 0) {
        // The bounding box has no numeric limits; its criteria are the four borders of the image.
        // They are copied into the dialog and come back only after OK, so Cancel changes nothing.
        CExcludeObjectPositionDlg dialog(this);
        dialog.m_bTop = s.m_bExcludeOnTopBorder;
        dialog.m_bRight = s.m_bExcludeOnRightBorder;
        dialog.m_bBottom = s.m_bExcludeOnBottomBorder;
        dialog.m_bLeft = s.m_bExcludeOnLeftBorder;
        if (prompts.runDialog(dialog) == QDialog::Accepted) {
            s.m_bExcludeOnTopBorder = dialog.m_bTop;
            s.m_bExcludeOnRightBorder = dialog.m_bRight;
            s.m_bExcludeOnBottomBorder = dialog.m_bBottom;
            s.m_bExcludeOnLeftBorder = dialog.m_bLeft;
        }
        return;
    }
    if (row > int(kObjectTable.size()))
        return;
    const int feature = kObjectTable[std::size_t(row - 1)].feature;
    const auto i = std::size_t(feature);
    // The UTF-8 bytes are held in a variable because both asprintf calls below use a pointer into
    // them. Qt reads a %s argument as UTF-8, and the loaded texts serve as the formats into which
    // the feature's name is put.
    const QByteArray text = ObjectFeatureText(feature).toUtf8();
    CExcludeObjectsOnCriteriaDlg dialog(this);
    dialog.m_strSmallerText = QString::asprintf(qUtf8Printable(platform::loadString(IDS_SMALLER_THAN)), text.constData());
    dialog.m_strGreaterText = QString::asprintf(qUtf8Printable(platform::loadString(IDS_GREATER_THAN)), text.constData());
    dialog.m_strSmallerUnit = dialog.m_strGreaterUnit = ObjectFeatureLimitUnit(feature, m_unit);
    dialog.m_bExcludeBelow = s.m_bExcludeBelow[i];
    dialog.m_bExcludeAbove = s.m_bExcludeAbove[i];
    dialog.m_dLower = s.m_dLower[i];
    dialog.m_dUpper = s.m_dUpper[i];
    // The limits go into m_settings only, under the feature number and not the row. They reach the
    // profile when this page itself is closed with OK.
    if (prompts.runDialog(dialog) == QDialog::Accepted) {
        s.m_bExcludeBelow[i] = dialog.m_bExcludeBelow;
        s.m_bExcludeAbove[i] = dialog.m_bExcludeAbove;
        s.m_dLower[i] = dialog.m_dLower;
        s.m_dUpper[i] = dialog.m_dUpper;
    }
}

void CSetupObjectMeasurementsPage::OnRemoveAllCriteria()
{
    if (platform::Prompts::current().messageBox(IDS_REMOVE_ALL, platform::Prompts::Buttons::YesNo,
                                                platform::Prompts::Icon::Question)
        != platform::Prompts::Button::Yes)
        return;
    // Only the flags are cleared. The limit numbers remain and appear again when criteria are next
    // set for a feature. The choice of measured features is untouched, and the profile changes
    // only on OK.
    m_settings.m_bExcludeBelow.fill(0);
    m_settings.m_bExcludeAbove.fill(0);
    m_settings.m_bExcludeOnTopBorder = 0;
    m_settings.m_bExcludeOnRightBorder = 0;
    m_settings.m_bExcludeOnBottomBorder = 0;
    m_settings.m_bExcludeOnLeftBorder = 0;
}

void CSetupObjectMeasurementsPage::accept()
{
    readControls();
    // The worksheet name is built just to test whether the measurement name can serve for one;
    // m_strName keeps the text as typed. This check comes first, so a bad name is reported before
    // missing planes or features.
    const QString sheetName = CExcelExporter::CreateWorkSheetName(m_strName, 99);
    const CRetCode named = CExcelExporter::IsCorrectWorksheetName(sheetName);
    if (!named.IsSuccess()) {
        platform::Prompts::current().messageBox(named.GetMessage(), platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error, platform::loadString(IDS_NAME_ERROR));
        return;
    }
    const quint16 planes = m_selector->GetSelectedBitplanes();
    if (planes == 0) {
        message(IDS_SELECT_BITPLANES);
        return;
    }
    // The bounding box alone is no measurement.
    if (std::none_of(m_settings.m_bCalculate.begin(), m_settings.m_bCalculate.end(), [](int on) { return on != 0; })) {
        message(IDS_SELECT_FEATURE);
        return;
    }
    m_nBitplaneMask = planes;
    const CBitplaneObjectMeasureSettings &s = m_settings;
    writeInt(QStringLiteral("ObjectExcludeMode"), s.m_bInitiallyExcluded);
    // Every slot is written, including those switched off, so a flag stored earlier as 1 does not
    // survive after the operator has cleared it.
    for (int f = 0; f < CBitplaneObjectMeasureSettings::FeatureSlots; ++f) {
        const auto i = std::size_t(f);
        writeInt(key("CalculateObjectFeature%d", f), s.m_bCalculate[i]);
        writeInt(key("ExcludeOnObjectFeatureLowerLimit%d", f), s.m_bExcludeBelow[i]);
        writeInt(key("ExcludeOnObjectFeatureUpperLimit%d", f), s.m_bExcludeAbove[i]);
        writeLimit(key("ObjectFeatureLowerLimit%d", f), s.m_dLower[i]);
        writeLimit(key("ObjectFeatureUpperLimit%d", f), s.m_dUpper[i]);
    }
    writeInt(QStringLiteral("CalculatePosition"), s.m_bCalculatePosition);
    writeInt(QStringLiteral("ExcludeObjectsOnTopBorder"), s.m_bExcludeOnTopBorder);
    writeInt(QStringLiteral("ExcludeObjectsOnRightBorder"), s.m_bExcludeOnRightBorder);
    writeInt(QStringLiteral("ExcludeObjectsOnBottomBorder"), s.m_bExcludeOnBottomBorder);
    writeInt(QStringLiteral("ExcludeObjectsOnLeftBorder"), s.m_bExcludeOnLeftBorder);
    QDialog::accept();
}

// ---- CSetupRelativeAreaMeasurePage

CSetupRelativeAreaMeasurePage::CSetupRelativeAreaMeasurePage(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetupRelativeAreaMeasurePage"));
    setWindowTitle(QStringLiteral("Relative bitplane area measure"));
    // Here the flags are indexed by bitplane, from 0 to 15, and not by feature. A missing
    // reference reads as -1, which selects the region of interest.
    for (int index = 0; index < 16; ++index)
        m_selected[std::size_t(index)] = readInt(key("CalculateRelativeArea%d", index));
    m_nReference = readInt(QStringLiteral("ReferencePlane"), -1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Bitplanes to measure:"), this));
    m_planes = selector(10401, CSelectBitplaneCtrl::MultipleChoice, this, layout);
    m_toPlane = new QRadioButton(QStringLiteral("Relative to the bitplane:"), this);
    m_toPlane->setObjectName(QStringLiteral("10318"));
    layout->addWidget(m_toPlane);
    m_reference = selector(10296, CSelectBitplaneCtrl::SingleChoice, this, layout);
    m_toRegion = new QRadioButton(QStringLiteral("Relative to the entire region of interest"), this);
    m_toRegion->setObjectName(QStringLiteral("10402"));
    layout->addWidget(m_toRegion);
    auto *form = new QFormLayout;
    m_name = lineEdit(10413, this);
    form->addRow(QStringLiteral("Measurement name:"), m_name);
    layout->addLayout(form);
    platform::addOkCancel(this, layout);
    // Switching the mode changes both radio buttons, so modeChanged may run twice. It only derives
    // the picker's state from m_toPlane, which makes the repetition harmless.
    connect(m_toPlane, &QRadioButton::toggled, this, &CSetupRelativeAreaMeasurePage::modeChanged);
    connect(m_toRegion, &QRadioButton::toggled, this, &CSetupRelativeAreaMeasurePage::modeChanged);
}

void CSetupRelativeAreaMeasurePage::modeChanged()
{
    m_reference->setEnabled(m_toPlane->isChecked());
    m_reference->repaint();
}

void CSetupRelativeAreaMeasurePage::showEvent(QShowEvent *event)
{
    // The flags are joined into one mask for the picker: flags set at indexes 0 and 2 give 0x0005.
    // The accept method does the reverse.
    quint16 planes = 0;
    for (int index = 0; index < 16; ++index)
        if (m_selected[std::size_t(index)])
            planes |= CBitplaneBuffer::GetBitplaneFromIndex(index);
    pressPlanes(m_planes, planes);
    m_reference->ClearSelection();
    // The reference may come from the profile or the caller, so it is checked against the 16
    // planes. A value such as 20 is treated like -1 and selects the region of interest.
    if (m_nReference >= 0 && m_nReference < 16) {
        m_reference->OnButtonPressed(m_nReference);
        m_toPlane->setChecked(true);
    } else {
        m_toRegion->setChecked(true);
    }
    // The radio buttons send toggled only when their state really changes. The direct call sets
    // the reference picker's state even if the right button was already checked.
    modeChanged();
    m_name->setText(m_strName);
    QDialog::showEvent(event);
}

void CSetupRelativeAreaMeasurePage::accept()
{
    m_strName = m_name->text();
    const quint16 planes = m_planes->GetSelectedBitplanes();
    if (planes == 0) {
        message(IDS_SELECT_BITPLANES);
        return;
    }
    const bool toPlane = m_toPlane->isChecked();
    const int reference = singlePlane(m_reference);
    // A reference plane is required only in the mode that uses it. In the other mode a plane still
    // pressed in the disabled picker is ignored, and -1 is stored below.
    if (toPlane && reference < 0) {
        message(IDS_SELECT_REFERENCE);
        return;
    }
    m_nReference = toPlane ? reference : -1;
    for (int index = 0; index < 16; ++index)
        m_selected[std::size_t(index)] = (planes & CBitplaneBuffer::GetBitplaneFromIndex(index)) ? 1 : 0;
    // All 16 flags are written, so planes dropped from the selection are stored as 0. The
    // measurement name is not put in the profile.
    for (int index = 0; index < 16; ++index)
        writeInt(key("CalculateRelativeArea%d", index), m_selected[std::size_t(index)]);
    writeInt(QStringLiteral("ReferencePlane"), m_nReference);
    QDialog::accept();
}
