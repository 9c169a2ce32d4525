#pragma once

#include "app/frame/ToolbarCustomization.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QListWidget;

namespace platform {
class CommandRegistry;
}

// The customisation dialog over the toolbars and the keyboard: a Commands page (add a command to a
// toolbar, remove one, reset a toolbar), a Keyboard page (assign and remove shortcuts) and an
// Options page (captions under the icons). It edits its own copy of the customisation; the caller
// takes result() over when the dialog was accepted.
//
// Child object names a test can fill: "toolbar", "toolbarControls", "commandCategory", "commands",
// "addControl", "removeControl", "resetToolbar"; "keyCategory", "keyCommands", "currentKeys",
// "newKey", "assignKey", "removeKey"; "showHelpText".
class CCustomizeDialog : public QDialog
{
    Q_OBJECT
public:
    CCustomizeDialog(const ToolbarCustomization &customization, const QList<CommandCategory> &categories,
                     const platform::CommandRegistry &registry, QWidget *parent = nullptr);

    const ToolbarCustomization &result() const { return m_customization; }

private:
    QWidget *createCommandsPage();
    QWidget *createKeyboardPage();
    QWidget *createOptionsPage();
    void fillCommandList(QListWidget *list, int category);
    void refreshToolbarControls();
    void refreshCurrentKeys();
    int selectedCommand(const QListWidget *list) const;
    int selectedToolbar() const;

    ToolbarCustomization m_customization;
    QList<CommandCategory> m_categories;
    const platform::CommandRegistry &m_registry;

    QComboBox *m_toolbar = nullptr;
    QListWidget *m_toolbarControls = nullptr;
    QListWidget *m_commands = nullptr;
    QListWidget *m_keyCommands = nullptr;
    QListWidget *m_currentKeys = nullptr;
    QKeySequenceEdit *m_newKey = nullptr;
    QCheckBox *m_showHelpText = nullptr;
};
