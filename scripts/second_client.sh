#!/usr/bin/env bash
# Starts a second client beside the one run.sh started, for calling between
# the two: its own temporary folder (the single-instance socket lives there),
# home, runtime folder and private keychain, on test sources. It joins the
# loopback-only network namespace run.sh made, so its calls reach nothing
# but 127.0.0.1. It is signed in as the second demo user (boris@zelvo.local;
# ZELVO_SECOND_EMAIL and ZELVO_SECOND_PASSWORD pick another account): the
# script signs in at the local service and puts the session's token into its
# private keychain, where the client finds it at start.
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
# Inside the private keychain's session: sign in, keep the token where the
# client's secure storage reads it (never printed, never on a command line),
# then start the client.
export ZELVO_SECOND_EMAIL="${ZELVO_SECOND_EMAIL:-boris@zelvo.local}"
export ZELVO_SECOND_PASSWORD="${ZELVO_SECOND_PASSWORD:-demo12345}"
sign_in='
  body=$(python3 -c "import json,os; print(json.dumps({\"email\": os.environ[\"ZELVO_SECOND_EMAIL\"], \"password\": os.environ[\"ZELVO_SECOND_PASSWORD\"]}))")
  reply=$(printf "%s" "$body" | curl -sf -X POST "$ZELVO_API_BASE_URL/api/v1/auth/login" \
            -H "Content-Type: application/json" -H "Accept: application/json" --data-binary @-) || reply=
  token=$(printf "%s" "$reply" | python3 -c "import json,sys
try: print(json.load(sys.stdin).get(\"token\") or \"\", end=\"\")
except Exception: pass")
  unset ZELVO_SECOND_PASSWORD
  if [ -n "$token" ]; then
    printf "%s" "$token" | secret-tool store --label="zelvo/sanctum_token" xdg:schema org.qt.keychain server zelvo user sanctum_token type plaintext \
      || echo "second_client: the token could not be kept; sign in by hand" >&2
  else
    echo "second_client: signing in as $ZELVO_SECOND_EMAIL failed; sign in by hand" >&2
  fi
  unset token reply body
  exec "$@"
'
"${join[@]}" bash scripts/with_keyring.sh bash -c "$sign_in" _ "${client[@]}"
