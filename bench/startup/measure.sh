#!/usr/bin/env bash
# First-start time, memory and idle CPU of the client, as the start-up bar is
# measured: builds the program if needed (RelWithDebInfo, no tests) and runs
# the shared measurement script against it, then prints its summary.
#
# Usage: bench/startup/measure.sh [-n RUNS] [-o OUTDIR] [-B BUILDDIR] [-- extra measure-startup.sh options]
#   -n RUNS      runs (default 5)
#   -o OUTDIR    where the runs are kept (default /tmp/zelvo-startup)
#   -B BUILDDIR  build directory (default build-startup); an existing build of
#                another directory is measured as it is, e.g. -B build-start
# Needs root for the network namespace, as the shared script does. Timing
# depends on the machine's load: compare figures taken on a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=5 out=/tmp/zelvo-startup build=build-startup
while getopts "n:o:B:" o; do
  case $o in
    n) runs=$OPTARG ;; o) out=$OPTARG ;; B) build=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "${1:-}" = "--" ] && shift

measure=${ZELVO_MEASURE_STARTUP:-../shared/tools/measure-startup.sh}
[ -x "$measure" ] || { echo "startup bench: $measure not found (set ZELVO_MEASURE_STARTUP)" >&2; exit 2; }

# The shared script finds the window with xdotool and takes its screenshot
# with ImageMagick's import; without them it reports no map time.
missing=()
command -v xdotool >/dev/null || missing+=(xdotool)
command -v import >/dev/null || missing+=(imagemagick)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" != 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

source scripts/build_env.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target zelvo -j4 >/dev/null

program="$(pwd)/$build/out/zelvo"
echo "== $program, $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$out"
"$measure" -n "$runs" -o "$out" "$@" -- "$program" 2>"$out.log" >/dev/null || { cat "$out.log" >&2; exit 1; }
grep '^run ' "$out.log" || true
cat "$out/summary.md"
echo "runs, screenshots and memory maps: $out"
