// Feeds arbitrary bytes to the two INI readers: Config.ini's (platform::IniFile) and the per-user
// profile's (platform::ProfileStore). Any crash or sanitizer report is a finding, and so is a file
// that does not read the same once written again, or a value the profile cannot write and read back.

#include "platform/IniFile.h"
#include "platform/ProfileStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace {

using platform::IniFile;
using platform::ProfileStore;

// Everything a reader of the file sees: each section's keys and values, in order.
std::vector<std::pair<QString, QString>> contents(const IniFile &file)
{
    std::vector<std::pair<QString, QString>> seen;
    for (const QString &section : file.sections())
        for (const QString &key : file.keys(section))
            seen.emplace_back(section + QLatin1Char('\n') + key, file.value(section, key));
    return seen;
}

void configFile(const QByteArray &bytes)
{
    IniFile file = IniFile::fromBytes(bytes);
    const auto before = contents(file);
    if (contents(IniFile::fromBytes(file.toBytes())) != before)
        std::abort(); // writing must keep every entry as it reads

    // A value the file takes reads back as written (blanks at the ends and one pair of quotes
    // around the whole value are the format's own and go).
    const QStringList parts = QString::fromUtf8(bytes.left(256)).split(QLatin1Char('|'));
    if (parts.size() >= 3) {
        const QString value = parts[2];
        if (file.setValue(parts[0], parts[1], value)) {
            IniFile reread = IniFile::fromBytes(file.toBytes());
            QString expected = value.trimmed();
            if (expected.size() >= 2 && expected.front() == expected.back()
                && (expected.front() == QLatin1Char('"') || expected.front() == QLatin1Char('\'')))
                expected = expected.mid(1, expected.size() - 2);
            if (reread.value(parts[0].trimmed(), parts[1].trimmed(), QStringLiteral("<missing>")) != expected)
                std::abort();
        }
    }
}

void profile(const QByteArray &bytes)
{
    // Whatever the file holds, what the store makes of it writes and reads back the same.
    const auto read = ProfileStore::parse(bytes);
    std::map<QString, QVariant> values;
    for (const auto &[path, value] : read)
        values[path] = value;
    const std::vector<std::pair<QString, QVariant>> list(values.begin(), values.end());
    const auto again = ProfileStore::parse(ProfileStore::serialize(list));
    const std::map<QString, QVariant> reread(again.begin(), again.end());
    for (const auto &[path, value] : values) {
        const auto found = reread.find(path);
        if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/'))
            || path.contains(QStringLiteral("//")))
            continue; // names with empty parts are not the store's (it never writes them)
        if (found == reread.end() || found->second.toString() != value.toString()
            || found->second.typeId() != value.typeId())
            std::abort();
    }

    // Any text and any bytes, as values the program writes, come back exactly.
    const QString text = QString::fromUtf8(bytes);
    const std::vector<std::pair<QString, QVariant>> written{
        {QStringLiteral("Section/Text"), text}, {QStringLiteral("Section/Bytes"), bytes}, {QStringLiteral("Root"), text}};
    const auto back = ProfileStore::parse(ProfileStore::serialize(written));
    const std::map<QString, QVariant> got(back.begin(), back.end());
    if (got.size() != written.size())
        std::abort();
    for (const auto &[path, value] : written) {
        const auto found = got.find(path);
        if (found == got.end() || found->second != value)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    configFile(bytes);
    profile(bytes);
    return 0;
}
