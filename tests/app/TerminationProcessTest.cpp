// One termination signal ends the program, as a service manager or a logout sends it, whatever
// windows the operator has open: the program started as a process on a virtual display with a window
// manager, each window opened through its menu command, one SIGTERM, and the program must end by
// itself. What was not saved goes to a recovery file in the data folder, which the log names and the
// next start tells the operator of; nothing is written to the case database or the operator's files.
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/FennixDatabase.h"

#include "ProgramProcessFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

namespace {

// The program ends on the signal within about a second; the bound only keeps the test from waiting
// for ever where the old program waited for a second signal, and allows a loaded machine its time.
constexpr int kEndGuardMs = 60000;

class TerminationProcess : public LumaxisProcess
{
protected:
    // A virtual operator's screen with a window manager; the reason when there is none.
    QString startDisplay()
    {
        const QString missing = display.start(QSize(1600, 1000), true);
        if (missing.isEmpty())
            environment = display.environment(environment);
        return missing;
    }

    // A shown window: its id on the display and its title.
    struct Window
    {
        QString id;
        QString title;
    };

    // The first shown window whose title holds the text (a regular expression), once there is one;
    // empty when the program ended first. A window that goes while the display is searched can make
    // one search come back empty, so the search is repeated until it finds the window.
    Window waitForWindow(const QString &titlePart, const QProcess *program)
    {
        Window found;
        (void)QTest::qWaitFor(
            [&] {
                const auto windows = display.windows(titlePart);
                if (!windows.empty())
                    found = {windows.front().first, windows.front().second};
                return !found.id.isEmpty() || program->state() == QProcess::NotRunning;
            },
            kHangGuardMs);
        return found;
    }

    // The program started on the display, once it has started and its main window is shown.
    QProcess *startShown(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess *program = start(arguments);
        if (!input.isEmpty())
            program->write(input);
        EXPECT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), program));
        mainWindow = waitForWindow(QStringLiteral("Lumaxis - "), program).id;
        EXPECT_FALSE(mainWindow.isEmpty()) << "no main window";
        return program;
    }

    // The window is made the active one and given the keys, one after the other, as the operator
    // types them (xdotool's key names: "alt+m", "Return").
    void typeKeys(const QString &window, const QStringList &keys)
    {
        display.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        for (const QString &key : keys)
            display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
    }

    // One SIGTERM, as a service manager sends it: the program ends by itself, cleanly.
    ::testing::AssertionResult endsOnOneSignal(QProcess *program)
    {
        if (program->state() != QProcess::Running)
            return ::testing::AssertionFailure() << "the program was not running";
        program->terminate(); // SIGTERM to the program alone
        if (!program->waitForFinished(kEndGuardMs)) {
            // Ended here, so that the next start of the test is a start of its own.
            program->kill();
            program->waitForFinished(kHangGuardMs);
            return ::testing::AssertionFailure() << "the program was still running after one signal:\n" << log().toStdString();
        }
        if (program->exitStatus() != QProcess::NormalExit || program->exitCode() != 0)
            return ::testing::AssertionFailure() << "it ended with code " << program->exitCode();
        if (!log().contains(QStringLiteral("Application shutdown OK!")) || applicationState() != 0)
            return ::testing::AssertionFailure() << "no clean end recorded";
        return ::testing::AssertionSuccess();
    }

    QStringList recoveryFiles() const
    {
        QStringList paths;
        const QDir folder(dataDir + QStringLiteral("/Recovery"));
        for (const QString &name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
            paths << folder.filePath(name);
        return paths;
    }

    // The recovery file the next start is to tell of, as Config.ini keeps it.
    QString pendingRecovery() const
    {
        return platform::IniFile::readString(configFile, QStringLiteral("Recovery"), QStringLiteral("File1"), {});
    }

    static QString contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The next start tells the operator of the recovery file in a box of its own, and the log says
    // so; once the operator has taken the box it is not told again. Ends that start.
    void expectTheNextStartTellsOf(const QString &recovery)
    {
        QProcess *next = startShown({});
        const Window box = waitForWindow(QStringLiteral("Work kept when Lumaxis was ended"), next);
        EXPECT_FALSE(box.id.isEmpty()) << "no box tells of the recovery file";
        EXPECT_TRUE(waitForLog(QStringLiteral("Telling the operator of the work kept when the program was last ended by a signal: ") + recovery,
                               next));
        if (!box.id.isEmpty())
            typeKeys(box.id, {QStringLiteral("Return")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return pendingRecovery().isEmpty(); }, kHangGuardMs)) << "the file is still to be told of";
        EXPECT_TRUE(endsOnOneSignal(next));
    }

    VirtualDisplay display;
    QString mainWindow; // of the program started last
};

// The "Set square net grid" window (a tool window that hides itself when closed) and the modal setup
// dialog of the spreadsheet mode, each opened from the Measurements menu with the keys: one signal
// ends the program, and with nothing unsaved no recovery file is written and the next start tells of
// none.
TEST_F(TerminationProcess, OneSignalEndsTheProgramWithAToolWindowOrADialogOpen)
{
    const QString missing = startDisplay();
    if (!missing.isEmpty())
        GTEST_SKIP() << "no virtual display: " << missing.toStdString();
    struct Case
    {
        const char *what;
        QStringList keys;
        QString title;
    };
    const Case cases[] = {
        {"the square net grid window", {QStringLiteral("alt+m"), QStringLiteral("g"), QStringLiteral("s"), QStringLiteral("Return")},
         QStringLiteral("Set square net grid")},
        {"the spreadsheet mode's setup dialog", {QStringLiteral("alt+m"), QStringLiteral("u")},
         QStringLiteral("Interactive measurement mode")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dataDir + QStringLiteral("/LogFile.txt"));
        QProcess *program = startShown({});
        typeKeys(mainWindow, c.keys);
        ASSERT_FALSE(waitForWindow(c.title, program).id.isEmpty()) << "the window did not open";
        EXPECT_TRUE(endsOnOneSignal(program));
        EXPECT_TRUE(log().contains(QStringLiteral("A termination signal ends the program.")));
        EXPECT_TRUE(recoveryFiles().isEmpty()) << "nothing was unsaved";
        EXPECT_TRUE(pendingRecovery().isEmpty());
    }
}

// The spreadsheet mode's window holding a Length the operator drew and did not save: one signal ends
// the program; the recovery file holds the sheet's cells, the Length's value among them (the drag's
// 200 screen pixels at the zoom the screen shows the image at); the image file given at the start is
// as it was; the next start tells of the file.
TEST_F(TerminationProcess, OneSignalWithAResultNotSavedInTheSheetKeepsItInTheRecoveryFile)
{
    const QString missing = startDisplay();
    if (!missing.isEmpty())
        GTEST_SKIP() << "no virtual display: " << missing.toStdString();
    const QColor subject(23, 171, 149);
    const QSize subjectSize(800, 600);
    const QString image = QDir(testenv::scratchDir()).filePath(QStringLiteral("subject.png"));
    {
        QImage pixels(subjectSize, QImage::Format_RGB32);
        pixels.fill(subject);
        ASSERT_TRUE(pixels.save(image));
    }
    const auto hashOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) : QByteArray();
    };
    const QByteArray imageBefore = hashOf(image);

    QProcess *program = startShown({image});
    // The image opens once the microscope has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !findShownImage(display.grab(), subject).image.isEmpty(); }, kHangGuardMs))
        << "the start image never showed";
    typeKeys(mainWindow, {QStringLiteral("alt+m"), QStringLiteral("x")}); // E&xcel Manual Interactive Mode
    const Window sheet = waitForWindow(QStringLiteral("Interactive measurement"), program);
    ASSERT_FALSE(sheet.id.isEmpty()) << "no sheet window";
    EXPECT_FALSE(sheet.title.contains(QLatin1Char('*'))) << sheet.title.toStdString();
    typeKeys(mainWindow, {QStringLiteral("alt+m"), QStringLiteral("l"), QStringLiteral("Return")}); // &Length

    // The main window tiled beside the sheet: the image where it shows now, once it stays there and
    // nothing covers where the drag goes.
    ShownImage shown;
    int unchanged = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage screen = display.grab();
            const ShownImage now = findShownImage(screen, subject);
            // (the start's splash may still cover the middle of the image, where the drag goes)
            bool uncovered = !now.image.isEmpty();
            for (const int dx : {-100, 0, 100}) {
                const QPoint point = now.image.center() + QPoint(dx, 0);
                uncovered = uncovered && screen.rect().contains(point) && screen.pixel(point) == subject.rgb();
            }
            unchanged = uncovered && now.image == shown.image ? unchanged + 1 : 0;
            shown = now;
            return unchanged >= 2;
        },
        kHangGuardMs));
    ASSERT_GT(shown.image.width(), 220) << "room for the drag";
    const QPoint middle = shown.image.center();
    display.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(middle.x() - 100), QString::number(middle.y()),
                                            QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                                            QString::number(middle.x()), QString::number(middle.y()), QStringLiteral("mousemove"),
                                            QString::number(middle.x() + 100), QString::number(middle.y()), QStringLiteral("mouseup"),
                                            QStringLiteral("1")});
    ASSERT_FALSE(waitForWindow(QStringLiteral("\\* - Interactive measurement"), program).id.isEmpty())
        << "the sheet took no result";

    ASSERT_TRUE(endsOnOneSignal(program));
    const QStringList files = recoveryFiles();
    ASSERT_EQ(files.size(), 1);
    const QString recovery = files.first();
    EXPECT_EQ(pendingRecovery(), recovery);
    EXPECT_TRUE(log().contains(QStringLiteral("The work not saved was written to ") + recovery)) << log().toStdString();
    const QString text = contents(recovery);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Lumaxis was ended by a termination signal on "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Worksheet \"Measurements\" (Interactive measurement), its cells as CSV:\n"
                                             "Name,Measurement,Field,Step,Quantity,Value,Unit\n")))
        << text.toStdString();
    // The Length's row: its value is the drag across the screen in image pixels.
    const QRegularExpressionMatch row = QRegularExpression(QStringLiteral("\n([^,\n]*),([^,\n]*),[^,\n]*,[^,\n]*,([^,\n]*),([-0-9.]+),([^,\n]*)\n"))
                                            .match(text);
    ASSERT_TRUE(row.hasMatch()) << text.toStdString();
    const double zoom = double(shown.image.width()) / subjectSize.width();
    EXPECT_NEAR(row.captured(4).toDouble(), 200.0 / zoom, 2.0 / zoom) << row.captured(0).toStdString();
    EXPECT_EQ(hashOf(image), imageBefore) << "the operator's image file is as it was";

    expectTheNextStartTellsOf(recovery);
}

// A case window opened by an outside system's start (external key, search at start) with text typed
// into it and not saved (into its first field, the external ID, where the window puts the keyboard):
// one signal ends the program; the case in the database is as it was, and the recovery file holds
// what was typed.
TEST_F(TerminationProcess, OneSignalWithTextTypedIntoACaseKeepsItInTheRecoveryFileAndNotInTheDatabase)
{
    const QString missing = startDisplay();
    if (!missing.isEmpty())
        GTEST_SKIP() << "no virtual display: " << missing.toStdString();
    CDatabaseConnection local;
    local.m_strName = CDatabaseConnection::DefaultLocalName();
    local.m_strDriver = QStringLiteral("QSQLITE");
    local.m_strFile = dataDir + QStringLiteral("/Database/Lumaxis.sqlite");
    ASSERT_TRUE(QDir().mkpath(dataDir + QStringLiteral("/Database")));
    int caseKey = -1;
    CCaseRecord before;
    {
        CFennixDatabase database;
        ASSERT_TRUE(database.Open(local, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
        ASSERT_TRUE(database.CreateFirstAdministrator(QStringLiteral("admin"), QStringLiteral("secret"), QStringLiteral("Ada"),
                                                      QStringLiteral("Admin")));
        ASSERT_TRUE(database.Logon(QStringLiteral("admin"), QStringLiteral("secret")));
        CCaseRecord draft;
        draft.externalKey = QStringLiteral("K-63");
        CControl name;
        name.SetName(QStringLiteral("Name"));
        name.SetValueText(QStringLiteral("Ann Lee"));
        draft.caseFields << name;
        ASSERT_TRUE(database.CreateCase(draft, caseKey));
        ASSERT_TRUE(database.GetCase(caseKey, before));
        ASSERT_TRUE(database.Logoff());
    }

    QProcess *program = startShown({QStringLiteral("/d=Local"), QStringLiteral("/u=admin"), QStringLiteral("/x:-"),
                                    QStringLiteral("/v=K-63"), QStringLiteral("/dosearchcase")},
                                   "secret\n");
    const Window opened = waitForWindow(QStringLiteral("Ann Lee"), program);
    ASSERT_FALSE(opened.id.isEmpty()) << "the case window did not open:\n" << log().toStdString();
    typeKeys(opened.id, {QStringLiteral("End")});
    display.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral(" Smith")});
    ASSERT_FALSE(waitForWindow(QStringLiteral("Ann Lee.* \\*$"), program).id.isEmpty()) << "the case took no typing";

    ASSERT_TRUE(endsOnOneSignal(program));
    const QStringList files = recoveryFiles();
    ASSERT_EQ(files.size(), 1);
    const QString text = contents(files.first());
    EXPECT_TRUE(text.contains(QStringLiteral("Case %1: Ann Lee, changes not saved:\nExternal ID: K-63 Smith\n").arg(caseKey)))
        << text.toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("The work not saved was written to ") + files.first()));

    CFennixDatabase database;
    ASSERT_TRUE(database.Open(local));
    ASSERT_TRUE(database.Logon(QStringLiteral("admin"), QStringLiteral("secret")));
    CCaseRecord after;
    ASSERT_TRUE(database.GetCase(caseKey, after));
    EXPECT_EQ(after.externalKey, QStringLiteral("K-63")) << "nothing typed reached the database";
    EXPECT_EQ(after.caseFields.GetTitle(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(after.changed, before.changed);
}

} // namespace
