#!/usr/bin/env bash
# Builds everything and runs every test (GUI tests under Xvfb). Extra arguments go to ctest,
# e.g. "-L core" or "-LE gui".
set -euo pipefail
. "$(dirname "$0")/common.sh"
./scripts/install-deps.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j"$JOBS"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" "$@"
# A few seconds of fuzzing for each reader of the stored files, from the seed corpus: the full
# runs (scripts/fuzz_*.sh) take minutes and run before a change is resolved.
if [ $# -eq 0 ]; then ./scripts/fuzz_stores.sh 5; fi
