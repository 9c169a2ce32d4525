#include "ChildProcess.h"

#include "libs/devices/SimulatedSample.h"
#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

// The password hash's cost in the tests: their logons and stored passwords are many, and what they prove
// does not depend on the count (the derivation itself is checked against the published vectors). The
// program defines no such symbol, and so hashes at the full cost (tests/app checks its binary).
extern "C" {
extern const int lumaxis_test_password_hash_iterations;
const int lumaxis_test_password_hash_iterations = 1000;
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

    // The simulated microscope's specimen is made of 512-pixel tiles: the same kind of image at a
    // fraction of the cost, since every test that starts the program's devices has one made. Four
    // tiles, each laid in one of eight orientations chosen per place, so that no field of view repeats
    // a short way off (a montage would match it there).
    simulatedsample::setMaker([](int side, unsigned seed) {
        constexpr int tile = 512;
        if (side <= tile)
            return simulatedsample::make(side, seed);
        cv::Mat tiles[4];
        for (unsigned i = 0; i < 4; ++i)
            tiles[i] = simulatedsample::make(tile, seed + i);
        const int count = (side + tile - 1) / tile;
        cv::Mat laid(count * tile, count * tile, tiles[0].type());
        for (int row = 0; row < count; ++row) {
            for (int column = 0; column < count; ++column) {
                const unsigned hash = (unsigned(row) * 73856093u) ^ (unsigned(column) * 19349663u) ^ (seed * 83492791u);
                const unsigned orientation = (hash / 4) % 8;
                cv::Mat piece = orientation & 4 ? cv::Mat(tiles[hash % 4].t()) : tiles[hash % 4];
                cv::Mat place = laid(cv::Rect(column * tile, row * tile, tile, tile));
                if (orientation & 3)
                    cv::flip(piece, place, int(orientation & 3) - 2); // -1 both, 0 vertical, 1 horizontal
                else
                    piece.copyTo(place);
            }
        }
        return cv::Mat(laid, cv::Rect(0, 0, side, side)).clone();
    });

    // A test's child process does its role instead of running tests.
    if (const int exitCode = childprocess::runIfChild(argc, argv); exitCode >= 0)
        return exitCode;

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders({data, config, cache}));
    return RUN_ALL_TESTS();
}
