// Feeds arbitrary bytes to the converter of foreign routines (".rtn"), as a damaged or hostile file
// would. Converting must end in steps or a failure, never a crash, a read outside the data or a runaway
// allocation; a failure keeps no steps; the steps converted have parameter texts and write to a
// routine file that reads back as the same steps. With LUMAXIS_FUZZ_WRITE_SEEDS=<folder> it writes
// files of both layouts with a record of every known code there to start from, and exits.

#include "../tests/routine/support/HalvornWriter.h"
#include "FuzzSeeds.h"
#include "FuzzStepShell.h"
#include "platform/Archive.h"
#include "routine/commands/CmdObject.h"
#include "routine/editor/ConvertHalvornRoutine.h"
#include "routine/editor/RoutineFile.h"

#include <QByteArray>

#include <cstdlib>

namespace {

QByteArray writtenRoutine(const std::vector<std::unique_ptr<CCmdObject>> &steps, const QStringList &names)
{
    std::vector<CCmdObject *> pointers;
    for (const auto &step : steps)
        pointers.push_back(step.get());
    QByteArray bytes;
    platform::Archive archive(&bytes);
    routinefile::Write(archive, QStringLiteral("fuzz"), names, pointers, CRoutineMultifieldSetup());
    return bytes;
}

void writeSeeds(const QString &folder)
{
    const auto save = [&folder](const QString &name, const QByteArray &bytes) { fuzzseeds::save(folder, name, bytes); };
    std::vector<halvorntest::Record> every = halvorntest::everyCodeRecords();
    every.push_back(halvorntest::sampleRecord(5002));
    save(QStringLiteral("every-code-1001.rtn"), halvorntest::oldFile(every, {"Ferrite", "", "Pores"}));
    every.pop_back();
    for (int version : {2001, 3001, 4001})
        save(QStringLiteral("every-code-%1.rtn").arg(version),
             halvorntest::newFile(every, version, {"Ferrite", "", "Pores"}, {1, 2, 300, 200}));
    save(QStringLiteral("empty-3001.rtn"), halvorntest::newFile({}));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzshell::install();
    fuzzseeds::writeIfAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CConvertHalvornRoutine converter;
    const bool converted =
        converter.ConvertBytes(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const std::vector<std::unique_ptr<CCmdObject>> steps = converter.GetCommandList();
    if (converter.GetBitplaneNames().size() != 16)
        std::abort();
    if (!converted) {
        if (!steps.empty())
            std::abort(); // a failure imports nothing
        return 0;
    }
    if (steps.size() > std::size_t(CConvertHalvornRoutine::MaxSteps) + 1)
        std::abort();
    for (const auto &step : steps) {
        if (!step || !step->IsConfigured())
            std::abort();
        step->GetParameterText();
    }
    // The converted routine is one this program can save and read back unchanged.
    routinefile::Contents copy;
    platform::Archive reader(writtenRoutine(steps, converter.GetBitplaneNames()));
    routinefile::Read(reader, copy);
    if (copy.steps.size() != steps.size() || copy.bitplaneNames != converter.GetBitplaneNames())
        std::abort();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (copy.steps[i]->Dump() != steps[i]->Dump())
            std::abort();
    }
    return 0;
}
