#!/usr/bin/env bash
# Builds the client and runs it against the local service with demo data.
# Without a display it runs under xvfb-run (see the README).
set -euo pipefail
cd "$(dirname "$0")"
# Set up and built once: not again when it re-enters itself in its namespace.
if [ -z "${ZELVO_RUN_NETNS:-}" ]; then
  bash scripts/setup.sh
  source scripts/build_env.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build
fi

# Calls from this run stay on loopback: the client, the local service and a
# second client (scripts/second_client.sh) share a network namespace that
# holds only loopback, gather ICE on 127.0.0.1 and use test sources.
if [ -z "${ZELVO_RUN_NETNS:-}" ] && [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net bash -c 'ip link set lo up && ZELVO_RUN_NETNS=1 exec "$0" "$@"' "$0" "$@"
fi
[ -n "${ZELVO_RUN_NETNS:-}" ] || echo "run: no private network namespace; calls still gather on 127.0.0.1 only"
echo $$ > build/run.netns.pid
export ZELVO_WEBRTC_TEST_SOURCES="${ZELVO_WEBRTC_TEST_SOURCES:-1}" ZELVO_WEBRTC_ICE_ADDRESSES=127.0.0.1 ZELVO_WEBRTC_STUN=

port="${ZELVO_PORT:-8080}"
build/bin/local_service --port "$port" &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
sleep 0.3

export ZELVO_API_BASE_URL="http://127.0.0.1:$port"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting the client under xvfb-run"
  exec_cmd=(xvfb-run -a -s "-screen 0 1920x1080x24")
else
  exec_cmd=()
fi
# Without a desktop session there is no keychain to keep the sign-in in: the
# client then runs with a private one for this run.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  echo "run: no session bus; the sign-in is kept in a private keychain for this run"
  exec_cmd=(bash scripts/with_keyring.sh "${exec_cmd[@]}")
fi
"${exec_cmd[@]}" "$(pwd)/build/out/zelvo" "$@"
