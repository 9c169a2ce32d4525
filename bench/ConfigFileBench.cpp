// Reading and writing values of a large Config.ini (8 MB by default) the way a start and an end of
// the program do: a few hundred reads of single values, then as many writes of mostly unchanged
// values. Compared with parsing the whole file for each value, as every call once did.
//
// Goal: the reads within 0.05x of parsing the file for each value (both warmed up, in turns, best
// of each); the writes' time is printed.
//
//   configfilebench [--mb N] [--values N]

#include "BenchGoal.h"

#include "libs/util/ConfigFile.h"
#include "platform/IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The sections a start reads, then one large section of other entries up to the size.
QByteArray largeConfig(qint64 bytes, int values)
{
    QByteArray text;
    for (int section = 0; section < 40; ++section) {
        text += "[Section" + QByteArray::number(section) + "]\n";
        for (int i = section; i < values; i += 40)
            text += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    }
    text += "[History]\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "Entry" + QByteArray::number(i) + "=C:\\Images\\Samples\\Polished\\specimen-" + QByteArray::number(i) + ".tif\n";
    return text;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    int megabytes = 8;
    int values = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0)
            megabytes = std::stoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--values") == 0)
            values = std::stoi(argv[i + 1]);
    }
    QTemporaryDir dir;
    qputenv("LUMAXIS_DATA_DIR", dir.path().toUtf8());
    QDir().mkpath(dir.path() + QStringLiteral("/Config"));
    {
        QFile file(GetConfigFilePath());
        file.open(QIODevice::WriteOnly);
        file.write(largeConfig(qint64(megabytes) << 20, values));
    }
    const auto section = [](int i) { return QStringLiteral("Section%1").arg(i % 40); };
    const auto key = [](int i) { return QStringLiteral("Key%1").arg(i); };

    // Every call parsing the whole file, as before, against the reads as they are; in turns.
    long long sum = 0;
    const benchgoal::Times readTimes = benchgoal::compare(
        2,
        [&] {
            for (int i = 0; i < values; ++i)
                sum += GetIntFromConfigFile(section(i), key(i), 0);
        },
        [&] {
            for (int i = 0; i < values; ++i) {
                platform::IniFile file;
                file.load(GetConfigFilePath());
                sum += file.intValue(section(i), key(i), 0);
            }
        },
        1);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < values; ++i)
        WriteIntToConfigFile(section(i), key(i), i + (i % 50 == 0 ? 1 : 0)); // one in fifty changed
    const double writes = seconds(timer);

    std::printf("Config.ini of %d MB, %d values (checksum %lld)\n", megabytes, values, sum);
    benchgoal::report(QStringLiteral("%1 reads of single values, %2 MB Config.ini").arg(values).arg(megabytes).toStdString(),
                      readTimes, "parsing the file for each value", 0.05);
    std::printf("writes, 1 in 50 changed:           %8.3f s\n", writes);
    return 0;
}
