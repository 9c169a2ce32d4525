#include "app/start/CrashManager.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/IniFile.h"
#include "platform/ProfileStore.h"

#include "FileBytes.h"
#include "ProgramProcessFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

// The program itself, started as separate processes, the way the operator and outside systems start
// it (ProgramProcessFixture.h).
namespace {

TEST_F(LumaxisProcess, ASecondStartHandsItsArgumentsToTheFirstAndEnds)
{
    QProcess *first = start({QStringLiteral("/tName=First")});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    EXPECT_EQ(applicationState(), 2);

    QProcess *second = start({QStringLiteral("/tName=Ann Lee"), QStringLiteral("/x=Pa55word"),
                              QStringLiteral("/readonly"), QStringLiteral("/nosuchswitch"),
                              QStringLiteral("/hidesearchcase")});
    ASSERT_TRUE(second->waitForFinished(kHangGuardMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    ASSERT_TRUE(waitForLog(QStringLiteral("Processing start parameter '/hidesearchcase"), first));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Processing start parameter '/tName=Ann Lee |")));
    EXPECT_TRUE(text.contains(QStringLiteral("Processing start parameter '/x |")));
    EXPECT_TRUE(text.contains(QStringLiteral("Processing start parameter '/nosuchswitch |")));
    EXPECT_FALSE(text.contains(QStringLiteral("Pa55word"))) << "passwords are never logged";
    EXPECT_EQ(text.count(QStringLiteral("Application started!")), 1) << "the second start leaves the log alone";
    EXPECT_EQ(applicationState(), 2) << "and the running program's state";
    EXPECT_EQ(first->state(), QProcess::Running);

    endCleanly(first);
    EXPECT_TRUE(log().contains(QStringLiteral("Application shutdown OK!")));
    EXPECT_EQ(applicationState(), 0);
}

// An image handed over to the running program is not opened (the hand-over starts a new subject with
// a blank view): the log says which and why, where the operator's status bar says it too.
TEST_F(LumaxisProcess, AnImageHandedOverIsLoggedWithWhyItWasNotOpened)
{
    const QString image = QDir(testenv::scratchDir()).filePath(QStringLiteral("handed.png"));
    {
        QImage pixels(16, 12, QImage::Format_RGB32);
        pixels.fill(Qt::gray);
        ASSERT_TRUE(pixels.save(image));
    }
    QProcess *first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    QProcess *second = start({image});
    ASSERT_TRUE(second->waitForFinished(kHangGuardMs));
    EXPECT_EQ(second->exitCode(), 0);
    // The default log mode writes failures: the line is there whatever the operator chose.
    ASSERT_TRUE(waitForLog(QStringLiteral("Image handed over and not opened: %1 (a hand-over starts a new subject "
                                          "with a blank view)")
                               .arg(image),
                           first));
    endCleanly(first);
}

// Another user of the machine who makes the folder of the single-instance channel first cannot keep
// the program from starting: it runs on its own and says so in the log.
TEST_F(LumaxisProcess, AChannelFolderTakenByAnotherUserDoesNotStopTheStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    const QString cache = testenv::scratchDir();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    const QString taken = cache + QStringLiteral("/lumaxis");
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);

    QProcess *first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    EXPECT_TRUE(log().contains(QStringLiteral("single-instance channel could not be opened"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("owned by another user"))) << log().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    endCleanly(first);
}

// What the program's windows show, as the minimal platform saves it: with QT_DEBUG_BACKINGSTORE set,
// each flush of a window to the screen is saved whole as "output0000.png", "output0001.png", ... in the
// program's working folder. The main window is the largest of the windows.
class ScreenPictures
{
public:
    explicit ScreenPictures(QString folder)
        : m_folder(std::move(folder))
    {
    }

    // The settings that make a program started with them save its pictures here.
    void prepare(QProcessEnvironment &environment) const
    {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
        environment.insert(QStringLiteral("QT_DEBUG_BACKINGSTORE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("default.debug=false"));
    }
    QString folder() const { return m_folder; }

    // Every picture so far, in the order they were saved.
    QStringList all() const
    {
        return QDir(m_folder).entryList({QStringLiteral("output*.png")}, QDir::Files, QDir::Name);
    }
    // The main window's pictures from the index'th on that can be read (the last may be half written).
    std::vector<QImage> mainWindow(qsizetype from = 0) const
    {
        const QStringList names = all();
        std::vector<std::pair<qsizetype, QSize>> sizes;
        qsizetype largest = 0;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QSize size = QImageReader(QDir(m_folder).filePath(names[i])).size();
            sizes.emplace_back(i, size);
            largest = std::max<qsizetype>(largest, qsizetype(size.width()) * size.height());
        }
        std::vector<QImage> pictures;
        for (const auto &[index, size] : sizes) {
            if (index < from || qsizetype(size.width()) * size.height() != largest)
                continue;
            QFile file(QDir(m_folder).filePath(names[index]));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // One still being written lacks the closing chunk yet.
            const QByteArray bytes = file.readAll();
            if (!bytes.endsWith(QByteArray::fromHex("0000000049454e44ae426082")))
                continue;
            const QImage picture = QImage::fromData(bytes, "PNG");
            if (!picture.isNull())
                pictures.push_back(picture.convertToFormat(QImage::Format_RGB32));
        }
        return pictures;
    }

private:
    QString m_folder;
};

// How many pixels of the picture have the colour: an image of that colour in the view shows as many.
qsizetype pixelsOf(const QImage &picture, QColor colour)
{
    qsizetype count = 0;
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            count += (line[x] | 0xFF000000) == wanted;
    }
    return count;
}

// The operator starts the program again without arguments (its icon, a menu) while it shows a frozen
// image: the running program comes to the front, says so in its log and leaves its image on the screen
// (its database, measurements and bitplanes with it). Only an outside system's start with arguments
// begins a new subject.
TEST_F(LumaxisProcess, ASecondStartWithoutArgumentsLeavesTheRunningProgramsImageOnTheScreen)
{
    const QDir scratch(testenv::scratchDir());
    const QColor subject(23, 171, 149);
    const QString image = scratch.filePath(QStringLiteral("subject.png"));
    {
        QImage pixels(800, 600, QImage::Format_RGB32);
        pixels.fill(subject);
        ASSERT_TRUE(pixels.save(image));
    }
    // Even at a zoom of a tenth the view shows thousands of its pixels; nothing else has its colour.
    constexpr qsizetype kShown = 1000;
    const ScreenPictures screen(scratch.filePath(QStringLiteral("screen")));
    ASSERT_TRUE(QDir().mkpath(screen.folder()));
    screen.prepare(environment);
    workingDirectory = screen.folder();
    QProcess *first = start({image});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    // The image opens once the microscope has started.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<QImage> pictures = screen.mainWindow();
            return !pictures.empty() && pixelsOf(pictures.back(), subject) >= kShown;
        },
        kHangGuardMs))
        << "the start image never showed";
    const qsizetype before = screen.all().size();

    workingDirectory = scratch.filePath(QStringLiteral("second"));
    ASSERT_TRUE(QDir().mkpath(workingDirectory));
    QProcess *second = start({});
    ASSERT_TRUE(second->waitForFinished(kHangGuardMs));
    EXPECT_EQ(second->exitCode(), 0);

    // The running program has taken the start once it says so, or once its screen changed.
    const QString broughtForward =
        QStringLiteral("A start without arguments brought the running program to the front and changed nothing.");
    const auto screenChanged = [&] {
        for (const QImage &picture : screen.mainWindow(before)) {
            if (pixelsOf(picture, subject) < kShown)
                return true;
        }
        return false;
    };
    (void)QTest::qWaitFor([&] { return log().contains(broughtForward) || screenChanged(); }, kHangGuardMs);
    EXPECT_TRUE(log().contains(broughtForward)) << log().toStdString();
    EXPECT_FALSE(screenChanged()) << "the image left the screen";
    const std::vector<QImage> pictures = screen.mainWindow();
    ASSERT_FALSE(pictures.empty());
    EXPECT_GE(pixelsOf(pictures.back(), subject), kShown) << "the screen shows the image";
    EXPECT_EQ(first->state(), QProcess::Running);
    endCleanly(first);
}

// Start, close, start, from fresh settings, on a display of 1600 x 1000 with a window manager and
// with none: at each start the image view has at least half of the main window's width and most of
// its height (the window's size as the window system reports it; the view's as the screen shows it,
// the black around the image), and the image given on the command line is shown whole, as large as
// the view allows. The second start is the one that restores the layout the first one saved.
TEST_F(LumaxisProcess, EachStartOnADisplayLeavesTheImageItsRoom)
{
    const QColor subject(23, 171, 149);
    const QSize subjectSize(800, 600);
    const QString image = QDir(testenv::scratchDir()).filePath(QStringLiteral("subject.png"));
    {
        QImage pixels(subjectSize, QImage::Format_RGB32);
        pixels.fill(subject);
        ASSERT_TRUE(pixels.save(image));
    }
    for (const bool windowManager : {true, false}) {
        SCOPED_TRACE(windowManager ? "with a window manager" : "without a window manager");
        VirtualDisplay display;
        const QString missing = display.start(QSize(1600, 1000), windowManager);
        if (!missing.isEmpty())
            GTEST_SKIP() << "no virtual display: " << missing.toStdString();
        const QProcessEnvironment fresh = environment;
        const QString settings = QDir(testenv::scratchDir()).filePath(windowManager ? QStringLiteral("managed") : QStringLiteral("bare"));
        ASSERT_TRUE(QDir().mkpath(settings + QStringLiteral("/config")));
        ASSERT_TRUE(QDir().mkpath(settings + QStringLiteral("/data")));
        environment = display.environment(fresh);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings + QStringLiteral("/config"));
        environment.insert(QStringLiteral("LUMAXIS_DATA_DIR"), settings + QStringLiteral("/data"));

        for (const int run : {1, 2}) {
            SCOPED_TRACE(run == 1 ? "first start" : "second start");
            QProcess *program = start({image});
            // The image opens once the microscope has started; the screen is measured once it stays
            // as it is over three pictures.
            ShownImage shown;
            QSize window;
            int unchanged = 0;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const ShownImage now = findShownImage(display.grab(), subject);
                    const QSize windowNow = display.windowSize(QStringLiteral("Lumaxis -"));
                    const bool same = !now.image.isEmpty() && now.image == shown.image && now.view == shown.view && windowNow == window;
                    unchanged = same ? unchanged + 1 : 0;
                    shown = now;
                    window = windowNow;
                    return unchanged >= 2 || program->state() == QProcess::NotRunning;
                },
                kHangGuardMs))
                << "the start image never showed, or never stayed";
            ASSERT_EQ(program->state(), QProcess::Running);
            ASSERT_FALSE(window.isEmpty()) << "the window system knows no main window";
            SCOPED_TRACE(QStringLiteral("window %1 x %2, image view %3 x %4, image %5 x %6")
                             .arg(window.width()).arg(window.height()).arg(shown.view.width()).arg(shown.view.height())
                             .arg(shown.image.width()).arg(shown.image.height()).toStdString());
            EXPECT_GE(2 * shown.view.width(), window.width()) << "half the window's width";
            EXPECT_GE(10 * shown.view.height(), 6 * window.height()) << "most of its height";
            const double fitted = std::min(double(shown.view.width()) / subjectSize.width(),
                                           double(shown.view.height()) / subjectSize.height());
            EXPECT_NEAR(shown.image.width(), fitted * subjectSize.width(), 2.0) << "the whole image, as large as the view allows";
            EXPECT_NEAR(shown.image.height(), fitted * subjectSize.height(), 2.0);
            endCleanly(program); // as the operator closes it: the layout is saved for the next start
        }
        environment = fresh;
    }
}

// A password given on the command line anyway is gone from the list of processes once the program
// runs (its own /proc/<pid>/cmdline), the other arguments stay, and the log says once, without the
// password, which forms keep it out of sight.
TEST_F(LumaxisProcess, APasswordOnTheCommandLineIsHiddenFromTheProcessList)
{
    QProcess *first = start({QStringLiteral("/u=anna"), QStringLiteral("/x=Pa55word"), QStringLiteral("/hidesearchcase")});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(first->processId()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray commandLine = file.readAll();
    EXPECT_FALSE(commandLine.contains("Pa55word")) << commandLine.toStdString();
    const QList<QByteArray> shown = commandLine.split('\0');
    EXPECT_TRUE(shown.contains("/u=anna"));
    EXPECT_TRUE(shown.contains("/x="));
    EXPECT_TRUE(shown.contains("/hidesearchcase"));

    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Processing start parameter '/x |"))) << "the program has the password";
    EXPECT_EQ(text.count(QStringLiteral("on standard input with /x:- or in the environment variable LUMAXIS_PASSWORD")), 1)
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Pa55word")));
    endCleanly(first);
}

// A password given on standard input never shows in the list of processes, nor in the log.
TEST_F(LumaxisProcess, APasswordOnStandardInputIsHandedOverUnseen)
{
    QProcess *first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    QProcess *second = start({QStringLiteral("/u=anna"), QStringLiteral("/x:-"), QStringLiteral("/hidesearchcase")});
    second->write("Pa55word\n");
    const QByteArray commandLine = [&] {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(second->processId()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_TRUE(second->waitForFinished(kHangGuardMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(commandLine.contains("Pa55word"));
    ASSERT_TRUE(waitForLog(QStringLiteral("Processing start parameter '/hidesearchcase"), first));
    EXPECT_TRUE(log().contains(QStringLiteral("Processing start parameter '/x |")));
    EXPECT_FALSE(log().contains(QStringLiteral("Pa55word")));
    endCleanly(first);
}

TEST_F(LumaxisProcess, AKilledRunIsDetectedAtTheNextStartAndItsLogKept)
{
    QProcess *first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    first->kill();
    ASSERT_TRUE(first->waitForFinished(kHangGuardMs));
    EXPECT_EQ(applicationState(), 2) << "a killed run records no clean end";

    QProcess *next = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Log information above these two lines are from the previous session..."), next));
    const QString text = log();
    const qsizetype previousRun = text.indexOf(QStringLiteral("Application initiated successfully!"));
    const qsizetype detected = text.indexOf(QStringLiteral("Detected that application terminated unexpectedly (When running)"));
    ASSERT_GE(previousRun, 0) << "the previous run's lines are kept";
    ASSERT_GT(detected, previousRun);

    const QStringList copies = QDir(dataDir).entryList({QStringLiteral("CrashLogFile.txt_*.txt")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile copy(QDir(dataDir).filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QString copied = QString::fromUtf8(copy.readAll());
    EXPECT_TRUE(copied.contains(QStringLiteral("Application initiated successfully!")));
    EXPECT_FALSE(copied.contains(QStringLiteral("Detected that application terminated unexpectedly")));

    // The next start now asks whether to open the log folder; ending it answers No and it ends normally.
    endCleanly(next);
    EXPECT_TRUE(log().contains(QStringLiteral("Application shutdown OK!")));
    EXPECT_EQ(applicationState(), 0);
}

// The program's symbols as `nm -C` prints them: "address type name" (a weak reference unresolved
// has no address: "w name").
QStringList programSymbols()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral(LUMAXIS_PROGRAM)});
    EXPECT_TRUE(nm.waitForFinished(kHangGuardMs));
    EXPECT_EQ(nm.exitCode(), 0);
    return QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'));
}

QString symbolEntry(const QStringList &symbols, const QString &name)
{
    for (const QString &line : symbols) {
        if (line.endsWith(QLatin1Char(' ') + name))
            return line;
    }
    return QString();
}

} // namespace

// The tests hash passwords at a cost of their own, through a symbol that only the test programs
// define (tests/support/TestMain.cpp). The program must not have it: there it is a weak reference left
// unresolved, so every hash it makes has the full count.
TEST(LumaxisProgram, HashesPasswordsAtTheFullCost)
{
    const QStringList symbols = programSymbols();
    ASSERT_FALSE(symbolEntry(symbols, QStringLiteral("passwordhash::hash(QString const&)")).isEmpty()) << "the program hashes";
    const QString cost = symbolEntry(symbols, QStringLiteral("lumaxis_test_password_hash_iterations"));
    ASSERT_FALSE(cost.isEmpty()) << "the hash looks for the tests' cost";
    EXPECT_EQ(cost.trimmed(), QStringLiteral("w lumaxis_test_password_hash_iterations")) << "and finds none";
}

namespace {

// What a program preloaded with SyncWatch reported: each save renamed into place from its temporary
// (".<name>.XXXXXX.saving"; a local socket, say, is renamed into place too, but holds nothing to keep),
// how often, and the faults of the order of syncs and renames.
struct WatchedSaves
{
    QMap<QString, int> saves; // by the target, as the system resolves it
    QStringList faults; // one line a file and fault, however often it was saved
    int syncs = 0;
};

// Paths as the system resolves them (the scratch folder may lie behind a link).
QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    return QDir(QFileInfo(info.absolutePath()).canonicalFilePath()).filePath(info.fileName());
}

// Each file must be synced before it is renamed into place, and its folder right after, before
// anything else is renamed; else a power cut can take the new file, the old one, or the rename.
WatchedSaves watchedSaves(const QString &syncLog)
{
    WatchedSaves watched;
    QFile file(syncLog);
    if (!file.open(QIODevice::ReadOnly))
        return watched;
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression saveTemporary(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}\\.saving$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("sync ")))
            ++watched.syncs;
        if (!lines[i].startsWith(QLatin1String("rename ")))
            continue;
        const QStringList paths = lines[i].mid(7).split(QLatin1Char('\t'));
        if (paths.size() != 2) {
            watched.faults << QStringLiteral("a rename line without two paths: ") + lines[i];
            continue;
        }
        if (!saveTemporary.match(QFileInfo(paths[0]).fileName()).hasMatch())
            continue;
        const QString target = resolvedPath(paths[1]);
        ++watched.saves[target];
        const auto fault = [&](const char *what) {
            const QString line = target + QStringLiteral(": ") + QLatin1String(what);
            if (!watched.faults.contains(line))
                watched.faults << line;
        };
        if (!lines.mid(0, i).contains(QStringLiteral("sync ") + resolvedPath(paths[0])))
            fault("the new file is not synced before it is renamed");
        QString next;
        for (qsizetype j = i + 1; j < lines.size() && next.isEmpty(); ++j) {
            if (lines[j].startsWith(QLatin1String("rename ")))
                break;
            if (lines[j].startsWith(QLatin1String("sync ")))
                next = lines[j].mid(5);
        }
        if (next != QFileInfo(target).absolutePath())
            fault("its folder is not synced after the rename (before anything else is renamed)");
    }
    return watched;
}

} // namespace

// The tests' saves and case databases do not wait for the disk (tests/support defines the setting that
// skips the syncs); the program's always do. Watched in a program linked as lumaxis is, without the
// tests' support: it saves an image and a routine through the main window's commands and its
// settings as it ends, with a library preloaded that records every sync and rename.
TEST(LumaxisProgram, EverySaveIsOnTheDisk)
{
    const QDir root(testenv::scratchDir());
    const QString saves = root.filePath(QStringLiteral("saves"));
    const QString data = root.filePath(QStringLiteral("data"));
    const QString config = root.filePath(QStringLiteral("config"));
    const QString runtime = root.filePath(QStringLiteral("run"));
    for (const QString &dir : {saves, data, config, runtime})
        ASSERT_TRUE(QDir().mkpath(dir));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString watched = root.filePath(QStringLiteral("syncs.txt"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LUMAXIS_DATA_DIR"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMAXIS_SYNC_WATCH));
    environment.insert(QStringLiteral("LUMAXIS_SYNC_LOG"), watched);
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    probe.start(QStringLiteral(LUMAXIS_SAVE_PROBE), {saves});
    ASSERT_TRUE(probe.waitForFinished(kHangGuardMs));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0) << "the probe could not save (its reasons are above)";

    ASSERT_TRUE(QFileInfo::exists(watched)) << "nothing was synced or renamed";
    const WatchedSaves result = watchedSaves(watched);
    EXPECT_TRUE(result.faults.isEmpty()) << result.faults.join(QLatin1Char('\n')).toStdString();
    // An image, a routine and the settings of both stores were saved.
    const QStringList saved = result.saves.keys();
    for (const QString &path : {QDir(saves).filePath(QStringLiteral("frozen.tif")),
                                QDir(saves).filePath(QStringLiteral("grains.script")),
                                data + QStringLiteral("/Config/Config.ini"),
                                config + QStringLiteral("/Dravkin/Lumaxis.ini")})
        EXPECT_TRUE(saved.contains(resolvedPath(path))) << path.toStdString() << " saved among:\n"
                                                        << saved.join(QLatin1Char('\n')).toStdString();
}

// A start and a close of the program write the profile in batches: the start, the main window's close
// and the end each save it once at most, and only when something changed (before, each value was a
// save of its own, with two syncs: a start and close made about a hundred synced writes of the profile,
// a first one 101 saves, one after it 52). Config.ini's state changes are saves of their own. Every save
// is still synced before its rename, and its folder after it.
TEST_F(LumaxisProcess, AStartAndACloseSaveTheProfileOncePerBatch)
{
    const QString watched = QDir(testenv::scratchDir()).filePath(QStringLiteral("syncs.txt"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMAXIS_SYNC_WATCH));
    environment.insert(QStringLiteral("LUMAXIS_SYNC_LOG"), watched);
    const QString profileFolder = environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Dravkin");
    for (const char *run : {"the first start and close", "the next start and close"}) {
        SCOPED_TRACE(run);
        QFile::remove(watched);
        QFile::remove(dataDir + QStringLiteral("/LogFile.txt"));
        QProcess *program = start({});
        ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), program));
        endCleanly(program);
        const WatchedSaves result = watchedSaves(watched);
        const QString profile = resolvedPath(profileFolder + QStringLiteral("/Lumaxis.ini"));
        EXPECT_TRUE(result.faults.isEmpty()) << result.faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_GE(result.saves.value(profile), 1) << "the profile was saved";
        EXPECT_LE(result.saves.value(profile), 3) << "syncs of the whole run: " << result.syncs;
    }
}

namespace {

// An ordinary user for the saves of the program, which root would make whatever the folders' modes:
// the tests' own user when they run as one, else made-up ids (the system needs no names for them)
// that the program takes on as it starts.
struct OrdinaryUser
{
    bool madeUp = false;
    uid_t uid = 0;
    gid_t gid = 0;
    gid_t lab = 0; // a further group of the user's
    bool hasLab = false;
    uid_t colleague = 0; // another user (made-up ids only)

    static OrdinaryUser make()
    {
        OrdinaryUser user;
        if (::geteuid() == 0) {
            user.madeUp = true;
            user.uid = user.gid = 47111;
            user.lab = 47112;
            user.hasLab = true;
            user.colleague = 47113;
            return user;
        }
        user.uid = ::geteuid();
        user.gid = ::getegid();
        std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
        const int count = ::getgroups(int(groups.size()), groups.data());
        for (int i = 0; i < count && !user.hasLab; ++i) {
            user.lab = groups[std::size_t(i)];
            user.hasLab = user.lab != user.gid;
        }
        return user;
    }

    // Gives a path the test made to an owner and group (an ordinary user can give only its groups).
    bool own(const QString &path, uid_t owner, gid_t group, mode_t mode) const
    {
        const QByteArray name = QFile::encodeName(path);
        return ::lchown(name.constData(), madeUp ? owner : uid_t(-1), group) == 0 && ::chmod(name.constData(), mode) == 0;
    }

    // Runs the process as this user.
    void apply(QProcess &process) const
    {
        if (!madeUp)
            return;
        const uid_t u = uid;
        const gid_t g = gid;
        const gid_t further = lab;
        process.setChildProcessModifier([u, g, further] {
            const gid_t groups[] = {further};
            if (::setgroups(1, groups) != 0 || ::setgid(g) != 0 || ::setuid(u) != 0)
                ::_exit(126);
        });
    }
};

ino_t inodeOf(const QString &path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// The program itself, or, when a made-up user cannot reach it where it was built, a copy it can reach.
QString programReachableBy(const OrdinaryUser &user, const QString &program, const QString &scratch)
{
    if (!user.madeUp)
        return program;
    bool reachable = (QFileInfo(program).permissions() & (QFileDevice::ExeOther | QFileDevice::ReadOther))
                     == (QFileDevice::ExeOther | QFileDevice::ReadOther);
    for (QString folder = QFileInfo(program).absolutePath(); reachable && folder != QLatin1String("/");
         folder = QFileInfo(folder).absolutePath())
        reachable = QFileInfo(folder).permissions() & QFileDevice::ExeOther;
    if (reachable)
        return program;
    const QString copy = QDir(scratch).filePath(QFileInfo(program).fileName());
    QFile::copy(program, copy);
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    return copy;
}

} // namespace

// An operator who is an ordinary user saves an image and a routine from the program (File > Save image,
// the routine editor's Save As) into the folders of a shared laboratory:
// - a folder the user may write but not read (0333): the files are replaced; the folder cannot be
//   opened for its sync, which the log says, and the save is done;
// - a read-only folder with writable files: they are saved in place, and the log says that a crash
//   during such a save could lose the old file;
// - another user's sticky shared folder (1777) with that user's writable files: saved in place,
//   and still that user's;
// - a shared folder of the group "lab" with its files, rw-rw-r--: replaced, still the lab's.
TEST(LumaxisProgram, AnOrdinaryUserSavesIntoSharedAndProtectedFolders)
{
    const OrdinaryUser user = OrdinaryUser::make();
    const QDir root(testenv::scratchDir());
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const auto made = [&](const QString &name) {
        const QString path = root.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_TRUE(user.own(path, user.uid, user.gid, 0755)) << name.toStdString();
        return path;
    };
    const QString home = made(QStringLiteral("home"));
    const QString data = made(QStringLiteral("data"));
    const QString config = made(QStringLiteral("config"));
    const QString runtime = made(QStringLiteral("run"));
    const QString staging = made(QStringLiteral("tmp"));
    ASSERT_TRUE(user.own(runtime, user.uid, user.gid, 0700));
    const QString configFile = made(QStringLiteral("data/Config")) + QStringLiteral("/Config.ini");
    ASSERT_TRUE(platform::IniFile::writeInt(configFile, QStringLiteral("Logging"), QStringLiteral("LogMode"), 2));
    ASSERT_TRUE(user.own(configFile, user.uid, user.gid, 0644));

    struct Folder
    {
        const char *name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool filesThere; // frozen.tif and grains.script exist, of the folder's owner and group
        mode_t fileMode;
        const char *logged; // what the log says of each file, or nothing
    };
    std::vector<Folder> folders{
        {"write-only", user.uid, user.gid, 0333, false, 0, "its folder could not be synced"},
        {"read-only", user.uid, user.gid, 0555, true, 0644, "saved in place"},
    };
    if (user.madeUp)
        folders.push_back({"sticky", user.colleague, user.colleague, 01777, true, 0666, "saved in place"});
    if (user.hasLab)
        folders.push_back({"lab", user.colleague, user.lab, 0775, true, 0664, nullptr});
    QStringList targets;
    std::map<QString, ino_t> inodes;
    for (const Folder &folder : folders) {
        const QString path = root.filePath(QLatin1String(folder.name));
        ASSERT_TRUE(QDir().mkpath(path));
        for (const char *name : {"frozen.tif", "grains.script"}) {
            const QString file = QDir(path).filePath(QLatin1String(name));
            if (!folder.filesThere)
                continue;
            ASSERT_TRUE(testenv::writeBytes(file, "what was there"));
            ASSERT_TRUE(user.own(file, folder.owner, folder.group, folder.fileMode));
            inodes[file] = inodeOf(file);
        }
        ASSERT_TRUE(user.own(path, folder.owner, folder.group, folder.mode)) << folder.name;
        targets << path;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("LUMAXIS_DATA_DIR"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("TMPDIR"), staging);
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    user.apply(probe);
    probe.start(programReachableBy(user, QStringLiteral(LUMAXIS_SAVE_PROBE), root.path()), targets);
    ASSERT_TRUE(probe.waitForFinished(kHangGuardMs));
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << "the probe could not save (its reasons are above)";

    QFile logFile(data + QStringLiteral("/LogFile.txt"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    for (const Folder &folder : folders) {
        SCOPED_TRACE(folder.name);
        const QString path = root.filePath(QLatin1String(folder.name));
        for (const char *name : {"frozen.tif", "grains.script"}) {
            SCOPED_TRACE(name);
            const QString file = QDir(path).filePath(QLatin1String(name));
            const QFileInfo info(file);
            ASSERT_TRUE(info.isFile());
            EXPECT_NE(testenv::readBytes(file), QByteArray("what was there"));
            EXPECT_GT(info.size(), 100);
            const bool inPlace = folder.logged && QLatin1String(folder.logged) == QLatin1String("saved in place");
            if (folder.filesThere) {
                EXPECT_EQ(inodeOf(file) == inodes[file], inPlace) << "saved in place, or replaced";
                EXPECT_EQ(info.groupId(), folder.group);
                struct stat status{};
                ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
                EXPECT_EQ(int(status.st_mode & 07777), int(folder.fileMode)) << "the mode stays";
                if (inPlace) {
                    EXPECT_EQ(info.ownerId(), folder.owner);
                }
            }
            const QString logged = folder.logged ? QLatin1String(folder.logged) : QStringLiteral("saved in place");
            bool saysSo = false;
            for (const QString &line : log.split(QLatin1Char('\n')))
                saysSo = saysSo || (line.contains(QDir::toNativeSeparators(file)) && line.contains(logged));
            EXPECT_EQ(saysSo, folder.logged != nullptr) << log.toStdString();
        }
    }
    CImageInfo image;
    QString error;
    EXPECT_TRUE(image.LoadImage(root.filePath(QStringLiteral("read-only/frozen.tif")), &error))
        << "an image the program opens again: " << error.toStdString();
    EXPECT_FALSE(image.IsEmpty());
    EXPECT_EQ(QDir(staging).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "no temporary stays";
    for (const Folder &folder : folders)
        ::chmod(QFile::encodeName(root.filePath(QLatin1String(folder.name))).constData(), 0755);
}

// A save killed shortly before the program ended leaves its temporary beside the file. The next start
// removes such temporaries from the folders the program saves into that it knows then (its data and
// Config folders, the profile's, the temporary folder, and the folders of the files the profile
// remembers), however shortly before the start they were left; a temporary another save still holds,
// one changed since the start, a file of another name and a folder the program does not know are left
// alone (a save there removes it a minute later).
TEST_F(LumaxisProcess, TheNextStartRemovesWhatKilledSavesLeft)
{
    const QDir root(testenv::scratchDir());
    const QString images = root.filePath(QStringLiteral("images"));
    const QString routines = root.filePath(QStringLiteral("routines"));
    const QString unknown = root.filePath(QStringLiteral("unknown"));
    const QString staging = root.filePath(QStringLiteral("tmp"));
    const QString profileFolder = environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Dravkin");
    for (const QString &folder : {images, routines, unknown, staging, profileFolder})
        ASSERT_TRUE(QDir().mkpath(folder));
    environment.insert(QStringLiteral("TMPDIR"), staging);
    {
        platform::ProfileStore profile(profileFolder + QStringLiteral("/Lumaxis.ini"));
        ASSERT_TRUE(profile.writeString(QStringLiteral("LastUsedFiles"), QStringLiteral("ImageFile"),
                                        images + QStringLiteral("/frozen.tif")));
        ASSERT_TRUE(profile.writeString(QStringLiteral("Recent Routine Files"), QStringLiteral("File1"),
                                        routines + QStringLiteral("/grains.script")));
    }
    // Left ten seconds before the start: a save's own sweep would wait for the minute to pass.
    const auto leave = [](const QString &path, int secondsAgo) {
        EXPECT_TRUE(testenv::writeBytes(path, "half a save"));
        const time_t then = std::time(nullptr) - secondsAgo;
        const utimbuf times{then, then};
        EXPECT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    };
    const QStringList killed{
        dataDir + QStringLiteral("/.PatternFile.pat.Ab12Cd.saving"),
        dataDir + QStringLiteral("/Config/.Config.ini.Ef34Gh.saving"),
        profileFolder + QStringLiteral("/.Lumaxis.ini.Ij56Kl.saving"),
        images + QStringLiteral("/.frozen.tif.Mn78Op.saving"),
        routines + QStringLiteral("/.grains.script.Qr90St.saving"),
        staging + QStringLiteral("/.frozen.tif.Uv12Wx.saving"),
    };
    for (const QString &path : killed)
        leave(path, 10);
    const QString held = images + QStringLiteral("/.other.tif.Yz34Ab.saving");
    const QString otherName = images + QStringLiteral("/.frozen.tif.saving");
    const QString elsewhere = unknown + QStringLiteral("/.frozen.tif.Cd56Ef.saving");
    for (const QString &path : {held, otherName, elsewhere})
        leave(path, 3600);
    const int lock = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    QProcess *program = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), program));
    for (const QString &path : killed)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : {held, otherName, elsewhere})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("temporary file(s) of saves that were interrupted from %1").arg(images)))
        << log().toStdString();
    endCleanly(program);
    ::close(lock);
}
