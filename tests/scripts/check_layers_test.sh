#!/usr/bin/env bash
# The layer check passes the tree as it is and fails each made-up include
# that breaks a rule: app/ from a feature or from core, a feature from core,
# and a circle between two features.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
check="$here/scripts/check_layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bash "$check" >/dev/null || { echo "FAIL: the tree itself"; exit 1; }

expect_refused() {  # name, file to add (relative to the app folder), its line
  rm -rf "$work/app" && cp -r "$here/src/app" "$work/app"
  mkdir -p "$(dirname "$work/app/$2")"
  printf '%s\n' "$3" >"$work/app/$2"
  if bash "$check" "$work/app" >/dev/null 2>&1; then
    echo "FAIL: $1 passed"
    exit 1
  fi
  echo "ok: $1 refused"
}
expect_refused "a feature including app/" features/stickers/data/probe.h '#include "app/app_context.h"'
expect_refused "core including app/" core/util/probe.cpp '#include "app/zelvo_app.h"'
expect_refused "core including a feature" core/util/probe.h '#include "features/chats/application/chats_feature.h"'
expect_refused "a circle of features" features/auth/application/probe.h '#include "features/conversation/application/conversations.h"'
