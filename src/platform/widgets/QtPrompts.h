/*
 * Declares the interactive implementation of the Prompts interface, whose calls return only once
 * the operator has answered; it adds no data members of its own.
 */
#pragma once

#include "platform/Prompts.h"

namespace platform {

// The program's prompts: QMessageBox, QFileDialog and QDialog::exec over the active window.
class QtPrompts : public Prompts
{
public:
    using Prompts::messageBox;
    Button messageBox(const QString &text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                      const QString &caption = {}) override;
    // Where a picker takes filterIndex, it is read to preselect a filter and overwritten only when
    // the operator accepts; null means the caller does not care.
    QString openFile(const QString &caption, const QString &folder, const QString &filter,
                     int *filterIndex = nullptr) override;
    QStringList openFiles(const QString &caption, const QString &folder, const QString &filter,
                          int *filterIndex = nullptr) override;
    QString saveFile(const QString &caption, const QString &suggestedPath, const QString &filter,
                     int *filterIndex = nullptr) override;
    QString chooseFolder(const QString &caption, const QString &folder) override;
    int runDialog(QDialog &dialog, const QString &name = {}) override;
};

} // namespace platform
