#pragma once

#include "platform/ClassRegistry.h"

#include <QString>

// Writes a golden case of tests/data/routine/steps for a step class that has none yet: the record a new
// step of the class is written as by the program as it is, one stored value a line, and the fields it
// reads as. Run only on request (LUMAXIS_WRITE_STEP_RECORDS), never by a normal test run; the cases it
// writes are checked and then kept as they are.
namespace stepgolden {

// The case's folder name: the class name without "CCmd" or "C" and without "StageCmdObject", lower case
// ("CCmdThresholdBW" -> "thresholdbw").
QString caseName(const char *className);

// Writes <folder>/<caseName>/record.hex and fields.txt for a new step of the class.
void writeCase(const QString &folder, const platform::ClassInfo &info);

} // namespace stepgolden
