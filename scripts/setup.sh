#!/usr/bin/env bash
# Installs what building and running need, and with --tests what testing
# needs too. Idempotent and quick when everything is present: apt is only
# touched when a package is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PKGS=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev
  qt6-websockets-dev qt6-svg-dev qt6-5compat-dev qt6-qpa-plugins qt6-tools-dev-tools
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  qml6-module-qtquick-dialogs qml6-module-qt5compat-graphicaleffects qml6-module-qtquick-shapes
  qml6-module-qttest
  qcoro-qt6-dev qtkeychain-qt6-dev libmpv-dev libmpv2
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice libnice-dev gstreamer1.0-tools
  mingw-w64 g++-mingw-w64-x86-64 wine wine64
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  libbenchmark-dev libgl1-mesa-dri fonts-noto-color-emoji fonts-inter
  qt6-translations-l10n

)
# The tests also call a headless browser (tools/browser_peer).
if [ "${1:-}" = "--tests" ]; then PKGS+=(chromium); fi
# Node.js may come from elsewhere than Debian; only install it when absent.
command -v npm >/dev/null 2>&1 || PKGS+=(nodejs npm)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Fonts and icons come from npm; installed once into third_party/npm.
NPM_DIR=third_party/npm
if [ ! -f "$NPM_DIR/node_modules/.zelvo-ok" ]; then
  mkdir -p "$NPM_DIR"
  (cd "$NPM_DIR" && [ -f package.json ] || echo '{"name":"zelvo-assets","private":true}' > package.json)
  (cd "$NPM_DIR" && npm install --no-audit --no-fund --silent \
      @expo-google-fonts/instrument-sans@0.4.2 @tabler/icons@3 >/dev/null)
  touch "$NPM_DIR/node_modules/.zelvo-ok"
fi
