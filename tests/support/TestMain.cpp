#include "ChildProcess.h"

#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// The password hash's cost in the tests: their logons and stored passwords are many, and what they prove
// does not depend on the count (the derivation itself is checked against the published vectors). The
// program defines no such symbol, and so hashes at the full cost (tests/app checks its binary).
extern "C" {
extern const int lumaxis_test_password_hash_iterations;
const int lumaxis_test_password_hash_iterations = 1000;
}

// Saves and the case database do not wait for the disk in the tests: a test cannot tell (only a power
// cut can), and on a busy shared disk the waits made up most of many tests' time. The program waits
// (tests/app checks its binary).
extern "C" {
extern const int lumaxis_test_without_disk_sync;
const int lumaxis_test_without_disk_sync = 1;
}

namespace {

// Each test starts from empty data and settings folders, also when one process runs many tests.
class FreshFolders : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshFolders(QStringList folders)
        : m_folders(std::move(folders))
    {
    }
    void OnTestStart(const ::testing::TestInfo &) override
    {
        for (const QString &folder : m_folders) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        // The shared profile reads its now missing file again instead of keeping what it held.
        platform::ProfileStore::instance().sync();
    }

private:
    QStringList m_folders;
};

} // namespace

// Sets up an isolated environment before Qt reads it: offscreen windows, a private data folder and a
// private settings folder for this process, removed again when the tests end.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    const QString data = QDir(root.path()).filePath(QStringLiteral("data"));
    const QString config = QDir(root.path()).filePath(QStringLiteral("config"));
    const QString cache = QDir(root.path()).filePath(QStringLiteral("cache"));
    QDir().mkpath(data);
    QDir().mkpath(config);
    QDir().mkpath(cache);
    qputenv("LUMAXIS_DATA_DIR", data.toUtf8());
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir(root.path()).filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dravkin"));
    QApplication::setApplicationName(QStringLiteral("Lumaxis"));

    // A test's child process does its role instead of running tests.
    if (const int exitCode = childprocess::runIfChild(argc, argv); exitCode >= 0)
        return exitCode;

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders({data, config, cache}));
    return RUN_ALL_TESTS();
}
