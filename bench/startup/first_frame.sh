#!/usr/bin/env bash
# What the window shows once it is mapped, as a first start sees it: a fresh
# Xvfb, an empty home, no network (needs root for the namespace, as the shared
# start-up script does). Per run: exec → window mapped, and after the map the
# first read of its pixels that is not black and the first that is not one
# colour (the view's content), by bench/startup/frame_probe.c reading the
# window every few milliseconds; the program's own start-up trace is kept.
#
# Usage: bench/startup/first_frame.sh [-n RUNS] [-B BUILDDIR] [-o OUTDIR] [-d DISPLAYNUM]
#   -n RUNS      runs (default 5)
#   -B BUILDDIR  build directory holding out/zelvo (default build-startup); an
#                absolute path to a program's out/ folder copy works too (-B /tmp/old/out)
#   -o OUTDIR    where each run's logs are kept (default /tmp/zelvo-first-frame)
# Needs Xvfb, xdpyinfo, a C compiler and libxcb's headers.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=5 build=build-startup out=/tmp/zelvo-first-frame display=95
while getopts "n:B:o:d:" o; do
  case $o in
    n) runs=$OPTARG ;; B) build=$OPTARG ;; o) out=$OPTARG ;; d) display=$OPTARG ;;
    *) sed -n '2,14p' "$0"; exit 2 ;;
  esac
done

if [ -x "$build/zelvo" ]; then
  program="$(cd "$build" && pwd)/zelvo"
else
  if [ ! -f "$build/CMakeCache.txt" ]; then
    source scripts/build_env.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_BUILD_TESTS=OFF >/dev/null
  fi
  source scripts/build_env.sh
  cmake --build "$build" --target zelvo -j4 >/dev/null
  program="$(pwd)/$build/out/zelvo"
fi

rm -rf "$out"
mkdir -p "$out"
probe="$out/frame_probe"
cc -O2 -o "$probe" bench/startup/frame_probe.c -lxcb
echo "== $program, $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"

for run in $(seq 1 "$runs"); do
  dir="$out/run$run"
  mkdir -p "$dir"
  home=$(mktemp -d /tmp/first-frame-home.XXXXXX)
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
  chmod 700 "$home/run"
  Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do xdpyinfo -display ":$display" >/dev/null 2>&1 && break; sleep 0.05; done

  coproc PROBE { DISPLAY=":$display" exec "$probe" 20 2>&1; }
  probe_pid=$PROBE_PID
  read -r ready <&"${PROBE[0]}"
  t0=$EPOCHREALTIME
  env -i DISPLAY=":$display" PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER="$(id -un)" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 ZELVO_STARTUP_TRACE=1 \
    unshare -n "$program" >"$dir/program.log" 2>"$dir/trace.log" &
  app=$!
  cat <&"${PROBE[0]}" >"$dir/probe.txt" || true
  wait "$probe_pid" 2>/dev/null || true
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$home"
  python3 - "$dir/probe.txt" "$t0" "$run" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
t0 = float(sys.argv[2])
def at(name):
    m = re.search(name + r" ([\d.]+)", text)
    return float(m.group(1)) if m else None
mapped, black, content = at("mapped"), at("notblack"), at("content")
f = lambda v: "%.3f" % v if v is not None else "NA"
print("run %s: mapped %s s, not black %s s after map, content %s s after map" % (
    sys.argv[3], f(mapped - t0 if mapped else None), f(black - mapped if black and mapped else None),
    f(content - mapped if content and mapped else None)))
PY
done | tee "$out/runs.txt"

python3 - "$out/runs.txt" <<'PY'
import re, statistics, sys
rows = [l for l in open(sys.argv[1]) if l.startswith("run ")]
def med(name):
    v = [float(m.group(1)) for l in rows for m in [re.search(name + r" ([\d.]+)", l)] if m]
    return "%.3f" % statistics.median(v) if v else "n/a"
print("median of %d: mapped %s s after start, not black %s s and content %s s after the map" % (
    len(rows), med("mapped"), med("not black"), med("content")))
PY
echo "logs: $out"
