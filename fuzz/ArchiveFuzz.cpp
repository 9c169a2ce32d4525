// Feeds arbitrary bytes to the archive reader as a stored object of any registered class (every
// class the program can store is linked in). Any crash, sanitizer report or leak is a finding, and
// so is a record that reads but does not read back the same once written again.
//
// With LUMAXIS_FUZZ_WRITE_SEEDS=<folder> it writes one record of each registered class there
// (made from a default object) and exits: scripts/fuzz starts from those.

#include "FuzzSeeds.h"
#include "platform/Archive.h"
#include "platform/ClassRegistry.h"
#include "platform/Serializable.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The record of an object as writeObject stores it; empty when it cannot be stored.
QByteArray store(const platform::Serializable *object)
{
    QByteArray bytes;
    if (!platform::writeArchiveBytes(&bytes, [&](platform::Archive &archive) { archive.writeObject(object); }))
        return {};
    return bytes;
}

bool load(const QByteArray &bytes, std::unique_ptr<platform::Serializable> &object, QString *error)
{
    return platform::readArchiveBytes(
        bytes, [&](platform::Archive &archive) { object.reset(archive.readObject()); }, error);
}

void writeSeeds(const QString &folder)
{
    int written = 0;
    for (const platform::ClassInfo *info : platform::ClassRegistry::all()) {
        if (!info->create)
            continue;
        const std::unique_ptr<platform::Serializable> object = info->create();
        const QByteArray bytes = store(object.get());
        // A class that cannot be stored by itself gives no seed.
        if (bytes.isEmpty())
            continue;
        fuzzseeds::save(folder, QString::fromLatin1(info->name) + QStringLiteral(".record"), bytes);
        ++written;
    }
    std::printf("%d seed records written to %s\n", written, qPrintable(folder));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Settings the classes read or write go to folders of their own, never the user's.
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("LUMAXIS_DATA_DIR", QDir(home.path()).filePath(QStringLiteral("data")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "archivefuzz";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);

    fuzzseeds::writeIfAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    std::unique_ptr<platform::Serializable> object;
    if (!load(bytes, object, &error)) {
        if (error.isEmpty() || object)
            std::abort(); // a refusal must say why and give nothing
        return 0;
    }
    if (!object)
        return 0; // the null object
    // What was read must store, and the stored record must read back to the same record.
    const QByteArray once = store(object.get());
    std::unique_ptr<platform::Serializable> again;
    if (once.isEmpty() || !load(once, again, &error) || !again || store(again.get()) != once)
        std::abort();
    return 0;
}
