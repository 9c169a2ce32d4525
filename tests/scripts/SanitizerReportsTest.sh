#!/usr/bin/env bash
# Tests scripts/sanitizer-reports: a command whose own exit status is clean still fails when a child
# process it started met a sanitizer report (a child that leaves by _exit after a check that recovers,
# a child killed after its report), and passes when no report was written.
#
#   tests/scripts/SanitizerReportsTest.sh REPOSITORY_ROOT CXX_COMPILER
set -euo pipefail
root="$1"
cxx="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/probe.cpp" <<'CPP'
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

static int overflowOnce(int base) {
    volatile int big = base;
    return big + 2147483647; // signed overflow: UBSan reports it and, recovering, goes on
}

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "clean";
    pid_t child = fork();
    if (child == 0) {
        if (std::strcmp(mode, "recover-then-exit") == 0) {
            _exit(overflowOnce(argc) == 0 ? 3 : 0);
        }
        if (std::strcmp(mode, "report-then-killed") == 0) {
            overflowOnce(argc);
            raise(SIGKILL);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return 0; // the parent, like a test that never looks at its child, passes
}
CPP
if ! "$cxx" -std=c++17 -O0 -fsanitize=undefined -fsanitize-recover=undefined "$work/probe.cpp" -o "$work/probe" \
     2>"$work/build.log"; then
  cat "$work/build.log" >&2
  echo "FAIL: could not build the probe with $cxx -fsanitize=undefined" >&2
  exit 1
fi

fails=0
expect() {
  local want="$1" mode="$2" out status=0
  out="$("$root/scripts/sanitizer-reports" "$work/reports-$mode" -- "$work/probe" "$mode" 2>&1)" || status=$?
  if [ "$want" = pass ] && [ "$status" -ne 0 ]; then
    echo "FAIL: $mode: exit $status without a report: $out" >&2; fails=$((fails + 1))
  elif [ "$want" = fail ] && { [ "$status" -eq 0 ] || ! grep -q "runtime error" <<<"$out"; }; then
    echo "FAIL: $mode: exit $status; the child's report was not caught or not shown: $out" >&2; fails=$((fails + 1))
  else
    echo "ok: $mode ($want, exit $status)"
  fi
}
expect pass clean
expect fail recover-then-exit
expect fail report-then-killed

# A failing command keeps its own exit status.
status=0
"$root/scripts/sanitizer-reports" "$work/reports-false" -- false >/dev/null 2>&1 || status=$?
if [ "$status" -ne 1 ]; then
  echo "FAIL: a failing command's status was not kept (got $status)" >&2; fails=$((fails + 1))
fi
exit "$fails"
