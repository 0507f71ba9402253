#!/usr/bin/env bash
# Every compile rule of the build carries each of the given warning flags: libraries, programs, test peers, tests,
# fuzz targets and benchmarks alike. Usage: every_compile_rule_has_the_warning_flags.sh <compile_commands.json> <flag>...
set -euo pipefail
db="$1"
shift
rules="$(grep -c '"command":' "$db" || true)"
[ "$rules" -gt 0 ] || { echo "no compile rules in $db"; exit 1; }
status=0
for flag in "$@"; do
  # The file of each rule whose command lacks the flag (CMake writes "command" before "file").
  missing="$(awk -v flag=" $flag " '/"command":/ { command = $0 } /"file":/ && !index(command, flag) { print $2 }' "$db")"
  if [ -n "$missing" ]; then
    echo "$(wc -l <<<"$missing") of $rules compile rules lack $flag, the first of them:"
    head -5 <<<"$missing"
    status=1
  fi
done
exit $status
