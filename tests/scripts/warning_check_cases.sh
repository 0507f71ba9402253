#!/usr/bin/env bash
# The warning check against small compile databases: a rule whose warnings would not fail the build fails the check
# and is named; rules that keep every flag pass. Usage: warning_check_cases.sh <folder of the check>
set -uo pipefail
check="$1/every_compile_rule_has_the_warning_flags.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
flags=(-Wall -Wextra -Wno-unused-parameter -Werror)
good='-O2 -Wall -Wextra -Wno-unused-parameter -Werror -fPIC'

# A database of two rules: a good one, and one for target "bad" with the given flags.
database() {
  cat <<JSON
[
{
  "directory": "/b",
  "command": "/usr/bin/c++ -DX=\\"a b\\" $good -std=c++20 -o good/CMakeFiles/good.dir/a.cpp.o -c /s/a.cpp",
  "file": "/s/a.cpp"
},
{
  "directory": "/b",
  "command": "/usr/bin/c++ $1 -std=c++20 -o bad/CMakeFiles/bad.dir/b.cpp.o -c /s/b.cpp",
  "file": "/s/b.cpp"
}
]
JSON
}

status=0
# flags of the second rule | expected status | text the report must hold
while IFS='|' read -r rule expected names; do
  database "$rule" >"$work/db.json"
  out="$(bash "$check" "$work/db.json" "${flags[@]}" 2>&1)"
  got=$?
  if [ "$got" != "$expected" ] || ! grep -qF -- "$names" <<<"$out" || { [ "$expected" = 1 ] && grep -q good.dir <<<"$out"; }; then
    echo "rule flags: $rule"
    echo "  expected status $expected naming '$names', got $got:"
    sed 's/^/    /' <<<"$out"
    status=1
  fi
done <<'CASES'
-O2 -Wall -Wextra -Wno-unused-parameter -Werror -fPIC|0|2 compile rules checked
-Wall -Wextra -Wno-unused-parameter -Werror -Wno-error|1|bad/CMakeFiles/bad.dir/b.cpp.o: -Wno-error (after -Werror)
-Wall -Wextra -Wno-unused-parameter -Werror -w|1|bad/CMakeFiles/bad.dir/b.cpp.o: -w
-Wall -Wextra -Wno-unused-parameter -Werror -Wno-error=unused-variable|1|b.cpp.o: -Wno-error=unused-variable
-Wall -Wextra -Wno-unused-parameter -Werror -Wno-unused-variable|1|b.cpp.o: -Wno-unused-variable
-Wall -Wno-unused-parameter -Werror|1|b.cpp.o: (no -Wextra)
-Wall -Wextra -Wno-unused-parameter|1|b.cpp.o: (no -Werror)
-Wall -Wextra -Wno-unused-parameter -Werror -Wno-extra|1|b.cpp.o: -Wno-extra (after -Wextra)
-Wno-error -Wall -Wextra -Wno-unused-parameter -Werror|0|2 compile rules checked
-Wall -Wextra -Wno-unused-parameter -Werror -Wunused-parameter|1|b.cpp.o: -Wunused-parameter (after -Wno-unused-parameter)
CASES
exit $status
