#!/usr/bin/env bash
# Tests the README's commands (scripts/test, scripts/run, and .ci/run, which runs scripts/test) as a
# newcomer meets them on a machine where nothing is installed yet: in a private mount namespace the
# Qt headers and python3 are hidden and dpkg knows neither qt6-base-dev nor python3. Each command must
# reach scripts/setup-deps first and have it ask apt for both, before any check (Python, the Qt
# headers) or the build runs. apt-get and cmake are replaced there by stand-ins that only write down
# their call, so nothing is installed or built. Skips (exit 77) only where no mount namespace may be
# made.
#
#   tests/scripts/BareMachineTest.sh REPOSITORY_ROOT
set -euo pipefail
root="$(cd "$1" && pwd)"

# As root a mount namespace alone; as a user, one inside a user namespace of its own. Neither is
# permitted in a chroot (its root is no mount point, and it may not make a user namespace) nor in a
# container without the right to; there the test skips with unshare's own words.
namespace=()
refused=()
for candidate in "unshare -m" "unshare -r -m"; do
  [ "$candidate" = "unshare -m" ] && [ "$(id -u)" -ne 0 ] && continue
  if answer="$($candidate true 2>&1)"; then
    read -r -a namespace <<<"$candidate"
    break
  fi
  refused+=("$candidate: ${answer:-refused}")
done
if [ ${#namespace[@]} -eq 0 ]; then
  echo "SKIP: no private mount namespace may be made here"
  printf '  %s\n' "${refused[@]}"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"

# dpkg's database without the two packages.
awk -v RS= -v ORS='\n\n' '!/(^|\n)Package: (python3|qt6-base-dev)\n/' /var/lib/dpkg/status >"$work/status"
if grep -qE '^Package: (python3|qt6-base-dev)$' "$work/status"; then
  echo "FAIL: could not take python3 and qt6-base-dev out of a copy of dpkg's database" >&2
  exit 1
fi

# Stand-ins: each writes "name arguments" to the log. python3 behaves as if absent; apt-get answers
# an update and refuses to install; cmake refuses to build.
stand_in() {
  local name="$1" body="$2"
  printf '#!/bin/sh\nprintf "%%s %%s\\n" %s "$*" >>"%s"\n%s\n' "$name" "$work/log" "$body" >"$work/$name"
  chmod +x "$work/$name"
}
stand_in python3 'echo "python3: not installed" >&2; exit 127'
stand_in apt-get '[ "$1" = update ] && exit 0; echo "apt-get: (test) nothing is installed here" >&2; exit 100'
stand_in cmake 'echo "cmake: (test) nothing is built here" >&2; exit 1'

# The Qt header folders check-core looks in.
qt_headers=()
for candidate in "$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || true)" \
                 /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6; do
  [ -n "$candidate" ] && [ -d "$candidate" ] && qt_headers+=("$candidate")
done

cat >"$work/inside" <<'INSIDE'
set -eu
work="$1"; root="$2"; command="$3"; shift 3
mount --bind "$work/status" /var/lib/dpkg/status
for folder in "$@"; do mount --bind "$work/empty" "$folder"; done
[ -e /usr/bin/python3 ] && mount --bind "$work/python3" /usr/bin/python3
mount --bind "$work/apt-get" "$(command -v apt-get)"
command -v cmake >/dev/null && mount --bind "$work/cmake" "$(command -v cmake)"
cd "$root"
LUMAXIS_BUILD_DIR="$work/build" "$command"
INSIDE

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for command in scripts/test scripts/run .ci/run; do
  rm -f "$work/log"
  : >"$work/log"
  status=0
  "${namespace[@]}" bash "$work/inside" "$work" "$root" "$command" "${qt_headers[@]}" >"$work/out" 2>&1 || status=$?
  out="$(cat "$work/out")"
  first="$(head -1 "$work/log")"
  install="$(grep '^apt-get .*install' "$work/log" || true)"
  if [ "$status" -eq 0 ]; then
    fail "$command: passed although nothing could be installed: $out"
  elif grep -q 'mount: ' <<<"$out"; then
    fail "$command: the namespace could not be set up: $out"
  elif [ "$first" != "apt-get update -qq" ]; then
    fail "$command: the first thing run of python3, apt-get and cmake was \"$first\", not apt's update: $out"
  elif ! grep -qw python3 <<<"$install" || ! grep -qw qt6-base-dev <<<"$install"; then
    fail "$command: setup-deps did not ask apt for python3 and qt6-base-dev: \"$install\": $out"
  elif grep -qE '^(python3|cmake) ' "$work/log"; then
    fail "$command: a check or the build ran although the install failed: $(cat "$work/log")"
  elif grep -q 'check-' <<<"$out"; then
    fail "$command: a check spoke: $out"
  elif ! grep -q '^setup-deps: installing .*python3' <<<"$out"; then
    fail "$command: the newcomer is not told what is installed: $out"
  else
    echo "ok: $command reaches setup-deps first, which asks for: ${install#apt-get }"
  fi
done
[ "$failures" -eq 0 ]
