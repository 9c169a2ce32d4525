#pragma once

#include "platform/Prompts.h"

#include <deque>
#include <functional>
#include <optional>

namespace platform {

// Prompts for tests: each prompt takes the next expectation of a script and answers as it says,
// without showing anything. A prompt that is not expected, or that differs from the expectation,
// is a failure: it is recorded, passed to the failure handler and answered with Cancel (or an
// empty path, or a rejected dialog).
class ScriptedPrompts : public Prompts
{
public:
    enum class Kind { MessageBox, OpenFile, OpenFiles, SaveFile, ChooseFolder, Dialog };

    // One scripted prompt. Set fields through the builder functions; an empty expected text
    // matches any text.
    struct Expectation
    {
        Kind kind = Kind::MessageBox;
        QString textContains;                 // message text, or picker caption
        int stringId = 0;                     // message whose text is this string (formatted or not)
        std::optional<Buttons> buttons;       // message box: the buttons it must offer
        std::optional<Icon> icon;             // message box: the icon it must show
        Button answer = Button::Ok;           // message box: the button chosen
        QStringList paths;                    // pickers: the chosen paths; empty = cancelled
        std::optional<int> filterIndex;       // pickers: the filter chosen
        QString dialogName;                   // dialog: its name
        std::function<void(QDialog &)> fill;  // dialog: runs first, e.g. to fill fields
        int dialogResult = 1;                 // dialog: how it is closed (QDialog::Accepted)

        Expectation &withButtons(Buttons expected) { buttons = expected; return *this; }
        Expectation &withIcon(Icon expected) { icon = expected; return *this; }
        Expectation &withFilterIndex(int chosen) { filterIndex = chosen; return *this; }
        Expectation &withCaption(const QString &part) { textContains = part; return *this; }

        QString describe() const;
    };

    // What a prompt showed, in order, for assertions after the fact.
    struct Seen
    {
        Kind kind;
        QString text;  // message text, picker caption or dialog name
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;

    // The script. The returned expectation stays valid until it is consumed.
    Expectation &expectMessage(const QString &textContains, Button answer = Button::Ok);
    Expectation &expectMessage(int stringId, Button answer = Button::Ok);
    Expectation &expectOpenFile(const QString &path);
    Expectation &expectOpenFiles(const QStringList &paths);
    Expectation &expectSaveFile(const QString &path);
    Expectation &expectChooseFolder(const QString &path);
    // The dialog named name: fill runs on it (while shown), then it closes with result, through
    // accept() or reject() as the operator's OK or Cancel would. When fill already closes it, the
    // result is the dialog's own.
    Expectation &expectDialog(const QString &name, int result,
                              std::function<void(QDialog &)> fill = {});

    using Prompts::messageBox;
    Button messageBox(const QString &text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                      const QString &caption = {}) override;
    QString openFile(const QString &caption, const QString &folder, const QString &filter,
                     int *filterIndex = nullptr) override;
    QStringList openFiles(const QString &caption, const QString &folder, const QString &filter,
                          int *filterIndex = nullptr) override;
    QString saveFile(const QString &caption, const QString &suggestedPath, const QString &filter,
                     int *filterIndex = nullptr) override;
    QString chooseFolder(const QString &caption, const QString &folder) override;
    int runDialog(QDialog &dialog, const QString &name = {}) override;

    // Called with each failure's description, besides recording it.
    void setFailureHandler(std::function<void(const QString &)> handler);

    bool allConsumed() const { return m_script.empty(); }
    // The expectations not consumed yet, described.
    QStringList remaining() const;
    QStringList failures() const { return m_failures; }
    const QList<Seen> &seen() const { return m_seen; }

    static QString kindName(Kind kind);

private:
    // Records the prompt and takes the next expectation when it is of kind and matches; otherwise
    // reports a failure and leaves the script as it was.
    std::optional<Expectation> take(const Seen &prompt);
    QStringList answerPaths(Kind kind, const QString &caption, int *filterIndex);
    void fail(const QString &description);

    std::deque<Expectation> m_script;
    QStringList m_failures;
    QList<Seen> m_seen;
    std::function<void(const QString &)> m_failureHandler;
};

} // namespace platform
