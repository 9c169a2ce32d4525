#pragma once

#include "routine/editor/RoutineMultifieldSetup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class CCmdObject;

namespace platform {
class Archive;
}

// The routine file (".script", ".rou"): a version word (2), the routine's identity, its 16 bitplane
// names, the number of steps, each step as an object with its class tag, then the multi-field setup
// record without one.
namespace routinefile {

constexpr quint16 Version = 2;
constexpr int BitplaneNames = 16;

// What a routine file holds, read whole before a routine takes it over.
struct Contents
{
    quint16 version = Version;
    QString routineId;
    QStringList bitplaneNames;
    std::vector<std::unique_ptr<CCmdObject>> steps;
    // None when the file ends right after its steps (files older than the setup record), or when the
    // record there is damaged.
    std::optional<CRoutineMultifieldSetup> setup;
    // Why the setup record at the end could not be read; empty when it could, or when there is none.
    QString setupDamage;
    // 1-based numbers of the steps the file held no object for.
    QList<int> missingSteps;
};

// Reads a routine file; throws platform::ArchiveException on damage (an unknown or non-step class, a
// negative step count, data cut short). A damaged setup record at the end leaves the steps readable:
// it is skipped and setupDamage says why.
void Read(platform::Archive &archive, Contents &contents);

// The format numbers a routine file is read with: first 18; a file that meets damage then is read once
// more from the start with 19.
constexpr int FirstFormat = 18;
constexpr int RetryFormat = 19;

// Reads the routine file at `path` as above. False with the reason in *error when the file cannot be
// opened or read, or the second reading fails too; `contents` is then left empty.
bool ReadFile(const QString &path, Contents &contents, QString *error);

// Writes a routine file.
void Write(platform::Archive &archive, const QString &routineId, const QStringList &bitplaneNames,
           const std::vector<CCmdObject *> &steps, CRoutineMultifieldSetup setup);

} // namespace routinefile
