#!/usr/bin/env bash
# Fuzzes the readers of the stored files (settings, theme, session, schema and search histories,
# and the tolerant JSON reading they share) with libFuzzer, each target for a fixed time. Builds
# in <build>-fuzz with clang; each corpus starts from the seeds in tests/fuzz_corpus/<target> and
# grows in <build>-fuzz/corpus/<target>; crashes land in <build>-fuzz/crashes/.
# Usage: scripts/fuzz_stores.sh [seconds per target, default 600] [parallel: 1 runs all at once]
# CI's short run: scripts/fuzz_stores.sh 5
set -euo pipefail
. "$(dirname "$0")/common.sh"
SECONDS_TO_RUN=${1:-600}
PARALLEL=${2:-0}
TARGETS=(json_store settings theme session search_history schema_history)
configure_fuzz
cmake --build "$FUZZ_BUILD" -j"$JOBS" --target "${TARGETS[@]/#/fuzz_}"
BUILD=$FUZZ_BUILD

binary() { find "$BUILD/tests" -type f -name "fuzz_$1" | head -n 1; }
# A generous per-input time limit: on a loaded machine a nice'd run is starved for seconds at a
# time, and the inputs are at most 8 KiB, so only a real hang reaches it.
run() {  # run <target>: prints libFuzzer's output to <build>-fuzz/fuzz_<target>.log, fails on a finding
  local corpus=$BUILD/corpus/$1
  mkdir -p "$corpus" "$BUILD/crashes"
  cp -n "$PWD/tests/fuzz_corpus/$1/"* "$corpus/" 2>/dev/null || true
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$(binary "$1")" "$corpus" -max_total_time="$SECONDS_TO_RUN" -dict="$PWD/tests/fuzz_corpus/stores.dict" \
    -max_len=8192 -timeout=60 -rss_limit_mb=2048 -artifact_prefix="$BUILD/crashes/$1_" -print_final_stats=1 \
    >"$BUILD/fuzz_$1.log" 2>&1
}

failed=0
if [ "$PARALLEL" = 1 ]; then
  pids=()
  for t in "${TARGETS[@]}"; do nice -n 19 bash -c "$(declare -f binary run); BUILD='$BUILD' SECONDS_TO_RUN='$SECONDS_TO_RUN' run $t" & pids+=($!); done
  for i in "${!pids[@]}"; do wait "${pids[$i]}" || { echo "fuzz_${TARGETS[$i]}: FAILED"; failed=1; }; done
else
  for t in "${TARGETS[@]}"; do run "$t" || { echo "fuzz_$t: FAILED"; failed=1; }; done
fi
for t in "${TARGETS[@]}"; do
  echo "fuzz_$t: $(grep -E 'stat::number_of_executed_units' "$BUILD/fuzz_$t.log" | awk '{print $2}') runs," \
    "$(ls "$BUILD/corpus/$t" | wc -l) corpus files (log: $BUILD/fuzz_$t.log)"
done
exit $failed
