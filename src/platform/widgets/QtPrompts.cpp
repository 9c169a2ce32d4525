/*
 * Puts the program's questions to the operator through Qt dialogs that live on the stack and block
 * until they are closed. Message boxes translate the Prompts enums to Qt's on the way in and back
 * on the way out. The pickers differ in how they set up a QFileDialog; a shared helper then
 * preselects the filter, runs the dialog and collects the paths, so a cancelled picker gives an
 * empty result.
 */
#include "platform/widgets/QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace platform {
namespace {

// Prompts belong to whatever the operator is working in: an open modal dialog first.
QWidget *ownerWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    // Null when no window of the application is active; the prompt then opens without a parent.
    return QApplication::activeWindow();
}

QString captionOrAppName(const QString &caption)
{
    return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}

// The order matters: messageBox() makes the first entry the default button, so YesNo defaults to
// Yes.
QList<QMessageBox::StandardButton> standardButtons(Prompts::Buttons buttons)
{
    using B = QMessageBox::StandardButton;
    switch (buttons) {
    case Prompts::Buttons::Ok: return {B::Ok};
    case Prompts::Buttons::OkCancel: return {B::Ok, B::Cancel};
    case Prompts::Buttons::YesNo: return {B::Yes, B::No};
    case Prompts::Buttons::YesNoCancel: return {B::Yes, B::No, B::Cancel};
    case Prompts::Buttons::RetryCancel: return {B::Retry, B::Cancel};
    case Prompts::Buttons::AbortRetryIgnore: return {B::Abort, B::Retry, B::Ignore};
    }
    // Reached only by a value outside the enumerators; it keeps the list non-empty, which
    // offered.first() in messageBox() relies on.
    return {B::Ok};
}

QMessageBox::Icon messageIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::None: return QMessageBox::NoIcon;
    case Prompts::Icon::Information: return QMessageBox::Information;
    case Prompts::Icon::Warning: return QMessageBox::Warning;
    case Prompts::Icon::Error: return QMessageBox::Critical;
    case Prompts::Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The offered set matters only when no known button was clicked: NoButton gives Ok for
// Buttons::Ok, but Cancel for Buttons::YesNo.
Prompts::Button toButton(QMessageBox::StandardButton button, Prompts::Buttons offered)
{
    switch (button) {
    case QMessageBox::Ok: return Prompts::Button::Ok;
    case QMessageBox::Cancel: return Prompts::Button::Cancel;
    case QMessageBox::Yes: return Prompts::Button::Yes;
    case QMessageBox::No: return Prompts::Button::No;
    case QMessageBox::Abort: return Prompts::Button::Abort;
    case QMessageBox::Retry: return Prompts::Button::Retry;
    case QMessageBox::Ignore: return Prompts::Button::Ignore;
    default:
        // Closed without a button: a box with only OK was acknowledged, any other was cancelled.
        return offered == Prompts::Buttons::Ok ? Prompts::Button::Ok : Prompts::Button::Cancel;
    }
}

void selectFilter(QFileDialog &dialog, const int *filterIndex)
{
    const QStringList filters = dialog.nameFilters();
    // A null pointer or an index out of range leaves the dialog's own choice. With two filters, 0
    // and 1 are used, while -1 and 2 are ignored.
    if (filterIndex && *filterIndex >= 0 && *filterIndex < filters.size())
        dialog.selectNameFilter(filters.at(*filterIndex));
}

void readFilter(const QFileDialog &dialog, int *filterIndex)
{
    // indexOf() gives -1 when the selected filter is not in the list, so the caller may get back a
    // negative index.
    if (filterIndex)
        *filterIndex = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
}

// Runs a file dialog; returns the selected paths, empty when cancelled.
QStringList runFileDialog(QFileDialog &dialog, int *filterIndex)
{
    selectFilter(dialog, filterIndex);
    // Returning before readFilter() leaves the caller's filter index as it was when the operator
    // cancels.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    readFilter(dialog, filterIndex);
    return dialog.selectedFiles();
}

} // namespace

Prompts::Button QtPrompts::messageBox(const QString &text, Buttons buttons, Icon icon,
                                      const QString &caption)
{
    QMessageBox box(messageIcon(icon), captionOrAppName(caption), text, QMessageBox::NoButton,
                    ownerWindow());
    // Message texts are plain: a "<" in a path or value must not turn the text into markup.
    box.setTextFormat(Qt::PlainText);
    const QList<QMessageBox::StandardButton> offered = standardButtons(buttons);
    for (const QMessageBox::StandardButton button : offered)
        box.addButton(button);
    box.setDefaultButton(offered.first());
    box.exec();
    // Without a clicked button, standardButton() gives NoButton, which toButton() settles in its
    // default case.
    return toButton(box.standardButton(box.clickedButton()), buttons);
}

QString QtPrompts::openFile(const QString &caption, const QString &folder, const QString &filter,
                            int *filterIndex)
{
    QFileDialog dialog(ownerWindow(), caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // value(0) turns the empty list of a cancelled dialog into an empty string, where at(0) would
    // be out of range.
    return runFileDialog(dialog, filterIndex).value(0);
}

QStringList QtPrompts::openFiles(const QString &caption, const QString &folder,
                                 const QString &filter, int *filterIndex)
{
    QFileDialog dialog(ownerWindow(), caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    return runFileDialog(dialog, filterIndex);
}

QString QtPrompts::saveFile(const QString &caption, const QString &suggestedPath,
                            const QString &filter, int *filterIndex)
{
    // The suggestion is split into the folder to open in, the file name to preselect and the
    // suffix. With "plan.txt" suggested, a typed "final" is returned as "final.txt".
    const QFileInfo suggested(suggestedPath);
    QFileDialog dialog(ownerWindow(), caption, suggested.absolutePath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile allows a name that does not exist yet, which the open pickers' modes do not.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!suggested.suffix().isEmpty())
        dialog.setDefaultSuffix(suggested.suffix());
    if (!suggested.fileName().isEmpty())
        dialog.selectFile(suggested.fileName());
    return runFileDialog(dialog, filterIndex).value(0);
}

QString QtPrompts::chooseFolder(const QString &caption, const QString &folder)
{
    QFileDialog dialog(ownerWindow(), caption, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Folders have no name filters, so there is no index to read or write.
    return runFileDialog(dialog, nullptr).value(0);
}

// The name is not needed to run a real dialog; ScriptedPrompts uses it to match its script.
int QtPrompts::runDialog(QDialog &dialog, const QString &)
{
    return dialog.exec();
}

} // namespace platform
