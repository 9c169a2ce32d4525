#pragma once

#include <QString>
#include <QStringList>

class QDialog;

namespace platform {

// Every modal interaction with the operator: message boxes, file and folder pickers and modal
// dialogs. The program shows Qt dialogs (platform/widgets/QtPrompts, which it makes the default at
// start); tests install a script (ScriptedPrompts), so no test depends on a nested event loop. The
// interface itself needs no widgets, so that the platform's core does not either.
class Prompts
{
public:
    enum class Button { Ok, Cancel, Yes, No, Abort, Retry, Ignore };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~Prompts();

    // Shows text with the buttons and icon and returns the button chosen. An empty caption gives
    // the application's name.
    virtual Button messageBox(const QString &text, Buttons buttons = Buttons::Ok,
                              Icon icon = Icon::None, const QString &caption = {}) = 0;
    // The same with the text of a string of the string table.
    Button messageBox(int stringId, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                      const QString &caption = {});

    // File and folder pickers; an empty result means the operator cancelled. The filter is in Qt's
    // form ("Images (*.png *.tif);;All files (*)"); filterIndex, when given, selects the filter
    // shown first (0-based) and receives the one chosen.
    virtual QString openFile(const QString &caption, const QString &folder, const QString &filter,
                             int *filterIndex = nullptr) = 0;
    virtual QStringList openFiles(const QString &caption, const QString &folder,
                                  const QString &filter, int *filterIndex = nullptr) = 0;
    // The suggested path's extension is added to a typed name that has none; overwriting an
    // existing file is confirmed.
    virtual QString saveFile(const QString &caption, const QString &suggestedPath,
                             const QString &filter, int *filterIndex = nullptr) = 0;
    virtual QString chooseFolder(const QString &caption, const QString &folder) = 0;

    // Runs a modal dialog and returns its result (QDialog::Accepted, Rejected or the value given to
    // done()). name identifies the dialog to a test script; empty means the dialog's objectName.
    virtual int runDialog(QDialog &dialog, const QString &name = {}) = 0;

    // The prompts the program uses: the installed ones, else the default. Without a default (a
    // program that shows no windows) nothing is shown: a warning is logged and the answer is what
    // cancelling would give (Cancel, else No, else Abort, else Ok; no file; a rejected dialog).
    static Prompts &current();
    // Installs prompts (not owned; they must outlive their use); nullptr restores the default. Returns
    // the prompts installed before (nullptr when the default was in use), for a caller to put back:
    // putting back current() instead would install the default for good, past a later setDefault.
    static Prompts *setCurrent(Prompts *prompts);
    // The prompts used while none are installed (not owned); the program sets the Qt ones at start.
    static void setDefault(Prompts *prompts);

    static QString buttonName(Button button);
    // Whether button is one of the set.
    static bool offers(Buttons buttons, Button button);
};

} // namespace platform
