#!/usr/bin/env bash
# Runs CTest inside a private D-Bus session with a Secret Service, so the
# keychain test has a real store and nothing touches the user's own.
#   scripts/run_ctest.sh [build dir] [more ctest arguments]
set -euo pipefail
build="${1:-build}"
shift || true
exec bash "$(dirname "$0")/with_keyring.sh" ctest --test-dir "$build" --output-on-failure \
  -j"${ZELVO_CTEST_JOBS:-$(nproc)}" "$@"
