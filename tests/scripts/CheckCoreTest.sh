#!/usr/bin/env bash
# Tests scripts/check-core: the real tree passes; a core file that includes a widgets part, a folder
# outside the core or a Qt Widgets header fails with file and line; the platform's core may not
# include Qt Gui either; widgets/ subfolders and the folders above the core may include anything.
#
#   tests/scripts/CheckCoreTest.sh REPOSITORY_ROOT
set -euo pipefail
root="$1"
check="$root/scripts/check-core"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The real tree.
"$check" "$root/src" >"$tmp/real.out" 2>&1 || fail "the real tree does not pass: $(cat "$tmp/real.out")"

# One file in an otherwise empty tree: file | its include line | pass or fail.
cases=(
  "libs/imaging/A.cpp|#include \"libs/util/ConfigFile.h\"|pass"             # core to core
  "libs/bitplanes/A.cpp|#include \"libs/imaging/ImageInfo.h\"|pass"
  "libs/imaging/A.cpp|#include <QImage>|pass"                              # Qt Gui outside the platform
  "libs/imaging/A.cpp|#include <opencv2/core.hpp>|pass"
  "platform/A.cpp|#include <QObject>|pass"
  "platform/A.h|#include \"Helper.h\"|pass"                                # a header beside the file
  "platform/widgets/A.cpp|#include <QWidget>|pass"                         # a widgets part
  "libs/imaging/widgets/A.cpp|#include \"libs/util/widgets/WndPos.h\"|pass"
  "libs/casedb/A.cpp|#include <QDialog>|pass"                              # above the core
  "view/A.cpp|#include \"platform/widgets/CommandRegistry.h\"|pass"
  "libs/imaging/A.cpp|// #include <QWidget>|pass"                          # a comment
  "libs/imaging/A.cpp|#include <QWidget>|fail"
  "libs/util/A.h|  #  include <QtWidgets/QDialog>|fail"
  "platform/A.cpp|#include <QImage>|fail"                                  # Qt Gui in the platform core
  "resources/A.cpp|#include <QtGui/QColor>|fail"
  "libs/imaging/A.cpp|#include \"libs/util/widgets/WndPos.h\"|fail"
  "platform/A.cpp|#include \"platform/widgets/QtPrompts.h\"|fail"
  "libs/bitplanes/A.cpp|#include \"libs/measures/Measure.h\"|fail"         # outside the core
  "libs/imaging/A.cpp|#include \"view/LumaxisView.h\"|fail"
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
  elif [ "$got" = fail ] && ! grep -qF "$tree/$file:2:" "$tmp/case.out"; then
    fail "$file with '$line': the report does not name the file and line: $(cat "$tmp/case.out")"
  fi
done

# Not a folder at all.
if "$check" "$tmp/missing" >/dev/null 2>&1; then fail "a missing folder passed"; fi

[ "$failures" -eq 0 ] || exit 1
echo "check-core: all cases as expected"
