#!/usr/bin/env bash
# Find-all side by side with ripgrep (not part of CI). Builds bench/search/engine/bench_search, writes
# one file of random bytes with planted matches (1.5 GiB by default) twice, in the two ways
# that leave the page cache holding it differently:
#   large  copied with `dd bs=4M` (the page cache keeps it in large blocks),
#   small  copied with `head -c` (written a few KiB at a time: small pages),
# and on each, in one run, times ours (1 thread and all threads; the document opened afresh
# for every run, mapped as the editor opens a file this large) against ripgrep --mmap and
# --no-mmap (one thread, as ripgrep searches one file) for
#   an 8-byte hex pattern (`rg -c -F -a`) and
#   the case-insensitive UTF-8 words needle, strasse, Straße, kilo (`rg -c -F -a -i`),
# plus memchr for a byte the file lacks over the same mapping (the ceiling of any scan) and the
# hex scan with the document only copied out (pread) and with the scanner's choice between that
# and filtering in place in the mapping, and how long
# an edit waits for the document's reader lock while all threads search.
# Medians of RUNS runs; the machine's load is printed before and after. ripgrep is installed
# for this comparison only.
#
# Environment: NIMBREL_BENCH_DIR (default /tmp; needs 3 x the size free), NIMBREL_BENCH_SEARCH_MIB
# (default 1536), RUNS (default 5); the build folder and JOBS as in scripts/common.sh.
set -euo pipefail
. "$(dirname "$0")/common.sh"

BUILD=$BENCH_BUILD
DIR=${NIMBREL_BENCH_DIR:-/tmp}
export NIMBREL_BENCH_SEARCH_MIB=${NIMBREL_BENCH_SEARCH_MIB:-1536}
RUNS=${RUNS:-5}
HEX_LITERAL='Qz;h,_Jv'  # the bytes 51 7A 3B 68 2C 5F 4A 76 of the hex query
WORDS=(needle strasse 'Straße' kilo)

./scripts/install-deps.sh
if ! command -v rg >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends ripgrep
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBREL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target bench_search
BENCH="$BUILD/bench/search/engine/bench_search"

SOURCE="$DIR/nimbrel_bench_search_source.bin"
LARGE="$DIR/nimbrel_bench_search_large.bin"
SMALL="$DIR/nimbrel_bench_search_small.bin"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"; rm -f "$SOURCE"' EXIT
BYTES=$((NIMBREL_BENCH_SEARCH_MIB << 20))
if [ "$(stat -c %s "$LARGE" 2>/dev/null || echo 0)" != "$BYTES" ] ||
   [ "$(stat -c %s "$SMALL" 2>/dev/null || echo 0)" != "$BYTES" ]; then
  # The bench writes its file when it is missing; one memchr run is enough for that.
  NIMBREL_BENCH_SEARCH_FILE="$SOURCE" "$BENCH" --benchmark_filter='BM_MemchrCeiling/threads:1' >/dev/null
  dd if="$SOURCE" of="$LARGE" bs=4M status=none
  head -c "$BYTES" "$SOURCE" >"$SMALL"
  rm -f "$SOURCE"
fi
# Both files in the page cache, as they are right after being written.
cat "$LARGE" "$SMALL" >/dev/null

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load before: $(load)"

# Median wall time in milliseconds of RUNS runs of a command.
median_ms() {
  local times=()
  for _ in $(seq "$RUNS"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null || true  # rg exits 1 when it finds nothing
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

for layout in large small; do
  F=$LARGE
  [ "$layout" = small ] && F=$SMALL
  {
    for mode in --mmap --no-mmap; do
      echo "hex $mode $(median_ms rg "$mode" -c -F -a "$HEX_LITERAL" "$F")"
      for i in "${!WORDS[@]}"; do
        echo "word$i $mode $(median_ms rg "$mode" -c -F -a -i "${WORDS[$i]}" "$F")"
      done
    done
    # Matches as ripgrep counts them, beside ours in the table.
    echo "hex count $(rg -a -F -o "$HEX_LITERAL" "$F" | wc -l)"
    for i in "${!WORDS[@]}"; do
      echo "word$i count $(rg -a -F -i -o "${WORDS[$i]}" "$F" | wc -l)"
    done
  } >"$OUT/rg_$layout.txt"
  NIMBREL_BENCH_SEARCH_FILE="$F" "$BENCH" --benchmark_repetitions="$RUNS" --benchmark_report_aggregates_only=true \
    --benchmark_out="$OUT/ours_$layout.json" --benchmark_out_format=json >/dev/null
done
echo "load after: $(load)"

python3 - "$OUT" "${WORDS[@]}" <<'PY'
import json, sys
out, words = sys.argv[1], sys.argv[2:]
print(f"{'layout':<7}{'search':<18}{'threads':>8}{'ours ms':>9}{'matches':>9}{'rg mmap':>9}{'x':>6}"
      f"{'rg no-mmap':>12}{'x':>6}{'x best':>8}{'rg matches':>12}")
for layout in ("large", "small"):
    rg = {}
    for line in open(f"{out}/rg_{layout}.txt"):
        key, mode, value = line.split()
        rg[(key, mode)] = float(value)
    ours = {}
    for b in json.load(open(f"{out}/ours_{layout}.json"))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            ours[b["run_name"]] = (b["real_time"], b.get("matches", 0))
    cases = [("hex", "hex, 8 bytes", "BM_Hex/threads:{t}")]
    cases += [(f"word{i}", f"-i {w}", f"BM_Word/threads:{{t}}/word:{i}") for i, w in enumerate(words)]
    for key, label, bench in cases:
        for t, tag in ((1, "1"), (0, "all")):
            name = bench.format(t=t) + "/iterations:1/real_time"
            if name not in ours:
                continue
            ms, matches = ours[name]
            mm, nm = rg[(key, "--mmap")], rg[(key, "--no-mmap")]
            print(f"{layout:<7}{label:<18}{tag:>8}{ms:>9.0f}{matches:>9.0f}{mm:>9.0f}{mm / ms:>6.2f}"
                  f"{nm:>12.0f}{nm / ms:>6.2f}{min(mm, nm) / ms:>8.2f}{rg[(key, 'count')]:>12.0f}")
    for t, tag in ((1, "1"), (0, "all")):
        rows = [(f"BM_MemchrCeiling/threads:{t}", "memchr ceiling"),
                (f"BM_ReadPath/threads:{t}/visits:0", "hex, copied out"),
                (f"BM_ReadPath/threads:{t}/visits:1", "hex, chosen")]
        for bench, label in rows:
            name = bench + "/iterations:1/real_time"
            if name in ours:
                print(f"{layout:<7}{label:<18}{tag:>8}{ours[name][0]:>9.0f}")
    name = "BM_EditWaitDuringSearch/iterations:3/real_time"
    for b in json.load(open(f"{out}/ours_{layout}.json"))["benchmarks"]:
        if b.get("run_name") == name and b.get("aggregate_name") == "median":
            print(f"{layout:<7}an edit's wait for the reader lock during an all-threads search: "
                  f"99th percentile {b['p99_wait_ms']:.2f} ms, longest {b['max_wait_ms']:.2f} ms")
print("x = ripgrep's median time / ours (above 1: faster than ripgrep); x best: against ripgrep's faster mode")
PY
