#!/usr/bin/env bash
# Tests scripts/check-layers: the real tree passes; an include of a folder above its own layer fails
# with file and line; includes within a layer and downwards pass; a top folder without a layer fails.
#
#   tests/scripts/CheckLayersTest.sh REPOSITORY_ROOT
set -euo pipefail
root="$1"
check="$root/scripts/check-layers"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The real tree.
"$check" "$root/src" >"$tmp/real.out" 2>&1 || fail "the real tree does not pass: $(cat "$tmp/real.out")"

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

# One file in an otherwise empty tree: file | its include line | pass or fail.
cases=(
  "view/A.cpp|#include \"measure/Measdoc.h\"|pass"          # same layer
  "measure/A.cpp|#include \"view/LumaxisView.h\"|pass"      # same layer, either way
  "routine/commands/A.cpp|#include \"services/Accessors.h\"|pass"
  "app/start/A.cpp|#include \"cases/CaseSearch.h\"|pass"
  "main.cpp|#include \"app/start/Lumaxis.h\"|pass"          # the program sits above everything
  "libs/util/A.cpp|#include \"platform/MessageHub.h\"|pass"
  "view/A.h|#include \"Helper.h\"|pass"                     # a header beside the file
  "view/A.cpp|#include <app/frame/Mainfrm.h>|pass"          # angle brackets: not a source folder
  "view/A.cpp|// #include \"app/frame/Mainfrm.h\"|pass"     # a comment
  "view/A.cpp|#include \"app/frame/Mainfrm.h\"|fail"
  "view/A.h|  #  include \"routine/editor/RoutineFileName.h\"|fail"
  "measure/A.cpp|#include \"app/start/measapp.h\"|fail"
  "settings/A.cpp|#include \"view/LumaxisView.h\"|fail"
  "services/A.cpp|#include \"measure/Measdoc.h\"|fail"
  "libs/measures/A.cpp|#include \"settings/LumaxisProperties.h\"|fail"
  "platform/A.cpp|#include \"libs/util/ConfigFile.h\"|fail"
  "resources/A.cpp|#include \"services/Accessors.h\"|fail"
  "routine/editor/A.cpp|#include \"acquisition/Montage.h\"|fail"
  "cases/A.cpp|#include \"app/frame/Mainfrm.h\"|fail"
  "newfolder/A.cpp|#include \"platform/MessageHub.h\"|fail"  # a folder without a layer
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  tree="$tmp/case"
  rm -rf "$tree"
  mkdir -p "$tree/$(dirname "$file")"
  printf '// probe\n%s\n' "$line" >"$tree/$file"
  if "$check" "$tree" >"$tmp/case.out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    fail "$file with '$line': $got, expected $expected: $(cat "$tmp/case.out")"
  elif [ "$got" = fail ] && ! grep -qF "$tree/$file" "$tmp/case.out"; then
    fail "$file with '$line': the report does not name the file: $(cat "$tmp/case.out")"
  fi
done

# Not a folder at all.
if "$check" "$tmp/missing" >/dev/null 2>&1; then fail "a missing folder passed"; fi

[ "$failures" -eq 0 ] || exit 1
echo "check-layers: all cases as expected"
