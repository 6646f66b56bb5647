#!/usr/bin/env bash
# Runs CTest inside a private D-Bus session with a Secret Service, so the
# keychain test has a real store and nothing touches the user's own.
set -euo pipefail
build="${1:-build}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data/keyrings" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime"
exec dbus-run-session -- bash -c '
  printf pw | gnome-keyring-daemon --unlock --replace --components=secrets >/dev/null 2>&1 || true
  ctest --test-dir "'"$build"'" --output-on-failure -j"$(nproc)"
'
