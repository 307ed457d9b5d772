#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
secs=${1:-30}
build="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzzers
mapfile -t targets < <(find "$build" -path "$build/corpus" -prune -o -type f -executable -name 'fuzz_*' -print | sort)
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=$(find "$top/corvane" "$top/platform" -type d -path "*/testdata/$name" | head -n 1)
  echo "== $name ($secs s)"
  (cd "$build" && "$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 "$corpus" ${seeds:+"$seeds"} 2>&1 | tail -n 3)
done
