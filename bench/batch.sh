#!/usr/bin/env bash
# A book of 60 requests (LoScB max-calls on a grid of spots, about a tenth
# of a second each on one core) through vudeviva-price batch, in turn within
# each of BATCH_RUNS rounds (default 3):
#   - one after the other on one core (--jobs 1 --threads 1),
#   - one after the other, each on every core (--jobs 1 --threads $(nproc)),
#   - at once: --jobs $(nproc), one core each,
# and the machine's own ceiling that bench-threads measures (bench/ceiling.sh):
# $(nproc) independent one-thread pricings at once against one alone. Prints
# the medians, the batch's speed-up over one core and its share of the
# ceiling (the goal: at least 0.8), and checks that the three runs priced the
# same bits. The ratios come from one run, so a shared machine moves them
# less than the times.
#
#   bench/batch.sh [BUILD_DIR]      (make bench-batch)
set -euo pipefail

build=${1:-build}
runs=${BATCH_RUNS:-3}
price=$build/vudeviva-price
cores=$(nproc)
[ -x "$price" ] || { echo "missing $price: run make" >&2; exit 1; }
. "$(dirname "$0")/ceiling.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
book=$tmp/book.jsonl
for i in $(seq 0 59); do
  printf '{"id": %d, "method": "loscb", "spot": [%d, 100], "paths": 30000, "reps": 2}\n' \
    "$i" $((80 + i))
done >"$book"

# The documents without their times.
prices() { sed -E 's/"(seconds|ns_per_path_date)":[^,]*,//g' "$1"; }
timed() {
  local out=$1 a b
  shift
  a=$(now)
  "$price" batch "$book" -q "$@" >"$out" || { echo "batch failed: $*" >&2; exit 1; }
  b=$(now)
  awk -v a="$a" -v b="$b" 'BEGIN { print b - a }'
}

one=() every=() batch=() alone=() together=()
for r in $(seq 1 "$runs"); do
  one+=("$(timed "$tmp/one" --jobs 1 --threads 1)")
  every+=("$(timed "$tmp/every" --jobs 1 --threads "$cores")")
  batch+=("$(timed "$tmp/batch" --jobs "$cores")")
  for run in every batch; do
    if [ "$(prices "$tmp/one")" != "$(prices "$tmp/$run")" ]; then
      echo "the $run run priced other bits than one after the other" >&2
      exit 1
    fi
  done
  read -r a t < <(ceiling_times "$price" 1 "$cores")
  alone+=("$a")
  together+=("$t")
done

m() { printf '%s\n' "$@" | median; }
t_one=$(m "${one[@]}") t_every=$(m "${every[@]}") t_batch=$(m "${batch[@]}")
t_alone=$(m "${alone[@]}") t_together=$(m "${together[@]}")
echo "vudeviva-price batch, 60 requests, $cores cores (nproc), medians of $runs rounds"
echo
echo "| Run | seconds | speed-up over one core |"
echo "|---|---|---|"
awk -v a="$t_one" -v b="$t_every" -v c="$t_batch" -v n="$cores" 'BEGIN {
  printf "| one after the other, one core | %.2f | 1.00 |\n", a
  printf "| one after the other, each on %d threads | %.2f | %.2f |\n", n, b, a / b
  printf "| batch --jobs %d | %.2f | %.2f |\n", n, c, a / c }'
echo
echo "identical results in the three runs: yes"
awk -v a="$t_alone" -v t="$t_together" -v s1="$t_one" -v s="$t_batch" -v n="$cores" 'BEGIN {
  ceiling = n * a / t
  printf "what the machine gives: %d one-thread pricings at once take %.2f times as long as one alone, a ceiling of %.1f\n", n, t / a, ceiling
  printf "the batch: a speed-up of %.1f, %.2f of the ceiling (goal: 0.8)\n", s1 / s, s1 / s / ceiling }'
