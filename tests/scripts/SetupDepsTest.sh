#!/usr/bin/env bash
# Tests scripts/setup-deps: after it ran (scripts/test runs it first), it finds nothing missing, so a
# second run installs nothing. A package listed under a name that another package only provides stays
# "missing" to dpkg however often apt installs it, and fails here.
#
#   tests/scripts/SetupDepsTest.sh REPOSITORY_ROOT
set -euo pipefail
root="$1"
missing="$("$root/scripts/setup-deps" --missing)"
if [ -n "$missing" ]; then
  echo "FAIL: scripts/setup-deps would install again: $(tr '\n' ' ' <<<"$missing")" >&2
  echo "(run scripts/setup-deps; a name still listed after that is not a package's own name)" >&2
  exit 1
fi
echo "scripts/setup-deps finds every package installed"
