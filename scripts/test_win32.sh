#!/usr/bin/env bash
# Builds the Windows host and its tests with mingw-w64 (against the stand-in
# engine) into build-win32/, then runs the tests under Wine on a virtual X
# display. Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$root/build-win32"
source scripts/build_env.sh

if [ ! -f "$build/build.ninja" ]; then
  cmake -S tests/host/win32 -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
fi
cmake --build "$build" -- --quiet

# The 64-bit loader is "wine64" on some systems, "wine" on others.
if command -v wine64 >/dev/null 2>&1; then WINE=wine64; else WINE=wine; fi
export WINE
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A wine server left from an interrupted run would keep an old display's size.
wineserver -k >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.zelvo-ready" ]; then
  rm -rf "$WINEPREFIX"
  "$WINE" wineboot -i >/dev/null 2>&1
  # One virtual desktop: without a window manager, Wine would wait on every
  # top-level window that is shown or destroyed for one to answer.
  "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 2560x1600 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.zelvo-ready"
fi

# The screen is large enough for a 1920x1080 window plus its frame.
log="$build/host_win32_tests.log"
set +e
timeout 300 xvfb-run -a -s "-screen 0 2560x1600x24" bash -c '
  "$WINE" "$1/out/host_win32_tests.exe"
  rc=$?
  wineserver -k >/dev/null 2>&1
  exit $rc
' _ "$build" 2>/dev/null | tee "$log"
rc=${PIPESTATUS[0]}
set -e

# A crash before the summary line counts as a failure too.
if [ "$rc" -ne 0 ] || ! grep -Eq '^[0-9]+ passed, 0 failed' "$log"; then
  echo "Windows host tests FAILED (exit code $rc)" >&2
  exit 1
fi
