# Sourced by the other scripts: where builds go and how many jobs they use.
#   NIMBREL_BUILD_DIR  the release build (default: build); the other configurations sit beside it
#                      with a suffix: <build>-asan, <build>-tsan, <build>-fuzz, <build>-bench.
#   JOBS               parallel jobs of every build and ctest run (default: the processors).
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
BUILD=${NIMBREL_BUILD_DIR:-build}
# Absolute: a fuzz target changes its working folder.
case "$BUILD" in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
ASAN_BUILD=$BUILD-asan
TSAN_BUILD=$BUILD-tsan
FUZZ_BUILD=$BUILD-fuzz
BENCH_BUILD=$BUILD-bench
JOBS=${JOBS:-$(nproc)}

# Configures the folder for clang's libFuzzer targets.
configure_fuzz() {
  cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DNIMBREL_FUZZ=ON -DNIMBREL_BUILD_BENCH=OFF >/dev/null
}
