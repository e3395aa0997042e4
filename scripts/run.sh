#!/usr/bin/env bash
# Builds the editor and starts it. Arguments go to the editor (for example a file to open).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD=${NIMBREL_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBREL_BUILD_BENCH=OFF
cmake --build "$BUILD" -j"$(nproc)"
if [ -x "$BUILD/app/nimbrel" ]; then
  exec "$BUILD/app/nimbrel" "$@"
fi
echo "The editor program is not built yet. What exists so far:"
find "$BUILD" -maxdepth 3 -type f -name '*.a' -printf '  library %f\n' | sort
find "$BUILD/tests" -maxdepth 2 -type f -perm -u+x -name 'test_*' -printf '  test program %f\n' | sort
