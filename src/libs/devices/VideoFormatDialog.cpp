/*
 * Lets the operator pick one of a camera's video formats from a list and touches the camera only
 * after the dialog is accepted.
 */
#include "libs/devices/VideoFormatDialog.h"

#include "libs/devices/VideoInputUnit.h"
#include "platform/Prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

bool ShowVideoFormatDialog(CVideoInputUnit &camera, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CVideoFormatDlg"));
    dialog.setWindowTitle(QStringLiteral("Video input format"));
    auto *formats = new QListWidget(&dialog); // owned by the dialog
    formats->setObjectName(QStringLiteral("VideoFormats"));
    formats->addItems(camera.GetVideoFormats());
    formats->setCurrentRow(camera.GetVideoFormat());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog); // owned
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double click on a format counts as OK.
    QObject::connect(formats, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog); // owned by the dialog
    layout->addWidget(new QLabel(QStringLiteral("Formats of %1:").arg(camera.GetName()), &dialog));
    layout->addWidget(formats);
    layout->addWidget(buttons);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return false;
    const int chosen = formats->currentRow();
    // Row -1 means nothing is selected, as with an empty list, and gives false. Keeping the format
    // in use gives true without switching the camera. The row number is passed on as the format
    // index, so the list must keep the order of GetVideoFormats.
    if (chosen < 0 || chosen == camera.GetVideoFormat())
        return chosen >= 0;
    return camera.SetVideoFormat(chosen) != 0;
}
