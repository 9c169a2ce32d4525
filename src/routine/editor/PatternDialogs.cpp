/*
 * Lets the user choose one pattern from a list and edit its name, field counts and distances.
 * CPatternSetupDialog works directly on the caller's list and opens CEditPatternDialog for Add and
 * Edit; that dialog writes to its pattern only in accept(), so a cancelled edit changes nothing.
 * List rows are sorted by name and carry the pattern's index in the list, so the rows must be
 * filled again after each change to the list. Both dialogs keep references to the caller's
 * objects, which must outlive them.
 */
#include "routine/editor/PatternDialogs.h"

#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/editor/PatternObject.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

CEditPatternDialog::CEditPatternDialog(CPatternObject &pattern, const std::optional<services::FieldOfView> &fieldOfView,
                                       QWidget *parent)
    : QDialog(parent)
    , m_pattern(pattern)
    , m_fieldOfView(fieldOfView)
{
    setObjectName(QStringLiteral("CEditPatternDialog"));
    setWindowTitle(QStringLiteral("Edit pattern"));

    m_name = new QLineEdit(pattern.m_strName, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_across = new QSpinBox(this);
    m_across->setObjectName(QStringLiteral("fieldsAcross"));
    m_down = new QSpinBox(this);
    m_down->setObjectName(QStringLiteral("fieldsDown"));
    // The range is set before the values, because a spin box clamps a value to the range it has at
    // that moment: with the default upper limit of 99, a stored 100 would become 99.
    for (QSpinBox *spin : {m_across, m_down})
        spin->setRange(1, 100);
    m_across->setValue(pattern.m_nFieldsAcross);
    m_down->setValue(pattern.m_nFieldsDown);

    auto *equal = new QRadioButton(fieldOfView ? QStringLiteral("Equal to the field of view (currently %1)").arg(fieldOfView->text)
                                               : QStringLiteral("Equal to the field of view"),
                                   this);
    equal->setObjectName(QStringLiteral("distanceEqual"));
    auto *custom = new QRadioButton(QStringLiteral("Custom distance:"), this);
    custom->setObjectName(QStringLiteral("distanceCustom"));
    m_distanceMode = new QButtonGroup(this);
    // The button ids are the values stored in m_nDistanceMode, so renumbering them would change
    // the meaning of saved patterns.
    m_distanceMode->addButton(equal, 0);
    m_distanceMode->addButton(custom, 1);
    // A stored mode without a button leaves both choices unchecked; equalToFieldOfView() is then
    // false and the distance boxes can be edited.
    if (QAbstractButton *button = m_distanceMode->button(pattern.m_nDistanceMode))
        button->setChecked(true);

    const QLocale locale;
    m_distanceX = new QLineEdit(locale.toString(CPatternObject::ToDisplayUnit(pattern.m_dDistanceX,
                                                                              pattern.m_strDistanceUnit)),
                                this);
    m_distanceX->setObjectName(QStringLiteral("distanceX"));
    m_distanceY = new QLineEdit(locale.toString(CPatternObject::ToDisplayUnit(pattern.m_dDistanceY,
                                                                              pattern.m_strDistanceUnit)),
                                this);
    m_distanceY->setObjectName(QStringLiteral("distanceY"));
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("unit"));
    m_unit->addItems({QStringLiteral("mm"), QStringLiteral("thou")});
    // A unit other than "thou" selects mm, which agrees with ToDisplayUnit treating such a unit as
    // millimetres.
    m_unit->setCurrentIndex(pattern.m_strDistanceUnit == QLatin1String("thou") ? 1 : 0);
    m_fieldOfViewNote = new QLabel(platform::loadString(IDS_FIELD_OF_VIEW_UNKNOWN), this);
    m_fieldOfViewNote->setObjectName(QStringLiteral("fieldOfViewNote"));
    m_fieldOfViewNote->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Fields across:"), m_across);
    form->addRow(QStringLiteral("Fields down:"), m_down);
    auto *distances = new QGridLayout;
    distances->addWidget(equal, 0, 0, 1, 3);
    distances->addWidget(custom, 1, 0, 1, 3);
    distances->addWidget(new QLabel(QStringLiteral("X:"), this), 2, 0);
    distances->addWidget(m_distanceX, 2, 1);
    distances->addWidget(new QLabel(QStringLiteral("Y:"), this), 3, 0);
    distances->addWidget(m_distanceY, 3, 1);
    distances->addWidget(m_unit, 2, 2);
    distances->addWidget(m_fieldOfViewNote, 4, 0, 1, 3);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(distances);
    layout->addWidget(buttons);

    // Chosen, the field of view is taken at once; the unit shows it anew.
    connect(m_distanceMode, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // Switching the choice toggles two buttons, one off and one on; acting on the checked one
        // alone updates the boxes once.
        if (checked)
            updateDistances();
    });
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] {
        // With a custom distance the typed numbers stay and only their unit changes: 10 typed as
        // mm becomes 10 thou, not the converted length.
        if (equalToFieldOfView())
            updateDistances();
    });
    // The signals were connected after the initial values were set, so this call brings the
    // enabled state, the note and the shown distances into line with the first choice.
    updateDistances();
}

bool CEditPatternDialog::equalToFieldOfView() const
{
    return m_distanceMode->checkedId() == CPatternObject::DistanceFieldOfView;
}

void CEditPatternDialog::showDistances(double millimetresX, double millimetresY)
{
    const QLocale locale;
    const QString unit = m_unit->currentText();
    m_distanceX->setText(locale.toString(CPatternObject::ToDisplayUnit(millimetresX, unit)));
    m_distanceY->setText(locale.toString(CPatternObject::ToDisplayUnit(millimetresY, unit)));
}

// With a custom distance the text is left alone, so what the user typed survives. Choosing the
// field of view replaces it, either with the calibrated size or, without one, with the distances
// still stored in the pattern.
void CEditPatternDialog::updateDistances()
{
    const bool equal = equalToFieldOfView();
    m_distanceX->setEnabled(!equal);
    m_distanceY->setEnabled(!equal);
    m_fieldOfViewNote->setVisible(equal && !m_fieldOfView);
    if (equal && m_fieldOfView)
        showDistances(m_fieldOfView->widthMm, m_fieldOfView->heightMm);
    else if (equal)
        showDistances(m_pattern.m_dDistanceX, m_pattern.m_dDistanceY);
}

// The order matters for text that both formats accept: where a point groups thousands, "1.500" is
// read as 1500 and the C form is not tried. "inf" and "nan" parse as numbers, hence the test for a
// finite value. On failure value is left as it was.
bool CEditPatternDialog::ParseDistance(const QString &text, double &value)
{
    bool ok = false;
    double parsed = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        parsed = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

void CEditPatternDialog::accept()
{
    double x = 0.0;
    double y = 0.0;
    // The field of view (or, without one, the distances as they were) is taken whole, not as shown.
    const bool equal = equalToFieldOfView();
    // The tests run in order and stop at the first failure, so Y is parsed only when X is good,
    // and the focus goes to the first box that needs correcting. With the field of view chosen
    // neither text is parsed.
    QLineEdit *wrong = equal                                     ? nullptr
                       : !ParseDistance(m_distanceX->text(), x)   ? m_distanceX
                       : !ParseDistance(m_distanceY->text(), y) ? m_distanceY
                                                                : nullptr;
    if (wrong) {
        // A distance that is no number would be stored as a move to nowhere: the dialog stays open.
        platform::Prompts::current().messageBox(QStringLiteral("Please enter a number."),
                                                platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Warning);
        wrong->setFocus();
        return;
    }
    m_pattern.m_strName = m_name->text();
    m_pattern.m_nFieldsAcross = m_across->value();
    m_pattern.m_nFieldsDown = m_down->value();
    // checkedId() is -1 when neither button is checked; 0 is stored then.
    m_pattern.m_nDistanceMode = std::max(m_distanceMode->checkedId(), 0);
    // The unit is stored before the conversions below, which use it to turn the typed values into
    // millimetres.
    m_pattern.m_strDistanceUnit = m_unit->currentText();
    if (!equal) {
        m_pattern.m_dDistanceX = CPatternObject::FromDisplayUnit(x, m_pattern.m_strDistanceUnit);
        m_pattern.m_dDistanceY = CPatternObject::FromDisplayUnit(y, m_pattern.m_strDistanceUnit);
    } else if (m_fieldOfView) {
        // The boxes show six significant digits, the pattern gets the full value: a width of
        // 12.345678 mm appears as 12.3457 but is stored unrounded.
        m_pattern.m_dDistanceX = m_fieldOfView->widthMm;
        m_pattern.m_dDistanceY = m_fieldOfView->heightMm;
    }
    QDialog::accept();
}

CPatternSetupDialog::CPatternSetupDialog(CPatternObjectList &patterns,
                                         const std::optional<services::FieldOfView> &fieldOfView, QWidget *parent)
    : QDialog(parent)
    , m_patterns(patterns)
    , m_fieldOfView(fieldOfView)
{
    setObjectName(QStringLiteral("CPatternSetupDialog"));
    setWindowTitle(QStringLiteral("Select pattern"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("patterns"));
    // Sorting makes the row differ from the pattern's place in m_patterns, so a row number must
    // not be used as a list index.
    m_list->setSortingEnabled(true);
    auto *add = new QPushButton(QStringLiteral("Add..."), this);
    add->setObjectName(QStringLiteral("add"));
    auto *edit = new QPushButton(QStringLiteral("Edit..."), this);
    edit->setObjectName(QStringLiteral("edit"));
    auto *remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("remove"));
    // Enter takes the dialog's choice (OK), also after one of these buttons was pressed.
    for (QPushButton *button : {add, edit, remove})
        button->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &CPatternSetupDialog::OnAdd);
    connect(edit, &QPushButton::clicked, this, &CPatternSetupDialog::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CPatternSetupDialog::OnRemove);
    // Keeps m_pSelectedPattern and the buttons in step with each selection the user or
    // setCurrentRow makes. FillList blocks this signal while it rebuilds the rows.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        m_pSelectedPattern = patternOfSelection();
        updateControls();
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *side = new QVBoxLayout;
    side->addWidget(add);
    side->addWidget(edit);
    side->addWidget(remove);
    side->addStretch();
    auto *row = new QHBoxLayout;
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel(QStringLiteral("Available patterns:"), this));
    listColumn->addWidget(m_list);
    row->addLayout(listColumn);
    row->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void CPatternSetupDialog::showEvent(QShowEvent *event)
{
    // Filling waits until the dialog is shown because the caller sets m_pSelectedPattern after
    // construction. When the dialog is shown again, the existing rows and selection are kept.
    if (!m_filled)
        FillList();
    QDialog::showEvent(event);
}

void CPatternSetupDialog::FillList()
{
    m_filled = true;
    CPatternObject *selected = m_pSelectedPattern;
    // Without the blocker, clearing the list would report an empty selection and the handler would
    // set m_pSelectedPattern to null. As the handler is silent, updateControls() is called at the
    // end by hand.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (int i = 0; i < m_patterns.GetCount(); ++i) {
        auto *item = new QListWidgetItem(m_patterns.GetAt(i)->m_strName);
        // Holds the link from row to pattern: patterns "B" and "A" at 0 and 1 appear as rows "A"
        // with 1 and "B" with 0.
        item->setData(Qt::UserRole, i);
        m_list->addItem(item);
    }
    m_pSelectedPattern = selected;
    if (selected)
        selectPattern(selected);
    updateControls();
}

void CPatternSetupDialog::selectPattern(const CPatternObject *pattern)
{
    // Every entry of that name is selected in turn: the last in sorted order stays selected.
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->text() == pattern->m_strName)
            m_list->setCurrentRow(row);
    }
}

// Null without a selection. The stored index is good only until the list changes, so callers that
// add or remove a pattern refill the rows before asking again.
CPatternObject *CPatternSetupDialog::patternOfSelection() const
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return m_patterns.GetAt(selected.first()->data(Qt::UserRole).toInt());
}

void CPatternSetupDialog::updateControls()
{
    const bool any = !m_list->selectedItems().isEmpty();
    // The buttons are found by object name, so the names given in the constructor must stay the
    // same as these.
    if (auto *edit = findChild<QPushButton *>(QStringLiteral("edit")))
        edit->setEnabled(any);
    if (auto *remove = findChild<QPushButton *>(QStringLiteral("remove")))
        remove->setEnabled(any);
}

void CPatternSetupDialog::OnAdd()
{
    // The new pattern belongs to this function until the editor is accepted; on Cancel it is
    // deleted here and the list never sees it.
    auto pattern = std::make_unique<CPatternObject>();
    CEditPatternDialog editor(*pattern, m_fieldOfView, this);
    if (platform::Prompts::current().runDialog(editor) != QDialog::Accepted)
        return;
    // The pointer outlives later growth of the list, since the vector moves the owners and not the
    // patterns themselves.
    CPatternObject *added = m_patterns.AddTail(std::move(pattern));
    m_pSelectedPattern = added;
    FillList();
    // The new pattern's own entry, not an older one of the same name.
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_patterns.GetAt(m_list->item(row)->data(Qt::UserRole).toInt()) == added)
            m_list->setCurrentRow(row);
    }
    m_pSelectedPattern = added;
}

void CPatternSetupDialog::OnEdit()
{
    CPatternObject *pattern = patternOfSelection();
    if (!pattern)
        return;
    CEditPatternDialog editor(*pattern, m_fieldOfView, this);
    if (platform::Prompts::current().runDialog(editor) == QDialog::Accepted) {
        m_pSelectedPattern = pattern;
        // An edit may have changed the name, and with it the text and the sorted place of the row,
        // so the rows are rebuilt. The loop then finds the pattern by address, because FillList
        // selects by name and several patterns may share one.
        FillList();
        for (int row = 0; row < m_list->count(); ++row) {
            if (m_patterns.GetAt(m_list->item(row)->data(Qt::UserRole).toInt()) == pattern)
                m_list->setCurrentRow(row);
        }
    }
    m_pSelectedPattern = patternOfSelection();
}

void CPatternSetupDialog::OnRemove()
{
    CPatternObject *pattern = patternOfSelection();
    if (!pattern)
        return;
    m_patterns.Remove(pattern);
    // The pattern has just been deleted, and FillList would read the name of whatever this still
    // points to; it must be null first.
    m_pSelectedPattern = nullptr;
    FillList();
    // The first row in sorted order becomes the new choice; with an empty list the selection stays
    // null and both buttons go grey.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    m_pSelectedPattern = patternOfSelection();
    updateControls();
}

void CPatternSetupDialog::accept()
{
    // OK without a selected row returns null. Cancel does not pass here, and patterns added,
    // changed or removed before it stay that way.
    m_pSelectedPattern = patternOfSelection();
    QDialog::accept();
}
