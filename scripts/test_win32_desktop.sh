#!/usr/bin/env bash
# Builds the Win32 window placement and its tests with mingw-w64 into
# build-win32-desktop/, then runs them under Wine on a virtual X display with
# the screen at 144 DPI. Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(pwd)/build-win32-desktop"
source scripts/build_env.sh
source scripts/wine_suite.sh

# 144 DPI (150 %) for the whole prefix.
setup_prefix() {
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
}

wine_build tests/desktop/win32 "$build"
wine_prefix "$build" setup_prefix
wine_run "$build/out/win32_desktop_tests.exe" "$build/win32_desktop_tests.log" "Win32 desktop tests"
