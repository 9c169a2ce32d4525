#!/usr/bin/env bash
# Runs the probe linked with the core libraries alone and checks that it works and that no library
# of Qt Widgets is loaded with it.
#
#   tests/scripts/CoreLinksWithoutWidgetsTest.sh PROBE
set -euo pipefail
probe="$1"
output="$("$probe")" || { echo "FAIL: the core probe failed: $output" >&2; exit 1; }
libraries="$(ldd "$probe")"
if grep -q 'libQt6Widgets' <<<"$libraries"; then
  echo "FAIL: the core probe loads Qt Widgets:" >&2
  echo "$libraries" >&2
  exit 1
fi
grep -q 'libQt6Core' <<<"$libraries" || { echo "FAIL: ldd shows no Qt at all: $libraries" >&2; exit 1; }
echo "$output; no Qt Widgets loaded"
