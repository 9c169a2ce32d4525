// The seed mode every harness with writers of its own shares: LUMAXIS_FUZZ_WRITE_SEEDS=<folder> makes
// the harness write files of the program's own writers there and exit, for scripts/fuzz to start from.
// A seed that cannot be written ends the run with a failure, so that a seeding step never passes in
// silence with fewer seeds.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzzseeds {

inline void save(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "cannot write the seed %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Called first in LLVMFuzzerInitialize, after what the writers need is set up.
template <typename Write> void writeIfAsked(Write write)
{
    const QByteArray folder = qgetenv("LUMAXIS_FUZZ_WRITE_SEEDS");
    if (folder.isEmpty())
        return;
    const QString path = QString::fromLocal8Bit(folder);
    if (!QDir().mkpath(path)) {
        std::fprintf(stderr, "cannot make the seed folder %s\n", qPrintable(path));
        std::exit(1);
    }
    write(path);
    std::exit(0);
}

} // namespace fuzzseeds
