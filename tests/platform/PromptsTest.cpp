/*
 * Checks the interface through which a program asks its user something: message boxes, file
 * pickers and dialogs. Most tests queue expected prompts, call the interface as program code
 * would, and then compare the answers, the record of what was shown and the list of failures.
 * Others check which object Prompts::current() returns, as the installed prompts go before the
 * default and, with neither, every question is declined. Both settings are shared by the whole
 * process, so a test that changes them has to reset them before its objects are destroyed. The
 * last tests open real Qt windows, which block the caller, so the code that answers must be
 * scheduled beforehand.
 */
#include "platform/Prompts.h"
#include "platform/widgets/QtPrompts.h"
#include "platform/widgets/ScriptedPrompts.h"
#include "resources/StringTable.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using platform::Prompts;
using platform::ScriptedPrompts;
using Button = Prompts::Button;
using Buttons = Prompts::Buttons;
using Icon = Prompts::Icon;
using Kind = ScriptedPrompts::Kind;

namespace {

// A dialog that copies its field into its result on OK, as the program's dialogs do, and can refuse
// to close while the field is empty.
class NameDialog : public QDialog
{
public:
    explicit NameDialog(bool requireName = false)
        : m_requireName(requireName)
    {
        // The script recognises a dialog by this name when runDialog() gets no name of its own.
        setObjectName(QStringLiteral("NameDialog"));
        auto *layout = new QVBoxLayout(this);
        m_edit = new QLineEdit(this);
        layout->addWidget(m_edit);
        m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(m_buttons);
        // Although QDialog::accept is named here, the call is virtual, so the OK button runs the
        // override below with its check and its copy.
        connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    // Returning without the base call leaves the dialog open. The name is copied only on the way
    // to closing with OK, so an empty m_name tells the tests that this path was not completed.
    void accept() override
    {
        if (m_requireName && m_edit->text().isEmpty())
            return;
        m_name = m_edit->text();
        QDialog::accept();
    }

    QLineEdit *m_edit;
    QDialogButtonBox *m_buttons;
    QString m_name;
    // Set by a script's fill step to record whether the window was already visible at that moment.
    bool m_shownWhenFilled = false;

private:
    bool m_requireName;
};

// Scripted prompts whose failures are collected instead of failing the test, for tests of the
// failures themselves.
struct CollectingPrompts : ScriptedPrompts
{
    CollectingPrompts()
    {
        // Replaces the reaction to a failure, so that a provoked mismatch can be examined and does
        // not fail the running test.
        setFailureHandler([this](const QString &failure) { handled.append(failure); });
    }
    // Filled by the handler alone, which lets a test compare it with the script's own failures()
    // list.
    QStringList handled;
};

} // namespace

TEST(ScriptedPrompts, AnswersInScriptOrderAndRecordsWhatWasShown)
{
    ScriptedPromptsGuard prompts;
    // A text matches any message that contains it. The buttons and the icon are further
    // conditions, and the second argument is the answer to give.
    prompts.expectMessage(QStringLiteral("replace the current"), Button::Yes)
        .withButtons(Buttons::YesNo)
        .withIcon(Icon::Warning);
    // The filter index is part of the answer: it is written to the caller's variable, as a real
    // picker would do.
    prompts.expectOpenFile(QStringLiteral("/data/a.ini")).withFilterIndex(1);
    prompts.expectOpenFiles({QStringLiteral("/data/1.tif"), QStringLiteral("/data/2.tif")});
    prompts.expectSaveFile(QStringLiteral("/data/backup.ini")).withCaption(QStringLiteral("Backup"));
    prompts.expectChooseFolder(QStringLiteral("/data/routines"));
    // An expectation by string number, without an answer of its own; the last call below gets Ok
    // for it.
    prompts.expectMessage(10762);

    Prompts &current = Prompts::current();
    // The guard has installed itself, so code that asks through Prompts::current() reaches the
    // script.
    EXPECT_EQ(&current, &prompts);
    EXPECT_EQ(current.messageBox(platform::loadString(59493), Buttons::YesNo, Icon::Warning),
              Button::Yes);
    // Starts at 0 while the script answers 1, so the check below proves that the value was
    // written.
    int filterIndex = 0;
    EXPECT_EQ(current.openFile(QStringLiteral("Restore"), QStringLiteral("/tmp"),
                               QStringLiteral("Configuration file (*.ini)"), &filterIndex),
              QStringLiteral("/data/a.ini"));
    EXPECT_EQ(filterIndex, 1);
    EXPECT_EQ(current.openFiles(QStringLiteral("Images"), {}, {}),
              QStringList({QStringLiteral("/data/1.tif"), QStringLiteral("/data/2.tif")}));
    EXPECT_EQ(current.saveFile(QStringLiteral("Backup settings"), QStringLiteral("/tmp/x.ini"), {}),
              QStringLiteral("/data/backup.ini"));
    EXPECT_EQ(current.chooseFolder(QStringLiteral("Script files folder"), {}),
              QStringLiteral("/data/routines"));
    EXPECT_EQ(current.messageBox(10762), Button::Ok);

    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_TRUE(prompts.failures().isEmpty());
    const QList<ScriptedPrompts::Seen> &seen = prompts.seen();
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[0].kind, Kind::MessageBox);
    EXPECT_EQ(seen[0].text, platform::loadString(59493));
    EXPECT_EQ(seen[0].buttons, Buttons::YesNo);
    EXPECT_EQ(seen[0].icon, Icon::Warning);
    EXPECT_EQ(seen[1].kind, Kind::OpenFile);
    EXPECT_EQ(seen[1].text, QStringLiteral("Restore"));
    EXPECT_EQ(seen[2].kind, Kind::OpenFiles);
    EXPECT_EQ(seen[3].kind, Kind::SaveFile);
    EXPECT_EQ(seen[4].kind, Kind::ChooseFolder);
    // The box was asked for by number, yet the record holds the text the user would have seen.
    EXPECT_EQ(seen[5].text, QStringLiteral("String too long in to be displayed in the StatusBar."));
}

TEST(ScriptedPrompts, CancelledPickersGiveEmptyResultsAndKeepTheFilter)
{
    ScriptedPromptsGuard prompts;
    // An empty answer stands for a cancelled picker. The filter index 2 is scripted on purpose and
    // must not reach the caller, whose 0 stays.
    prompts.expectOpenFile({}).withFilterIndex(2);
    prompts.expectOpenFiles({});
    prompts.expectSaveFile({});
    prompts.expectChooseFolder({});

    int filterIndex = 0;
    EXPECT_TRUE(prompts.openFile({}, {}, {}, &filterIndex).isEmpty());
    EXPECT_EQ(filterIndex, 0);
    EXPECT_TRUE(prompts.openFiles({}, {}, {}).isEmpty());
    EXPECT_TRUE(prompts.saveFile({}, {}, {}).isEmpty());
    EXPECT_TRUE(prompts.chooseFolder({}, {}).isEmpty());
}

TEST(ScriptedPrompts, StringIdMatchesTheStringWithItsPlaceholdersFilled)
{
    struct Case
    {
        int id;
        QString shown;
        bool matches;
    };
    // A placeholder matches whatever fills it: 12, a path with brackets and a star, or nothing at
    // all, as in the second row with its two blanks. The fixed text must match in full, so a
    // missing second line or one extra blank at the end is a mismatch.
    const Case cases[] = {
        {10277, platform::formatString(10277, 12L), true},
        {10277, QStringLiteral("Line number  not exist!\nProceeding to next line!"), true},
        {10277, QStringLiteral("Line number 12 not exist!"), false},
        {10283, platform::formatString(10283, "/a (1)/b*.pdf"), true},
        {10283, QStringLiteral("The help file was not found!"), false},
        {10585, platform::loadString(10585), true},
        {10585, platform::loadString(10585) + QLatin1Char(' '), false},
        {10585, platform::loadString(10762), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // New prompts for each row, because a mismatch leaves its expectation in the queue, where
        // it would disturb the next row.
        CollectingPrompts prompts;
        prompts.expectMessage(c.id, Button::Ok);
        // Cancel is the answer to a mismatch, which keeps it apart from the scripted Ok.
        EXPECT_EQ(prompts.messageBox(c.shown), c.matches ? Button::Ok : Button::Cancel);
        EXPECT_EQ(prompts.allConsumed(), c.matches);
        EXPECT_EQ(prompts.failures().isEmpty(), c.matches);
    }
}

TEST(ScriptedPrompts, MismatchesAreReportedAndLeaveTheScriptAsItWas)
{
    struct Case
    {
        const char *name;
        // Fills the queue; the next member then shows one prompt that does not fit it.
        std::function<void(ScriptedPrompts &)> script;
        std::function<bool(ScriptedPrompts &)> prompt;  // true when the answer is Cancel/empty
        // A part of the failure text that names the reason, not the whole message.
        const char *failure;
        // Whether the queue is empty afterwards.
        bool consumed;
    };
    // A prompt that does not fit leaves the expectation waiting. Two rows end with an empty queue:
    // the first never had an entry, and in "answer not offered" the prompt does match and is used
    // up, but Retry is not among the YesNo buttons.
    const Case cases[] = {
        {"nothing expected", [](ScriptedPrompts &) {},
         [](ScriptedPrompts &p) { return p.messageBox(QStringLiteral("Hello")) == Button::Cancel; },
         "unexpected message box \"Hello\"", true},
        {"other text", [](ScriptedPrompts &p) { p.expectMessage(QStringLiteral("Goodbye")); },
         [](ScriptedPrompts &p) { return p.messageBox(QStringLiteral("Hello")) == Button::Cancel; },
         "the script expects: message box containing \"Goodbye\"", false},
        {"other kind", [](ScriptedPrompts &p) { p.expectOpenFile(QStringLiteral("/a")); },
         [](ScriptedPrompts &p) { return p.saveFile({}, {}, {}).isEmpty(); },
         "unexpected save-file picker", false},
        {"other caption",
         [](ScriptedPrompts &p) { p.expectOpenFile(QStringLiteral("/a")).withCaption("Open routine"); },
         [](ScriptedPrompts &p) { return p.openFile(QStringLiteral("Open image"), {}, {}).isEmpty(); },
         "open-file picker containing \"Open routine\"", false},
        {"other icon",
         [](ScriptedPrompts &p) { p.expectMessage(10585).withIcon(Icon::Error); },
         [](ScriptedPrompts &p) { return p.messageBox(10585, Buttons::Ok, Icon::Warning) == Button::Cancel; },
         "(Ok, warning icon)", false},
        {"other buttons",
         [](ScriptedPrompts &p) { p.expectMessage(QString(), Button::Yes).withButtons(Buttons::YesNo); },
         [](ScriptedPrompts &p) { return p.messageBox(QStringLiteral("Go?"), Buttons::YesNoCancel) == Button::Cancel; },
         "with YesNo", false},
        {"answer not offered",
         [](ScriptedPrompts &p) { p.expectMessage(QStringLiteral("Go?"), Button::Retry); },
         [](ScriptedPrompts &p) { return p.messageBox(QStringLiteral("Go?"), Buttons::YesNo) == Button::Cancel; },
         "the script answers Retry", true},
        {"other dialog",
         [](ScriptedPrompts &p) { p.expectDialog(QStringLiteral("CAdministerPassword"), QDialog::Accepted); },
         [](ScriptedPrompts &p) {
             // The script waits for a dialog of another name, so this one must come back as
             // rejected and without a name.
             NameDialog dialog;
             return p.runDialog(dialog) == QDialog::Rejected && dialog.m_name.isEmpty();
         },
         "unexpected dialog \"NameDialog\"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CollectingPrompts prompts;
        c.script(prompts);
        EXPECT_TRUE(c.prompt(prompts));
        // Guards the calls of first() below, which need a list that is not empty.
        ASSERT_EQ(prompts.failures().size(), 1);
        // The handler must receive exactly what the script records.
        EXPECT_EQ(prompts.handled, prompts.failures());
        EXPECT_TRUE(prompts.failures().first().contains(QLatin1String(c.failure)))
            << prompts.failures().first().toStdString();
        EXPECT_EQ(prompts.allConsumed(), c.consumed);
        // The refused prompt is recorded as well, so seen() lists what was asked and not only what
        // was answered.
        EXPECT_EQ(prompts.seen().size(), 1);
    }
}

TEST(ScriptedPrompts, ScriptOfAStringNotInTheTableIsAFailure)
{
    CollectingPrompts prompts;
    // The failure arises here, while the script is being written and before any prompt is shown,
    // so a wrong number is noticed at its source.
    prompts.expectMessage(1);
    ASSERT_EQ(prompts.failures().size(), 1);
    EXPECT_TRUE(prompts.failures().first().contains(QLatin1String("string 1")));
}

TEST(ScriptedPrompts, DialogIsFilledThenClosedThroughItsOwnAccept)
{
    ScriptedPromptsGuard prompts;
    NameDialog dialog;
    // The fill step receives the dialog while it is open and may work its widgets as a user would.
    prompts.expectDialog(QStringLiteral("NameDialog"), QDialog::Accepted, [](QDialog &shown) {
        // A static_cast, because qobject_cast needs the Q_OBJECT macro, which NameDialog does not
        // have. It is valid because the dialog run below is a NameDialog.
        auto &named = static_cast<NameDialog &>(shown);
        named.m_shownWhenFilled = named.isVisible();
        named.m_edit->setText(QStringLiteral("Ann Lee"));
    });

    EXPECT_EQ(Prompts::current().runDialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(dialog.m_shownWhenFilled);
    // Only NameDialog::accept() copies the field, so this shows that the script closed the dialog
    // through it and did not merely set a result.
    EXPECT_EQ(dialog.m_name, QStringLiteral("Ann Lee"));
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(prompts.seen().size(), 1);
    // runDialog() was called without a name, so the record holds the object name.
    EXPECT_EQ(prompts.seen().first().text, QStringLiteral("NameDialog"));
}

TEST(ScriptedPrompts, DialogResults)
{
    struct Case
    {
        const char *name;
        // The result that the script asks for.
        int scripted;
        // Lets the fill step close the dialog itself, before the script gets to apply its own
        // result.
        bool clickOkInFill;
        int expected;
        bool nameKept;
    };
    // The value 7 comes back unchanged and without accept(), so no name is kept. In the last row
    // the click on OK has already closed the dialog, and its Accepted wins over the scripted
    // Rejected.
    const Case cases[] = {
        {"cancelled", QDialog::Rejected, false, QDialog::Rejected, false},
        {"closed with a value of its own", 7, false, 7, false},
        {"closed by its own button", QDialog::Rejected, true, QDialog::Accepted, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPromptsGuard prompts;
        NameDialog dialog;
        // Here the expectation uses the name passed to runDialog() and not the object name.
        // Capturing c by reference is fine, as the step runs within this round of the loop.
        prompts.expectDialog(QStringLiteral("Name of the subject"), c.scripted, [&c](QDialog &shown) {
            auto &named = static_cast<NameDialog &>(shown);
            named.m_edit->setText(QStringLiteral("Ann"));
            if (c.clickOkInFill)
                named.m_buttons->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(prompts.runDialog(dialog, QStringLiteral("Name of the subject")), c.expected);
        EXPECT_EQ(dialog.m_name.isEmpty(), !c.nameKept);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(ScriptedPrompts, DialogThatRefusesToCloseIsAFailure)
{
    CollectingPrompts prompts;
    // With a name required and no fill step to enter one, accept() returns early and the dialog
    // stays open.
    NameDialog dialog(/*requireName=*/true);
    prompts.expectDialog(QStringLiteral("NameDialog"), QDialog::Accepted);

    // The script asked for Accepted, but a dialog that would not close counts as rejected, and it
    // is hidden all the same.
    EXPECT_EQ(prompts.runDialog(dialog), QDialog::Rejected);
    ASSERT_EQ(prompts.failures().size(), 1);
    EXPECT_TRUE(prompts.failures().first().contains(QLatin1String("stayed open")));
    EXPECT_FALSE(dialog.isVisible());
    // The dialog was the expected one, so its entry is used up although closing it failed.
    EXPECT_TRUE(prompts.allConsumed());
}

TEST(ScriptedPromptsGuard, ReportsUnexpectedPromptsAndLeftoversAsTestFailures)
{
    // The guard is created and destroyed inside the macro's block, so that all it reports falls
    // under the macro, which turns the expected failure into a pass.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPromptsGuard prompts;
            Prompts::current().messageBox(QStringLiteral("Surprise"));
        },
        "unexpected message box \"Surprise\"");
    // No prompt is shown here at all; the failure comes from the guard, which finds an unused
    // expectation when it is destroyed.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPromptsGuard prompts;
            prompts.expectOpenFile(QStringLiteral("/never/asked"));
        },
        "the script still expects: open-file picker answered /never/asked");
}

TEST(Prompts, WithoutPromptsNothingIsShownAndEveryPromptIsCancelled)
{
    // Relies on no prompts being installed and no default being set, which is why other tests
    // reset both.
    Prompts &unanswered = Prompts::current();
    // The two casts show that the object is neither the real windows nor a script.
    EXPECT_EQ(dynamic_cast<platform::QtPrompts *>(&unanswered), nullptr);
    EXPECT_EQ(dynamic_cast<platform::ScriptedPrompts *>(&unanswered), nullptr);
    // Among the buttons offered, the answer is the one that commits to least: Cancel if there is
    // one, otherwise No or Abort, and Ok only where it is the sole choice.
    EXPECT_EQ(unanswered.messageBox(QStringLiteral("Delete?"), Buttons::YesNoCancel), Button::Cancel);
    EXPECT_EQ(unanswered.messageBox(QStringLiteral("Delete?"), Buttons::YesNo), Button::No);
    EXPECT_EQ(unanswered.messageBox(QStringLiteral("Failed"), Buttons::AbortRetryIgnore), Button::Abort);
    EXPECT_EQ(unanswered.messageBox(QStringLiteral("Done"), Buttons::Ok), Button::Ok);
    // The pickers answer as if cancelled, with an empty result, even where a file name was
    // suggested.
    EXPECT_EQ(unanswered.openFile(QStringLiteral("Open"), QString(), QString()), QString());
    EXPECT_EQ(unanswered.openFiles(QStringLiteral("Open"), QString(), QString()), QStringList());
    EXPECT_EQ(unanswered.saveFile(QStringLiteral("Save"), QStringLiteral("/tmp/a.png"), QString()), QString());
    EXPECT_EQ(unanswered.chooseFolder(QStringLiteral("Folder"), QString()), QString());
    QDialog dialog;
    EXPECT_EQ(unanswered.runDialog(dialog, QStringLiteral("Settings")), int(QDialog::Rejected));
}

TEST(Prompts, CurrentIsTheDefaultUnlessReplaced)
{
    platform::QtPrompts qtPrompts;
    // Passes the address of a local object, so the default has to be cleared before the test
    // returns.
    Prompts::setDefault(&qtPrompts);
    Prompts &original = Prompts::current();
    EXPECT_EQ(&original, &qtPrompts);
    {
        ScriptedPromptsGuard prompts;
        EXPECT_EQ(&Prompts::current(), &prompts);
        {
            // Guards nest: when the inner one ends, the outer one is current again and not the
            // default.
            ScriptedPromptsGuard inner;
            EXPECT_EQ(&Prompts::current(), &inner);
        }
        EXPECT_EQ(&Prompts::current(), &prompts);
    }
    EXPECT_EQ(&Prompts::current(), &original);

    ScriptedPrompts other;
    // Installs prompts without a guard, so they stay until the call with nullptr below, which
    // brings the default back.
    Prompts::setCurrent(&other);
    EXPECT_EQ(&Prompts::current(), &other);
    Prompts::setCurrent(nullptr);
    EXPECT_EQ(&Prompts::current(), &original);
    Prompts::setDefault(nullptr);
    // Compares addresses only; with the default cleared, current() must no longer return it.
    EXPECT_NE(&Prompts::current(), &original);
}

// A guard puts back what was installed, not the default it saw: a test that sets its own default
// afterwards gets it, and no later test is left with an earlier test's (destroyed) prompts.
TEST(Prompts, AGuardLeavesTheDefaultReplaceable)
{
    ScriptedPrompts first;
    ScriptedPrompts second;
    Prompts::setDefault(&first);
    {
        // Created while nothing is installed and only a default is set. Had the guard remembered
        // the object that current() returned, it would install the first default at its end and
        // hide the second one set below.
        ScriptedPromptsGuard prompts;
        EXPECT_EQ(&Prompts::current(), &prompts);
    }
    EXPECT_EQ(&Prompts::current(), &first);
    Prompts::setDefault(&second);
    // Fails if the guard left anything installed, because installed prompts go before the default.
    EXPECT_EQ(&Prompts::current(), &second);

    ScriptedPrompts installed;
    // setCurrent() returns what was installed before; nullptr confirms that the guard left the
    // place empty.
    EXPECT_EQ(Prompts::setCurrent(&installed), nullptr);
    {
        // The opposite case: prompts were installed before the guard, so the same ones must be
        // back after it.
        ScriptedPromptsGuard prompts;
    }
    EXPECT_EQ(&Prompts::current(), &installed);
    // Both settings are cleared here, as the objects they point to are locals of this test.
    EXPECT_EQ(Prompts::setCurrent(nullptr), &installed);
    Prompts::setDefault(nullptr);
}

namespace {

// Acts on the modal window that a prompt opens: the zero timer fires inside the prompt's own
// event loop, once the window is shown and modal.
class OnModalWindow
{
public:
    // Must be created before the call that opens the window, since that call does not return until
    // the window is closed.
    explicit OnModalWindow(std::function<void(QWidget &)> act)
    {
        m_timer.setSingleShot(true);
        // The function is moved into the lambda, which lives as long as the connection of m_timer.
        // As the timer is a member, it cannot fire after this object is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this, act = std::move(act)] {
            m_ran = true;
            // There is no active window if the loop runs without a modal one; the failure is then
            // reported in place of using a null pointer.
            if (QWidget *modal = QApplication::activeModalWidget())
                act(*modal);
            else
                ADD_FAILURE() << "no modal window is open";
        });
        m_timer.start(0);
    }
    // True once the timer has fired, even if no window was found. Tests check it because the
    // captured values mean nothing if the function never ran.
    bool ran() const { return m_ran; }

private:
    QTimer m_timer;
    bool m_ran = false;
};

} // namespace

TEST(QtPrompts, MessageBoxShowsTextButtonsAndIconAndReturnsTheButtonClicked)
{
    struct Case
    {
        Buttons buttons;
        Icon icon;
        QList<QMessageBox::StandardButton> shown;
        QMessageBox::Icon shownIcon;
        // The button that the test presses, and below it the answer that messageBox() must make of
        // it.
        QMessageBox::StandardButton click;
        Button expected;
    };
    using B = QMessageBox::StandardButton;
    // The first button of each list is also the expected default button, so the order within a row
    // matters even though the sets are compared sorted.
    const Case cases[] = {
        {Buttons::Ok, Icon::Error, {B::Ok}, QMessageBox::Critical, B::Ok, Button::Ok},
        {Buttons::OkCancel, Icon::Information, {B::Ok, B::Cancel}, QMessageBox::Information,
         B::Cancel, Button::Cancel},
        {Buttons::YesNo, Icon::Warning, {B::Yes, B::No}, QMessageBox::Warning, B::No, Button::No},
        {Buttons::YesNoCancel, Icon::Question, {B::Yes, B::No, B::Cancel}, QMessageBox::Question,
         B::Yes, Button::Yes},
        {Buttons::RetryCancel, Icon::None, {B::Retry, B::Cancel}, QMessageBox::NoIcon, B::Retry,
         Button::Retry},
        {Buttons::AbortRetryIgnore, Icon::Warning, {B::Abort, B::Retry, B::Ignore},
         QMessageBox::Warning, B::Ignore, Button::Ignore},
    };
    // Contains markup so that the box must show it as typed; automatic detection could take it for
    // rich text.
    const QString text = QStringLiteral("Line <b>1</b>\nLine 2");
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.buttons));
        QString shownText;
        QString caption;
        // Starts with a value other than the expected PlainText, so the check cannot pass without
        // a reading from the box.
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton defaultButton = B::NoButton;
        // Captures the locals of this round by reference. This holds because the function runs
        // during messageBox() below, while they all exist.
        OnModalWindow answer([&](QWidget &modal) {
            auto *box = qobject_cast<QMessageBox *>(&modal);
            ASSERT_NE(box, nullptr);
            shownText = box->text();
            caption = box->windowTitle();
            format = box->textFormat();
            icon = box->icon();
            for (QAbstractButton *button : box->buttons())
                buttons.append(box->standardButton(button));
            defaultButton = box->standardButton(box->defaultButton());
            // The click ends the box's event loop and lets messageBox() return. Everything has to
            // be read before it.
            box->button(c.click)->click();
        });

        platform::QtPrompts prompts;
        EXPECT_EQ(prompts.messageBox(text, c.buttons, c.icon), c.expected);
        EXPECT_TRUE(answer.ran());
        EXPECT_EQ(shownText, text);
        EXPECT_EQ(format, Qt::PlainText);
        // No caption was passed, so the display name of the application takes its place.
        EXPECT_EQ(caption, QApplication::applicationDisplayName());
        EXPECT_EQ(icon, c.shownIcon);
        // Sorted on both sides, so that the order in which the box lists its buttons does not
        // count.
        std::sort(buttons.begin(), buttons.end());
        QList<QMessageBox::StandardButton> expectedButtons = c.shown;
        std::sort(expectedButtons.begin(), expectedButtons.end());
        EXPECT_EQ(buttons, expectedButtons);
        EXPECT_EQ(defaultButton, c.shown.first());
    }
}

TEST(QtPrompts, MessageBoxByStringIdWithCaption)
{
    QString shownText;
    QString caption;
    OnModalWindow answer([&](QWidget &modal) {
        auto *box = qobject_cast<QMessageBox *>(&modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        caption = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    platform::QtPrompts prompts;
    // The caption passed here replaces the application name that the box shows otherwise.
    EXPECT_EQ(prompts.messageBox(10585, Buttons::Ok, Icon::Error, QStringLiteral("Access")),
              Button::Ok);
    EXPECT_TRUE(answer.ran());
    EXPECT_EQ(shownText, platform::loadString(10585));
    EXPECT_EQ(caption, QStringLiteral("Access"));
}

TEST(QtPrompts, SaveFileAddsTheSuggestedExtensionAndReportsTheFilter)
{
    const QString folder = testenv::scratchDir();
    QString defaultSuffix;
    QString filterShown;
    // Reads what the picker offers first, then changes the filter and the name as a user would
    // before saving.
    OnModalWindow answer([&](QWidget &modal) {
        auto *dialog = qobject_cast<QFileDialog *>(&modal);
        ASSERT_NE(dialog, nullptr);
        defaultSuffix = dialog->defaultSuffix();
        filterShown = dialog->selectedNameFilter();
        // The second filter, index 1 counted from 0, which the caller must find in filterIndex.
        dialog->selectNameFilter(QStringLiteral("All files (*)"));
        // Typed without an extension. The .ini comes from the suggested file name, although the
        // filter chosen above allows all files.
        dialog->selectFile(QStringLiteral("backup"));
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();  // as its Save button does
    });
    platform::QtPrompts prompts;
    int filterIndex = 0;
    // The suggested path gives the folder, the name and the extension to add in one string.
    const QString chosen = prompts.saveFile(
        QStringLiteral("Backup"), folder + QStringLiteral("/ConfigBackup_20260314.ini"),
        QStringLiteral("Configuration file (*.ini);;All files (*)"), &filterIndex);
    EXPECT_TRUE(answer.ran());
    EXPECT_EQ(defaultSuffix, QStringLiteral("ini"));
    // Read before the switch to the other filter, so it shows the choice that index 0 made.
    EXPECT_EQ(filterShown, QStringLiteral("Configuration file (*.ini)"));
    EXPECT_EQ(chosen, folder + QStringLiteral("/backup.ini"));
    EXPECT_EQ(filterIndex, 1);
}

TEST(QtPrompts, OpenFileSelectsTheGivenFilterAndCancelGivesNothing)
{
    const QString folder = testenv::scratchDir();
    // Puts a file that the filter accepts into the folder, so the empty result below comes from
    // cancelling and not from a lack of files.
    QFile file(folder + QStringLiteral("/a.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QString filterShown;
    QString folderShown;
    OnModalWindow answer([&](QWidget &modal) {
        auto *dialog = qobject_cast<QFileDialog *>(&modal);
        ASSERT_NE(dialog, nullptr);
        filterShown = dialog->selectedNameFilter();
        folderShown = dialog->directory().absolutePath();
        dialog->reject();
    });
    platform::QtPrompts prompts;
    // Works in both directions: the 1 going in selects the second filter, and after a cancel it
    // must still be 1.
    int filterIndex = 1;
    EXPECT_EQ(prompts.openFile(QStringLiteral("Restore"), folder,
                               QStringLiteral("All files (*);;Configuration file (*.ini)"),
                               &filterIndex),
              QString());
    EXPECT_TRUE(answer.ran());
    EXPECT_EQ(filterShown, QStringLiteral("Configuration file (*.ini)"));
    // A folder without a file name is accepted as the starting place and is opened itself, not its
    // parent.
    EXPECT_EQ(folderShown, folder);
    EXPECT_EQ(filterIndex, 1);
}
