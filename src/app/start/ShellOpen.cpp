/*
 * Opens a URL through the desktop, or through an installed handler that replaces the desktop
 * entirely. Only after a failed open is the desktop asked for a default program, to tell NoProgram
 * from Failed.
 */
#include "app/start/ShellOpen.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>

namespace {

std::function<ShellOpenResult(const QUrl &)> &handler()
{
    static std::function<ShellOpenResult(const QUrl &)> installed;
    return installed;
}

// Whether the desktop names a default program for the file's type (xdg-mime; without it there is
// nothing to name one).
bool hasDefaultProgram(const QUrl &url)
{
    // File types are looked up for local files only, so other URLs that do not open are reported
    // as Failed.
    if (!url.isLocalFile())
        return true;
    const QString type = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    // This blocks for up to five seconds; a missing xdg-mime, a timeout or an error exit counts as
    // no default program.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

ShellOpenResult ShellOpenFile(const QUrl &url)
{
    if (handler())
        return handler()(url);
    if (QDesktopServices::openUrl(url))
        return ShellOpenResult::Opened;
    return hasDefaultProgram(url) ? ShellOpenResult::Failed : ShellOpenResult::NoProgram;
}

bool ShellOpen(const QUrl &url)
{
    return ShellOpenFile(url) == ShellOpenResult::Opened;
}

void SetShellOpenHandler(std::function<bool(const QUrl &)> newHandler)
{
    // Wrapping an empty function would install a handler that throws when called, instead of
    // restoring the desktop.
    if (!newHandler) {
        handler() = {};
        return;
    }
    handler() = [newHandler = std::move(newHandler)](const QUrl &url) {
        return newHandler(url) ? ShellOpenResult::Opened : ShellOpenResult::Failed;
    };
}

void SetShellOpenResultHandler(std::function<ShellOpenResult(const QUrl &)> newHandler)
{
    handler() = std::move(newHandler);
}
