#!/usr/bin/env bash
# Fuzzes the schema loader and evaluation for a fixed time (seconds, default 300) with
# libFuzzer. Builds in <build>-fuzz with clang; the corpus grows in <build>-fuzz/corpus/tag_engine,
# seeded from small schemas below; crashes land in <build>-fuzz/crashes/.
# Usage: scripts/fuzz_tag_engine.sh [seconds] [jobs]
set -euo pipefail
. "$(dirname "$0")/common.sh"
SECONDS_TO_RUN=${1:-300}
FUZZ_JOBS=${2:-1}
configure_fuzz
cmake --build "$FUZZ_BUILD" -j"$JOBS" --target fuzz_tag_engine
BUILD=$FUZZ_BUILD

CORPUS=$BUILD/corpus/tag_engine
mkdir -p "$CORPUS" "$BUILD/crashes"
seed() {  # seed <name> <flags byte> <document bytes as printf text> <schema>
  local doc
  doc=$(printf "$3" | wc -c)
  { printf "\\x$(printf %02x "$2")\\x$(printf %02x "$doc")"; printf "$3"; printf '%s' "$4"; } >"$CORPUS/seed_$1"
}
seed riff 0 'RIFF\x10\x00\x00\x00WAVEfmt ' \
  '{"version":1,"tags":[{"name":"m","type":"string","length":4,"alias":"m"},{"name":"s","length":4,"alias":"s","condition":"m == '"'"'RIFF'"'"'"},{"type":"stringz","alias":"z"}]}'
seed array 1 '\x03\x02\x04\x01\x08\x02\x0c\x03\x00\x00\x00\x00\x00\x00\x00\x00' \
  '{"version":1,"definitions":{"sect":[{"length":1,"alias":"off"},{"length":1,"alias":"size"}]},"tags":[{"length":1,"alias":"n"},{"type":"array","count":"n","template":"sect","max_offset":"n*4","lookup":{"name":"t","fields":["off","size"]}},{"type":"eval","alias":"x","value":"t[1].off+t[9@off:size].size"},{"type":"ref","template":"sect","start_offset":"x/2"}]}'
seed search 3 'abcPK\x05\x06xyz\x00' \
  '{"version":1,"endian":"big","script":"s.py","tags":{"a":{"search":"backward","value":"504B0506","length":"4*1"},"b":{"start_offset":"a-1","length":2,"alias":"w","endian":"little","format":"hex","color":"80FF0000"}}}'
seed self 0 '\x00\x01\x02\x03' \
  '{"version":1,"definitions":{"loop":[{"type":"ref","template":"loop"},{"type":"array","count":4294967294,"template":"loop"}]},"tags":[{"type":"ref","template":"loop"}]}'

PARALLEL=()
if [ "$FUZZ_JOBS" -gt 1 ]; then PARALLEL=(-fork="$FUZZ_JOBS"); fi
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$BUILD/tests/core/fuzz_tag_engine" "$CORPUS" -max_total_time="$SECONDS_TO_RUN" "${PARALLEL[@]}" \
  -dict="$PWD/tests/core/fuzz_tag_engine.dict" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$BUILD/crashes/" -print_final_stats=1
