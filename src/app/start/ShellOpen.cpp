#include "app/start/ShellOpen.h"

#include <QDesktopServices>

namespace {

std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> installed;
    return installed;
}

} // namespace

bool ShellOpen(const QUrl &url)
{
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

void SetShellOpenHandler(std::function<bool(const QUrl &)> newHandler)
{
    handler() = std::move(newHandler);
}
