/*
 * Lets the operator edit a multi-field setup record in place, as a page inside an OK/Cancel sheet.
 * The page's constructor turns the stored 0-based steps into 1-based numbers within the record
 * itself and fills the controls from it. Clicks and edits then go back through ReadControls, and
 * Apply turns the steps 0-based again and derives the field counts. Between construction and a
 * successful Apply the record therefore holds display numbers and is no setup to run or store. The
 * number boxes limit only their arrows, so a limit on typed text has to be added by the page, as
 * it does for the fixed number of fields.
 */
#include "routine/editor/RoutineFieldsSetupPage.h"

#include "platform/Prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The upper limit for the fixed number of fields. It reaches the arrows and the typed text alike,
// since onFixedNumberEdited takes its limits from the box's range.
constexpr int kMaxFixedFields = 1000;

// Leaves value untouched when the text is no integer, so a caller can preset a fallback, as StepBy
// does with the minimum. Blanks around the number are accepted; an empty text or "3.5" is refused.
bool readInteger(const QLineEdit *edit, int &value)
{
    bool ok = false;
    const int read = edit->text().trimmed().toInt(&ok);
    if (ok)
        value = read;
    return ok;
}

} // namespace

// ---- CSpinEdit

CSpinEdit::CSpinEdit(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    // An arrow held down emits clicked again and again, so a long press runs through StepBy once
    // for each repeat.
    m_up->setAutoRepeat(true);
    m_down->setAutoRepeat(true);
    auto *arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    for (QToolButton *button : {m_up, m_down})
        button->setFixedSize(16, 11);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_edit);
    layout->addLayout(arrows);
    m_edit->setMaximumWidth(60);
    connect(m_up, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

// Stores the limits only. A number already shown outside them stays until an arrow is used.
void CSpinEdit::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

// QLineEdit::setText emits no textEdited, so a value set by code does not reach the listeners of
// typed text.
void CSpinEdit::SetValue(int value)
{
    m_edit->setText(QString::number(value));
}

bool CSpinEdit::GetValue(int &value) const
{
    return readInteger(m_edit, value);
}

// Steps from the number shown, or from the minimum when the text is no integer, and holds the
// result in the range. With 1 to 1000, "5000" stepped down gives 1000, and an empty box stepped up
// gives 2.
void CSpinEdit::StepBy(int steps)
{
    int value = m_minimum;
    GetValue(value);
    // An empty range (fewer steps than its lower end) leaves the arrows nothing to offer.
    if (m_maximum < m_minimum)
        return;
    // std::clamp needs its lower limit not above the upper one, which the return above ensures.
    SetValue(std::clamp(value + steps, m_minimum, m_maximum));
    // Announces the step as if it had been typed, so one connection to textEdited covers both the
    // keyboard and the arrows.
    emit m_edit->textEdited(m_edit->text());
}

// ---- CRoutineFieldsSetupPage

CRoutineFieldsSetupPage::CRoutineFieldsSetupPage(CRoutineMultifieldSetup *setup, int stepCount, QWidget *parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_nStepCount(stepCount)
{
    setObjectName(QStringLiteral("CRoutineFieldsSetupPage"));
    setWindowTitle(QStringLiteral(" Multifield setup"));
    // The flags have to be taken before the steps are converted: after adding 1, an unset start is
    // 0 and can no longer be told by -1.
    m_bStart = m_setup->m_nStartStep != -1;
    m_bEnd = m_setup->m_nEndStep != -1;
    // Shown 1-based; an unset start shows 0, an unset end the last step.
    m_setup->m_nEndStep = m_setup->m_nEndStep == -1 ? stepCount : m_setup->m_nEndStep + 1;
    // A stored start of 2 becomes 3 here, and -1 becomes 0.
    m_setup->m_nStartStep = m_setup->m_nStartStep + 1;

    auto *fieldsGroup = new QGroupBox(QStringLiteral("Number of fields"), this);
    auto *fieldsLayout = new QGridLayout(fieldsGroup);
    m_mode = new QButtonGroup(this);
    auto *untilStopped = new QRadioButton(QStringLiteral("Continue until user chose to stop"), fieldsGroup);
    auto *fixed = new QRadioButton(QStringLiteral("Fixed number of fields. Exit after"), fieldsGroup);
    auto *pattern = new QRadioButton(QStringLiteral("Iterate though all fields in current pattern"), fieldsGroup);
    // The button ids are the mode values themselves, so checkedId and idClicked give what the
    // record stores without a translation.
    m_mode->addButton(untilStopped, CRoutineMultifieldSetup::ModeUntilStopped);
    m_mode->addButton(fixed, CRoutineMultifieldSetup::ModeFixedNumber);
    m_mode->addButton(pattern, CRoutineMultifieldSetup::ModePattern);
    m_fixed = new CSpinEdit(fieldsGroup);
    m_fixed->setObjectName(QStringLiteral("fixedNumber"));
    fieldsLayout->addWidget(untilStopped, 0, 0, 1, 3);
    fieldsLayout->addWidget(fixed, 1, 0);
    fieldsLayout->addWidget(m_fixed, 1, 1);
    fieldsLayout->addWidget(new QLabel(QStringLiteral("fields."), fieldsGroup), 1, 2);
    fieldsLayout->addWidget(pattern, 2, 0, 1, 3);

    auto *stepsGroup = new QGroupBox(QStringLiteral("Select start step and end step for each field"), this);
    auto *stepsLayout = new QGridLayout(stepsGroup);
    m_startCheck = new QCheckBox(QStringLiteral("Start each field from this start step:"), stepsGroup);
    m_start = new CSpinEdit(stepsGroup);
    m_start->setObjectName(QStringLiteral("startStep"));
    m_endCheck = new QCheckBox(QStringLiteral("End each field at this step:"), stepsGroup);
    m_end = new CSpinEdit(stepsGroup);
    m_end->setObjectName(QStringLiteral("endStep"));
    stepsLayout->addWidget(m_startCheck, 0, 0);
    stepsLayout->addWidget(m_start, 0, 1);
    stepsLayout->addWidget(m_endCheck, 1, 0);
    stepsLayout->addWidget(m_end, 1, 1);

    m_validate = new QCheckBox(
        QStringLiteral("Validate each field (gives an opportunity to discard results and try again)"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fieldsGroup);
    layout->addWidget(stepsGroup);
    layout->addWidget(m_validate);
    layout->addStretch(1);

    // Initialisation: the arrows' ranges, then the controls from the record.
    m_fixed->SetRange(1, kMaxFixedFields);
    m_start->SetRange(1, m_nStepCount);
    // The lower end is the start step as the page opens, already 1-based: with 8 steps and a
    // stored start of 2, the arrows of the end box run from 3 to 8.
    m_end->SetRange(m_setup->m_nStartStep, m_nStepCount);
    m_bInitialised = true;
    // A stored mode without a button gives null here; no choice is then checked and the fixed
    // number stays disabled.
    if (QAbstractButton *button = m_mode->button(m_setup->m_nMode))
        button->setChecked(true);
    fillControls();
    updateEnabledStates();

    // The mode goes into the record at the click, not in Apply, which only reads it. idClicked
    // comes from the operator's clicks, not from setChecked.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int mode) {
        m_setup->m_nMode = mode;
        updateEnabledStates();
    });
    for (QCheckBox *check : {m_startCheck, m_endCheck}) {
        // The result of ReadControls is not needed here: it sets both flags before it reads a box,
        // so the enabled states follow the ticks even when a box holds no integer.
        connect(check, &QCheckBox::clicked, this, [this] {
            ReadControls();
            updateEnabledStates();
        });
    }
    // Connected for the fixed number only; what is typed as start or end step is not limited.
    connect(m_fixed->GetEdit(), &QLineEdit::textEdited, this, &CRoutineFieldsSetupPage::onFixedNumberEdited);
}

// Expects the steps in the record to be 1-based already, so it runs after the conversion in the
// constructor.
void CRoutineFieldsSetupPage::fillControls()
{
    m_fixed->SetValue(m_setup->m_nFixedNumberOfFields);
    m_validate->setChecked(m_setup->m_bValidateEachField);
    m_start->SetValue(m_setup->m_nStartStep);
    m_end->SetValue(m_setup->m_nEndStep);
    m_startCheck->setChecked(m_bStart);
    m_endCheck->setChecked(m_bEnd);
}

// The step boxes follow the flags, not the check boxes, so after a click ReadControls must have
// refreshed the flags first.
void CRoutineFieldsSetupPage::updateEnabledStates()
{
    m_fixed->setEnabled(m_mode->checkedId() == CRoutineMultifieldSetup::ModeFixedNumber);
    m_start->setEnabled(m_bStart);
    m_end->setEnabled(m_bEnd);
}

// Holds typed text to the box's range as it is entered: "5000" turns into 1000, and "0" or an
// emptied box into 1.
void CRoutineFieldsSetupPage::onFixedNumberEdited()
{
    if (!m_bInitialised)
        return;
    // Text that is no number counts as 0, and is then raised to the least.
    bool ok = false;
    const qlonglong typed = m_fixed->GetEdit()->text().trimmed().toULongLong(&ok);
    const qlonglong value = ok ? typed : 0;
    const qlonglong clamped = std::clamp<qlonglong>(value, m_fixed->GetMinimum(), m_fixed->GetMaximum());
    // A number within the range is not written back, because setText would move the cursor to the
    // end while the operator is typing.
    if (clamped != value || !ok)
        m_fixed->SetValue(int(clamped));
}

bool CRoutineFieldsSetupPage::ReadControls()
{
    m_bStart = m_startCheck->isChecked();
    m_bEnd = m_endCheck->isChecked();
    m_setup->m_bValidateEachField = m_validate->isChecked();
    // The boxes are read in this order and each value is stored at once, so when the end step is
    // refused the fixed number and the start step are already in the record. Disabled boxes are
    // read too.
    for (auto [spin, field] : {std::pair{m_fixed, &m_setup->m_nFixedNumberOfFields},
                               std::pair{m_start, &m_setup->m_nStartStep}, std::pair{m_end, &m_setup->m_nEndStep}}) {
        int value = 0;
        if (!spin->GetValue(value)) {
            platform::Prompts::current().messageBox(QStringLiteral("Please enter an integer."),
                                                    platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Warning);
            spin->GetEdit()->setFocus();
            return false;
        }
        *field = value;
    }
    return true;
}

// Can be called again after a success: ReadControls first reloads the 1-based steps from the
// boxes, so the subtraction below does not add up.
bool CRoutineFieldsSetupPage::Apply()
{
    if (!ReadControls())
        return false;
    CRoutineMultifieldSetup &setup = *m_setup;
    // Custom counts take precedence over the mode, and the stepping kind then stays as stored.
    if (setup.m_bUseCustomFieldCounts) {
        setup.m_nFieldCountX = setup.m_nCustomFieldCountX;
        setup.m_nFieldCountY = setup.m_nCustomFieldCountY;
    } else {
        if (setup.m_nMode == CRoutineMultifieldSetup::ModeFixedNumber) {
            // A fixed number becomes a single row: 12 fields are stored as 12 x 1.
            setup.m_nFieldCountX = setup.m_nFixedNumberOfFields;
            setup.m_nFieldCountY = 1;
        } else {
            // The other modes store the same 100 x 100 grid, whatever the size of the current
            // pattern.
            setup.m_nFieldCountX = 100;
            setup.m_nFieldCountY = 100;
        }
        setup.m_nSteppingKind = 2;
    }
    // The distances have no controls here: they stay exactly as stored.
    setup.m_nStartStep = m_bStart ? setup.m_nStartStep - 1 : -1;
    // An end step shown as 8 is stored as 7. An unticked box stores -1 and its number is dropped.
    setup.m_nEndStep = m_bEnd ? setup.m_nEndStep - 1 : -1;
    return true;
}

// ---- CRoutineFieldsSetupSheet

CRoutineFieldsSetupSheet::CRoutineFieldsSetupSheet(CRoutineMultifieldSetup *setup, int stepCount, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CRoutineFieldsSetupSheet"));
    setWindowTitle(QStringLiteral("Setup"));
    auto *tabs = new QTabWidget(this);
    m_page = new CRoutineFieldsSetupPage(setup, stepCount, tabs);
    tabs->addTab(m_page, m_page->windowTitle());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK arrives in the override below and passes through Apply before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Cancel runs no Apply: the record keeps its 1-based steps and a mode already clicked, so its
    // content counts as a setup only after OK.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

void CRoutineFieldsSetupSheet::accept()
{
    // A box that holds no integer keeps the sheet open.
    if (m_page->Apply())
        QDialog::accept();
}
