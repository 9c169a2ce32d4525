/*
 * Builds the small modal-style parameter dialogs for labels, jumps, conditions, loops and
 * assignments. The constructors only lay out widgets and keep the values passed in; the values
 * reach the widgets in showEvent, and accept copies the widget texts back into the members before
 * handing on to QDialog::accept. Until that copy the members hold the old values, so a dialog
 * closed any other way leaves them as they were, and callers read results only after OK. Where an
 * empty text is refused, accept returns early and the dialog stays open.
 */
#include "routine/commands/FlowStepDialogs.h"

#include "platform/Prompts.h"
#include "platform/widgets/DialogButtons.h"
#include "routine/commands/DialogueSteps.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kEmptyTarget = QStringLiteral("You must enter a label name or line number before you can continue.");

// The combo is created without a parent; the layout it is added to gives it one, and that parent
// then deletes it. Its list starts empty and is filled when the dialog is shown.
QComboBox *editableCombo(const QString &name)
{
    auto *combo = new QComboBox;
    combo->setObjectName(name);
    combo->setEditable(true);
    // Without NoInsert, pressing Enter on a typed text would add that text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumContentsLength(14);
    return combo;
}

// Only shows the message. The caller must return afterwards without calling QDialog::accept, or
// the dialog would close in spite of the refusal.
void refuse(const QString &text)
{
    platform::Prompts::current().messageBox(text, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
}

} // namespace

namespace flowdialogs {

// Clearing first lets the same combo be filled again at each showing. The entries come by value,
// so the sort leaves the caller's list alone. Case is ignored and '#' sorts before '$': #RetValue,
// #I, $Version becomes #I, #RetValue, $Version. Duplicates stay.
void fillSortedCombo(QComboBox *combo, QStringList entries, const QString &text)
{
    combo->clear();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    combo->addItems(entries);
    // Adding items to an empty combo selects the first one, and dropping the selection also clears
    // the edit field. The stored text must therefore be set last; it shows even when it is not
    // among the entries.
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

} // namespace flowdialogs

// ---- CSetLabelDlg

CSetLabelDlg::CSetLabelDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetLabelDlg"));
    setWindowTitle(QStringLiteral("Set Label"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Label"));
    auto *row = new QHBoxLayout(group);
    row->addWidget(new QLabel(QStringLiteral("Label name:")));
    m_edit = new QLineEdit;
    m_edit->setObjectName(QStringLiteral("Label"));
    row->addWidget(m_edit);
    layout->addWidget(group);
    platform::addOkCancel(this, layout);
}

// Loading here rather than in the constructor picks up an m_strLabel that the caller assigns after
// construction.
void CSetLabelDlg::showEvent(QShowEvent *event)
{
    m_edit->setText(m_strLabel);
    QDialog::showEvent(event);
}

// The text is tested and stored untrimmed; m_strLabel changes only once the test has passed.
void CSetLabelDlg::accept()
{
    const QString label = m_edit->text();
    if (label.isEmpty()) {
        refuse(QStringLiteral("No Label name provided!"));
        return;
    }
    m_strLabel = label;
    QDialog::accept();
}

// ---- CGoToLineDlg

CGoToLineDlg::CGoToLineDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CGoToLineDlg"));
    setWindowTitle(QStringLiteral("GoTo"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("GoTo line"));
    auto *groupLayout = new QVBoxLayout(group);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("GoTo")));
    m_edit = new QLineEdit;
    m_edit->setObjectName(QStringLiteral("Target"));
    row->addWidget(m_edit);
    groupLayout->addLayout(row);
    groupLayout->addWidget(new QLabel(QStringLiteral("Type line number or Label")));
    layout->addWidget(group);
    platform::addOkCancel(this, layout);
}

void CGoToLineDlg::showEvent(QShowEvent *event)
{
    m_edit->setText(m_strTarget);
    QDialog::showEvent(event);
}

// Only emptiness is checked. The target is kept as text, so "12" and a label name are stored alike
// and nothing here tells them apart.
void CGoToLineDlg::accept()
{
    const QString target = m_edit->text();
    if (target.isEmpty()) {
        refuse(kEmptyTarget);
        return;
    }
    m_strTarget = target;
    QDialog::accept();
}

// ---- CConditionDlg

CConditionDlg::CConditionDlg(const QString &keyword, const QStringList &rightEntries, const ConditionParams &condition,
                             QWidget *parent)
    : QDialog(parent)
    , m_condition(condition)
{
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Command"));
    // Kept so that a derived dialog can add rows to the group's grid; the condition itself fills
    // row 0.
    m_commandGroup = group;
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(keyword), 0, 0);
    m_left = editableCombo(QStringLiteral("Left"));
    grid->addWidget(m_left, 0, 1);
    m_operator = new QComboBox;
    m_operator->setObjectName(QStringLiteral("Operator"));
    // The order is part of the stored data, since the index is saved as the operator: 0 is "=", 1
    // "<", 2 ">" and 3 "<>". Reordering the list would change the meaning of existing conditions.
    m_operator->addItems({QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<>")});
    grid->addWidget(m_operator, 0, 2);
    m_right = editableCombo(QStringLiteral("Right"));
    // The entries differ per derived dialog and are needed only at showing, so they travel with
    // the combo as a dynamic property that showEvent reads back.
    m_right->setProperty("entries", rightEntries);
    grid->addWidget(m_right, 0, 3);
    layout->addWidget(group);
    platform::addOkCancel(this, layout);
}

void CConditionDlg::showEvent(QShowEvent *event)
{
    flowdialogs::fillSortedCombo(m_left,
                                 {QStringLiteral("#RetValue"), QStringLiteral("#I"), QStringLiteral("$Version"),
                                  QStringLiteral("#PatternPosition"), QStringLiteral("#NoOfPatternPositions"),
                                  QStringLiteral("#IsLastPatternPosition")},
                                 m_condition.left);
    // The operator list holds exactly the four operators, so its index is the operator code.
    const int op = m_condition.op;
    // A code outside 0 to 3 selects nothing: 4 fails the test against a count of 4 and gives -1.
    // readCondition returns that -1 unless an operator is picked.
    m_operator->setCurrentIndex(op >= 0 && op < m_operator->count() ? op : -1);
    flowdialogs::fillSortedCombo(m_right, m_right->property("entries").toStringList(), m_condition.right);
    QDialog::showEvent(event);
}

// Takes currentText for the operands, since they may be typed freely and match no entry. Derived
// dialogs call it from accept, just before closing.
void CConditionDlg::readCondition()
{
    m_condition.left = m_left->currentText();
    m_condition.op = m_operator->currentIndex();
    m_condition.right = m_right->currentText();
}

// ---- CIfThenDlg

CIfThenDlg::CIfThenDlg(const IfThenParams &values, QWidget *parent)
    : CConditionDlg(QStringLiteral("If"),
                    {QStringLiteral("$OK"), QStringLiteral("$Cancel"), QStringLiteral("$Yes"), QStringLiteral("$No"),
                     QStringLiteral("$Redo"), QStringLiteral("$Continue"), QStringLiteral("#NoOfPatternPositions")},
                    values.condition, parent)
    , m_strTarget(values.label)
{
    setObjectName(QStringLiteral("CIfThenDlg"));
    setWindowTitle(QStringLiteral("If...Then..."));
    // The cast holds only while the base constructor gives the group a QGridLayout. The target
    // goes into row 1, below the condition.
    auto *grid = static_cast<QGridLayout *>(m_commandGroup->layout());
    grid->addWidget(new QLabel(QStringLiteral("Then goto:")), 1, 0);
    m_target = editableCombo(QStringLiteral("Target"));
    grid->addWidget(m_target, 1, 1);
}

void CIfThenDlg::showEvent(QShowEvent *event)
{
    // No labels are offered, so the list is empty and only the stored target appears, to be
    // overtyped.
    flowdialogs::fillSortedCombo(m_target, {}, m_strTarget);
    CConditionDlg::showEvent(event);
}

// The target is checked before anything is stored, so a refusal leaves both the condition and the
// label unchanged.
void CIfThenDlg::accept()
{
    const QString target = m_target->currentText();
    if (target.isEmpty()) {
        refuse(kEmptyTarget);
        return;
    }
    readCondition();
    m_strTarget = target;
    QDialog::accept();
}

// ---- CDoWhileDlg

CDoWhileDlg::CDoWhileDlg(const ConditionParams &condition, QWidget *parent)
    : CConditionDlg(QStringLiteral("While"),
                    {QStringLiteral("$OK"), QStringLiteral("$Cancel"), QStringLiteral("$Yes"), QStringLiteral("$No"),
                     QStringLiteral("$Retry"), QStringLiteral("$Abort")},
                    condition, parent)
{
    setObjectName(QStringLiteral("CDoWhileDlg"));
    setWindowTitle(QStringLiteral("Do...While"));
}

// Nothing is refused here; empty operands are stored as they stand.
void CDoWhileDlg::accept()
{
    readCondition();
    QDialog::accept();
}

// ---- CForDlg

CForDlg::CForDlg(const QString &variable, const ForRangeParams &range, QWidget *parent)
    : QDialog(parent)
    , m_strVariable(variable)
    , m_range(range)
{
    setObjectName(QStringLiteral("CForDlg"));
    setWindowTitle(QStringLiteral("For loop"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Settings"));
    auto *row = new QHBoxLayout(group);
    row->addWidget(new QLabel(QStringLiteral("For")));
    m_variable = editableCombo(QStringLiteral("Variable"));
    row->addWidget(m_variable);
    row->addWidget(new QLabel(QStringLiteral("=")));
    m_start = new QLineEdit;
    m_start->setObjectName(QStringLiteral("Start"));
    row->addWidget(m_start);
    row->addWidget(new QLabel(QStringLiteral("To")));
    m_end = new QLineEdit;
    m_end->setObjectName(QStringLiteral("End"));
    row->addWidget(m_end);
    layout->addWidget(group);
    platform::addOkCancel(this, layout);
}

// Start and end are shown as the texts they are stored as; accept neither parses nor compares
// them.
void CForDlg::showEvent(QShowEvent *event)
{
    flowdialogs::fillSortedCombo(m_variable, {QStringLiteral("#I"), QStringLiteral("#J")}, m_strVariable);
    m_start->setText(m_range.start);
    m_end->setText(m_range.end);
    QDialog::showEvent(event);
}

void CForDlg::accept()
{
    m_strVariable = m_variable->currentText();
    m_range.start = m_start->text();
    m_range.end = m_end->text();
    QDialog::accept();
}

// ---- CEditSetValueDlg

CEditSetValueDlg::CEditSetValueDlg(CCmdSetVariable *step, const AssignmentParams &values, QWidget *parent)
    : QDialog(parent)
    , m_values(values)
    , m_pStep(step)
{
    // The step is only pointed to, not owned, and is used again at each showing, so it must still
    // exist whenever the dialog is shown.
    setObjectName(QStringLiteral("CEditSetValueDlg"));
    setWindowTitle(QStringLiteral("Set value"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_target = editableCombo(QStringLiteral("Target"));
    row->addWidget(m_target);
    row->addWidget(new QLabel(QStringLiteral("=")));
    m_expression = editableCombo(QStringLiteral("Expression"));
    row->addWidget(m_expression);
    layout->addLayout(row);
    platform::addOkCancel(this, layout);
}

void CEditSetValueDlg::showEvent(QShowEvent *event)
{
    QStringList names;
    // Names are asked for at each showing, so the lists follow the step's current answer. With a
    // null step both lists are empty, yet the stored texts still appear.
    if (m_pStep)
        m_pStep->GetVariableNames(names);
    flowdialogs::fillSortedCombo(m_target, names, m_values.target);
    flowdialogs::fillSortedCombo(m_expression, names, m_values.expression);
    QDialog::showEvent(event);
}

void CEditSetValueDlg::accept()
{
    m_values.target = m_target->currentText();
    m_values.expression = m_expression->currentText();
    QDialog::accept();
}
