#!/usr/bin/env bash
# Runs the call stack under ThreadSanitizer: the webrtc plug-in with the
# one-to-one and group media tests, built into build-tsan/ (ZELVO_TSAN_SKIP=
# instruments app.so and the local service too). Not part of the
# test command (a TSan build of app.so is slow and its reports need reading):
# run it when the media threads change.
#   scripts/tsan_calls.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_env.sh
source scripts/sanitizer_env.sh

tests=(tst_webrtc_calls tst_webrtc_group_calls tst_webrtc_call_controllers)
# The media threads meet the UI thread in the plug-in; app.so and the local
# service stay uninstrumented (as built normally, so they come from the
# compiler cache) and their own accesses go unchecked.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVO_SANITIZE=thread "-DZELVO_SANITIZE_SKIP=${ZELVO_TSAN_SKIP-app;zelvo_local_service}" >/dev/null
cmake --build build-tsan ${ZELVO_BUILD_JOBS:+-j"$ZELVO_BUILD_JOBS"} --target webrtc_plugin "${tests[@]}"

regex="^($(IFS='|'; echo "${tests[*]}"))\$"
echo "== sanitizers: thread"
bash scripts/run_ctest.sh build-tsan -R "$regex" "$@"
