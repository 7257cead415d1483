#!/bin/sh
# Installs what is needed, builds Kivdex, its tools and benchmarks with warnings
# as errors and runs the whole test suite through CTest under AddressSanitizer
# and UndefinedBehaviorSanitizer, then the fuzz targets briefly when clang is
# there.  One build serves the program and the tests: an optimised build of
# the same sources beside it would double the compile time.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
JOBS="$(nproc)"

# -O1 with line tables: the sanitizers keep their stack traces and the
# simulated chip runs are several times faster than at -O0.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
      -DKIVDEX_SANITIZE=ON -DKIVDEX_WERROR=ON
cmake --build build-asan -j"$JOBS"
# The sanitizer's allocator keeps the memory the tests free instead of
# handing it back to the system every few seconds: each hand-back flushes
# every core's address cache, a good part of the simulated runs' time.
(cd build-asan && ASAN_OPTIONS=detect_leaks=0:allocator_release_to_os_interval_ms=-1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$JOBS" --timeout 900)

if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVDEX_BUILD_FUZZ=ON -DKIVDEX_BUILD_TESTS=OFF -DKIVDEX_BUILD_BENCH=OFF
  cmake --build build-fuzz -j"$JOBS"
  # The targets run side by side, one per core, for about a minute in all
  # (each 5 to 20 s; on two cores about 6 s each).  Each prints its run count; a crash, a leak, undefined
  # behaviour or a broken invariant (a trap) is a finding: its log is shown
  # and the stage fails.
  TARGETS="$(ls build-fuzz/fuzz/fuzz_* | grep -v '\.log$')"
  COUNT="$(echo "$TARGETS" | wc -l)"
  SECONDS_EACH=$((60 * JOBS / COUNT))
  [ "$SECONDS_EACH" -lt 5 ] && SECONDS_EACH=5
  [ "$SECONDS_EACH" -gt 20 ] && SECONDS_EACH=20
  echo "$TARGETS" | xargs -P "$JOBS" -I{} sh -c '
    name="$(basename "$1")"
    if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$1" -max_total_time="$2" -rss_limit_mb=4096 \
         -print_final_stats=0 >/dev/null 2>"$1.log" || grep -q "runtime error:\|ERROR: \(Address\|Leak\|libFuzzer\)" "$1.log"; then
      cat "$1.log"
      echo "FUZZ FINDING: $name"
      exit 1
    fi
    echo "$name: $(grep -o "Done [0-9]* runs in [0-9]* second" "$1.log" | tail -1 | cut -d" " -f2) runs in $2 s"' fuzz {} "$SECONDS_EACH"
fi
