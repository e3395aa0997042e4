#!/usr/bin/env bash
# Builds the editor and starts it. Arguments go to the editor (for example a file to open).
set -euo pipefail
. "$(dirname "$0")/common.sh"
./scripts/install-deps.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBREL_BUILD_BENCH=OFF
cmake --build "$BUILD" -j"$JOBS"
exec "$BUILD/app/nimbrel" "$@"
