/*
 * Replays a script of expected prompts in place of an operator. The expect functions append
 * entries to a queue, and the prompt overrides go through take(), which logs what was asked,
 * compares it with the front entry and removes that entry on a match. A mismatch goes through
 * fail(), and the prompt is answered as if cancelled. Since only the front entry is compared, the
 * script must list prompts in the order they will appear, and an unmatched entry holds back those
 * behind it.
 */
#include "platform/widgets/ScriptedPrompts.h"

#include "resources/StringTable.h"

#include <QDialog>
#include <QRegularExpression>

namespace platform {
namespace {

// A message text matches a string of the table when it is that string with each printf
// placeholder filled by anything.
bool matchesString(const QString &text, int stringId)
{
    // Matches one printf conversion with its flags, width, precision, length and type, such as
    // %-8.2f or %ld, or the literal %%. It is static so that it is compiled only once.
    static const QRegularExpression placeholder(
        QStringLiteral("%%|%[-+ #0]*(\\*|[0-9]+)?(\\.(\\*|[0-9]+))?(hh|h|ll|l|L|q|j|z|t)?"
                       "[diouxXeEfFgGaAcsp]"));
    const QString format = loadString(stringId);
    QString pattern;
    qsizetype done = 0;
    for (auto it = placeholder.globalMatch(format); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The literal stretch before each placeholder is escaped, so that dots and brackets in the
        // string stand for themselves. "Saved %d of %d." is cut into "Saved ", " of " and ".",
        // joined by wildcards, and so matches "Saved 3 of 10."
        pattern += QRegularExpression::escape(format.mid(done, match.capturedStart() - done));
        // A %% in the format appears as a single % in the formatted text. The wildcard is [\s\S]*
        // because a plain dot would stop at a line break inside a filled-in value.
        pattern += match.captured() == QLatin1String("%%") ? QStringLiteral("%")
                                                            : QStringLiteral("[\\s\\S]*");
        done = match.capturedEnd();
    }
    // The rest after the last placeholder; without placeholders done is still 0, so this is the
    // whole string. The anchoring below makes the pattern cover the entire text and not just a
    // part of it.
    pattern += QRegularExpression::escape(format.mid(done));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool matches(const ScriptedPrompts::Expectation &expected, const ScriptedPrompts::Seen &prompt)
{
    using Kind = ScriptedPrompts::Kind;
    if (expected.kind != prompt.kind)
        return false;
    // Dialogs are compared by their whole name, not by a part of it, and an empty expected name
    // accepts any dialog.
    if (expected.kind == Kind::Dialog)
        return expected.dialogName.isEmpty() || expected.dialogName == prompt.text;
    // contains() is true for an empty string, so an expectation made from a string id passes here
    // and is decided by the id check below.
    if (!prompt.text.contains(expected.textContains))
        return false;
    if (expected.kind != Kind::MessageBox)
        return true;
    if (expected.stringId != 0 && !matchesString(prompt.text, expected.stringId))
        return false;
    // Buttons and icon are optional: an unset one accepts whatever the prompt showed.
    if (expected.buttons && *expected.buttons != prompt.buttons)
        return false;
    return !expected.icon || *expected.icon == prompt.icon;
}

QString buttonsName(Prompts::Buttons buttons)
{
    switch (buttons) {
    case Prompts::Buttons::Ok: return QStringLiteral("Ok");
    case Prompts::Buttons::OkCancel: return QStringLiteral("OkCancel");
    case Prompts::Buttons::YesNo: return QStringLiteral("YesNo");
    case Prompts::Buttons::YesNoCancel: return QStringLiteral("YesNoCancel");
    case Prompts::Buttons::RetryCancel: return QStringLiteral("RetryCancel");
    case Prompts::Buttons::AbortRetryIgnore: return QStringLiteral("AbortRetryIgnore");
    }
    return QString();
}

QString iconName(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::None: return QStringLiteral("no icon");
    case Prompts::Icon::Information: return QStringLiteral("information icon");
    case Prompts::Icon::Warning: return QStringLiteral("warning icon");
    case Prompts::Icon::Error: return QStringLiteral("error icon");
    case Prompts::Icon::Question: return QStringLiteral("question icon");
    }
    return QString();
}

QString describeSeen(const ScriptedPrompts::Seen &prompt)
{
    QString text = ScriptedPrompts::kindName(prompt.kind) + QLatin1Char(' ') + quoted(prompt.text);
    if (prompt.kind == ScriptedPrompts::Kind::MessageBox)
        text += QStringLiteral(" (%1, %2)").arg(buttonsName(prompt.buttons), iconName(prompt.icon));
    return text;
}

} // namespace

QString ScriptedPrompts::Expectation::describe() const
{
    QString text = kindName(kind);
    if (kind == Kind::Dialog) {
        text += QLatin1Char(' ') + quoted(dialogName);
        return text + QStringLiteral(" closed with %1").arg(dialogResult);
    }
    // A string id and a text part can both be set, and both are then described, as matches()
    // requires both.
    if (stringId != 0)
        text += QStringLiteral(" of string %1 %2").arg(stringId).arg(quoted(loadString(stringId)));
    if (!textContains.isEmpty())
        text += QStringLiteral(" containing ") + quoted(textContains);
    if (kind == Kind::MessageBox) {
        if (buttons)
            text += QStringLiteral(" with ") + buttonsName(*buttons);
        if (icon)
            text += QStringLiteral(" with ") + iconName(*icon);
        return text + QStringLiteral(" answered ") + buttonName(answer);
    }
    // Two paths a and b read as "open-files picker answered a, b"; no paths read as "open-files
    // picker cancelled".
    return text + (paths.isEmpty() ? QStringLiteral(" cancelled")
                                   : QStringLiteral(" answered ") + paths.join(QLatin1String(", ")));
}

ScriptedPrompts::ScriptedPrompts() = default;
ScriptedPrompts::~ScriptedPrompts() = default;

QString ScriptedPrompts::kindName(Kind kind)
{
    switch (kind) {
    case Kind::MessageBox: return QStringLiteral("message box");
    case Kind::OpenFile: return QStringLiteral("open-file picker");
    case Kind::OpenFiles: return QStringLiteral("open-files picker");
    case Kind::SaveFile: return QStringLiteral("save-file picker");
    case Kind::ChooseFolder: return QStringLiteral("folder picker");
    case Kind::Dialog: return QStringLiteral("dialog");
    }
    return QString();
}

ScriptedPrompts::Expectation &ScriptedPrompts::expectMessage(const QString &textContains,
                                                             Button answer)
{
    // Adding at the back of a deque or removing from its front leaves references to its other
    // elements valid, so the caller may go on refining this entry while more are added. A vector
    // would break that when it grows.
    Expectation &expected = m_script.emplace_back();
    expected.kind = Kind::MessageBox;
    expected.textContains = textContains;
    expected.answer = answer;
    return expected;
}

ScriptedPrompts::Expectation &ScriptedPrompts::expectMessage(int stringId, Button answer)
{
    Expectation &expected = expectMessage(QString(), answer);
    expected.stringId = stringId;
    // An unknown id is reported while the script is being written, not when the prompt comes, so
    // only a handler set before this call hears of it. The entry stays in the queue.
    if (!hasString(stringId))
        fail(QStringLiteral("the script expects string %1, which is not in the string table")
                 .arg(stringId));
    return expected;
}

ScriptedPrompts::Expectation &ScriptedPrompts::expectOpenFile(const QString &path)
{
    Expectation &expected = m_script.emplace_back();
    expected.kind = Kind::OpenFile;
    // An empty path must leave the list empty, which means cancelled. A list holding one empty
    // string would be described as answered and would let answerPaths() set the filter index.
    if (!path.isEmpty())
        expected.paths = QStringList{path};
    return expected;
}

ScriptedPrompts::Expectation &ScriptedPrompts::expectOpenFiles(const QStringList &paths)
{
    Expectation &expected = m_script.emplace_back();
    expected.kind = Kind::OpenFiles;
    expected.paths = paths;
    return expected;
}

ScriptedPrompts::Expectation &ScriptedPrompts::expectSaveFile(const QString &path)
{
    // Built as an open-file entry to share the rule that an empty path means cancelled; only the
    // kind differs.
    Expectation &expected = expectOpenFile(path);
    expected.kind = Kind::SaveFile;
    return expected;
}

ScriptedPrompts::Expectation &ScriptedPrompts::expectChooseFolder(const QString &path)
{
    Expectation &expected = expectOpenFile(path);
    expected.kind = Kind::ChooseFolder;
    return expected;
}

ScriptedPrompts::Expectation &ScriptedPrompts::expectDialog(const QString &name, int result,
                                                            std::function<void(QDialog &)> fill)
{
    Expectation &expected = m_script.emplace_back();
    expected.kind = Kind::Dialog;
    expected.dialogName = name;
    expected.dialogResult = result;
    expected.fill = std::move(fill);
    return expected;
}

void ScriptedPrompts::setFailureHandler(std::function<void(const QString &)> handler)
{
    m_failureHandler = std::move(handler);
}

QStringList ScriptedPrompts::remaining() const
{
    QStringList descriptions;
    for (const Expectation &expected : m_script)
        descriptions.append(expected.describe());
    return descriptions;
}

void ScriptedPrompts::fail(const QString &description)
{
    // Recorded before the handler runs, so the handler already finds this failure in failures().
    m_failures.append(description);
    if (m_failureHandler)
        m_failureHandler(description);
}

std::optional<ScriptedPrompts::Expectation> ScriptedPrompts::take(const Seen &prompt)
{
    // Logged before any check, so seen() also holds the unexpected prompts, and messageBox() can
    // rely on the last entry being its own prompt.
    m_seen.append(prompt);
    if (m_script.empty()) {
        fail(QStringLiteral("unexpected %1").arg(describeSeen(prompt)));
        return std::nullopt;
    }
    // The front entry stays in place on a mismatch, so one stray prompt does not shift the script:
    // the prompt it was written for can still take it.
    if (!matches(m_script.front(), prompt)) {
        fail(QStringLiteral("unexpected %1; the script expects: %2")
                 .arg(describeSeen(prompt), m_script.front().describe()));
        return std::nullopt;
    }
    // Moved out before the pop destroys the entry; from here on the reference returned by the
    // expect function is dangling.
    Expectation expected = std::move(m_script.front());
    m_script.pop_front();
    return expected;
}

Prompts::Button ScriptedPrompts::messageBox(const QString &text, Buttons buttons, Icon icon,
                                            const QString &)
{
    const std::optional<Expectation> expected = take({Kind::MessageBox, text, buttons, icon});
    if (!expected)
        return Button::Cancel;
    // The entry is already consumed at this point, so a script that answers Yes to an OkCancel box
    // records a failure, returns Cancel and moves on to the next entry.
    if (!offers(buttons, expected->answer)) {
        fail(QStringLiteral("the script answers %1 to %2, which does not offer it")
                 .arg(buttonName(expected->answer), describeSeen(m_seen.last())));
        return Button::Cancel;
    }
    return expected->answer;
}

QStringList ScriptedPrompts::answerPaths(Kind kind, const QString &caption, int *filterIndex)
{
    const std::optional<Expectation> expected = take({kind, caption});
    if (!expected)
        return {};
    // The index is written only when paths were chosen, as a cancelled QtPrompts picker also
    // leaves the caller's index alone.
    if (filterIndex && expected->filterIndex && !expected->paths.isEmpty())
        *filterIndex = *expected->filterIndex;
    return expected->paths;
}

QString ScriptedPrompts::openFile(const QString &caption, const QString &, const QString &,
                                  int *filterIndex)
{
    // Folder and filter are neither compared nor logged; a picker is matched by its kind and
    // caption.
    return answerPaths(Kind::OpenFile, caption, filterIndex).value(0);
}

QStringList ScriptedPrompts::openFiles(const QString &caption, const QString &, const QString &,
                                       int *filterIndex)
{
    return answerPaths(Kind::OpenFiles, caption, filterIndex);
}

QString ScriptedPrompts::saveFile(const QString &caption, const QString &, const QString &,
                                  int *filterIndex)
{
    return answerPaths(Kind::SaveFile, caption, filterIndex).value(0);
}

QString ScriptedPrompts::chooseFolder(const QString &caption, const QString &)
{
    return answerPaths(Kind::ChooseFolder, caption, nullptr).value(0);
}

int ScriptedPrompts::runDialog(QDialog &dialog, const QString &name)
{
    // A caller that passes no name is matched by the dialog's object name.
    const QString dialogName = name.isEmpty() ? dialog.objectName() : name;
    const std::optional<Expectation> expected = take({Kind::Dialog, dialogName});
    if (!expected)
        return QDialog::Rejected;

    // The dialog is shown, as exec() would, so its set-up runs before the script fills it; it is
    // closed the way the operator closes it, so its own accept() and reject() still decide.
    std::optional<int> closedWith;
    // The result is caught from the finished signal because show() does not block and so returns
    // none.
    const QMetaObject::Connection finished =
        QObject::connect(&dialog, &QDialog::finished, [&closedWith](int result) {
            closedWith = result;
        });
    dialog.show();
    if (expected->fill)
        expected->fill(dialog);
    // The fill function may have closed the dialog already, for instance by clicking its OK
    // button; closing it again could replace that result.
    if (!closedWith) {
        // accept() and reject() are virtual, so an override that validates its fields may refuse
        // to close, which leaves closedWith empty. Other result codes have no such function and go
        // to done().
        if (expected->dialogResult == QDialog::Accepted)
            dialog.accept();
        else if (expected->dialogResult == QDialog::Rejected)
            dialog.reject();
        else
            dialog.done(expected->dialogResult);
    }
    // The lambda refers to the local closedWith, and the dialog belongs to the caller and may be
    // closed again later, so the connection must end before this function returns.
    QObject::disconnect(finished);
    if (!closedWith) {
        fail(QStringLiteral("dialog %1 stayed open when the script closed it with %2")
                 .arg(quoted(dialogName))
                 .arg(expected->dialogResult));
        // Hidden so that the refused dialog does not stay on screen after the failure; the caller
        // sees it as rejected.
        dialog.hide();
        return QDialog::Rejected;
    }
    // The dialog's own result, which can differ from the scripted one when fill closed it.
    return *closedWith;
}

} // namespace platform
