#!/usr/bin/env bash
# Every method on one thread and on every core, in turn within one run:
# vudeviva-price compare on the built-in example (each method with its own
# defaults), with VUDEVIVA_THREADS=1 and with VUDEVIVA_THREADS=$(nproc),
# THREADS_RUNS rounds (default 3). Prints the medians of the ns per path and
# date, the speed-up and the speed-up per core, as a Markdown table, and
# checks that both runs priced the same bits. Then measures what the machine
# itself gives on every core: $(nproc) independent one-thread pricings at
# once against one alone (a small pricing each, so that they share no data
# and hardly any cache); no program can beat that ceiling.
#
#   bench/threads.sh [BUILD_DIR]      (make bench-threads)
set -euo pipefail

build=${1:-build}
runs=${THREADS_RUNS:-3}
price=$build/vudeviva-price
cores=$(nproc)
[ -x "$price" ] || { echo "missing $price: run make" >&2; exit 1; }
. "$(dirname "$0")/ceiling.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Columns of the text report: method reps paths B F time ns status; the
# prices are "mean ± se" or "-".
# The processor time a virtual machine's host took from it (the steal
# column of /proc/stat) during the runs on every core: a shared host makes
# the speed-ups meaningless, and this says by how much.
steal_before=0 total_before=0 steal_sum=0 total_sum=0
cpu_times() { awk '$1 == "cpu" { t = 0; for (i = 2; i <= 9; ++i) t += $i; print $9, t; exit }' /proc/stat; }
for r in $(seq 1 "$runs"); do
  VUDEVIVA_THREADS=1 "$price" compare -q >"$tmp/one.$r"
  read -r steal_before total_before < <(cpu_times)
  VUDEVIVA_THREADS=$cores "$price" compare -q >"$tmp/all.$r"
  read -r steal_after total_after < <(cpu_times)
  steal_sum=$((steal_sum + steal_after - steal_before))
  total_sum=$((total_sum + total_after - total_before))
  # The prices (every column before the time) must be the same bits.
  strip() { awk 'NR > 1 { $(NF-2) = ""; $(NF-1) = ""; print }' "$1"; }
  if [ "$(strip "$tmp/one.$r")" != "$(strip "$tmp/all.$r")" ]; then
    echo "prices differ between 1 and $cores threads:" >&2
    diff <(strip "$tmp/one.$r") <(strip "$tmp/all.$r") >&2 || true
    exit 1
  fi
done

ns() { awk -v m="$1" '$1 == m { print $(NF-1) }' "$2"; }

echo "vudeviva-price compare, built-in example, $cores cores (nproc), medians of $runs rounds"
echo
echo "| Method | paths × reps | ns per path-date, 1 thread | $cores threads | speed-up | per core |"
echo "|---|---|---|---|---|---|"
for m in $(awk 'NR > 1 { print $1 }' "$tmp/one.1"); do
  one=$(for r in $(seq 1 "$runs"); do ns "$m" "$tmp/one.$r"; done | median)
  all=$(for r in $(seq 1 "$runs"); do ns "$m" "$tmp/all.$r"; done | median)
  shape=$(awk -v m="$m" '$1 == m { print $3 " × " $2 }' "$tmp/one.1")
  awk -v m="$m" -v s="$shape" -v a="$one" -v b="$all" -v n="$cores" \
    'BEGIN { printf "| %s | %s | %.1f | %.1f | %.2f | %.2f |\n", m, s, a, b, a / b, a / b / n }'
done
echo
echo "identical prices on 1 and $cores threads: yes"
awk -v s="$steal_sum" -v t="$total_sum" -v n="$cores" 'BEGIN {
  printf "processor time taken by the host (steal) during the runs on %d threads: %.0f%%\n", n, (t > 0 ? 100 * s / t : 0) }'

# The ceiling (bench/ceiling.sh).
read -r one all < <(ceiling_times "$price" "$runs" "$cores")
awk -v a="$one" -v b="$all" -v n="$cores" 'BEGIN {
  printf "what the machine gives: %d one-thread pricings at once take %.2f times as long as one alone, a ceiling of %.1f on %d threads\n", n, b / a, n * a / b, n }'
