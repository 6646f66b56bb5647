#!/usr/bin/env bash
# Runs one call program of the sanitizer build; runs it once more only when
# it aborted on GLib's closure assertion during a pipeline's teardown.
#
# GLib 2.74 (Debian 12): a signal handler disconnected on one thread while the
# object its closure watches is disposed on another can leave the closure's
# invalidation notifier behind, and the dispose then asserts in
# invalid_closure_notify ("handler != NULL"). It comes from webrtcbin's and
# libnice's own threads as a pipeline is freed, seen about once in eight runs
# under AddressSanitizer. Any other failure fails at once; the first run's
# output stays in the log either way.
#   rerun_on_glib_closure_race.sh <program> [arguments]
set -uo pipefail
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && grep -q "invalid_closure_notify: assertion failed" "$log"; then
  echo "== GLib's closure assertion in a pipeline's teardown (not this tree's code): running once more"
  "$@"
  status=$?
fi
exit "$status"
