/*
 * Builds the password prompt: a warning icon beside the text and a masked input line, with OK and
 * Cancel below. The dialog only collects the text; CLumaxisProperties::CheckAdminPassword runs it
 * and compares the password after OK.
 */
#include "settings/AdministerPassword.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

CAdministerPassword::CAdministerPassword(QWidget *parent)
    : QDialog(parent)
    , m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("CAdministerPassword"));
    setWindowTitle(QStringLiteral("Access validation"));

    auto *group = new QGroupBox(QStringLiteral("Access validation"), this);
    auto *icon = new QLabel(group);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto *text = new QLabel(QStringLiteral("System changes and calibrations are locked by a password!"), group);
    text->setWordWrap(true);
    auto *label = new QLabel(QStringLiteral("Password:"), group);
    m_password->setObjectName(QStringLiteral("Password"));
    // This masks the display only; text() still returns the characters as typed.
    m_password->setEchoMode(QLineEdit::Password);
    label->setBuddy(m_password);

    // Made without a parent: addLayout below hands this layout to the outer one, which then owns
    // it.
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_password, 1);
    auto *texts = new QVBoxLayout;
    texts->addWidget(text);
    texts->addLayout(row);
    auto *groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(icon, 0, Qt::AlignTop);
    groupLayout->addLayout(texts, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK closes the dialog whatever was typed, an empty password included; the check is left to
    // the caller.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    m_password->setFocus();
}

QString CAdministerPassword::GetPassword() const
{
    // Reads the input line directly, so the text is there after Cancel too; the caller must look
    // at the dialog's result first.
    return m_password->text();
}
