#!/usr/bin/env bash
# Signed-in start-up of the client with a long chat list: the local service
# with N extra conversations, the client started with a session already in
# its keychain, and the time from exec until the chat list is drawn with its
# rows, and the resident memory then (the client's start-up trace). Each run
# gets a fresh Xvfb, home and keychain; prints every run and the median.
#
# Usage: bench/startup/signed_in.sh [-n RUNS] [-c CONVERSATIONS] [-B BUILDDIR] [-o OUTDIR]
#   -n RUNS           runs (default 5)
#   -c CONVERSATIONS  extra conversations for the signed-in user (default 1000)
#   -B BUILDDIR       build directory holding out/zelvo and bin/local_service (default build-startup)
#   -o OUTDIR         where each run's logs are kept (default /tmp/zelvo-signed-in)
# Needs Xvfb, dbus-run-session, gnome-keyring-daemon, secret-tool, curl, python3.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=5 extra=1000 build=build-startup out=/tmp/zelvo-signed-in
while getopts "n:c:B:o:" o; do
  case $o in
    n) runs=$OPTARG ;; c) extra=$OPTARG ;; B) build=$OPTARG ;; o) out=$OPTARG ;;
    *) sed -n '2,14p' "$0"; exit 2 ;;
  esac
done

for tool in Xvfb xdpyinfo dbus-run-session gnome-keyring-daemon secret-tool curl python3; do
  command -v "$tool" >/dev/null || { echo "signed-in start-up: $tool is missing" >&2; exit 2; }
done

source scripts/build_env.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target zelvo zelvo_local_service_bin -j4 >/dev/null
program="$(pwd)/$build/out/zelvo"
service_bin="$(pwd)/$build/bin/local_service"

rm -rf "$out"
mkdir -p "$out"
echo "== $program, $runs runs, $extra extra conversations, load $(cut -d' ' -f1-3 /proc/loadavg)"

wait_for() {  # $1 seconds, then a command that succeeds when ready
  local limit=$1; shift
  local t=0
  until "$@" >/dev/null 2>&1; do
    sleep 0.05; t=$((t + 1))
    [ $t -ge $((limit * 20)) ] && return 1
  done
  return 0
}

pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pids=()
}
trap cleanup EXIT

display=93
for run in $(seq 1 "$runs"); do
  trap cleanup EXIT  # the loop runs in a subshell of the pipe below
  dir="$out/run$run"
  mkdir -p "$dir"
  "$service_bin" --port 0 --realtime-port 0 --extra-conversations "$extra" >"$dir/service.log" 2>&1 &
  service=$!
  pids+=("$service")
  wait_for 30 grep -q '^local_service: listening on ' "$dir/service.log" || { echo "service did not start" >&2; exit 1; }
  base=$(sed -n 's/^local_service: listening on //p' "$dir/service.log")
  token=$(curl -sf -X POST "$base/api/v1/auth/login" -H 'Content-Type: application/json' \
    -d '{"email": "anna@zelvo.local", "password": "demo12345"}' |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["token"])')

  Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  wait_for 10 xdpyinfo -display ":$display" || { echo "Xvfb did not start" >&2; exit 1; }

  # The session goes into the run's own keychain first; the client is then
  # started as a new process, so its exec time is its own.
  DISPLAY=":$display" ZELVO_API_BASE_URL="$base" ZELVO_STARTUP_TRACE=1 SESSION_TOKEN="$token" PID_FILE="$dir/pid" \
    scripts/with_keyring.sh bash -c '
      printf "%s" "$SESSION_TOKEN" |
        secret-tool store --label=zelvo xdg:schema org.qt.keychain user sanctum_token server zelvo type plaintext
      unset SESSION_TOKEN
      "$0" & echo $! >"$PID_FILE"; wait $!
    ' "$program" >"$dir/client.log" 2>"$dir/trace.log" &
  session=$!
  pids+=("$session")
  if ! wait_for 30 grep -q 'chat list drawn' "$dir/trace.log"; then
    echo "run $run: the chat list was not drawn within 30 s (see $dir/trace.log)" >&2
  fi
  [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
  kill "$xvfb" "$service" 2>/dev/null || true
  wait "$xvfb" "$service" 2>/dev/null || true
  pids=()
  python3 - "$dir/trace.log" "$run" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
def at(what):
    for l in lines:
        m = re.match(r"startup\s+([\d.]+) ms\s+(.*)", l)
        if m and m.group(2).startswith(what):
            return float(m.group(1)), m.group(2)
    return None, None
frame, _ = at("frame swapped")
drawn, text = at("chat list drawn")
rss = re.search(r"rss ([\d.]+)", text or "")
print("run %s: first frame %s ms, chat list drawn %s ms, rss %s MiB" % (
    sys.argv[2], frame, drawn, rss.group(1) if rss else None))
PY
done | tee "$out/runs.txt"

python3 - "$out/runs.txt" <<'PY'
import re, statistics, sys
rows = [re.findall(r"(?:frame|drawn|rss) ([\d.]+|None)", l) for l in open(sys.argv[1]) if l.startswith("run ")]
def med(i):
    v = [float(r[i]) for r in rows if len(r) > i and r[i] != "None"]
    return "%.1f" % statistics.median(v) if v else "n/a"
print("median of %d: first frame %s ms, chat list drawn %s ms, rss then %s MiB" % (len(rows), med(0), med(1), med(2)))
PY
echo "logs: $out"
