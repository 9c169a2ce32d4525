/*
 * Resolves the folders and files a test works with from the environment, the build's test-data
 * path and temporary folders.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace testenv {
namespace {

std::vector<std::unique_ptr<QTemporaryDir>> &scratchDirs()
{
    // Built on first use; it owns the folders, and their destructors remove them when the statics
    // are destroyed at process end.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    return dirs;
}

} // namespace

QString dataDir()
{
    return qEnvironmentVariable("LUMAXIS_DATA_DIR");
}

QString configDir()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

QString fixture(const QString &relativePath)
{
    return QDir(QStringLiteral(LUMAXIS_TEST_DATA)).filePath(relativePath);
}

QString scratchDir()
{
    auto dir = std::make_unique<QTemporaryDir>();
    const QString path = dir->path();
    scratchDirs().push_back(std::move(dir));
    return path;
}

QString scratchFile(const QString &name)
{
    return QDir(scratchDir()).filePath(name);
}

} // namespace testenv
