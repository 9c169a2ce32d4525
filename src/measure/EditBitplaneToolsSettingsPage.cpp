/*
 * Edits three tool thicknesses in a dialog with Ok and Cancel. The caller sets the public members
 * before the dialog is first shown; showEvent copies them into the fields once, and accept copies
 * the fields back, so Cancel leaves the members untouched.
 */
#include "measure/EditBitplaneToolsSettingsPage.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

CEditBitplaneToolsSettingsPage::CEditBitplaneToolsSettingsPage(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CEditBitplaneToolsSettingsPage"));
    setWindowTitle(QStringLiteral("Settings"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Settings for Edit bitplane tools"));
    auto *form = new QFormLayout(group);
    m_pen = addRow(form, QStringLiteral("\"Pen\" thickness:"), QStringLiteral("PenThickness"));
    m_line = addRow(form, QStringLiteral("\"Line\" thickness:"), QStringLiteral("LineThickness"));
    m_eraser = addRow(form, QStringLiteral("\"Eraser\" thickness:"), QStringLiteral("EraserThickness"));
    layout->addWidget(group);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QLineEdit *CEditBitplaneToolsSettingsPage::addRow(QFormLayout *form, const QString &label, const QString &name)
{
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    // No range is set, so whole numbers beyond 1..20 can be typed.
    edit->setValidator(new QIntValidator(edit));
    rowLayout->addWidget(edit);
    // The spin buttons step within 1..20, from whatever the field holds.
    const auto step = [edit](int by) {
        // Text that is no number reads as 0: from an empty field both buttons give 1. From 50
        // either button lands on 20.
        const int value = std::clamp(edit->text().toInt() + by, kMinimum, kMaximum);
        edit->setText(QString::number(value));
    };
    for (const auto &[text, by, suffix] : {std::tuple{"+", 1, "Up"}, std::tuple{"-", -1, "Down"}}) {
        auto *button = new QToolButton;
        button->setObjectName(name + QLatin1String(suffix));
        button->setText(QString::fromLatin1(text));
        // The init capture copies the step out of the loop's structured binding, since the click
        // comes after the loop has ended.
        connect(button, &QToolButton::clicked, edit, [step, by = by] { step(by); });
        rowLayout->addWidget(button);
    }
    form->addRow(label, row);
    return edit;
}

void CEditBitplaneToolsSettingsPage::showEvent(QShowEvent *event)
{
    // Filled on the first show only, so hiding and showing again keeps what was typed.
    if (!m_started) {
        m_started = true;
        m_pen->setText(QString::number(m_nPenThickness));
        m_line->setText(QString::number(m_nLineThickness));
        m_eraser->setText(QString::number(m_nErasePenThickness));
    }
    QDialog::showEvent(event);
}

void CEditBitplaneToolsSettingsPage::accept()
{
    // Taken as typed, without the clamp the buttons apply, and before the base call so that
    // whoever reacts to the acceptance finds the new values.
    m_nPenThickness = m_pen->text().toInt();
    m_nLineThickness = m_line->text().toInt();
    m_nErasePenThickness = m_eraser->text().toInt();
    QDialog::accept();
}
