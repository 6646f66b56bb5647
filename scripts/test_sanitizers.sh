#!/usr/bin/env bash
# Builds the tree under AddressSanitizer and UndefinedBehaviorSanitizer into
# build-san/ and runs the whole CTest suite there, leak checking on.
#   scripts/test_sanitizers.sh [ctest arguments, e.g. -R tst_chats]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_env.sh
source scripts/sanitizer_env.sh

# gcc: clang 14 cannot compile coroutines under the undefined-behaviour sanitizer.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
  -DZELVO_SANITIZE=address,undefined >/dev/null
cmake --build build-san ${ZELVO_BUILD_JOBS:+-j"$ZELVO_BUILD_JOBS"}

echo "== sanitizers: address, undefined"
bash scripts/run_ctest.sh build-san "$@"
