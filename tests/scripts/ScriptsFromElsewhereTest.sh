#!/usr/bin/env bash
# Tests that scripts/sanitize and scripts/fuzz work when started from a folder outside the checkout:
# both configure their build folder (a new one, then once more with their flags) and reach the
# build. cmake is wrapped so that configuring runs for real and building stops at once ("cmake
# --build" exits 3), and apt-get stands in for nothing: no package is installed and nothing built.
#
#   tests/scripts/ScriptsFromElsewhereTest.sh REPOSITORY_ROOT
set -euo pipefail
root="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/elsewhere/deeper"

real_cmake="$(command -v cmake)"
cat >"$work/bin/cmake" <<WRAPPER
#!/bin/sh
printf '%s\n' "\$*" >>"$work/cmake.log"
for argument in "\$@"; do
  [ "\$argument" = --build ] && { echo "cmake: (test) nothing is built here" >&2; exit 3; }
done
exec "$real_cmake" "\$@"
WRAPPER
printf '#!/bin/sh\necho "apt-get: (test) nothing is installed here" >&2\nexit 100\n' >"$work/bin/apt-get"
chmod +x "$work/bin/cmake" "$work/bin/apt-get"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# script | its build folder variable | an entry its configuration writes to the cache
cases=(
  "sanitize|LUMAXIS_SANITIZE_BUILD_DIR|LUMAXIS_TEST_TIMEOUT:STRING=1500"
  "fuzz|LUMAXIS_FUZZ_BUILD_DIR|LUMAXIS_BUILD_FUZZ:BOOL=ON"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r script variable entry_set <<<"$entry"
  build="$work/build-$script"
  : >"$work/cmake.log"
  status=0
  (cd "$work/elsewhere/deeper" && env PATH="$work/bin:$PATH" "$variable=$build" LUMAXIS_JOBS=1 \
     "$root/scripts/$script") >"$work/out" 2>&1 || status=$?
  out="$(tail -20 "$work/out")"
  if [ "$status" -ne 3 ]; then
    fail "$script from $work/elsewhere/deeper: exit $status before the build: $out"
  elif [ "$(grep -c '' "$work/cmake.log")" -lt 3 ] || ! tail -1 "$work/cmake.log" | grep -q -- "--build $build"; then
    fail "$script: not configured twice and then built: $(cat "$work/cmake.log")"
  elif ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
    fail "$script: the build folder is not configured from $root: $(grep CMAKE_HOME_DIRECTORY "$build/CMakeCache.txt")"
  elif ! grep -qx "$entry_set" "$build/CMakeCache.txt"; then
    fail "$script: $entry_set is not in the cache"
  else
    echo "ok: $script from another folder configures $build from $root and reaches the build"
  fi
done
[ "$failures" -eq 0 ]
