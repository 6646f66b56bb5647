#!/usr/bin/env bash
# Builds everything and runs every test: the Windows host cross-compiled with
# mingw-w64 and run under Wine, then the Linux build under CTest, then the
# Linux build again under AddressSanitizer and UndefinedBehaviorSanitizer
# (ZELVO_TEST_SANITIZERS=0 leaves that out).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh --tests
bash scripts/check_layers.sh
source scripts/build_env.sh

# The Windows parts first, so CTest's summary closes the output.
bash scripts/test_win32.sh
if [ -f scripts/test_win32_desktop.sh ]; then
  bash scripts/test_win32_desktop.sh
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build

# The suite again under the sanitizers, even when the normal run failed;
# either failing fails the script.
status=0
bash scripts/run_ctest.sh build || status=$?
if [ "${ZELVO_TEST_SANITIZERS:-1}" != 0 ]; then
  bash scripts/test_sanitizers.sh || status=$?
fi
exit "$status"
