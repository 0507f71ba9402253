#!/usr/bin/env bash
# Every compile rule of the build gets the warning flags given, and nothing after them takes one back: libraries,
# programs, test peers, tests, fuzz targets and benchmarks alike. A rule fails the check when
#   - a given flag is missing, or its opposite comes after it (-Wno-error after -Werror, -Wall after -Wno-all, ...);
#   - it carries -w (no warnings at all) or -Wno-error=... (a warning that no longer fails the build);
#   - it switches off a warning with a -Wno-... flag that is not among the given ones.
# The flags are read from the command each rule really runs, in their order.
# Usage: every_compile_rule_has_the_warning_flags.sh <compile_commands.json> <flag>...
set -euo pipefail
db="$1"
shift
[ -r "$db" ] || { echo "cannot read $db"; exit 1; }
# CMake writes each rule's "command" on one line, before its "file".
awk -v wanted="$*" '
  function opposite(flag) {
    if (flag == "-Werror") return "-Wno-error"
    if (flag ~ /^-Wno-/) return "-W" substr(flag, 6)
    if (flag ~ /^-W/) return "-Wno-" substr(flag, 3)
    return ""
  }
  BEGIN {
    n = split(wanted, flags, " ")
    # A given flag and its opposite are judged by their order below.
    for (i = 1; i <= n; ++i) { given[flags[i]] = 1; given[opposite(flags[i])] = 1 }
  }
  /"command":/ {
    ++rules
    count = split($0, words, " ")
    object = "?"
    why = ""
    delete last
    for (k = 1; k <= count; ++k) {
      w = words[k]
      sub(/",?$/, "", w)
      if (w == "-o" && k < count) { object = words[k + 1]; sub(/",?$/, "", object) }
      last[w] = k
      if (w == "-w") why = why " -w"
      else if (w ~ /^-Wno-error=/) why = why " " w
      else if (w ~ /^-Wno-/ && !(w in given)) why = why " " w
    }
    for (i = 1; i <= n; ++i) {
      f = flags[i]
      o = opposite(f)
      if (!(f in last)) why = why " (no " f ")"
      else if (o != "" && (o in last) && last[o] > last[f]) why = why " " o " (after " f ")"
    }
    if (why != "") {
      ++failed
      if (failed <= 10) print object ":" why
    }
  }
  END {
    if (rules == 0) { print "no compile rules in the database"; exit 1 }
    if (failed > 0) { print failed " of " rules " compile rules would not fail the build on a warning"; exit 1 }
    print rules " compile rules checked"
  }
' "$db"
