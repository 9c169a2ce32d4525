# Shared by the tests of the source checks (CheckLayersTest.sh, CheckCoreTest.sh); sourced with the
# check under test and a scratch folder:
#   source ProbeCases.sh CHECK TMP
# fail MESSAGE counts a failure; finish NAME ends the test with the count.
check="$1"
tmp="$2"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# probe_cases [--line] CASE ...
# Each CASE is "pass" or "fail", then pairs of a file (under an otherwise empty tree) and a line
# written into it after a first comment line: expected|file|line[|file|line ...]. A line may hold \n.
# The check must give the expected result; a failure's report must name a file of the tree, with
# --line the first file and its line 2.
probe_cases() {
  local with_line=0
  if [ "${1:-}" = --line ]; then
    with_line=1
    shift
  fi
  local entry parts expected tree first file line got i
  for entry in "$@"; do
    IFS='|' read -r -a parts <<<"$entry"
    expected="${parts[0]}"
    tree="$tmp/case"
    rm -rf "$tree"
    first=""
    for ((i = 1; i < ${#parts[@]}; i += 2)); do
      file="${parts[$i]}"
      line="${parts[$((i + 1))]:-}"
      [ -n "$first" ] || first="$file"
      mkdir -p "$tree/$(dirname "$file")"
      printf '// probe\n%b\n' "$line" >>"$tree/$file"
    done
    if "$check" "$tree" >"$tmp/case.out" 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$expected" ]; then
      fail "$entry: $got, expected $expected: $(cat "$tmp/case.out")"
    elif [ "$got" = fail ] && [ "$with_line" = 1 ] && ! grep -qF "$tree/$first:2:" "$tmp/case.out"; then
      fail "$entry: the report does not name the file and line: $(cat "$tmp/case.out")"
    elif [ "$got" = fail ] && ! grep -qF "$tree/" "$tmp/case.out"; then
      fail "$entry: the report does not name the file: $(cat "$tmp/case.out")"
    fi
  done
}

# The check on the real tree, and on a folder that does not exist.
probe_real_and_missing() {
  local src="$1"
  "$check" "$src" >"$tmp/real.out" 2>&1 || fail "the real tree does not pass: $(cat "$tmp/real.out")"
  if "$check" "$tmp/missing" >/dev/null 2>&1; then fail "a missing folder passed"; fi
}

finish() {
  [ "$failures" -eq 0 ] || exit 1
  echo "$1: all cases as expected"
}
