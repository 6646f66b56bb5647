#!/usr/bin/env bash
# Configures build-bench/ (Release, benchmarks on), builds the benchmark
# programs and runs each one found in build-bench/bench/. Arguments go to
# every program, e.g. --benchmark_filter=Message.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_env.sh

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_BUILD_BENCH=ON \
      -DZELVO_BUILD_TESTS=OFF >/dev/null
targets=()
while IFS= read -r src; do targets+=("$(basename "$src" .cpp)"); done \
  < <(find bench -name 'bench_*.cpp' | sort)
if [ ${#targets[@]} -eq 0 ]; then echo "bench: no benchmark programs"; exit 0; fi
cmake --build build-bench --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
status=0
for prog in build-bench/bench/bench_*; do
  [ -f "$prog" ] && [ -x "$prog" ] || continue  # skip the autogen folders
  echo "== $(basename "$prog")"
  "$prog" "$@" || status=1
done
exit "$status"
