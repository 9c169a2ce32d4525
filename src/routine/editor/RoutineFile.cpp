/*
 * Reads and writes a whole routine as one archive stream, whose parts have no markers and must be
 * taken in the order written. ReadFile runs Read over a file, at most once for each of two format
 * numbers, and hands over a result only from a pass that succeeded. Damage in the steps fails a
 * pass, while damage in the setup record at the end is only noted.
 */
#include "routine/editor/RoutineFile.h"

#include "platform/Archive.h"
#include "routine/commands/CmdObject.h"

namespace routinefile {

// Appends to the lists in contents, so it needs a fresh one; ReadFile makes one for each pass.
void Read(platform::Archive &archive, Contents &contents)
{
    contents.version = archive.readWord();
    contents.routineId = archive.readString();
    for (int i = 0; i < BitplaneNames; ++i)
        contents.bitplaneNames.append(archive.readString());
    const qint32 count = archive.readLong();
    if (count < 0)
        throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                         QStringLiteral("a negative step count"));
    for (qint32 i = 0; i < count; ++i) {
        std::unique_ptr<CCmdObject> step = ReadStepObject(archive);
        if (!step) {
            // The number counts places in the file: if the second of three steps is missing, steps
            // holds two entries and missingSteps holds 2.
            contents.missingSteps.append(i + 1);
            continue;
        }
        contents.steps.push_back(std::move(step));
    }
    // A file that ends after its steps has no setup record (older files). A damaged one costs the
    // setup only: the steps before it are whole.
    if (!archive.atEnd()) {
        // Filled apart, so contents.setup stays without a value when the record turns out to be
        // damaged.
        CRoutineMultifieldSetup setup;
        try {
            setup.serialize(archive);
            contents.setup = setup;
        } catch (const platform::ArchiveException &e) {
            using Kind = platform::ArchiveException::Kind;
            if (e.kind() == Kind::fileError || e.kind() == Kind::outOfMemory)
                throw;
            contents.setupDamage = e.message();
        }
    }
}

bool ReadFile(const QString &path, Contents &contents, QString *error)
{
    // Only damage leads to the second format; a file that cannot be opened ends the loop at once.
    for (const int format : {FirstFormat, RetryFormat}) {
        Contents pass;
        bool damaged = false;
        const bool read = platform::readArchiveFile(
            path,
            [&](platform::Archive &archive) {
                archive.setFormatNumber(format);
                try {
                    Read(archive, pass);
                } catch (const platform::ArchiveException &e) {
                    // A file or memory failure is no matter of the format.
                    using Kind = platform::ArchiveException::Kind;
                    damaged = e.kind() != Kind::fileError && e.kind() != Kind::outOfMemory;
                    throw;
                }
            },
            error);
        if (read) {
            contents = std::move(pass);
            return true;
        }
        if (!damaged)
            return false;
    }
    return false;
}

void Write(platform::Archive &archive, const QString &routineId, const QStringList &bitplaneNames,
           const std::vector<CCmdObject *> &steps, CRoutineMultifieldSetup setup)
{
    archive.writeWord(Version);
    archive.writeString(routineId);
    // value(i) gives an empty string beyond the end of the list, so a short list still fills the
    // fixed number of places that Read expects.
    for (int i = 0; i < BitplaneNames; ++i)
        archive.writeString(bitplaneNames.value(i));
    archive.writeLong(qint32(steps.size()));
    for (const CCmdObject *step : steps)
        archive.writeObject(step);
    setup.serialize(archive);
}

} // namespace routinefile
