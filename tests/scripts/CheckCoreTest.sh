#!/usr/bin/env bash
# Tests scripts/check-core: the real tree passes; a core file that includes a widgets part, a folder
# outside the core or a Qt Widgets header fails with file and line; the platform's core may not
# include Qt Gui either; widgets/ subfolders and the folders above the core may include anything.
#
#   tests/scripts/CheckCoreTest.sh REPOSITORY_ROOT
set -euo pipefail
root="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/ProbeCases.sh" "$root/scripts/check-core" "$tmp"

probe_real_and_missing "$root/src"

# One file in an otherwise empty tree: pass or fail | file | its include line.
cases=(
  "pass|libs/imaging/A.cpp|#include \"libs/util/ConfigFile.h\""             # core to core
  "pass|libs/bitplanes/A.cpp|#include \"libs/imaging/ImageInfo.h\""
  "pass|libs/imaging/A.cpp|#include <QImage>"                              # Qt Gui outside the platform
  "pass|libs/imaging/A.cpp|#include <opencv2/core.hpp>"
  "pass|platform/A.cpp|#include <QObject>"
  "pass|platform/A.h|#include \"Helper.h\""                                # a header beside the file
  "pass|platform/widgets/A.cpp|#include <QWidget>"                         # a widgets part
  "pass|libs/imaging/widgets/A.cpp|#include \"libs/util/widgets/WndPos.h\""
  "pass|libs/casedb/A.cpp|#include <QDialog>"                              # above the core
  "pass|view/A.cpp|#include \"platform/widgets/CommandRegistry.h\""
  "pass|libs/imaging/A.cpp|// #include <QWidget>"                          # a comment
  "fail|libs/imaging/A.cpp|#include <QWidget>"
  "fail|libs/util/A.h|  #  include <QtWidgets/QDialog>"
  "fail|platform/A.cpp|#include <QImage>"                                  # Qt Gui in the platform core
  "fail|resources/A.cpp|#include <QtGui/QColor>"
  "fail|libs/imaging/A.cpp|#include \"libs/util/widgets/WndPos.h\""
  "fail|platform/A.cpp|#include \"platform/widgets/QtPrompts.h\""
  "fail|libs/bitplanes/A.cpp|#include \"libs/measures/Measure.h\""         # outside the core
  "fail|libs/imaging/A.cpp|#include \"view/LumaxisView.h\""
)
probe_cases --line "${cases[@]}"
finish check-core
