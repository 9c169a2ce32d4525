#!/usr/bin/env bash
# Tests scripts/check-string-ids: the real tree passes; an IDS_ name declared outside
# resources/StringIds.h fails with file and line, in any form; uses, comments and texts that merely
# mention one pass; in the header a name declared twice, an id with two names and an id that
# strings.txt lacks fail; a string-loading or message call given a bare number fails.
#
#   tests/scripts/CheckStringIdsTest.sh REPOSITORY_ROOT
set -euo pipefail
root="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/ProbeCases.sh" "$root/scripts/check-string-ids" "$tmp"

probe_real_and_missing "$root/src"

header="resources/StringIds.h|inline constexpr int IDS_OPEN = 10;\ninline constexpr int IDS_SAVE = 11;"
table="resources/strings.txt|# a comment\n10\tOpen\n11\tSave"

# pass or fail | the file judged first | its line | further files and lines.
outside=(
  "pass|view/A.cpp|prompts.messageBox(IDS_OPEN);\nint id = IDS_SAVE;\nif (id == IDS_OPEN) {}|$header|$table"
  "pass|view/A.cpp|// constexpr int IDS_OPEN = 10;\n/* #define IDS_OPEN 10\n   IDS_SAVE = 11 */|$header|$table"
  "pass|view/A.cpp|const char *text = \"IDS_OPEN = 10\";|$header|$table"
  "pass|view/A.cpp|constexpr int kOpenTitle = 10;|$header|$table"                # not an IDS_ name
  "fail|view/A.cpp|constexpr int IDS_OPEN = 10;|$header|$table"                  # a second copy
  "fail|view/A.cpp|constexpr int IDS_CLOSE = 12;|$header|$table"                 # a new id beside the header
  "fail|libs/x/A.h|  static const int IDS_CLOSE{12};|$header|$table"
  "fail|routine/A.cpp|#define IDS_CLOSE 12|$header|$table"
  "fail|app/A.cpp|enum { IDS_CLOSE = 12 };|$header|$table"
  "fail|resources/StringTable.cpp|inline constexpr int IDS_CLOSE = 12;|$header|$table"
)
probe_cases --line "${outside[@]}"

# A string-loading or message call names its id; a computed id, a comment and a text pass.
bare=(
  "pass|view/A.cpp|title = platform::loadString(IDS_OPEN);\nprompts.messageBox(IDS_SAVE, Buttons::YesNo);|$header|$table"
  "pass|view/A.cpp|text = platform::loadString(100000 + id);\ntext = loadString( 100000+ID_OPEN_IMAGE );|$header|$table"
  "pass|view/A.cpp|// prompts.messageBox(10);\nconst char *s = \"loadString(11)\";|$header|$table"
  "pass|view/A.cpp|prompts.messageBox(text, Buttons::Ok);\nint n = load(10);|$header|$table"
  "fail|view/A.cpp|QString t = platform::loadString(10);|$header|$table"
  "fail|acquisition/A.cpp|  if (prompts.messageBox(11, Buttons::YesNo) == Button::Yes)|$header|$table"
  "fail|app/A.cpp|SetStatusBarText( 10 );|$header|$table"
  "fail|cases/A.cpp|return platform::formatString(11, qUtf8Printable(name));|$header|$table"
  "fail|cases/A.cpp|MessageBox(59457);|$header|$table"                      # a number that has no name yet
)
probe_cases --line "${bare[@]}"

in_header=(
  "pass|$header|$table"
  "fail|$header\ninline constexpr int IDS_OPEN = 12;|$table\n12\tClose"      # one name twice
  "fail|$header\ninline constexpr int IDS_OPEN_FILE = 10;|$table"             # one id, two names
  "fail|$header\ninline constexpr int IDS_CLOSE = 12;|$table"                 # no string 12
  "fail|$header\nconstexpr int IDS_CLOSE = 12;|$table\n12\tClose"             # not the header's form
)
probe_cases "${in_header[@]}"
finish check-string-ids
