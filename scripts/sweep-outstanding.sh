#!/bin/sh
# Rewrites tests/app/sweep-outstanding.txt from a run of every form sweep
# case: the findings the sweeps make on this tree, one a line, the file's
# comment kept.  Every case prints each of its findings as an
# "outstanding line:", passed or failed; a listed finding that no longer
# occurs is printed by no case, so its line goes.
#   sh scripts/sweep-outstanding.sh [build directory]   (default build-asan)
# The build directory must hold a built test_form_sweeps.  JOBS sets how many
# cases run side by side (default 8).
set -e
cd "$(dirname "$0")/.."
build="${1:-build-asan}"
list=tests/app/sweep-outstanding.txt
unset KIVDEX_SWEEP_CLASSES
(cd "$build" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
   ctest -R 'Sweeps\.' -j"${JOBS:-8}" --timeout 3000 >/dev/null) || true
log="$build/Testing/Temporary/LastTest.log"
cases=$(grep -c '^\[ RUN      \] Forms/Sweeps' "$log" || true)
ended=$(grep -Ec '^\[ +(OK|FAILED) +\] Forms/Sweeps.* \([0-9]+ ms\)$' "$log" || true)
if [ "$cases" -eq 0 ] || [ "$cases" -ne "$ended" ]; then
  echo "sweep-outstanding: $ended of $cases sweep cases ended; the list is left as it was" >&2
  exit 1
fi
{
  grep '^#' "$list"
  grep -h '^outstanding line: ' "$log" | sed 's/^outstanding line: //' | LC_ALL=C sort -u
} > "$list.new"
mv "$list.new" "$list"
echo "sweep-outstanding: $cases cases, $(grep -vc '^#' "$list") lines"
