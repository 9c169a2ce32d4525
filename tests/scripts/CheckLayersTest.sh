#!/usr/bin/env bash
# Tests scripts/check-layers: the real tree passes; an include of a folder above its own layer fails
# with file and line, whatever its form; includes within a layer and downwards pass, but not both ways
# between two folders; link lines of CMakeLists.txt follow the same order; a top folder without a
# layer fails.
#
#   tests/scripts/CheckLayersTest.sh REPOSITORY_ROOT
set -euo pipefail
root="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/ProbeCases.sh" "$root/scripts/check-layers" "$tmp"

probe_real_and_missing "$root/src"

# The real tree with a view file that includes the main frame.
mkdir "$tmp/src"
cp -R -L "$root/src/." "$tmp/src/"
printf '#include "view/LumaxisView.h"\n\n#include "app/frame/Mainfrm.h"\n' >"$tmp/src/view/LayerProbe.cpp"
if "$check" "$tmp/src" >"$tmp/probe.out" 2>&1; then
  fail "an include of app/ in src/view passed"
elif ! grep -qF "$tmp/src/view/LayerProbe.cpp:3: view includes \"app/frame/Mainfrm.h\"" "$tmp/probe.out"; then
  fail "the report does not name the file and line: $(cat "$tmp/probe.out")"
elif [ "$(grep -c ':[0-9]*: ' "$tmp/probe.out")" -ne 1 ]; then
  fail "more than the one include reported: $(cat "$tmp/probe.out")"
fi

# Files in an otherwise empty tree: pass or fail | file | its line [| file | its line ...].
cases=(
  "pass|view/A.cpp|#include \"measure/Measdoc.h\""               # same layer
  "pass|measure/A.cpp|#include \"view/LumaxisView.h\""           # same layer, either way alone
  "pass|routine/commands/A.cpp|#include \"services/Accessors.h\""
  "pass|app/start/A.cpp|#include \"cases/CaseSearch.h\""
  "pass|main.cpp|#include \"app/start/Lumaxis.h\""               # the program sits above everything
  "pass|libs/util/A.cpp|#include \"platform/MessageHub.h\""
  "pass|view/A.h|#include \"Helper.h\""                          # a header beside the file
  "pass|view/A.cpp|#include <QString>"                           # not a folder of src/
  "pass|view/A.cpp|#include <opencv2/core.hpp>"
  "pass|view/A.cpp|// #include \"app/frame/Mainfrm.h\""          # a comment
  "pass|view/A.cpp|/* #include \"app/frame/Mainfrm.h\" */"
  "pass|routine/editor/A.cpp|#include \"../commands/CmdObject.h\"" # the same folder, relatively
  "pass|view/A.cpp|#include \"../libs/util/ConfigFile.h\""
  "fail|view/A.cpp|#include \"app/frame/Mainfrm.h\""
  "fail|view/A.cpp|#include <app/frame/Mainfrm.h>"               # angle brackets reach src/ too
  "fail|view/A.cpp|#include \"../app/frame/Mainfrm.h\""          # so does a relative path
  "fail|routine/commands/A.cpp|#include \"../../cases/CasePanes.h\""
  "fail|libs/util/A.cpp|#include \"../../settings/SystemSettings.h\""
  "fail|view/A.h|  #  include \"routine/editor/RoutineFileName.h\""
  "fail|measure/A.cpp|#include \"app/start/measapp.h\""
  "fail|settings/A.cpp|#include \"view/LumaxisView.h\""
  "fail|services/A.cpp|#include \"measure/Measdoc.h\""
  "fail|libs/measures/A.cpp|#include \"settings/LumaxisProperties.h\""
  "fail|platform/A.cpp|#include \"libs/util/ConfigFile.h\""
  "fail|resources/A.cpp|#include \"services/Accessors.h\""
  "fail|routine/editor/A.cpp|#include \"acquisition/Montage.h\""
  "fail|cases/A.cpp|#include \"app/frame/Mainfrm.h\""
  "fail|newfolder/A.cpp|#include \"platform/MessageHub.h\""       # a folder without a layer
  # two folders of one layer that use each other
  "fail|view/A.cpp|#include \"measure/B.h\"|measure/B.cpp|#include \"view/A.h\""
  "fail|view/A.cpp|#include \"measure/B.h\"|measure/CMakeLists.txt|lumaxis_library(lumaxis_measure DEPS lumaxis_view)|view/CMakeLists.txt|lumaxis_library(lumaxis_view)"
  # link lines
  "pass|view/CMakeLists.txt|lumaxis_library(lumaxis_view DEPS lumaxis_settings Qt6::Widgets)|settings/CMakeLists.txt|lumaxis_library(lumaxis_settings)"
  "fail|view/CMakeLists.txt|lumaxis_library(lumaxis_view DEPS lumaxis_settings lumaxis_app)|app/CMakeLists.txt|lumaxis_library(lumaxis_app SUBDIRS start frame)"
  "fail|libs/util/CMakeLists.txt|add_library(lumaxis_util STATIC A.cpp)|libs/util/CMakeLists.txt|target_link_libraries(lumaxis_util PRIVATE\n  lumaxis_services)|services/CMakeLists.txt|add_library(lumaxis_services STATIC A.cpp)"
  "pass|libs/util/CMakeLists.txt|add_library(lumaxis_util STATIC A.cpp) # target_link_libraries(lumaxis_util lumaxis_services)|services/CMakeLists.txt|add_library(lumaxis_services STATIC A.cpp)"
)
probe_cases "${cases[@]}"
finish check-layers
