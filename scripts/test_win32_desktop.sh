#!/usr/bin/env bash
# Builds the Win32 window placement and its tests with mingw-w64 into
# build-win32-desktop/, then runs them under Wine on a virtual X display with
# the screen at 144 DPI. Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$root/build-win32-desktop"
source scripts/build_env.sh

if [ ! -f "$build/build.ninja" ]; then
  cmake -S tests/desktop/win32 -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
fi
cmake --build "$build" -- --quiet

if command -v wine64 >/dev/null 2>&1; then WINE=wine64; else WINE=wine; fi
export WINE
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Only this prefix's server: other runs use prefixes of their own.
wineserver -k >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.zelvo-desktop-ready" ]; then
  rm -rf "$WINEPREFIX"
  "$WINE" wineboot -i >/dev/null 2>&1
  # 144 DPI (150 %) for the whole prefix.
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.zelvo-desktop-ready"
fi

log="$build/win32_desktop_tests.log"
set +e
timeout 300 xvfb-run -a -s "-screen 0 2560x1600x24" bash -c '
  "$WINE" "$1/out/win32_desktop_tests.exe"
  rc=$?
  wineserver -k >/dev/null 2>&1
  exit $rc
' _ "$build" 2>/dev/null | tr -d '\r' | tee "$log"
rc=${PIPESTATUS[0]}
set -e

if [ "$rc" -ne 0 ] || ! grep -Eq '^[0-9]+ passed, 0 failed$' "$log"; then
  echo "Win32 desktop tests FAILED (exit code $rc)" >&2
  exit 1
fi
