#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked Secret
# Service of its own (gnome-keyring, in a temporary home), so the keychain
# works where no desktop session offers one and nothing touches the user's.
#   scripts/with_keyring.sh COMMAND [ARGS...]
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data/keyrings" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime"
# The keyring's password only unlocks this throw-away store.
dbus-run-session -- bash -c '
  printf "%s" "${ZELVO_KEYRING_PASSWORD:-pw}" |
    gnome-keyring-daemon --unlock --replace --components=secrets >/dev/null 2>&1 || true
  exec "$@"
' _ "$@"
