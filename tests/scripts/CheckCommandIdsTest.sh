#!/usr/bin/env bash
# Tests scripts/check-command-ids: the real tree passes; a menu command number (40000-41999) written
# outside resources/CommandIds.h, or a device command number (45000-45107) outside
# libs/devices/DeviceCommandIds.h, fails with file and line, in code and in comments; quoted text,
# other numbers, names and string ids declared by name pass.
#
#   tests/scripts/CheckCommandIdsTest.sh REPOSITORY_ROOT
set -euo pipefail
root="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/ProbeCases.sh" "$root/scripts/check-command-ids" "$tmp"

probe_real_and_missing "$root/src"

# One file in an otherwise empty tree: pass or fail | file | its line.
cases=(
  "pass|resources/CommandIds.h|inline constexpr int ID_OPEN_IMAGE = 40386;"  # the declaration
  "pass|app/frame/A.cpp|map.addCommand(ID_OPEN_IMAGE, [] {});"
  "pass|libs/casedb/A.cpp|return code == QLatin1String(\"40001\");"         # quoted text
  "pass|view/A.cpp|const char c = '4'; int n = 39999 + 42000;"            # outside the range
  "pass|view/A.cpp|double d = 40000.5; int h = 0x40386; int ID_40386_X = 1;"
  "pass|app/start/A.cpp|constexpr int IDS_IDENTIFICATION = 40369;"        # a string id by name
  "pass|resources/StringIds.h|inline constexpr int IDS_VERSION = 40369;"
  "pass|app/frame/A.cpp|QStringLiteral(\"menu 40386\\\\\" 2\");"
  "fail|app/frame/A.cpp|map.addCommand(40386, [] {});"
  "fail|view/A.h|    IdZoomIn = 40281,"
  "fail|routine/editor/A.h|static constexpr int ID_RUN = 40835;"          # a second declaration
  "fail|measure/A.cpp|// Command 40000: resize"                           # a comment
  "fail|app/frame/A.cpp|items({0, 41999});"
  "fail|cases/A.cpp|add(40000);"
  "pass|libs/devices/DeviceCommandIds.h|inline constexpr int Autofocus = 45004; // 45000..45107"
  "pass|app/frame/A.cpp|static const int table[] = {dc::Autofocus, 0, dc::Unassigned};"
  "pass|app/frame/A.cpp|int timer = 44999 + 45108; const char *s = \"45004\";"
  "fail|app/frame/A.cpp|static const int table[] = {45003, 45022, 0};"
  "fail|libs/devices/ExternalMachine.h|inline constexpr int Autofocus = 45004;"   # a second declaration
  "fail|acquisition/A.h|// Command 45107: nobody's"
  "fail|resources/CommandIds.h|inline constexpr int ID_AUTOFOCUS = 45004;"    # not the devices' declaration
)
probe_cases --line "${cases[@]}"
finish check-command-ids
