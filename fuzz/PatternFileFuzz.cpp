// Feeds arbitrary bytes to the reader of the stage pattern file ("PatternFile.pat"). Any crash or
// sanitizer report is a finding, and so is a list read that the program cannot save and read back
// as the same list, or a pattern whose grid a run over its positions could not walk. With
// LUMAXIS_FUZZ_WRITE_SEEDS=<folder> it writes pattern files of the program's own writer as seeds.

#include "FuzzSeeds.h"
#include "platform/Archive.h"
#include "routine/editor/PatternObject.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

QByteArray bytesOf(const CPatternObjectList &list)
{
    QByteArray bytes;
    platform::Archive archive(&bytes);
    list.store(archive);
    return bytes;
}

void writeSeeds(const QString &folder)
{
    const auto pattern = [](const QString &name, int across, int down, double x, double y, const QString &unit) {
        auto made = std::make_unique<CPatternObject>();
        made->m_strName = name;
        made->m_nFieldsAcross = across;
        made->m_nFieldsDown = down;
        made->m_nDistanceMode = 1;
        made->m_dDistanceX = x;
        made->m_dDistanceY = y;
        made->m_strDistanceUnit = unit;
        return made;
    };
    CPatternObjectList empty;
    fuzzseeds::save(folder, QStringLiteral("empty.pat"), bytesOf(empty));
    CPatternObjectList one;
    one.AddTail(std::make_unique<CPatternObject>());
    fuzzseeds::save(folder, QStringLiteral("default.pat"), bytesOf(one));
    CPatternObjectList several;
    several.AddTail(pattern(QStringLiteral("Grid 4x3"), 4, 3, 0.5, 0.25, QStringLiteral("mm")));
    several.AddTail(pattern(QString::fromUtf8("Stahl \xc3\xa4 100"), 100, 100, 2.5, 1.0, QStringLiteral("thou")));
    several.AddTail(pattern(QStringLiteral("Line"), 10, 1, 0.025, 0.0, QStringLiteral("mm")));
    fuzzseeds::save(folder, QStringLiteral("several.pat"), bytesOf(several));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzseeds::writeIfAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CPatternObjectList list;
    if (!platform::readArchiveBytes(bytes, [&list](platform::Archive &archive) { list.serialize(archive); }))
        return 0;

    for (int i = 0; i < list.GetCount(); ++i) {
        const CPatternObject &pattern = *list.GetAt(i);
        const int positions = pattern.GetPositionCount();
        if (pattern.m_nFieldsAcross < 1 || pattern.m_nFieldsDown < 1 || positions < 1)
            std::abort();
        const int last = positions - 1;
        if (pattern.GetRowOfPosition(last) < 0 || pattern.GetColumnOfPosition(last) < 0
            || pattern.GetColumnOfPosition(last) >= pattern.m_nFieldsAcross)
            std::abort();
    }

    // What was read is saved and read back as the same list.
    const QByteArray written = bytesOf(list);
    CPatternObjectList again;
    if (!platform::readArchiveBytes(written, [&again](platform::Archive &archive) { again.serialize(archive); }))
        std::abort();
    if (again.GetCount() != list.GetCount() || bytesOf(again) != written)
        std::abort();
    return 0;
}
