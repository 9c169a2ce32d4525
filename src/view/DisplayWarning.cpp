/*
 * Shows a fixed notice about interpolated zoom, with a check box and OK and Cancel buttons. The
 * dialog neither stores nor acts on the check box; the caller asks for its state through
 * IsDontShowAgainChecked.
 */
#include "view/DisplayWarning.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CDisplayWarning::CDisplayWarning(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CDisplayWarning"));
    setWindowTitle(QStringLiteral("Display information"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral(
        "Warning!\n\nPlease observe that image presentation with zoom greater than 1x is made using "
        "interpolated zoom.\nThis will make annotations (and other objects with very sharp edges) look "
        "a bit fuzzy. "));
    text->setWordWrap(true);
    layout->addWidget(text);
    // Made without a parent: adding it to the layout hands it to the dialog, which then deletes
    // it.
    m_dontShowAgain = new QCheckBox(QStringLiteral("Don't show this dialog again."));
    m_dontShowAgain->setObjectName(QStringLiteral("DontShowAgain"));
    layout->addWidget(m_dontShowAgain);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The answer is the same after OK and Cancel, so a caller that cares must look at the dialog's
// result too.
bool CDisplayWarning::IsDontShowAgainChecked() const
{
    return m_dontShowAgain->isChecked();
}
