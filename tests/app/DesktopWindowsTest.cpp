// The program on an operator's desktop: a virtual display with a window manager (openbox), which
// decides what lies above what, which window has the keyboard and where a window opens. The tests
// drive the program with clicks and keys as the operator does, and read its windows as the window
// system reports them (ProgramProcessFixture.h).
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/FennixDatabase.h"
#include "platform/Archive.h"
#include "platform/IniFile.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/editor/RoutineFile.h"
#include "routine/editor/RoutineMultifieldSetup.h"

#include "ProgramProcessFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>

namespace {

const QColor kSubject(23, 171, 149);

class ProgramOnADesktop : public LumaxisProcess
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LumaxisProcess::SetUp());
        const QString missing = display.start(QSize(1600, 1000), true);
        if (!missing.isEmpty())
            GTEST_SKIP() << "no virtual display with a window manager: " << missing.toStdString();
        environment = display.environment(environment);
        imagePath = QDir(testenv::scratchDir()).filePath(QStringLiteral("subject.png"));
        QImage pixels(800, 600, QImage::Format_RGB32);
        pixels.fill(kSubject);
        ASSERT_TRUE(pixels.save(imagePath));
    }

    // The operator's settings in the program's profile, before it starts.
    void setProfileValue(const QString &key, const QVariant &value)
    {
        QSettings profile(environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Dravkin/Lumaxis.ini"),
                          QSettings::IniFormat);
        profile.setValue(key, value);
    }
    QString profileValue(const QString &key) const
    {
        return QSettings(environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Dravkin/Lumaxis.ini"),
                         QSettings::IniFormat)
            .value(key)
            .toString();
    }

    // Starts the program with the image among its arguments and waits until its main window shows
    // the image and the screen stays as it is: then the main window and the image's place are known.
    QProcess *startShowingTheImage(QStringList arguments)
    {
        arguments << imagePath;
        QProcess *program = start(arguments);
        waitForTheImageToStay(program);
        mainWindow = display.largestWindow(QStringLiteral("Lumaxis -"));
        EXPECT_FALSE(mainWindow.isEmpty()) << "the window system knows no main window";
        return program;
    }

    // Waits until the main window shows the image, nothing covers its middle and the screen stays as
    // it is: then the image's place is known (until panes open or close).
    void waitForTheImageToStay(const QProcess *program)
    {
        ShownImage last;
        int unchanged = 0;
        const bool steady = QTest::qWaitFor(
            [&] {
                const QImage screen = display.grab();
                const ShownImage now = findShownImage(screen, kSubject);
                // (the start's splash may still cover the image's middle, where the tests click)
                const bool middleShown = !now.image.isEmpty() && screen.pixel(now.image.center()) == QColor(kSubject).rgb();
                unchanged = middleShown && now.image == last.image && now.view == last.view ? unchanged + 1 : 0;
                last = now;
                return unchanged >= 2 || program->state() == QProcess::NotRunning;
            },
            kHangGuardMs);
        EXPECT_TRUE(steady && program->state() == QProcess::Running) << "the image never showed, or never stayed";
        shown = last;
    }

    // The first shown window whose title matches (a regular expression, as xdotool takes it) and is
    // none of those known already; empty when none came before the program ended.
    QString waitForNewWindow(const QString &title, const QStringList &known, const QProcess *program)
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const auto &[id, name] : display.windows(title)) {
                    if (!known.contains(id))
                        found = id;
                }
                return !found.isEmpty() || program->state() == QProcess::NotRunning;
            },
            kHangGuardMs);
        return found;
    }

    // A bar-code reader's scan: the code's characters and a carriage return (the Return key), typed
    // as fast as a reader types them, in one go.
    void scan(const QString &code) const
    {
        display.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                                code + QLatin1Char('\r')});
    }

    // The titles of the shown windows, for a failure's message.
    std::string shownWindows() const
    {
        QStringList titles;
        for (const auto &[id, title] : display.windows(QStringLiteral(".")))
            titles << QStringLiteral("%1 \"%2\"").arg(id, title);
        return titles.join(QStringLiteral(", ")).toStdString();
    }

    // A point of the shown image outside the rectangle (a window over it), a little inside its edge.
    QPoint imagePointOutside(const QRect &covered) const
    {
        const QRect inside = shown.image.adjusted(20, 20, -20, -20);
        for (const QPoint &point : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight(), inside.center()}) {
            if (!covered.contains(point))
                return point;
        }
        ADD_FAILURE() << "the window covers the whole image";
        return inside.center();
    }

    VirtualDisplay display; // started before the program, ends after it
    QString imagePath;
    ShownImage shown;
    QString mainWindow;
};

// A routine file of these steps, each configured.
QString writeRoutine(const QString &name, std::vector<std::unique_ptr<CCmdObject>> steps)
{
    std::vector<CCmdObject *> list;
    for (auto &step : steps) {
        step->SetConfigured();
        list.push_back(step.get());
    }
    const QString path = QDir(testenv::scratchDir()).filePath(name);
    QString error;
    EXPECT_TRUE(platform::writeArchiveFileAtomically(
        path,
        [&](platform::Archive &archive) {
            routinefile::Write(archive, QStringLiteral("desktop-test"), QStringList(), list, CRoutineMultifieldSetup());
        },
        &error))
        << error.toStdString();
    return path;
}

} // namespace

// A routine waits on the operator at an "Interactive measure" step and at a modeless message box:
// each step's box (Continue script / Stop script) belongs to the main window and stays above it
// while the operator clicks the image to measure, so the box is there to answer when he is done.
TEST_F(ProgramOnADesktop, AStepsBoxStaysAboveTheMainWindowWhileTheOperatorClicksTheImage)
{
    std::vector<std::unique_ptr<CCmdObject>> steps;
    auto measure = std::make_unique<CCmdInteractiveMeasure>();
    measure->m_values.instruction = QStringLiteral("Measure the scratch");
    steps.push_back(std::move(measure));
    auto pause = std::make_unique<CCmdPause2>();
    pause->SetText(QStringLiteral("Look at the length"));
    steps.push_back(std::move(pause));
    const QString routine = writeRoutine(QStringLiteral("wait for the operator.script"), std::move(steps));

    QProcess *program = startShowingTheImage({routine});
    ASSERT_FALSE(mainWindow.isEmpty());
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), program));
    // Run, from the routine editor's Execution menu.
    display.activate(mainWindow);
    display.key(QStringLiteral("alt+x"));
    display.key(QStringLiteral("Return"));

    QStringList boxes;
    for (const char *step : {"the interactive measurement", "the message box"}) {
        SCOPED_TRACE(step);
        const QString box = waitForNewWindow(QStringLiteral("^Message box$"), boxes, program);
        ASSERT_FALSE(box.isEmpty()) << "the step's box never showed";
        boxes << box;
        EXPECT_EQ(display.owner(box).toStdString(), mainWindow.toStdString()) << "the box belongs to the main window";
        EXPECT_TRUE(display.isAbove(box, mainWindow));

        // The operator clicks the image where the box leaves it free: the main window comes to the
        // front with the keyboard, and the box stays above it.
        display.click(imagePointOutside(display.frameGeometry(box)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return display.activeWindow() == mainWindow; }, kHangGuardMs))
            << "the click gave the main window the keyboard";
        EXPECT_TRUE(display.isAbove(box, mainWindow)) << "the box went behind the main window";

        // "Continue script", the box's default button.
        display.activate(box);
        display.key(QStringLiteral("Return"));
    }
    ASSERT_TRUE(waitForLog(QStringLiteral("Routine finished."), program));
    endCleanly(program);
}

namespace {

constexpr const char *kLabPassword = "lab-secret";

// The lab's case database "Lab" with its administrator, configured for the program; bar codes go to
// the case field "Name".
void prepareLabWithBarCodes(const QString &configFile, const QString &databaseFile)
{
    CDatabaseConnection connection;
    connection.m_strName = QStringLiteral("Lab");
    connection.m_strFile = databaseFile;
    CFennixDatabase database;
    ASSERT_TRUE(database.Open(connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
    ASSERT_TRUE(database.CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kLabPassword),
                                                  QStringLiteral("Ada"), QStringLiteral("Admin")));
    const QString section = QStringLiteral("DatabaseConnections");
    ASSERT_TRUE(platform::IniFile::writeInt(configFile, section, QStringLiteral("Count"), 1));
    ASSERT_TRUE(platform::IniFile::writeString(configFile, section, QStringLiteral("Name1"), QStringLiteral("Lab")));
    ASSERT_TRUE(platform::IniFile::writeString(configFile, section, QStringLiteral("Driver1"), QStringLiteral("QSQLITE")));
    ASSERT_TRUE(platform::IniFile::writeString(configFile, section, QStringLiteral("File1"), databaseFile));
}

// The values of the field "Name" of the database's cases, in the order they were made.
QStringList caseNames(const QString &databaseFile)
{
    CDatabaseConnection connection;
    connection.m_strName = QStringLiteral("Lab");
    connection.m_strFile = databaseFile;
    CFennixDatabase database;
    QStringList names;
    if (!database.Open(connection) || !database.Logon(QStringLiteral("admin"), QString::fromLatin1(kLabPassword)))
        return {QStringLiteral("(the database cannot be read)")};
    for (int key = 1; key <= 10; ++key) {
        CCaseRecord record;
        if (!database.GetCase(key, record))
            continue;
        for (const CControl &field : std::as_const(record.caseFields))
            if (field.GetName() == QLatin1String("Name"))
                names << field.GetValueText();
    }
    return names;
}

} // namespace

// A bar-code reader types its code and a carriage return into the image view. Each scan makes its
// case, whose window opens above the main window, over the image view, and leaves the keyboard with
// the image view, where the next scan arrives; so two scans make two cases. Closing the program
// while logged on keeps the database as the one the next start offers.
TEST_F(ProgramOnADesktop, EachScanMakesItsCaseOverTheImageAndTheNextScanStillReachesTheView)
{
    const QString databaseFile = QDir(testenv::scratchDir()).filePath(QStringLiteral("lab.sqlite"));
    ASSERT_NO_FATAL_FAILURE(prepareLabWithBarCodes(configFile, databaseFile));
    setProfileValue(QStringLiteral("BarCodeSettings/UseBarCodeScanner"), 1);
    setProfileValue(QStringLiteral("BarCodeSettings/FieldName"), QStringLiteral("Name"));
    environment.insert(QStringLiteral("LUMAXIS_PASSWORD"), QString::fromLatin1(kLabPassword));

    QProcess *program = startShowingTheImage({QStringLiteral("/d=Lab"), QStringLiteral("/u=admin")});
    ASSERT_FALSE(mainWindow.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !display.windows(QStringLiteral("Lumaxis - Lab/")).empty(); }, kHangGuardMs))
        << "the program did not log on";
    // The log-on opens the database's pane beside the image: its place is known once that is done.
    waitForTheImageToStay(program);
    const QRect view = shown.view;
    display.activate(mainWindow);
    display.click(shown.image.center()); // the keyboard to the image view

    scan(QStringLiteral("1234"));
    const QString first = waitForNewWindow(QStringLiteral("^Case 1"), {}, program);
    ASSERT_FALSE(first.isEmpty()) << "the first scan made no case; shown: " << shownWindows() << "\n" << log().toStdString();
    EXPECT_TRUE(display.isAbove(first, mainWindow)) << "the case window shows above the main window";
    const QRect firstPlace = display.frameGeometry(first);
    EXPECT_TRUE(view.contains(firstPlace)) << "the case window opens over the image view ("
                                           << view.x() << ", " << view.y() << ", " << view.width() << " x " << view.height()
                                           << "), not at " << firstPlace.x() << ", " << firstPlace.y();

    // The second scan: once its case window shows, or once it was typed into the first one instead.
    scan(QStringLiteral("5678"));
    QString second;
    QString firstTitle;
    (void)QTest::qWaitFor(
        [&] {
            for (const auto &[id, title] : display.windows(QStringLiteral("^Case "))) {
                if (id == first)
                    firstTitle = title;
                else
                    second = id;
            }
            return !second.isEmpty() || firstTitle.endsWith(QLatin1String(" *")) || program->state() == QProcess::NotRunning;
        },
        kHangGuardMs);
    EXPECT_FALSE(firstTitle.endsWith(QLatin1String(" *"))) << firstTitle.toStdString() << ": the scan was typed into it";
    ASSERT_FALSE(second.isEmpty()) << "the second scan made no case";
    EXPECT_EQ(display.activeWindow(), mainWindow) << "the keyboard stays with the main window";
    EXPECT_TRUE(display.isAbove(second, mainWindow));
    EXPECT_TRUE(view.contains(display.frameGeometry(second)));

    // The operator closes the program with its window's close box (Alt+F4).
    display.activate(mainWindow);
    display.key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(program->waitForFinished(kHangGuardMs));
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(caseNames(databaseFile), (QStringList{QStringLiteral("1234"), QStringLiteral("5678")}));
    EXPECT_EQ(profileValue(QStringLiteral("Database/DefaultDatabase")), QStringLiteral("Lab"))
        << "the next start offers the database the operator was logged on to";
}

namespace {

// The caption as a title bar shows it whole: the columns of the title bar strip, between a quarter and
// three quarters of its width, that differ from its plain background (the column a quarter in).
QImage captionPixels(const QImage &titleBar)
{
    const int plain = titleBar.width() / 4;
    const auto differs = [&](int x) {
        for (int y = 0; y < titleBar.height(); ++y) {
            const QColor a = titleBar.pixelColor(x, y), b = titleBar.pixelColor(plain, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60)
                return true;
        }
        return false;
    };
    int left = -1, right = -1;
    for (int x = plain; x < titleBar.width() * 3 / 4; ++x) {
        if (differs(x)) {
            left = left < 0 ? x : left;
            right = x;
        }
    }
    return left < 0 ? QImage() : titleBar.copy(left, 0, right - left + 1, titleBar.height());
}

// Whether the picture holds the part, pixel for pixel but for the small differences of smoothing.
bool showsPart(const QImage &picture, const QImage &part)
{
    for (int x = 0; x + part.width() <= picture.width(); ++x) {
        bool same = true;
        for (int px = 0; px < part.width() && same; ++px) {
            for (int y = 0; y < part.height() && same; ++y) {
                const QColor a = picture.pixelColor(x + px, y), b = part.pixelColor(px, y);
                same = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 60;
            }
        }
        if (same)
            return true;
    }
    return false;
}

} // namespace

// The intensity threshold dialog (Bitplanes > Threshold (Intensity)...) is as wide as its caption:
// its title bar shows "Threshold intensity" as the window manager draws it in a title bar wide
// enough (a window of the X tools with the same caption), not with its middle cut out.
TEST_F(ProgramOnADesktop, TheIntensityThresholdDialogShowsItsCaptionWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
        GTEST_SKIP() << "xmessage is not installed";
    const QString caption = QStringLiteral("Threshold intensity");
    QProcess *program = startShowingTheImage({});
    ASSERT_FALSE(mainWindow.isEmpty());
    display.activate(mainWindow);
    display.key(QStringLiteral("alt+b"));
    display.key(QStringLiteral("i"));
    const QString dialog = waitForNewWindow(QStringLiteral("^%1$").arg(caption), {}, program);
    ASSERT_FALSE(dialog.isEmpty()) << "the dialog never showed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.activeWindow() == dialog; }, kHangGuardMs));
    const auto titleBar = [&](const QString &window) {
        const QRect frame = display.frameGeometry(window), inner = display.geometry(window);
        return display.grab().copy(QRect(frame.left(), frame.top(), frame.width(), inner.top() - frame.top()));
    };
    const QImage shownTitle = titleBar(dialog);
    ASSERT_FALSE(shownTitle.isNull());

    // The same caption in a wide window, which has the keyboard as the dialog had.
    QProcess reference;
    reference.setProcessEnvironment(display.environment());
    reference.setStandardOutputFile(QProcess::nullDevice());
    reference.setStandardErrorFile(QProcess::nullDevice());
    reference.start(QStandardPaths::findExecutable(QStringLiteral("xmessage")),
                    {QStringLiteral("-title"), caption, QStringLiteral("-geometry"), QStringLiteral("700x80+20+20"), QStringLiteral("reference")});
    const QString wide = waitForNewWindow(QStringLiteral("^%1$").arg(caption), {dialog}, program);
    ASSERT_FALSE(wide.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.activeWindow() == wide; }, kHangGuardMs));
    const QImage whole = captionPixels(titleBar(wide));
    reference.kill();
    reference.waitForFinished(kHangGuardMs);
    ASSERT_FALSE(whole.isNull()) << "the reference shows no caption";
    ASSERT_EQ(whole.height(), shownTitle.height());
    EXPECT_TRUE(showsPart(shownTitle, whole)) << "the dialog's title bar (" << shownTitle.width() << " pixels) cuts its caption ("
                                          << whole.width() << " pixels)";

    display.activate(dialog);
    display.key(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.windows(QStringLiteral("^%1$").arg(caption)).empty(); }, kHangGuardMs));
    endCleanly(program);
}
