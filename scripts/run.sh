#!/usr/bin/env bash
# Installs what is missing, builds every deliverable and starts the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build"
if [ -x "$top/build/quillo/Quillo" ]; then
  exec "$top/build/quillo/Quillo" "$@"
fi
echo "Built libcorvane.so; the program Quillo is not built yet."
