/*
 * Lets the operator edit a copy of the autofocus parameters. The constructor builds the widgets
 * without values, showEvent fills them from m_values, and accept writes them back before the
 * dialog closes, so a cancelled dialog leaves m_values as it was given.
 */
#include "routine/commands/AutofocusSettingsDlg.h"

#include "libs/util/NumberText.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

CAutofocusSettingsDlg::CAutofocusSettingsDlg(const AutofocusParams &values, QWidget *parent)
    : QDialog(parent)
    , m_values(values)
{
    setObjectName(QStringLiteral("CAutofocusSettingsDlg"));
    setWindowTitle(QStringLiteral("Autofocus settings"));
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"));
    auto *grid = new QGridLayout(settings);
    m_mode = new QButtonGroup(this);
    auto *always = new QRadioButton(QStringLiteral("Always focus"));
    always->setObjectName(QStringLiteral("AlwaysFocus"));
    auto *beyond = new QRadioButton(QStringLiteral("Only focus if distance from last focus is more than"));
    beyond->setObjectName(QStringLiteral("OnlyBeyondDistance"));
    // The button ids are the mode numbers themselves: showEvent finds the button by the stored
    // mode and accept stores the checked id, so the two ids must stay 0 and 1.
    m_mode->addButton(always, 0);
    m_mode->addButton(beyond, 1);
    m_distance = new QLineEdit;
    m_distance->setObjectName(QStringLiteral("Distance"));
    grid->addWidget(always, 0, 0, 1, 2);
    grid->addWidget(beyond, 1, 0);
    grid->addWidget(m_distance, 1, 1);
    layout->addWidget(settings);
    auto *help = new QGroupBox(QStringLiteral("Help"));
    auto *helpLayout = new QVBoxLayout(help);
    helpLayout->addWidget(new QLabel(QStringLiteral("#RetValue = 1 means successful autofocus")));
    layout->addWidget(help);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CAutofocusSettingsDlg::showEvent(QShowEvent *event)
{
    // A stored mode without a button checks nothing; checkedId() is then -1 and accept keeps the
    // stored mode unless the operator picks one.
    if (QAbstractButton *mode = m_mode->button(m_values.mode))
        mode->setChecked(true);
    // A number in the operator's language; variables and other text as they stand.
    const std::optional<double> distance = numbertext::Read(m_values.distance, numbertext::Order::CFormFirst);
    // Fifteen significant digits bring back a decimal of that length as it was typed, without the
    // stray digits of its binary form: 0.1 shows as 0.1.
    m_distance->setText(distance ? QLocale().toString(*distance, 'g', 15) : m_values.distance);
    QDialog::showEvent(event);
}

void CAutofocusSettingsDlg::accept()
{
    if (m_mode->checkedId() >= 0)
        m_values.mode = m_mode->checkedId();
    // The routine keeps a number in the C form, so that it means the same on every workstation.
    const QString typed = m_distance->text();
    // The reading order is the reverse of the one in showEvent, because this text comes from the
    // operator and that one from the routine. Text that does not read as a number is stored as
    // typed.
    const std::optional<double> distance = numbertext::Read(typed, numbertext::Order::OperatorFormFirst);
    m_values.distance = distance ? numbertext::Write(*distance) : typed;
    QDialog::accept();
}
