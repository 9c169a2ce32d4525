/*
 * Builds a read-only form of facts about one folder. The constructor reads them from the disk
 * once, so later changes to the folder do not show in an open dialog. addRow names the value label
 * after its row, and GetValue finds the text again by that name.
 */
#include "cases/FolderPropertiesDlg.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// The two arrays run in step, owner, group, then others: full rights for the owner and read and
// execute for the rest give "rwxr-xr-x".
QString permissionText(QFile::Permissions permissions)
{
    const QFile::Permission bits[] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                      QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                      QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
    const char letters[] = "rwxrwxrwx";
    QString text;
    for (int i = 0; i < 9; ++i)
        text += permissions & bits[i] ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return text;
}

} // namespace

CFolderPropertiesDlg::CFolderPropertiesDlg(const QString &path, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FolderPropertiesDlg"));
    const QFileInfo folder(path);
    // A root such as "/", or a path ending in a slash, has no file name; the whole path is shown
    // instead.
    setWindowTitle(QStringLiteral("%1 Properties").arg(folder.fileName().isEmpty() ? path : folder.fileName()));

    auto *layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);

    // Only the folder's own entries are counted: a deep tree would keep the dialog from opening.
    int files = 0, folders = 0;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        // isDir follows links, so a link to a folder counts as a folder.
        if (entries.fileInfo().isDir())
            ++folders;
        else
            ++files;
    }
    const QLocale locale;
    addRow(QStringLiteral("Name"), folder.fileName().isEmpty() ? path : folder.fileName());
    addRow(QStringLiteral("Type"), QStringLiteral("Folder"));
    // absolutePath leaves out the last part: for /data/cases the location is /data.
    addRow(QStringLiteral("Location"), QDir::toNativeSeparators(folder.absolutePath()));
    addRow(QStringLiteral("Contains"), QStringLiteral("%1 files, %2 folders").arg(files).arg(folders));
    addRow(QStringLiteral("Modified"), locale.toString(folder.lastModified(), QLocale::LongFormat));
    addRow(QStringLiteral("Owner"), folder.owner());
    addRow(QStringLiteral("Permissions"), permissionText(folder.permissions()));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CFolderPropertiesDlg::addRow(const QString &row, const QString &value)
{
    auto *label = new QLabel(value, this);
    label->setObjectName(row);
    label->setTextFormat(Qt::PlainText); // names from the disk, as they stand
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_form->addRow(row + QLatin1Char(':'), label);
}

QString CFolderPropertiesDlg::GetValue(const QString &row) const
{
    const auto *label = findChild<QLabel *>(row);
    // A row name that was never added gives an empty string.
    return label ? label->text() : QString();
}
