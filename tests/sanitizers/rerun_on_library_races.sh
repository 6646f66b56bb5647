#!/usr/bin/env bash
# Runs one program of the sanitizer build; runs it once more only when it
# failed on one of these, none of this tree's code on their stacks. Any other
# failure fails at once; the first run's output stays in the log either way.
#
# - GLib 2.74 (Debian 12): a signal handler disconnected on one thread while
#   the object its closure watches is disposed on another can leave the
#   closure's invalidation notifier behind, and the dispose asserts in
#   invalid_closure_notify ("handler != NULL"). Met as webrtcbin frees its
#   elements; seen about once in eight runs under AddressSanitizer.
# - OpenSSL at exit: OPENSSL_cleanup frees the error queue of a GStreamer
#   pool thread (DTLS) that is ending at that moment, whose own thread-exit
#   clean-up then frees it again (AddressSanitizer: double-free). Seen once.
# - LeakSanitizer's own tracer crashing as it stops the process's threads at
#   exit ("Tracer caught signal 11"), after every test had passed: the check
#   never ran, so nothing was reported. Seen once in a run at load 28 on 8
#   cores. The second run makes the leak check again.
#   rerun_on_library_races.sh <program> [arguments]
set -uo pipefail
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
known=""
if grep -q "invalid_closure_notify: assertion failed" "$log"; then
  known="GLib's closure assertion in a pipeline's teardown"
elif grep -q "attempting double-free" "$log" && grep -q "in OPENSSL_cleanup" "$log"; then
  known="OpenSSL's exit clean-up racing a GStreamer thread's end"
elif grep -q "^Tracer caught signal" "$log" && grep -q "LeakSanitizer has encountered a fatal error" "$log" &&
  ! grep -q "^FAIL!" "$log"; then
  known="LeakSanitizer's tracer crashing at exit"
fi
if [ "$status" -ne 0 ] && [ -n "$known" ]; then
  echo "== $known (not this tree's code): running once more"
  "$@"
  status=$?
fi
exit "$status"
