#!/usr/bin/env bash
# Find-all side by side with ripgrep (not part of CI): builds bench/search/engine/bench_search,
# makes a page-cached file of random bytes with planted matches (1.5 GiB by default) and times
#   - an 8-byte hex pattern against `rg -c -F -a`,
#   - a text in UTF-8 (form Exact), case-sensitive against `rg -c -F -a` and case-insensitive
#     against `rg -c -a -i`,
# with one thread and with all threads, the document mapped (as the editor opens a file this
# large) and read into memory. ripgrep is installed for this comparison only.
#
# Environment: NIMBREL_BENCH_SEARCH_FILE (default /tmp/nimbrel_bench_search.bin),
# NIMBREL_BENCH_SEARCH_MIB (default 1536), JOBS (build jobs, default 3), RUNS (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${NIMBREL_BENCH_BUILD_DIR:-build-bench}
export NIMBREL_BENCH_SEARCH_FILE=${NIMBREL_BENCH_SEARCH_FILE:-/tmp/nimbrel_bench_search.bin}
export NIMBREL_BENCH_SEARCH_MIB=${NIMBREL_BENCH_SEARCH_MIB:-1536}
RUNS=${RUNS:-5}
HEX_LITERAL='Qz;h,_Jv'            # the bytes 51 7A 3B 68 2C 5F 4A 76 of the hex query
TEXT='Bright Fuzzy Needle'

./scripts/install-deps.sh
if ! command -v rg >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends ripgrep
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBREL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"${JOBS:-3}" --target bench_search
BENCH="$BUILD/bench/search/engine/bench_search"

# One quick run creates the file when it is missing; then bring it into the page cache.
"$BENCH" --benchmark_filter='BM_HexFindAll/threads:0/memory:0' --benchmark_min_time=0.01 >/dev/null
cat "$NIMBREL_BENCH_SEARCH_FILE" >/dev/null

echo "machine: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT

# Median wall time in milliseconds of RUNS runs of a command.
median_ms() {
  local times=()
  for _ in $(seq "$RUNS"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

F=$NIMBREL_BENCH_SEARCH_FILE
RG_HEX=$(median_ms rg -c -F -a "$HEX_LITERAL" "$F")
RG_HEX_NOMMAP=$(median_ms rg --no-mmap -c -F -a "$HEX_LITERAL" "$F")
RG_TEXT=$(median_ms rg -c -F -a "$TEXT" "$F")
RG_TEXT_NOMMAP=$(median_ms rg --no-mmap -c -F -a "$TEXT" "$F")
RG_CI=$(median_ms rg -c -a -i "$TEXT" "$F")
RG_CI_NOMMAP=$(median_ms rg --no-mmap -c -a -i "$TEXT" "$F")

"$BENCH" --benchmark_repetitions="$RUNS" --benchmark_report_aggregates_only=true \
  --benchmark_out="$OUT" --benchmark_out_format=json >/dev/null

python3 - "$OUT" "$RG_HEX" "$RG_HEX_NOMMAP" "$RG_TEXT" "$RG_TEXT_NOMMAP" "$RG_CI" "$RG_CI_NOMMAP" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
rg = [float(x) for x in sys.argv[2:]]
ours = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"]  # e.g. BM_HexFindAll/threads:1/memory:0/real_time
    ours[name] = b["real_time"]  # milliseconds
cases = [("hex, 8 bytes", "BM_HexFindAll", rg[0], rg[1]),
         ("text, exact case", "BM_TextExact", rg[2], rg[3]),
         ("text, case-insensitive", "BM_TextCaseInsensitive", rg[4], rg[5])]
print(f"{'search':<24}{'document':<9}{'threads':>8}{'ours ms':>10}{'rg ms':>8}{'x rg':>7}"
      f"{'rg no-mmap':>12}{'x':>7}")
for label, bench, rg_ms, rg_nommap in cases:
    for memory in (0, 1):
        for threads, tag in ((1, "1"), (0, "all")):
            key = f"{bench}/threads:{threads}/memory:{memory}/real_time"
            if key not in ours:
                continue
            t = ours[key]
            print(f"{label:<24}{('memory' if memory else 'mapped'):<9}{tag:>8}{t:>10.1f}{rg_ms:>8.0f}"
                  f"{rg_ms / t:>7.2f}{rg_nommap:>12.0f}{rg_nommap / t:>7.2f}")
print("x rg = ripgrep's median time / ours (above 1: faster than ripgrep)")
PY
