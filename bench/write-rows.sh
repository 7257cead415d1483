#!/bin/sh
# Writes bench/rows.tsv from the device-operation benches of an optimised
# build (RelWithDebInfo or Release): every bench is run RUNS times (three
# unless given), one after another, and its rows go into a section of their
# own ("# bench_NAME", which test_bench_rows reads).  The modelled figures
# must be the same in every run (they come from the simulated programmer's
# clock); each row keeps the lowest processor time of its runs.
#
#   bench/write-rows.sh build-release/app [RUNS]
#
# Run it at a light load: the processor times are the one figure that
# depends on the machine.
set -eu
bin=$(cd "${1:?usage: bench/write-rows.sh BUILD/app [RUNS]}" && pwd)
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
out=$tmp/rows.tsv
load=$(cut -d' ' -f1 /proc/loadavg)
for b in parallel serial 8051 avr pic other pld wide_bus logic; do
  r=1
  while [ "$r" -le "$runs" ]; do
    env -u KIVDEX_BENCH_SKIP KIVDEX_BENCH_ROWS="$tmp/$b.$r" "$bin/bench_$b" > /dev/null
    r=$((r + 1))
  done
  echo "# bench_$b" >> "$out"
  # The runs' lines side by side: the same figures, the lowest processor time.
  awk -F'\t' -v OFS='\t' -v bench="bench_$b" '
    FNR == 1 { ++run }
    {
      key = $1 OFS $2 OFS $3 OFS $4 OFS $5 OFS $6 OFS $7
      if (run == 1) { line[FNR] = key; cpu[FNR] = $8; n = FNR }
      else if (line[FNR] != key) { print bench ": run " run " differs at row " FNR ": " key > "/dev/stderr"; bad = 1 }
      else if ($8 + 0 < cpu[FNR] + 0) cpu[FNR] = $8
    }
    END {
      if (bad) exit 1
      for (i = 1; i <= n; ++i) printf "%s\t%.3f\n", line[i], cpu[i]
    }' $(r=1; while [ "$r" -le "$runs" ]; do printf '%s ' "$tmp/$b.$r"; r=$((r + 1)); done) >> "$out"
done
{
  printf '# form\tchip\tstep\tmodelled ms\tfloor ms\tsheet ms\torder bound ms\tcpu s (the lowest of %s runs, %s, load %s at the start)\n' \
    "$runs" "$(date -u +%Y-%m-%d)" "$load"
  cat "$out"
} > "$here/rows.tsv"
echo "wrote $here/rows.tsv: $(grep -vc '^#' "$here/rows.tsv") rows"
