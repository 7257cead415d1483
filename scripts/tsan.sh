#!/bin/sh
# Builds the tests that run operations on worker threads with ThreadSanitizer
# (a build of its own: build-tsan, or the folder BUILD names) and runs them;
# any report fails the run.
# Qt is not instrumented: scripts/tsan.supp says what that hides and why.
set -e
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
JOBS="${JOBS:-$(nproc)}"
TESTS="test_app test_devices_common_ui test_shell_ui test_startup test_logic_xc95"
BUILD="${BUILD:-build-tsan}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
      -DKIVDEX_TSAN=ON -DKIVDEX_WERROR=ON -DKIVDEX_BUILD_BENCH=OFF
cmake --build "$BUILD" -j"$JOBS" --target $TESTS
export TSAN_OPTIONS="suppressions=$(pwd)/scripts/tsan.supp ignore_noninstrumented_modules=1 history_size=7 halt_on_error=0 exitcode=66"
status=0
for t in $TESTS; do
  echo "== $t"
  "$BUILD"/app/"$t" || status=1
done
exit $status
