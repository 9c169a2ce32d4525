/*
 * Builds and runs the dialogs that edit object analysis settings. RunObjectAnalysisSheet and
 * RunShowObjectSettingsSheet copy settings into the pages' m_settings, run the sheet modally and
 * copy them back after OK. Between those copies, the sheet's showEvent pushes m_settings into the
 * check boxes and its accept reads them back, so settings must be in place before the sheet is
 * shown. The calculation page also opens exclusion dialogs, whose accepted values go straight into
 * that page's m_settings and so reach the caller only if the sheet itself is accepted. Static
 * tables tie check boxes to settings fields by member pointer, and their row order is also the
 * index into the control arrays.
 */
#include "measure/ObjectAnalysisSheet.h"

#include "platform/Prompts.h"
#include "platform/widgets/DialogButtons.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The control number becomes the object name, so a box can be looked up with findChild by its
// decimal id, for example "10253" for IdExcludeSmaller.
QCheckBox *checkBox(int id, const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::number(id));
    return box;
}

QPushButton *button(int id, const QString &text, QWidget *parent)
{
    auto *pressed = new QPushButton(text, parent);
    pressed->setObjectName(QString::number(id));
    // Push buttons inside a QDialog are auto-default unless told otherwise, so Enter on a focused
    // one would press it. Turning this off keeps Enter from opening an exclusion dialog or
    // clearing the criteria.
    pressed->setAutoDefault(false);
    return pressed;
}

// A limit as the framework edits doubles: up to 15 significant digits.
QString limitText(double value)
{
    // Fifteen digits hide binary rounding noise: 0.1 appears as "0.1" and the upper limit as
    // "9999999". The 'g' format drops trailing zeros and switches to an exponent for very small or
    // very large values.
    return QString::number(value, 'g', 15);
}

// A typed limit, in the operator's notation or the C one; false when it is no number.
bool parseLimit(const QString &text, double &value)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    // The default locale is tried first, so where the comma is the decimal sign "0,5" reads as
    // 0.5. The C notation is consulted only when that attempt fails, and empty text fails both.
    value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    return ok;
}

// Modal dialogs of this file go through the current Prompts object instead of calling exec() here;
// callers compare the result with QDialog::Accepted.
int runModal(QDialog &dialog)
{
    return platform::Prompts::current().runDialog(dialog);
}

} // namespace

// ---- CExcludeObjectDlg

CExcludeObjectDlg::CExcludeObjectDlg(const char *name, const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
}

// Must be called from the constructor of a subclass, not from the base constructor:
// makeUnitControl is virtual, and during base construction the call would reach the base version
// and give the area dialog labels instead of lists. Whatever makeUnitControl relies on has to be
// set before this call.
void CExcludeObjectDlg::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_smaller = checkBox(IdExcludeSmaller, QStringLiteral("Exclude object if smaller than:"), this);
    m_greater = checkBox(IdExcludeGreater, QStringLiteral("Exclude object if greater than:"), this);
    m_smallerLimit = new QLineEdit(this);
    m_smallerLimit->setObjectName(QString::number(IdSmallerLimit));
    m_greaterLimit = new QLineEdit(this);
    m_greaterLimit->setObjectName(QString::number(IdGreaterLimit));
    m_smallerUnit = makeUnitControl(IdSmallerUnit);
    m_greaterUnit = makeUnitControl(IdGreaterUnit);
    grid->addWidget(m_smaller, 0, 0);
    grid->addWidget(m_smallerLimit, 0, 1);
    // An override may return null to leave out the unit control; the third column of that row then
    // stays empty.
    if (m_smallerUnit)
        grid->addWidget(m_smallerUnit, 0, 2);
    grid->addWidget(m_greater, 1, 0);
    grid->addWidget(m_greaterLimit, 1, 1);
    if (m_greaterUnit)
        grid->addWidget(m_greaterUnit, 1, 2);
    layout->addLayout(grid);
    platform::addOkCancel(this, layout);
}

QWidget *CExcludeObjectDlg::makeUnitControl(int id)
{
    auto *label = new QLabel(this);
    label->setObjectName(QString::number(id));
    return label;
}

// The cast yields null for a missing control or one that is not a label, and that side is then
// skipped. The texts are read at show time, so a subclass may set them before or after build().
void CExcludeObjectDlg::showUnits()
{
    if (auto *label = qobject_cast<QLabel *>(m_smallerUnit))
        label->setText(m_strText1);
    if (auto *label = qobject_cast<QLabel *>(m_greaterUnit))
        label->setText(m_strText2);
}

// Fills only the members; the controls follow in showEvent, so call this before the dialog is run.
// The units of the criterion are not taken over here: the area dialog receives them through
// SetUnits.
void CExcludeObjectDlg::SetCriterion(const ObjectCriterionType &criterion)
{
    m_bExcludeSmaller = criterion.m_bExcludeSmaller;
    m_bExcludeGreater = criterion.m_bExcludeGreater;
    m_dSmaller = criterion.m_dSmaller;
    m_dGreater = criterion.m_dGreater;
}

// Hands out the members, which accept() updates, not what is currently typed in the fields. The
// units in the criterion stay untouched unless an override writes them.
void CExcludeObjectDlg::GetCriterion(ObjectCriterionType &criterion) const
{
    criterion.m_bExcludeSmaller = m_bExcludeSmaller;
    criterion.m_bExcludeGreater = m_bExcludeGreater;
    criterion.m_dSmaller = m_dSmaller;
    criterion.m_dGreater = m_dGreater;
}

// Copies the members into the controls whenever the dialog is shown, before the base class handles
// the event. Changes made to the members while the dialog is already open do not appear by
// themselves.
void CExcludeObjectDlg::showEvent(QShowEvent *event)
{
    m_smaller->setChecked(m_bExcludeSmaller != 0);
    m_greater->setChecked(m_bExcludeGreater != 0);
    m_smallerLimit->setText(limitText(m_dSmaller));
    m_greaterLimit->setText(limitText(m_dGreater));
    showUnits();
    QDialog::showEvent(event);
}

void CExcludeObjectDlg::accept()
{
    // Each limit is checked in turn; a refused one keeps the dialog open with its field in focus.
    double values[2] = {0.0, 0.0};
    // The greater limit is checked first, so index 0 belongs to it and index 1 to the smaller one;
    // the assignments after the loop depend on this order. Both fields must parse even when their
    // check box is off.
    QLineEdit *edits[2] = {m_greaterLimit, m_smallerLimit};
    for (int i = 0; i < 2; ++i) {
        QString message;
        if (!parseLimit(edits[i]->text(), values[i]))
            message = QStringLiteral("Enter a number.");
        else if (values[i] < 0.0 || values[i] > kMaximumLimit)
            message = QStringLiteral("Enter a number between 0 and 9999999.");
        if (!message.isEmpty()) {
            platform::Prompts::current().messageBox(message, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Warning);
            edits[i]->setFocus();
            edits[i]->selectAll();
            return;
        }
    }
    // The members are written only after both fields have passed, so a refused entry leaves the
    // earlier values complete, never one new limit beside one old one.
    m_bExcludeGreater = m_greater->isChecked() ? 1 : 0;
    m_bExcludeSmaller = m_smaller->isChecked() ? 1 : 0;
    m_dGreater = values[0];
    m_dSmaller = values[1];
    QDialog::accept();
}

// ---- Subclasses

CExcludeAreaDlg::CExcludeAreaDlg(const QString &unit, QWidget *parent)
    : CExcludeObjectDlg("CExcludeAreaDlg", QStringLiteral("Exclude object by area"), parent)
    , m_unit(unit)
{
    // m_unit is already initialised at this point, which matters because build() calls
    // makeUnitControl, and that puts the unit into the list's first entry.
    build();
}

QWidget *CExcludeAreaDlg::makeUnitControl(int id)
{
    auto *list = new QComboBox(this);
    list->setObjectName(QString::number(id));
    // Entry 0 is the calibrated unit squared, cut to nine characters, so "mm" gives "mm²"; entry 1
    // is pixels. These positions are the values kept in m_nSmallerUnit and m_nGreaterUnit, so the
    // entries must not be reordered.
    list->addItem((m_unit + QStringLiteral("\u00B2")).left(9));
    list->addItem(QStringLiteral("Pixels"));
    // Connected after the entries are added, because adding the first entry to an empty list
    // already changes its current index. From here on a change of the list, by the operator or by
    // showUnits, updates the member that the control id selects.
    connect(list, &QComboBox::currentIndexChanged, this, [this, id](int index) {
        (id == IdSmallerUnit ? m_nSmallerUnit : m_nGreaterUnit) = index == 1 ? 1 : 0;
    });
    return list;
}

// Both members are read before either list is touched, since setCurrentIndex can fire the handler
// that writes them. Values other than 1 select the calibrated unit. The static casts hold because
// makeUnitControl of this class creates both controls as combo boxes.
void CExcludeAreaDlg::showUnits()
{
    const int smaller = m_nSmallerUnit == 1 ? 1 : 0;
    const int greater = m_nGreaterUnit == 1 ? 1 : 0;
    static_cast<QComboBox *>(m_smallerUnit)->setCurrentIndex(smaller);
    static_cast<QComboBox *>(m_greaterUnit)->setCurrentIndex(greater);
}

// Call before the dialog is shown; showUnits carries the values into the lists.
void CExcludeAreaDlg::SetUnits(int smaller, int greater)
{
    m_nSmallerUnit = smaller;
    m_nGreaterUnit = greater;
}

// Adds the two units to what the base class writes. OnExclude calls this through a base pointer,
// so the function has to stay virtual for the units to get back into the settings.
void CExcludeAreaDlg::GetCriterion(ObjectCriterionType &criterion) const
{
    CExcludeObjectDlg::GetCriterion(criterion);
    criterion.m_nSmallerUnit = m_nSmallerUnit;
    criterion.m_nGreaterUnit = m_nGreaterUnit;
}

CExcludePerimeterDlg::CExcludePerimeterDlg(const QString &unit, QWidget *parent)
    : CExcludeObjectDlg("CExcludePerimeterDlg", QStringLiteral("Exclude object by perimeter"), parent)
{
    // The same unit stands beside both limits; the base showUnits puts it into the labels when the
    // dialog is shown.
    m_strText1 = m_strText2 = unit;
    build();
}

CExcludeLengthDlg::CExcludeLengthDlg(const QString &unit, QWidget *parent)
    : CExcludeObjectDlg("CExcludeLengthDlg", QStringLiteral("Exclude object by length"), parent)
{
    m_strText1 = m_strText2 = unit;
    build();
}

CExcludeFerretLengthDlg::CExcludeFerretLengthDlg(const QString &unit, QWidget *parent)
    : CExcludeObjectDlg("CExcludeFerretLengthDlg", QStringLiteral("Exclude object by feret length"), parent)
{
    m_strText1 = m_strText2 = unit;
    build();
}

// Compactness is entered without a unit: neither label text is set, so nothing is written beside
// the limits.
CExcludeCompactnessDlg::CExcludeCompactnessDlg(QWidget *parent)
    : CExcludeObjectDlg("CExcludeCompactnessDlg", QStringLiteral("Exclude object by compactness"), parent)
{
    build();
}

// ---- CExcludeObjectPositionDlg

CExcludeObjectPositionDlg::CExcludeObjectPositionDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CExcludeObjectPositionDlg"));
    setWindowTitle(QStringLiteral("Exclude objects by position"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Exclude objects touching the region's"), this));
    // The order top, right, bottom, left is shared with the flags array in showEvent and the
    // indices in accept(). Changing it in one place alone would attach a side's flag to the wrong
    // box.
    m_boxes = {checkBox(IdTop, QStringLiteral("&Top"), this), checkBox(IdRight, QStringLiteral("&Right side"), this),
               checkBox(IdBottom, QStringLiteral("&Bottom"), this), checkBox(IdLeft, QStringLiteral("&Left side"), this)};
    for (QCheckBox *box : m_boxes)
        layout->addWidget(box);
    platform::addOkCancel(this, layout);
}

void CExcludeObjectPositionDlg::showEvent(QShowEvent *event)
{
    const int flags[4] = {m_bTop, m_bRight, m_bBottom, m_bLeft};
    for (int i = 0; i < 4; ++i)
        m_boxes[std::size_t(i)]->setChecked(flags[i] != 0);
    QDialog::showEvent(event);
}

// The flags change only on OK, so after Cancel they still hold what the caller put in.
void CExcludeObjectPositionDlg::accept()
{
    m_bTop = m_boxes[0]->isChecked() ? 1 : 0;
    m_bRight = m_boxes[1]->isChecked() ? 1 : 0;
    m_bBottom = m_boxes[2]->isChecked() ? 1 : 0;
    m_bLeft = m_boxes[3]->isChecked() ? 1 : 0;
    QDialog::accept();
}

// ---- CCalculationSetupPage

namespace {

// One line of the calculation page: the check box, its caption, the optional button for its
// exclusion dialog and the settings flag behind the check. The member pointer lets one loop serve
// all the flags.
struct CalculationRow
{
    int check;
    const char *text;
    int button; // 0: none
    std::int32_t CalculationSettingsType::*flag;
};

// The row index is also the grid row and the index into m_checks. Nine rows, six of them with a
// button, match the sizes of m_checks and m_excludeButtons, so adding a row means enlarging the
// arrays as well.
const CalculationRow kCalculationRows[9] = {
    {CCalculationSetupPage::IdNumberOfObjects, "&Number of objects", 0, &CalculationSettingsType::m_bNumberOfObjects},
    {CCalculationSetupPage::IdArea, "&Area", CCalculationSetupPage::IdExcludeArea, &CalculationSettingsType::m_bArea},
    {CCalculationSetupPage::IdAreaFraction, "Area &fraction", 0, &CalculationSettingsType::m_bAreaFraction},
    {CCalculationSetupPage::IdPerimeter, "&Perimeter", CCalculationSetupPage::IdExcludePerimeter,
     &CalculationSettingsType::m_bPerimeter},
    {CCalculationSetupPage::IdLength, "&Length", CCalculationSetupPage::IdExcludeLength,
     &CalculationSettingsType::m_bLength},
    {CCalculationSetupPage::IdFeret, "&Feret diameter", CCalculationSetupPage::IdExcludeFeret,
     &CalculationSettingsType::m_bFeret},
    {CCalculationSetupPage::IdCompactness, "&Compactness", CCalculationSetupPage::IdExcludeCompactness,
     &CalculationSettingsType::m_bCompactness},
    {CCalculationSetupPage::IdCenterOfGravity, "Centre of &gravity", 0, &CalculationSettingsType::m_bCenterOfGravity},
    {CCalculationSetupPage::IdPosition, "P&osition", CCalculationSetupPage::IdExcludePosition,
     &CalculationSettingsType::m_bPosition},
};

} // namespace

CCalculationSetupPage::CCalculationSetupPage(const QString &unit, QWidget *parent)
    : QWidget(parent)
    , m_unit(unit)
{
    setObjectName(QStringLiteral("CCalculationSetupPage"));
    setWindowTitle(QStringLiteral("Calculations"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Buttons are stored without gaps, so their index runs behind the row index: perimeter is row
    // 3 but button 1, and position is row 8 but button 5. enableButtons repeats the same count.
    std::size_t buttons = 0;
    for (std::size_t i = 0; i < std::size(kCalculationRows); ++i) {
        const CalculationRow &row = kCalculationRows[i];
        m_checks[i] = checkBox(row.check, QString::fromLatin1(row.text), this);
        grid->addWidget(m_checks[i], int(i), 0);
        // The handler walks the complete arrays, so no box may be toggled until this loop has
        // filled them.
        connect(m_checks[i], &QCheckBox::toggled, this, [this] { enableButtons(); });
        if (row.button) {
            m_excludeButtons[buttons] = button(row.button, QStringLiteral("Exclude..."), this);
            grid->addWidget(m_excludeButtons[buttons], int(i), 1);
            // The id is captured by value, and a single slot tells the buttons apart by it.
            connect(m_excludeButtons[buttons], &QPushButton::clicked, this, [this, id = row.button] { OnExclude(id); });
            ++buttons;
        }
    }
    layout->addLayout(grid);
    QPushButton *removeAll = button(IdRemoveAll, QStringLiteral("Remove all criterias"), this);
    connect(removeAll, &QPushButton::clicked, this, &CCalculationSetupPage::OnRemoveAll);
    layout->addWidget(removeAll);
}

void CCalculationSetupPage::UpdateControls()
{
    for (std::size_t i = 0; i < std::size(kCalculationRows); ++i)
        m_checks[i]->setChecked(m_settings.*(kCalculationRows[i].flag) != 0);
    // Needed although toggled already calls it: setChecked emits that signal only on a change. If
    // all flags are 0 on a fresh page, no box changes and the buttons would stay enabled.
    enableButtons();
}

// Takes over only the nine check flags. Exclusion criteria are already in m_settings, since
// OnExclude and OnRemoveAll write them there directly.
void CCalculationSetupPage::ReadControls()
{
    for (std::size_t i = 0; i < std::size(kCalculationRows); ++i)
        m_settings.*(kCalculationRows[i].flag) = m_checks[i]->isChecked() ? 1 : 0;
}

void CCalculationSetupPage::enableButtons()
{
    // A criterion is used while its value is computed: its button goes with its check.
    std::size_t buttons = 0;
    for (std::size_t i = 0; i < std::size(kCalculationRows); ++i)
        if (kCalculationRows[i].button)
            m_excludeButtons[buttons++]->setEnabled(m_checks[i]->isChecked());
}

// Edits one criterion in the page's own m_settings. Accepting the inner dialog changes that copy
// at once, but the measurement sees it only when the surrounding sheet is accepted too.
void CCalculationSetupPage::OnExclude(int buttonId)
{
    // Position has four side flags instead of a pair of limits, so it does not fit
    // CExcludeObjectDlg and is handled apart.
    if (buttonId == IdExcludePosition) {
        CExcludeObjectPositionDlg dialog(this);
        dialog.m_bTop = m_settings.m_bExcludeTop;
        dialog.m_bRight = m_settings.m_bExcludeRight;
        dialog.m_bBottom = m_settings.m_bExcludeBottom;
        dialog.m_bLeft = m_settings.m_bExcludeLeft;
        if (runModal(dialog) == QDialog::Accepted) {
            m_settings.m_bExcludeTop = dialog.m_bTop;
            m_settings.m_bExcludeRight = dialog.m_bRight;
            m_settings.m_bExcludeBottom = dialog.m_bBottom;
            m_settings.m_bExcludeLeft = dialog.m_bLeft;
        }
        return;
    }
    // Points into m_settings, so the same criterion both presets the dialog and receives its
    // result.
    ObjectCriterionType *criterion = nullptr;
    std::unique_ptr<CExcludeObjectDlg> dialog;
    switch (buttonId) {
    case IdExcludeArea: {
        auto area = std::make_unique<CExcludeAreaDlg>(m_unit, this);
        // The units are set while the pointer still has the area type; SetUnits does not exist in
        // the base class to which the dialog is moved next.
        area->SetUnits(m_settings.m_area.m_nSmallerUnit, m_settings.m_area.m_nGreaterUnit);
        dialog = std::move(area);
        criterion = &m_settings.m_area;
        break;
    }
    case IdExcludePerimeter:
        dialog = std::make_unique<CExcludePerimeterDlg>(m_unit, this);
        criterion = &m_settings.m_perimeter;
        break;
    case IdExcludeLength:
        dialog = std::make_unique<CExcludeLengthDlg>(m_unit, this);
        criterion = &m_settings.m_length;
        break;
    case IdExcludeFeret:
        dialog = std::make_unique<CExcludeFerretLengthDlg>(m_unit, this);
        criterion = &m_settings.m_feret;
        break;
    case IdExcludeCompactness:
        dialog = std::make_unique<CExcludeCompactnessDlg>(this);
        criterion = &m_settings.m_compactness;
        break;
    // An id without an exclusion dialog ends here, so below the switch both dialog and criterion
    // are set.
    default:
        return;
    }
    dialog->SetCriterion(*criterion);
    if (runModal(*dialog) == QDialog::Accepted)
        dialog->GetCriterion(*criterion);
}

// Switches the criteria off but keeps their limits and units, so a dialog opened afterwards still
// offers the old numbers with both boxes clear. The check boxes of the page, which choose what is
// computed, are not affected.
void CCalculationSetupPage::OnRemoveAll()
{
    for (ObjectCriterionType *criterion : {&m_settings.m_area, &m_settings.m_perimeter, &m_settings.m_length,
                                           &m_settings.m_feret, &m_settings.m_compactness,
                                           &m_settings.m_centerOfGravity}) {
        criterion->m_bExcludeSmaller = 0;
        criterion->m_bExcludeGreater = 0;
    }
    m_settings.m_bExcludeTop = 0;
    m_settings.m_bExcludeRight = 0;
    m_settings.m_bExcludeBottom = 0;
    m_settings.m_bExcludeLeft = 0;
}

// ---- CShowObjectSettingsPage

namespace {

// Rows 0 to 3 concern included objects and rows 4 to 7 excluded ones, in the same order of
// features. The page constructor splits the table at index 4, so a row's place decides the group
// box it lands in.
const struct
{
    int id;
    const char *text;
    std::int32_t CalculationShowSettingsType::*flag;
} kShowRows[8] = {
    {10240, "&Outline", &CalculationShowSettingsType::m_bIncludedOutline},
    {10243, "&Centre with a cross", &CalculationShowSettingsType::m_bIncludedCenter},
    {10246, "&Unique numbers", &CalculationShowSettingsType::m_bIncludedNumbers},
    {10248, "&Fill solid", &CalculationShowSettingsType::m_bIncludedFill},
    {10241, "O&utline", &CalculationShowSettingsType::m_bExcludedOutline},
    {10244, "C&entre with a cross", &CalculationShowSettingsType::m_bExcludedCenter},
    {10247, "U&nique numbers", &CalculationShowSettingsType::m_bExcludedNumbers},
    {10249, "F&ill solid", &CalculationShowSettingsType::m_bExcludedFill},
};

} // namespace

CShowObjectSettingsPage::CShowObjectSettingsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CShowObjectSettingsPage"));
    setWindowTitle(QStringLiteral("View objects"));
    auto *layout = new QHBoxLayout(this);
    auto *included = new QGroupBox(QStringLiteral("Included objects (green)"), this);
    auto *excluded = new QGroupBox(QStringLiteral("Excluded objects (red)"), this);
    auto *includedLayout = new QVBoxLayout(included);
    auto *excludedLayout = new QVBoxLayout(excluded);
    for (std::size_t i = 0; i < 8; ++i) {
        // The group box becomes the parent, and the same test picks its layout; both have to agree
        // so that the box is laid out inside its own group.
        m_checks[i] = checkBox(kShowRows[i].id, QString::fromLatin1(kShowRows[i].text), i < 4 ? included : excluded);
        (i < 4 ? includedLayout : excludedLayout)->addWidget(m_checks[i]);
    }
    layout->addWidget(included);
    layout->addWidget(excluded);
}

void CShowObjectSettingsPage::UpdateControls()
{
    for (std::size_t i = 0; i < 8; ++i)
        m_checks[i]->setChecked(m_settings.*(kShowRows[i].flag) != 0);
}

void CShowObjectSettingsPage::ReadControls()
{
    for (std::size_t i = 0; i < 8; ++i)
        m_settings.*(kShowRows[i].flag) = m_checks[i]->isChecked() ? 1 : 0;
}

// ---- CAdvancedSettingsPage

CAdvancedSettingsPage::CAdvancedSettingsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CAdvancedSettingsPage"));
    setWindowTitle(QStringLiteral("Advanced settings"));
    auto *layout = new QVBoxLayout(this);
    m_fillHoles = checkBox(10260, QStringLiteral("&Fill holes"), this);
    m_initiallyExcluded = checkBox(10261, QStringLiteral("&Initially mark all objects as excluded"), this);
    layout->addWidget(m_fillHoles);
    layout->addWidget(m_initiallyExcluded);
    layout->addStretch();
}

// The sheet calls this when it is shown, so m_settings has to be filled before that.
void CAdvancedSettingsPage::UpdateControls()
{
    m_fillHoles->setChecked(m_settings.m_bFillHoles != 0);
    m_initiallyExcluded->setChecked(m_settings.m_bInitiallyExcluded != 0);
}

void CAdvancedSettingsPage::ReadControls()
{
    m_settings.m_bFillHoles = m_fillHoles->isChecked() ? 1 : 0;
    m_settings.m_bInitiallyExcluded = m_initiallyExcluded->isChecked() ? 1 : 0;
}

// ---- CObjectAnalysisSheet

CObjectAnalysisSheet::CObjectAnalysisSheet(bool allPages, const QString &unit, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CObjectAnalysisSheet"));
    setWindowTitle(platform::loadString(IDS_OBJECT_ANALYSIS));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    // Without allPages the calculation and advanced pages are never created and their pointers
    // stay null, which is why showEvent and accept test them. The object display page exists in
    // both cases.
    if (allPages) {
        m_calculation = new CCalculationSetupPage(unit, tabs);
        // The window title set by each page's constructor serves as the caption of its tab.
        tabs->addTab(m_calculation, m_calculation->windowTitle());
    }
    m_show = new CShowObjectSettingsPage(tabs);
    tabs->addTab(m_show, m_show->windowTitle());
    if (allPages) {
        m_advanced = new CAdvancedSettingsPage(tabs);
        tabs->addTab(m_advanced, m_advanced->windowTitle());
    }
    layout->addWidget(tabs);
    platform::addOkCancel(this, layout);
}

// Loads the controls from the pages' settings each time the sheet is shown, so ticks not yet read
// into m_settings are replaced when it is shown again.
void CObjectAnalysisSheet::showEvent(QShowEvent *event)
{
    if (m_calculation)
        m_calculation->UpdateControls();
    m_show->UpdateControls();
    if (m_advanced)
        m_advanced->UpdateControls();
    QDialog::showEvent(event);
}

// The pages are read before the base class closes the dialog, so their m_settings are up to date
// when the modal call returns Accepted. Cancel does not pass through here.
void CObjectAnalysisSheet::accept()
{
    if (m_calculation)
        m_calculation->ReadControls();
    m_show->ReadControls();
    if (m_advanced)
        m_advanced->ReadControls();
    QDialog::accept();
}

bool RunObjectAnalysisSheet(CLabelMeasure &measure, const QString &unit, QWidget *parent)
{
    CObjectAnalysisSheet sheet(true, unit, parent);
    // The page getters can be used without a null test because the sheet was created with all
    // pages. The settings go in before runModal since showEvent reads them.
    sheet.GetCalculationPage()->m_settings = measure.GetCalculationSettings();
    sheet.GetShowPage()->m_settings = measure.GetCalculationShowSettings();
    sheet.GetAdvancedPage()->m_settings = measure.GetAdvancedCalculationSettings();
    if (runModal(sheet) != QDialog::Accepted)
        return false;
    measure.GetCalculationSettings() = sheet.GetCalculationPage()->m_settings;
    measure.GetCalculationShowSettings() = sheet.GetShowPage()->m_settings;
    measure.GetAdvancedCalculationSettings() = sheet.GetAdvancedPage()->m_settings;
    return true;
}

bool RunShowObjectSettingsSheet(CLabelMeasureSettings &settings, QWidget *parent)
{
    // The unit is passed on only to the calculation page, which this form of the sheet does not
    // have. For the same reason only GetShowPage may be dereferenced here.
    CObjectAnalysisSheet sheet(false, QString(), parent);
    sheet.GetShowPage()->m_settings = settings.GetShowSettings();
    if (runModal(sheet) != QDialog::Accepted)
        return false;
    settings.GetShowSettings() = sheet.GetShowPage()->m_settings;
    return true;
}
