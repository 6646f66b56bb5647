#!/usr/bin/env bash
# The core serves features and never includes one: where it must hear of a
# feature it offers an interface or signal that the feature connects.
set -euo pipefail
cd "$(dirname "$0")/.."
if hits=$(grep -rn '#include "features/' src/app/core); then
  echo "check_layers: core/ includes a feature:" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi
