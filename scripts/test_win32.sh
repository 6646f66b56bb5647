#!/usr/bin/env bash
# Builds the Windows host and its tests with mingw-w64 (against the stand-in
# engine) into build-win32/, then runs the tests under Wine on a virtual X
# display. Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(pwd)/build-win32"
source scripts/build_env.sh
source scripts/wine_suite.sh

# One virtual desktop: without a window manager, Wine would wait on every
# top-level window that is shown or destroyed for one to answer.
setup_prefix() {
  "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 2560x1600 /f >/dev/null 2>&1
}

wine_build tests/host/win32 "$build"
wine_prefix "$build" setup_prefix
wine_run "$build/out/host_win32_tests.exe" "$build/host_win32_tests.log" "Windows host tests"
