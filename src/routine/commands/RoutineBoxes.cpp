/*
 * Builds the boxes a running routine shows and the settings dialogs of its box steps from plain Qt
 * widgets. The constructors only lay out widgets; showEvent copies the public members into them,
 * so a caller has to fill the members before the dialog is shown. Where there is something to
 * edit, accept copies the widgets back before QDialog::accept ends the dialog, so a cancelled
 * dialog leaves the members as they were. The two run-time boxes also share the profile store:
 * they move to their stored place when shown and store it again when they end or their close box
 * is used.
 */
#include "routine/commands/RoutineBoxes.h"

#include "platform/ProfileStore.h"
#include "platform/widgets/DialogButtons.h"
#include "routine/commands/FlowStepDialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One section for each run-time box with the same two keys in both, so moving one box does not
// move the other.
const QString kMessageBoxSection = QStringLiteral("MessageBoxDlg");
const QString kInputBoxSection = QStringLiteral("InputBoxDlg");
const QString kXPos = QStringLiteral("XPos");
const QString kYPos = QStringLiteral("YPos");

// The virtual geometry spans all screens of the desktop, so a box left on a second monitor can
// open there again. Without a screen the empty rectangle is invalid, which PlaceBox reads as no
// limit.
QRect desktopArea(const QWidget *widget)
{
    const QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

// Moves a run-time box to where it was last left, inside the desktop on the right and at the bottom.
void placeBox(QWidget *box, const QString &section)
{
    const platform::ProfileStore &profile = platform::ProfileStore::instance();
    const QRect frame = box->frameGeometry();
    // The current frame corner is the default for each key, so a box without a stored place stays
    // where it is.
    const QPoint saved(profile.readInt(section, kXPos, frame.left()), profile.readInt(section, kYPos, frame.top()));
    box->move(routineboxes::PlaceBox(saved, frame.size(), desktopArea(box)));
}

void rememberBox(const QWidget *box, const QString &section)
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    // The frame corner, not the client corner: move() in placeBox also counts the window frame, so
    // a box does not creep by the title bar's height each time it is stored and reopened.
    const QPoint corner = box->frameGeometry().topLeft();
    profile.writeInt(section, kXPos, corner.x());
    profile.writeInt(section, kYPos, corner.y());
}

QComboBox *variableCombo()
{
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("Variable"));
    // The operator may type a name that is not in the list. NoInsert keeps it out of the list, and
    // currentText still returns it when the dialog is accepted.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

} // namespace

namespace routineboxes {

QPoint PlaceBox(const QPoint &saved, const QSize &size, const QRect &desktop)
{
    if (!desktop.isValid())
        return saved;
    // QRect::right() and bottom() are the last pixels inside, hence the + 1. On a desktop from 0
    // to 1919, a box 400 wide saved at x = 1800 opens at 1919 + 1 - 400 = 1520. A box wider than
    // the desktop gets an x left of it: 2000 wide gives at most -80.
    return {std::min(saved.x(), desktop.right() + 1 - size.width()), std::min(saved.y(), desktop.bottom() + 1 - size.height())};
}

} // namespace routineboxes

// ---- CMessageBoxDlg

CMessageBoxDlg::CMessageBoxDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CMessageBoxDlg"));
    setWindowTitle(QStringLiteral("Message box"));
    auto *layout = new QVBoxLayout(this);
    auto *message = new QHBoxLayout;
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("Icon"));
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    message->addWidget(m_icon, 0, Qt::AlignTop);
    // Sample text only; showEvent replaces it by m_strText, even when that is empty.
    m_text = new QLabel(QStringLiteral("This is a quite long example of a message in a message box? The box should be "
                                       "enough for this message, right? "));
    m_text->setObjectName(QStringLiteral("Text"));
    m_text->setWordWrap(true);
    // A routine's text is shown as it stands: "<Enter>" stays, and no markup loads files.
    m_text->setTextFormat(Qt::PlainText);
    message->addWidget(m_text, 1);
    layout->addLayout(message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_redo = new QPushButton(QStringLiteral("Redo"));
    m_redo->setObjectName(QStringLiteral("Redo"));
    m_ok = new QPushButton(QStringLiteral("OK"));
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    buttons->addWidget(m_redo);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // Redo needs a result of its own, since QDialog uses 0 for Rejected and 1 for Accepted. It
    // calls done directly, while accept and reject reach the same override through QDialog.
    connect(m_redo, &QPushButton::clicked, this, [this] { done(Redo); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Every button and Escape end here, so this one override stores the place for all results. It is
// read before QDialog::done hides the window.
void CMessageBoxDlg::done(int result)
{
    rememberBox(this, kMessageBoxSection);
    QDialog::done(result);
}

void CMessageBoxDlg::showEvent(QShowEvent *event)
{
    m_text->setText(m_strText);
    // The cases hide or relabel buttons and nothing turns that back, so a box that was shown once
    // needs a fresh object for another button set. A number without a case leaves Redo, OK and
    // Cancel as the constructor made them.
    switch (m_nButtonSet) {
    case 0:
        // OK alone, where Cancel stands, and no icon.
        m_redo->hide();
        m_cancel->hide();
        m_icon->hide();
        break;
    case 1:
        m_redo->hide();
        break;
    // All three buttons stay; only OK changes its label, and it still ends with Accepted.
    case 2:
        m_ok->setText(QStringLiteral("Continue"));
        break;
    case 3:
        m_redo->hide();
        m_ok->setText(QStringLiteral("Yes"));
        m_cancel->setText(QStringLiteral("No"));
        break;
    default:
        break;
    }
    QDialog::showEvent(event);
    // After the base class, because QDialog::showEvent may position the dialog itself and would
    // override the stored place.
    placeBox(this, kMessageBoxSection);
}

void CMessageBoxDlg::closeEvent(QCloseEvent *event)
{
    // The close box only remembers the place; a button or Escape ends the box.
    rememberBox(this, kMessageBoxSection);
    event->ignore();
}

// ---- CInputBoxDlg

CInputBoxDlg::CInputBoxDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CInputBoxDlg"));
    setWindowTitle(QStringLiteral("Input box"));
    auto *layout = new QVBoxLayout(this);
    m_question = new QLabel(QStringLiteral("Question:"));
    m_question->setObjectName(QStringLiteral("Question"));
    m_question->setWordWrap(true);
    m_question->setTextFormat(Qt::PlainText);
    layout->addWidget(m_question);
    m_answer = new QLineEdit;
    m_answer->setObjectName(QStringLiteral("Answer"));
    layout->addWidget(m_answer);
    platform::addOkCancel(this, layout);
}

// Reached from both accept and reject, so the place is kept whether or not the answer is taken.
void CInputBoxDlg::done(int result)
{
    rememberBox(this, kInputBoxSection);
    QDialog::done(result);
}

void CInputBoxDlg::showEvent(QShowEvent *event)
{
    m_question->setText(m_strQuestion);
    // The caller's m_strAnswer is the proposed answer; OK without typing returns it unchanged.
    m_answer->setText(m_strAnswer);
    QDialog::showEvent(event);
    placeBox(this, kInputBoxSection);
}

void CInputBoxDlg::closeEvent(QCloseEvent *event)
{
    rememberBox(this, kInputBoxSection);
    // An accepted close event would reject the dialog. Ignoring it keeps the box open until OK,
    // Cancel or Escape.
    event->ignore();
}

void CInputBoxDlg::accept()
{
    // Read only on OK, and before the base call ends the dialog, so the answer is in place when
    // the caller sees the result.
    m_strAnswer = m_answer->text();
    QDialog::accept();
}

// ---- CMessageBoxSettingsDlg

CMessageBoxSettingsDlg::CMessageBoxSettingsDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CMessageBoxSettingsDlg"));
    setWindowTitle(QStringLiteral("Message Box"));
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"));
    auto *settingsLayout = new QVBoxLayout(settings);
    settingsLayout->addWidget(new QLabel(QStringLiteral("Display message:")));
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("Text"));
    settingsLayout->addWidget(m_text);
    auto *exits = new QGroupBox(QStringLiteral("Exit buttons"));
    auto *exitsLayout = new QVBoxLayout(exits);
    m_buttonSets = new QButtonGroup(this);
    // The order is the stored meaning: the index becomes the button id and then m_nButtonSet,
    // which CMessageBoxDlg::showEvent switches on. Inserting an option in the middle would change
    // the sets of existing steps.
    const QStringList options = {QStringLiteral("OK (1) button"), QStringLiteral("OK (1), Cancel(0) buttons"),
                                 QStringLiteral("Redo (2), Continue(1),  Cancel(0) button"),
                                 QStringLiteral("Yes (1), No (0) Buttons")};
    for (int i = 0; i < options.size(); ++i) {
        auto *option = new QRadioButton(options.at(i));
        option->setObjectName(QStringLiteral("ButtonSet%1").arg(i));
        m_buttonSets->addButton(option, i);
        exitsLayout->addWidget(option);
    }
    settingsLayout->addWidget(exits);
    settingsLayout->addWidget(new QLabel(QStringLiteral("Return selected choice in variable:")));
    m_variable = variableCombo();
    settingsLayout->addWidget(m_variable);
    layout->addWidget(settings);
    platform::addOkCancel(this, layout);
}

void CMessageBoxSettingsDlg::showEvent(QShowEvent *event)
{
    m_text->setPlainText(m_strText);
    // button() returns null for an id outside 0 to 3, and then no option is checked.
    if (QAbstractButton *option = m_buttonSets->button(m_nButtonSet))
        option->setChecked(true);
    flowdialogs::fillSortedCombo(m_variable, {QStringLiteral("#RetValue")}, m_strVariable);
    QDialog::showEvent(event);
}

void CMessageBoxSettingsDlg::accept()
{
    m_strText = m_text->toPlainText();
    // checkedId gives the index set in the constructor, or -1 while no option is checked.
    m_nButtonSet = m_buttonSets->checkedId();
    m_strVariable = m_variable->currentText();
    QDialog::accept();
}

// ---- CInputBoxSettingsDlg

CInputBoxSettingsDlg::CInputBoxSettingsDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CInputBoxSettingsDlg"));
    setWindowTitle(QStringLiteral("Input Box"));
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"));
    auto *settingsLayout = new QVBoxLayout(settings);
    settingsLayout->addWidget(new QLabel(QStringLiteral("Question to end user:")));
    m_question = new QLineEdit;
    m_question->setObjectName(QStringLiteral("Question"));
    settingsLayout->addWidget(m_question);
    settingsLayout->addWidget(new QLabel(QStringLiteral("Put user value in variable:")));
    m_variable = variableCombo();
    settingsLayout->addWidget(m_variable);
    layout->addWidget(settings);
    platform::addOkCancel(this, layout);
}

void CInputBoxSettingsDlg::showEvent(QShowEvent *event)
{
    m_question->setText(m_strQuestion);
    // The name passed carries a "#", the mark by which CCmdObject::SetVariable knows a variable
    // that belongs to a step.
    flowdialogs::fillSortedCombo(m_variable, {QStringLiteral("#UserValue")}, m_strVariable);
    QDialog::showEvent(event);
}

void CInputBoxSettingsDlg::accept()
{
    m_strQuestion = m_question->text();
    // currentText rather than the selected entry, so a typed name counts too.
    m_strVariable = m_variable->currentText();
    QDialog::accept();
}

// ---- CPauseBoxSettingsDlg

CPauseBoxSettingsDlg::CPauseBoxSettingsDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CPauseBoxSettingsDlg"));
    setWindowTitle(QStringLiteral("Message Box"));
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"));
    auto *settingsLayout = new QVBoxLayout(settings);
    settingsLayout->addWidget(new QLabel(QStringLiteral("Display message:")));
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("Text"));
    settingsLayout->addWidget(m_text);
    layout->addWidget(settings);
    platform::addOkCancel(this, layout);
}

void CPauseBoxSettingsDlg::showEvent(QShowEvent *event)
{
    m_text->setPlainText(m_strText);
    QDialog::showEvent(event);
}

void CPauseBoxSettingsDlg::accept()
{
    // toPlainText keeps the line breaks as "\n", so a message of several lines survives the round
    // trip through setPlainText.
    m_strText = m_text->toPlainText();
    QDialog::accept();
}
