#!/bin/sh
# Rewrites tests/app/sweep-outstanding.txt from a run of the form sweep
# cases: the findings the sweeps make on this tree, one a line, the file's
# comment kept.  Every case prints each of its findings as an
# "outstanding line:", passed or failed; a listed finding that no longer
# occurs is printed by no case, so its line goes.
#   sh scripts/sweep-outstanding.sh [build directory]   (default build-asan)
# The build directory must hold a built test_form_sweeps.  JOBS sets how many
# cases run side by side (default 8).  CASES (a ctest regex, e.g. "Rows")
# runs only the cases it matches and rewrites only their lines: a line whose
# "@" case names a case not run stays as it is.
set -e
cd "$(dirname "$0")/.."
build="${1:-build-asan}"
list=tests/app/sweep-outstanding.txt
unset KIVDEX_SWEEP_CLASSES
(cd "$build" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
   ctest -R "Sweeps\\..*${CASES:-}" -j"${JOBS:-8}" --timeout 3000 >/dev/null) || true
log="$build/Testing/Temporary/LastTest.log"
cases=$(grep -c '^\[ RUN      \] Forms/Sweeps' "$log" || true)
ended=$(grep -Ec '^\[ +(OK|FAILED) +\] Forms/Sweeps.* \([0-9]+ ms\)$' "$log" || true)
if [ "$cases" -eq 0 ] || [ "$cases" -ne "$ended" ]; then
  echo "sweep-outstanding: $ended of $cases sweep cases ended; the list is left as it was" >&2
  exit 1
fi
# The names of the cases run, for the lines kept: those that apply to no
# case run (a line applies to a case when each of its "@" names is part of
# the case's name; one with none, to every case).
grep '^\[ RUN      \] Forms/Sweeps' "$log" | sed 's|.*/||' > "$list.ran"
{
  grep '^#' "$list"
  {
    if [ -n "${CASES:-}" ]; then
      grep -v '^#' "$list" | awk 'NR == FNR { ran[$0] = 1; next }
        { for (c in ran) { all = 1
            for (i = 1; i <= NF; ++i) if ($i ~ /^@/ && !index(c, substr($i, 2))) all = 0
            if (all) next }
          print }' "$list.ran" -
    fi
    grep -h '^outstanding line: ' "$log" | sed 's/^outstanding line: //'
  } | LC_ALL=C sort -u
} > "$list.new"
rm -f "$list.ran"
mv "$list.new" "$list"
echo "sweep-outstanding: $cases cases, $(grep -vc '^#' "$list") lines"
