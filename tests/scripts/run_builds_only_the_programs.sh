#!/usr/bin/env bash
# scripts/run in a fresh checkout builds the four programs and nothing else. Its build step is planned, not carried
# out: a cmake in front of the real one lists the commands that ninja would run for the targets asked for, and no
# command may make anything of the tests, fuzz targets or benchmarks. Usage: run_builds_only_the_programs.sh <source>
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v ninja >/dev/null || { echo "ninja is missing"; exit 1; }

real_cmake="$(command -v cmake)"
mkdir "$work/bin"
cat >"$work/bin/cmake" <<FAKE
#!/usr/bin/env bash
[ "\${1:-}" = --build ] || exec "$real_cmake" "\$@"
build="\$2"
shift 2
targets=()
asked=0
for arg in "\$@"; do
  case "\$arg" in
    --target) asked=1 ;;
    -*) asked=0 ;;
    *) [ \$asked = 0 ] || targets+=("\$arg") ;;
  esac
done
exec ninja -C "\$build" -t commands "\${targets[@]}"
FAKE
chmod +x "$work/bin/cmake"

# The start itself fails: nothing was built.
PATH="$work/bin:$PATH" KOVAR_BUILD_DIR="$work/build" "$source_dir/scripts/run" >"$work/log" 2>&1 || true

status=0
for program in kovarv72 halvoriavis kerrowvis kovar-sim; do
  grep -q -- "-o bin/$program " "$work/log" || { echo "not built: $program"; status=1; }
done
extra="$(grep -E -o -- '-o (tests|bench)/[^ ]*' "$work/log" || true)"
if [ -n "$extra" ]; then
  echo "$(wc -l <<<"$extra") commands build more than the programs, the first of them:"
  head -5 <<<"$extra"
  status=1
fi
[ $status -eq 0 ] || { echo "--- the start of the build log"; head -c 2000 "$work/log"; }
exit $status
