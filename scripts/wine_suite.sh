# Shared steps of the Windows test suites, sourced by scripts/test_win32*.sh:
# build a mingw-w64 test program, prepare its own Wine prefix, run it under
# Wine on a virtual X display and check its summary line.

# wine_build SOURCE_DIR BUILD_DIR
wine_build() {
  if [ ! -f "$2/build.ninja" ]; then
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64.cmake" >/dev/null
  fi
  cmake --build "$2" -- --quiet
}

# wine_prefix BUILD_DIR SETUP_FUNCTION: a prefix of the suite's own, made once
# and then set up by the function (registry values and the like).
wine_prefix() {
  # The 64-bit loader is "wine64" on some systems, "wine" on others.
  if command -v wine64 >/dev/null 2>&1; then WINE=wine64; else WINE=wine; fi
  export WINE
  export WINEPREFIX="$1/wineprefix" WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installer prompts.
  export WINEDLLOVERRIDES="mscoree,mshtml="

  # A server left from an interrupted run would keep an old display's size.
  wineserver -k >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/.zelvo-ready" ]; then
    rm -rf "$WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1
    "$2"
    wineserver -w
    touch "$WINEPREFIX/.zelvo-ready"
  fi
}

# wine_run EXE LOG LABEL: a crash before the summary line counts as a failure.
wine_run() {
  local rc
  set +e
  # The screen is large enough for a 1920x1080 window plus its frame.
  timeout 300 xvfb-run -a -s "-screen 0 2560x1600x24" bash -c '
    "$WINE" "$1"
    rc=$?
    wineserver -k >/dev/null 2>&1
    exit $rc
  ' _ "$1" 2>/dev/null | tr -d '\r' | tee "$2"
  rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -ne 0 ] || ! grep -Eq '^[0-9]+ passed, 0 failed$' "$2"; then
    echo "$3 FAILED (exit code $rc)" >&2
    return 1
  fi
}
