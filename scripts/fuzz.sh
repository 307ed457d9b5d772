#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time, as many at once as there are
# cores. The targets come from the sanitizer build (scripts/test.sh --sanitize),
# built here when needed.
#   scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-30}
build="$top/build-asan"
"$top/scripts/test.sh" --sanitize --build-only
mapfile -t targets < <(find "$build" -path "$build/corpus" -prune -o -type f -executable -name 'fuzz_*' -print | sort)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_one() {
  local t=$1 name corpus seeds
  name=$(basename "$t")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=$(find "$top/corvane" "$top/platform" "$top/quillo" -type d -path "*/testdata/$name" 2>/dev/null | head -n 1 || true)
  if (cd "$build" && "$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        "$corpus" ${seeds:+"$seeds"} > "$build/corpus/$name.log" 2>&1); then
    echo "== $name ($secs s): $(tail -n 1 "$build/corpus/$name.log")"
  else
    echo "== $name FAILED"; tail -n 40 "$build/corpus/$name.log"; return 1
  fi
}
fail=0; running=0; jobs=$(nproc)
for t in "${targets[@]}"; do
  run_one "$t" & running=$((running + 1))
  if [ $running -ge "$jobs" ]; then wait -n || fail=1; running=$((running - 1)); fi
done
while [ $running -gt 0 ]; do wait -n || fail=1; running=$((running - 1)); done
exit $fail
