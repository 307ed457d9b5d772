#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
# Extra arguments after the option go to ctest (e.g. -R store).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/install-deps.sh"

build="$top/build"; san=OFF
if [ "${1:-}" = "--sanitize" ]; then build="$top/build-asan"; san=ON; shift; fi

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=$san >/dev/null
cmake --build "$build"

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest_cmd=(ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" "$@")
# The transfer tests run real servers on their well-known ports: give the run
# a private network namespace with only loopback, so nothing touches the host.
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net bash -c 'ip link set lo up && export CORVANE_NETNS=1 && exec "$@"' _ "${ctest_cmd[@]}"
fi
exec "${ctest_cmd[@]}"
