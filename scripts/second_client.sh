#!/usr/bin/env bash
# Starts a second client beside the one run.sh started, for calling between
# the two: its own temporary folder (the single-instance socket lives there),
# home, runtime folder and private keychain, on test sources. It joins the
# loopback-only network namespace run.sh made, so its calls reach nothing
# but 127.0.0.1. Sign in there as the second demo user (the local service
# prints the accounts and their password when it starts).
#   scripts/second_client.sh [client arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
pidfile=build/run.netns.pid
if [ ! -f "$pidfile" ] || ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
  echo "second_client: start ./run.sh first (it makes the network namespace both clients share)" >&2
  exit 1
fi
ns_pid="$(cat "$pidfile")"
port="${ZELVO_PORT:-8080}"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/tmp"
export TMPDIR="$tmp/tmp"
export ZELVO_API_BASE_URL="http://127.0.0.1:$port"
export ZELVO_WEBRTC_TEST_SOURCES=1 ZELVO_WEBRTC_ICE_ADDRESSES=127.0.0.1 ZELVO_WEBRTC_STUN=
client=("$(pwd)/build/out/zelvo" "$@")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  client=(xvfb-run -a -s "-screen 0 1920x1080x24" "${client[@]}")
fi
# with_keyring.sh gives it a home, runtime folder and keychain of its own.
join=()
if [ "$ns_pid" != "$$" ] && [ -e "/proc/$ns_pid/ns/net" ] && [ "$(readlink /proc/$ns_pid/ns/net)" != "$(readlink /proc/self/ns/net)" ]; then
  join=(nsenter "--net=/proc/$ns_pid/ns/net")
fi
"${join[@]}" bash scripts/with_keyring.sh "${client[@]}"
