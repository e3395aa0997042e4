#!/usr/bin/env bash
# Fuzzes the update feed reader for a fixed time (seconds, default 600) with libFuzzer. Builds
# in <build>-fuzz with clang; the corpus grows in <build>-fuzz/corpus/update_feed, seeded from the
# feeds below; crashes land in <build>-fuzz/crashes/.
# Usage: scripts/fuzz_feed.sh [seconds] [jobs]
set -euo pipefail
. "$(dirname "$0")/common.sh"
SECONDS_TO_RUN=${1:-600}
FUZZ_JOBS=${2:-1}
configure_fuzz
cmake --build "$FUZZ_BUILD" -j"$JOBS" --target fuzz_update_feed
BUILD=$FUZZ_BUILD

CORPUS=$BUILD/corpus/update_feed
mkdir -p "$CORPUS" "$BUILD/crashes"
seed() { printf '%s' "$2" >"$CORPUS/seed_$1"; }
seed full '[{"version":"0.6.0","downloadUrl":"https://h/a.zip","sha256":"AB","size":12,"releaseNotes":"n","releaseDate":"d","mandatory":true}]'
seed choice '[{"version":"0.7.0-beta.2"},{"version":"0.7.0-beta.11","downloadUrl":"u"},{"version":"0.7.0+b"},7,{"x":1}]'
seed wide '[{"version":"1.0.0-rc.99999999999","downloadUrl":"u"},{"version":"1.0.0-rc.1","downloadUrl":"v"}]'
seed types '[{"version":5},{"version":"1","size":-1.5,"downloadUrl":"u"}]'
seed object '{"version":"1.0.0"}'

PARALLEL=()
if [ "$FUZZ_JOBS" -gt 1 ]; then PARALLEL=(-fork="$FUZZ_JOBS"); fi
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$BUILD/tests/update/fuzz_update_feed" "$CORPUS" -max_total_time="$SECONDS_TO_RUN" "${PARALLEL[@]}" \
  -dict="$PWD/tests/update/fuzz_update_feed.dict" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$BUILD/crashes/feed_" -print_final_stats=1
