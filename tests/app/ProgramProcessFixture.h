#pragma once

// The program itself, started as separate processes, the way the operator and outside systems start
// it: each test gives the processes a private data, settings and runtime folder; and a virtual X
// display with a window manager, where a test looks at the program's windows as the window system
// reports them and gives it keys and clicks.
#include "platform/IniFile.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Each wait ends as soon as what it waits for has happened; the bound only keeps a hung program from
// holding the test for ever, and stays below the test runner's own limit so that the failure says
// which wait it was. A loaded machine can take tens of seconds to start or end a program.
constexpr int kHangGuardMs = testenv::kHangGuardMs;

class LumaxisProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QDir root(testenv::scratchDir());
        dataDir = root.filePath(QStringLiteral("data"));
        const QString configDir = root.filePath(QStringLiteral("config"));
        const QString runtimeDir = root.filePath(QStringLiteral("run"));
        for (const QString &dir : {dataDir, configDir, runtimeDir})
            ASSERT_TRUE(QDir().mkpath(dir));
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        configFile = dataDir + QStringLiteral("/Config/Config.ini");
        // Extended logging, so that the log shows each step.
        ASSERT_TRUE(platform::IniFile::writeInt(configFile, QStringLiteral("Logging"), QStringLiteral("LogMode"), 2));

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LUMAXIS_DATA_DIR"), dataDir);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    }

    void TearDown() override
    {
        for (const auto &process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kHangGuardMs);
            }
        }
    }

    QProcess *start(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(LUMAXIS_PROGRAM));
        process->setArguments(arguments);
        process->setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty())
            process->setWorkingDirectory(workingDirectory);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        EXPECT_TRUE(process->waitForStarted(kHangGuardMs));
        processes.push_back(std::move(process));
        return processes.back().get();
    }

    QString log() const
    {
        QFile file(dataDir + QStringLiteral("/LogFile.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    ::testing::AssertionResult waitForLog(const QString &text, const QProcess *process)
    {
        const bool seen = QTest::qWaitFor(
            [&] { return log().contains(text) || process->state() == QProcess::NotRunning; }, kHangGuardMs);
        if (seen && log().contains(text))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the log never showed \"" << text.toStdString() << "\":\n"
                                             << log().toStdString();
    }

    int applicationState() const
    {
        return platform::IniFile::readInt(configFile, QStringLiteral("CrashManager"),
                                          QStringLiteral("ApplicationState"), -1);
    }

    // Ends the program the way a service manager does; it closes normally.
    void endCleanly(QProcess *process)
    {
        process->terminate();
        ASSERT_TRUE(process->waitForFinished(kHangGuardMs));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    QString dataDir;
    QString configFile;
    QProcessEnvironment environment;
    QString workingDirectory; // of the processes started next; the test's own when empty
    std::vector<std::unique_ptr<QProcess>> processes;
};

// A virtual X display of an operator's screen, with a window manager (openbox) or none: the window
// system the program is started on, and what the window system shows and reports of its windows.
class VirtualDisplay
{
public:
    ~VirtualDisplay()
    {
        for (QProcess *process : {&m_windowManager, &m_server}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(kHangGuardMs))
                    process->kill();
            }
        }
    }

    // Empty when the display is up, else why it is not.
    QString start(QSize size, bool windowManager)
    {
        for (const char *tool : {"Xvfb", "import", "xdotool", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
        }
        if (windowManager && QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            return QStringLiteral("openbox is not installed");
        // The server picks a free display and says which on its standard output.
        m_server.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!QTest::qWaitFor([&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, kHangGuardMs)
            || !m_server.canReadLine())
            return QStringLiteral("Xvfb did not start");
        m_name = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
        if (windowManager) {
            m_windowManager.setProgram(QStandardPaths::findExecutable(QStringLiteral("openbox")));
            m_windowManager.setArguments({QStringLiteral("--sm-disable")});
            m_windowManager.setProcessEnvironment(environment());
            m_windowManager.setStandardOutputFile(QProcess::nullDevice());
            m_windowManager.setStandardErrorFile(QProcess::nullDevice());
            m_windowManager.start();
            // Managing once it has announced itself on the root window.
            if (!QTest::qWaitFor([&] { return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                                   .contains("window id"); },
                                 kHangGuardMs))
                return QStringLiteral("openbox did not start");
        }
        return {};
    }

    // The environment of a program shown on this display.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const
    {
        base.insert(QStringLiteral("DISPLAY"), m_name);
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        base.remove(QStringLiteral("XAUTHORITY"));
        base.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return base;
    }

    // The whole screen as the window system shows it.
    QImage grab() const
    {
        const QImage picture = QImage::fromData(run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}), "PNG");
        return picture.isNull() ? picture : picture.convertToFormat(QImage::Format_RGB32);
    }

    // The size of the largest shown window whose title holds this, as the window system reports it;
    // empty when there is none.
    QSize windowSize(const QString &titlePart) const
    {
        const QStringList windows = QString::fromLatin1(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                                         QStringLiteral("--name"), titlePart}))
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QSize largest;
        for (const QString &window : windows) {
            const QString shell = QString::fromLatin1(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}));
            const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(shell);
            const QRegularExpressionMatch height = QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(shell);
            if (width.hasMatch() && height.hasMatch()) {
                const QSize size(width.captured(1).toInt(), height.captured(1).toInt());
                if (size.width() * size.height() > largest.width() * largest.height())
                    largest = size;
            }
        }
        return largest;
    }

    // The titles of the shown windows whose title holds this (a regular expression, as xdotool takes
    // it), by window id.
    std::vector<std::pair<QString, QString>> windows(const QString &titlePart) const
    {
        std::vector<std::pair<QString, QString>> found;
        const QStringList ids = QString::fromLatin1(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                                     QStringLiteral("--name"), titlePart}))
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &id : ids)
            found.emplace_back(id, QString::fromUtf8(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id})).trimmed());
        return found;
    }

    // Runs one of the display's tools (xdotool, xprop, import) on the display; its standard output.
    QByteArray run(const QString &tool, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStandardPaths::findExecutable(tool), arguments);
        if (!process.waitForFinished(kHangGuardMs))
            process.kill();
        return process.readAllStandardOutput();
    }

    // ---- What the window manager keeps of the windows (window ids as xdotool gives them), and the
    // operator's hand on the pointer and the keyboard.

    // The largest shown window whose title holds this; empty when there is none.
    QString largestWindow(const QString &titlePart) const
    {
        QString largest;
        qint64 area = 0;
        for (const auto &[id, title] : windows(titlePart)) {
            const QRect rect = geometry(id);
            if (qint64(rect.width()) * rect.height() > area) {
                area = qint64(rect.width()) * rect.height();
                largest = id;
            }
        }
        return largest;
    }
    // Where the window's own area lies on the screen (without the frame the window manager draws),
    // as xwininfo gives it (xdotool counts the frame's offset twice).
    QRect geometry(const QString &window) const
    {
        const QString info = QString::fromLatin1(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}));
        const auto value = [&](const char *label) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^\\s*%1:\\s*(-?\\d+)$").arg(QLatin1String(label)), QRegularExpression::MultilineOption)
                    .match(info);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        const int width = value("Width"), height = value("Height");
        return width > 0 && height > 0 ? QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), width, height) : QRect();
    }
    // The window with its frame: title bar and borders.
    QRect frameGeometry(const QString &window) const
    {
        const QStringList extents = numbers(property(window, "_NET_FRAME_EXTENTS")); // left, right, top, bottom
        const QRect inner = geometry(window);
        if (extents.size() != 4 || inner.isEmpty())
            return inner;
        return inner.adjusted(-extents[0].toInt(), -extents[2].toInt(), extents[1].toInt(), extents[3].toInt());
    }
    // The managed windows from the bottom of the stack to its top.
    QStringList stacking() const { return numbers(property({}, "_NET_CLIENT_LIST_STACKING")); }
    // The window that has the keyboard; empty for none.
    QString activeWindow() const
    {
        const QStringList active = numbers(property({}, "_NET_ACTIVE_WINDOW"));
        return active.isEmpty() || active.first() == QLatin1String("0") ? QString() : active.first();
    }
    // The window this one belongs to (it is transient for it); empty for none.
    QString owner(const QString &window) const
    {
        const QStringList owners = numbers(property(window, "WM_TRANSIENT_FOR"));
        return owners.isEmpty() ? QString() : owners.first();
    }
    // Whether the window lies above the other in the stack.
    bool isAbove(const QString &window, const QString &other) const
    {
        const QStringList stack = stacking();
        return stack.contains(window) && stack.contains(other) && stack.indexOf(window) > stack.indexOf(other);
    }

    // A click of the left button at a point of the screen.
    void click(QPoint at) const
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                        QStringLiteral("click"), QStringLiteral("1")});
    }
    // Keys as xdotool names them: "Return", "alt+x".
    void key(const QString &keys) const { run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }
    // Gives the window the keyboard through the window manager, as a click on its title does.
    void activate(const QString &window) const
    {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    }

private:
    // A property of the window (of the screen's root for an empty window) as xprop prints it.
    QString property(const QString &window, const char *name) const
    {
        const QStringList where = window.isEmpty() ? QStringList{QStringLiteral("-root")} : QStringList{QStringLiteral("-id"), window};
        return QString::fromLatin1(run(QStringLiteral("xprop"), where + QStringList{QString::fromLatin1(name)}));
    }
    // The numbers xprop prints after "=" or "#" ("NAME(WINDOW): window id # 0x1e00003, 0x1c0000a"),
    // in decimal as xdotool gives window ids.
    static QStringList numbers(const QString &printed)
    {
        QStringList values;
        const qsizetype at = std::max(printed.indexOf(QLatin1Char('#')), printed.indexOf(QLatin1Char('=')));
        if (at < 0)
            return values;
        for (const QString &part : printed.mid(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qulonglong value = part.trimmed().toULongLong(&ok, 0);
            if (ok)
                values << QString::number(value);
        }
        return values;
    }

    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
};

// Where the picture shows an image of one colour, and around it the image view's black, as far as it
// reaches across the image's middle.
struct ShownImage
{
    QRect image;
    QRect view;
};
inline ShownImage findShownImage(const QImage &picture, QColor colour)
{
    ShownImage shown;
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if ((line[x] | 0xFF000000) == wanted)
                shown.image |= QRect(x, y, 1, 1);
        }
    }
    if (shown.image.isEmpty())
        return shown;
    const QPoint middle = shown.image.center();
    const auto black = [&](int x, int y) {
        return picture.rect().contains(x, y) && (picture.pixel(x, y) & 0xFFFFFF) == 0;
    };
    int left = shown.image.left();
    while (black(left - 1, middle.y()))
        --left;
    int right = shown.image.right();
    while (black(right + 1, middle.y()))
        ++right;
    int top = shown.image.top();
    while (black(middle.x(), top - 1))
        --top;
    int bottom = shown.image.bottom();
    while (black(middle.x(), bottom + 1))
        ++bottom;
    shown.view = QRect(QPoint(left, top), QPoint(right, bottom));
    return shown;
}

} // namespace
