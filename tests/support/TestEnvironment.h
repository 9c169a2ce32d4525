#pragma once

#include <QString>

// Every test process gets its own empty data folder and settings folder, so that no test sees the
// settings, logs or files of another test or of the developer's own installation.
namespace testenv {

// How long a test waits for something that must come before it calls it a hang. Waits guard against
// hangs only: sanitized builds and a loaded machine take many times as long as a quiet plain run, so
// a test never bounds work by a shorter wall time (speed is measured in bench/).
constexpr int kHangGuardMs = 240000;

// The temporary folder that stands for the common application-data folder ($LUMAXIS_DATA_DIR).
QString dataDir();

// The temporary folder that stands for the per-user configuration folder ($XDG_CONFIG_HOME).
QString configDir();

// A fixture file under tests/data.
QString fixture(const QString &relativePath);

// A fresh temporary folder that lives until the process ends.
QString scratchDir();
// The path of a file `name` (not made) in a fresh scratchDir().
QString scratchFile(const QString &name);

} // namespace testenv
