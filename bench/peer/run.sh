#!/usr/bin/env bash
# The peer benchmark: QuantLib's least-squares Monte Carlo basket engine
# against LoScB on the five-asset Bermudan max-call, on one thread and on
# every core, in turn within one run.
#
#   bench/peer/run.sh [BUILD_DIR]      (make bench-peer builds what it needs)
#
# PEER_RUNS rounds (default 5) of: QuantLib once, then PEER_LOSCB_RUNS times
# (default 3) LoScB with VUDEVIVA_THREADS=1 and with VUDEVIVA_THREADS=$(nproc)
# in turn. Each program reports the wall time of its own pricing; the
# medians of all runs and the median of the per-round ratios (QuantLib over
# the round's median LoScB) are printed. PEER_SPREAD_REPS (default 10, 0 to
# skip) repetitions of LoScB give the spread of one LoScB price, to compare
# the two prices.
set -euo pipefail

build=${1:-build}
runs=${PEER_RUNS:-5}
loscb_runs=${PEER_LOSCB_RUNS:-3}
spread_reps=${PEER_SPREAD_REPS:-10}
peer=$build/bench/peer/vudeviva-peer-quantlib
price=$build/vudeviva-price
cores=$(nproc)

for f in "$peer" "$price"; do
  if [ ! -x "$f" ]; then
    echo "missing $f: run make bench-peer" >&2
    exit 1
  fi
done

loscb=("$price" loscb --spot 100,100,100,100,100 --strike 100 --rate 0.05 --dividend 0.10
       --vol 0.20 --corr 0 --maturity 3 --dates 10 --paths 100000 --basis CanD5
       --basis-dim 12 --regressor-start 1 --payoff CallMax -q --format json)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Value of "key value" in the QuantLib program's output.
field() { awk -v k="$1" '$1 == k { print $2; exit }' "$2"; }
# The seconds, the first FPrice and the sample deviation of a JSON report.
json_seconds() { awk -F': *' '/"seconds"/ { sub(/,.*/, "", $2); print $2; exit }' "$1"; }
json_price() { awk '/"FPrice": \[/ { getline; gsub(/[ ,]/, ""); print; exit }' "$1"; }
json_sd() { awk -F': *' '/"stddev"/ { sub(/,.*/, "", $2); print $2; exit }' "$1"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
minmax() { sort -g | awk -v f="$1" 'NR == 1 { lo = $1 } { hi = $1 } END { printf f " .. " f, lo, hi }'; }

# The processor time a virtual machine's host took from it (the steal
# column of /proc/stat) during the runs on every core.
steal_sum=0 total_sum=0
cpu_times() { awk '$1 == "cpu" { t = 0; for (i = 2; i <= 9; ++i) t += $i; print $9, t; exit }' /proc/stat; }

run_loscb() {  # threads, output file
  if ! VUDEVIVA_THREADS=$1 "${loscb[@]}" --reps 1 >"$2"; then
    echo "vudeviva-price failed:" >&2
    cat "$2" >&2
    exit 1
  fi
}

echo "Peer benchmark: five-asset Bermudan max-call (spots 100, strike 100, rate 0.05,"
echo "dividend yields 0.10, volatilities 0.20, no correlation, maturity 3, 9 exercise"
echo "dates after today), 100000 paths; $cores cores (nproc), rounds: $runs"
echo

: >"$tmp/q" ; : >"$tmp/l1" ; : >"$tmp/ln" ; : >"$tmp/r1" ; : >"$tmp/rn"
for r in $(seq 1 "$runs"); do
  "$peer" >"$tmp/ql.out"
  q=$(field seconds "$tmp/ql.out")
  echo "$q" >>"$tmp/q"
  # LoScB is short and easily disturbed: several runs per round, alternating.
  : >"$tmp/round1" ; : >"$tmp/roundn"
  for i in $(seq 1 "$loscb_runs"); do
    run_loscb 1 "$tmp/one.json"
    read -r steal_before total_before < <(cpu_times)
    run_loscb "$cores" "$tmp/all.json"
    read -r steal_after total_after < <(cpu_times)
    steal_sum=$((steal_sum + steal_after - steal_before))
    total_sum=$((total_sum + total_after - total_before))
    json_seconds "$tmp/one.json" | tee -a "$tmp/l1" >>"$tmp/round1"
    json_seconds "$tmp/all.json" | tee -a "$tmp/ln" >>"$tmp/roundn"
    p1=$(json_price "$tmp/one.json")
    pn=$(json_price "$tmp/all.json")
    if [ "$p1" != "$pn" ]; then
      echo "  LoScB prices differ between 1 and $cores threads: $p1 and $pn" >&2
      identical=no
    fi
  done
  l1=$(median <"$tmp/round1")
  ln=$(median <"$tmp/roundn")
  awk -v a="$q" -v b="$l1" 'BEGIN { print a / b }' >>"$tmp/r1"
  awk -v a="$q" -v b="$ln" 'BEGIN { print a / b }' >>"$tmp/rn"
  printf 'round %d: QuantLib %.3f s, LoScB %.4f s (1 thread), %.4f s (%d threads)\n' \
         "$r" "$q" "$l1" "$ln" "$cores"
done
echo

qp=$(field price "$tmp/ql.out")
qe=$(field error "$tmp/ql.out")
lp=$(json_price "$tmp/one.json")
echo "QuantLib: $(sed -n 's/^engine //p' "$tmp/ql.out")"
echo "  $(field calibration_paths "$tmp/ql.out") calibration + $(field paths "$tmp/ql.out") pricing paths," \
     "$(field regressors "$tmp/ql.out") regressors (monomials of degree <= 2 and the payoff)"
printf '  price %.4f  standard error %.4f\n' "$qp" "$qe"
echo "LoScB (vudeviva-price loscb): MRGK5, basis CanD5 of dimension 12, the payoff as"
echo "  regressor from date 1"
if [ "$spread_reps" -gt 1 ]; then
  VUDEVIVA_THREADS=$cores "${loscb[@]}" --reps "$spread_reps" >"$tmp/spread.json"
  ls=$(json_sd "$tmp/spread.json")
  printf '  price %.4f  standard deviation of one price %.4f (%d repetitions)\n' \
         "$lp" "$ls" "$spread_reps"
  awk -v a="$qp" -v ea="$qe" -v b="$lp" -v eb="$ls" 'BEGIN {
    e = sqrt(ea * ea + eb * eb); printf "  difference %.4f = %.1f combined standard errors\n", b - a, (b - a) / e }'
else
  printf '  price %.4f\n' "$lp"
fi
echo "  identical prices on 1 and $cores threads: ${identical:-yes}"
echo

printf '%-28s %10s   %s\n' "pricing wall time (s)" median "min .. max"
printf '%-28s %10.3f   %s\n' "QuantLib" "$(median <"$tmp/q")" "$(minmax %.3f <"$tmp/q")"
printf '%-28s %10.4f   %s\n' "LoScB, 1 thread" "$(median <"$tmp/l1")" "$(minmax %.4f <"$tmp/l1")"
printf '%-28s %10.4f   %s\n' "LoScB, $cores threads" "$(median <"$tmp/ln")" "$(minmax %.4f <"$tmp/ln")"
printf '%-28s %10.1f   %s\n' "QuantLib / LoScB, 1 thread" "$(median <"$tmp/r1")" "$(minmax %.1f <"$tmp/r1")"
printf '%-28s %10.1f   %s\n' "QuantLib / LoScB, $cores thr." "$(median <"$tmp/rn")" "$(minmax %.1f <"$tmp/rn")"
awk -v a="$(median <"$tmp/l1")" -v b="$(median <"$tmp/ln")" -v n="$cores" \
    'BEGIN { printf "%-28s %10.2f   (%.2f per core)\n", "LoScB speed-up, " n " threads", a / b, a / b / n }'
awk -v s="$steal_sum" -v t="$total_sum" -v n="$cores" 'BEGIN {
  printf "processor time taken by the host (steal) during the runs on %d threads: %.0f%%\n", n, (t > 0 ? 100 * s / t : 0) }'
[ "${identical:-yes}" = yes ]
