// Feeds arbitrary bytes to the routine step reader, as a damaged routine file would, and the same bytes
// to the reader of whole routine files. Reading must end in steps (a routine) or an archive error,
// never a crash or a runaway allocation; what was read writes back to bytes that read as the same
// steps, and their parameter texts can be made; the steps of older versions give way to their
// successors. With LUMAXIS_FUZZ_WRITE_SEEDS=<folder> it writes routine files there to start from, and
// exits.

#include "FuzzSeeds.h"
#include "FuzzStepShell.h"
#include "platform/Archive.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/editor/LegacySteps.h"
#include "routine/editor/RoutineFile.h"

#include <QByteArray>

#include <cstdlib>

namespace {

QStringList dumpOf(const routinefile::Contents &contents)
{
    QStringList lines{contents.routineId};
    lines << contents.bitplaneNames;
    for (const auto &step : contents.steps)
        lines << QString::fromLatin1(step->classInfo().name) << step->Dump();
    if (contents.setup)
        lines << contents.setup->Dump();
    return lines;
}

QByteArray writtenRoutine(const routinefile::Contents &contents)
{
    std::vector<CCmdObject *> steps;
    for (const auto &step : contents.steps)
        steps.push_back(step.get());
    QByteArray bytes;
    platform::Archive archive(&bytes);
    routinefile::Write(archive, contents.routineId, contents.bitplaneNames, steps,
                       contents.setup.value_or(CRoutineMultifieldSetup()));
    return bytes;
}

// The whole input as a routine file.
void readRoutine(const QByteArray &bytes)
{
    routinefile::Contents contents;
    try {
        platform::Archive archive(bytes);
        routinefile::Read(archive, contents);
    } catch (const platform::ArchiveException &) {
        return;
    }
    for (const auto &step : contents.steps)
        step->GetParameterText();
    // Written again (with a setup record), it reads as the same routine, and writes the same bytes.
    if (!contents.setup)
        contents.setup = CRoutineMultifieldSetup();
    const QByteArray again = writtenRoutine(contents);
    routinefile::Contents copy;
    platform::Archive reader(again);
    routinefile::Read(reader, copy);
    if (!reader.atEnd() || dumpOf(copy) != dumpOf(contents) || writtenRoutine(copy) != again)
        std::abort();
    // The steps older versions stored give way to their successors, as when a routine is opened.
    for (auto &step : contents.steps) {
        legacysteps::Replacement replacement = legacysteps::Replace(std::move(step));
        if (replacement.steps.empty())
            std::abort();
        for (const auto &kept : replacement.steps)
            kept->GetParameterText();
    }
}

// Seeds: routine files of one step of every class (the older ones included), without and with a
// multi-field setup, and an empty routine.
void writeSeeds(const QString &folder)
{
    routinefile::Contents every;
    every.routineId = QStringLiteral("seed");
    for (int i = 0; i < routinefile::BitplaneNames; ++i)
        every.bitplaneNames << QStringLiteral("P%1").arg(i);
    for (const platform::ClassInfo *info : stepcatalogue::StepClasses()) {
        if (info->create)
            every.steps.push_back(std::unique_ptr<CCmdObject>(static_cast<CCmdObject *>(info->create().release())));
    }
    const auto save = [&folder](const QString &name, const QByteArray &bytes) { fuzzseeds::save(folder, name, bytes); };
    CRoutineMultifieldSetup setup;
    setup.m_nMode = CRoutineMultifieldSetup::ModePattern;
    setup.m_nEndStep = 3;
    every.setup = setup;
    const QByteArray withSetup = writtenRoutine(every);
    save(QStringLiteral("every-step.script"), withSetup);
    CRoutineMultifieldSetup defaults;
    QByteArray setupRecord;
    platform::Archive archive(&setupRecord);
    defaults.serialize(archive);
    every.setup = defaults;
    save(QStringLiteral("every-step-no-setup.rou"), writtenRoutine(every).chopped(setupRecord.size()));
    every.steps.clear();
    save(QStringLiteral("empty.script"), writtenRoutine(every));
}

QByteArray written(const CCmdObject &step)
{
    QByteArray bytes;
    platform::Archive archive(&bytes);
    archive.writeObject(&step);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzshell::install();
    fuzzseeds::writeIfAsked(writeSeeds);
    // Keeps every step class in the harness.
    return stepcatalogue::StepClasses().empty() ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        platform::Archive archive(bytes);
        while (!archive.atEnd()) {
            const std::unique_ptr<CCmdObject> step = ReadStepObject(archive);
            if (!step)
                continue;
            step->GetParameterText();
            const QByteArray again = written(*step);
            platform::Archive reader(again);
            const std::unique_ptr<CCmdObject> copy = ReadStepObject(reader);
            if (!copy || !reader.atEnd() || copy->Dump() != step->Dump() || written(*copy) != again)
                std::abort();
        }
    } catch (const platform::ArchiveException &) {
    }
    readRoutine(bytes);
    return 0;
}
