#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              normal build (-O2) in build/
#   scripts/test.sh --sanitize   clang AddressSanitizer + UBSan build in build-asan/,
#                                which also builds the libFuzzer targets
#   --build-only (after the option) builds without running the tests.
# Extra arguments go to ctest (e.g. -R store).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/install-deps.sh"

build="$top/build"; cfg=(-DCORVANE_SANITIZE=OFF -DCORVANE_FUZZ=OFF)
cc=cc; cxx=c++
if [ "${1:-}" = "--sanitize" ]; then
  build="$top/build-asan"; cfg=(-DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF); cc=clang; cxx=clang++
  shift
fi
build_only=0
if [ "${1:-}" = "--build-only" ]; then build_only=1; shift; fi
cc=$(command -v $cc); cxx=$(command -v $cxx)

# The compiler is chosen when the build folder is made; a folder made with
# another compiler is made afresh (a compiler cache set up in it is kept).
compiler=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
if [ -f "$build/CMakeCache.txt" ]; then
  old=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [ "$(readlink -f "$(command -v "$old" || echo "$old")")" = "$(readlink -f "$cxx")" ]; then
    compiler=()
  else
    l=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build/CMakeCache.txt")
    [ -n "$l" ] && compiler+=(-DCMAKE_C_COMPILER_LAUNCHER="$l" -DCMAKE_CXX_COMPILER_LAUNCHER="$l")
    rm -rf "$build"
  fi
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${compiler[@]}" "${cfg[@]}" >/dev/null
cmake --build "$build"
[ $build_only -eq 1 ] && exit 0

# Most tests wait (servers, child processes, the disk) rather than compute:
# at least eight at a time keep a small machine's cores busy.
jobs=$(nproc)
[ "$jobs" -ge 8 ] || jobs=8
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each test makes its device root in TMPDIR and the store syncs it often: on
# a RAM disk a sync does not wait for everything else written to the real
# disk (a build's objects). Only when it has room and TMPDIR is not set.
tmp=""
shm_free=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
if [ -z "${TMPDIR:-}" ] && [ "${shm_free:-0}" -gt 1048576 ] && tmp=$(mktemp -d /dev/shm/corvane-tests.XXXXXX); then
  chmod 755 "$tmp"
  export TMPDIR=$tmp
  trap 'rm -rf "$tmp"' EXIT
fi
ctest_cmd=(ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" "$@")
# The transfer tests run real servers on their well-known ports: give the run
# a private network namespace with only loopback, so nothing touches the host.
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  unshare --net bash -c 'ip link set lo up && export CORVANE_NETNS=1 && exec "$@"' _ "${ctest_cmd[@]}"
else
  "${ctest_cmd[@]}"
fi
