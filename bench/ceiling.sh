# Sourced by the benchmarks on every core: what the machine itself gives.
# n one-thread pricings at once take longer than one alone only when the
# cores are not the machine's own (a shared host, shared physical cores);
# n times the ratio of the times is the most any speed-up can be. A small
# pricing each, so that they share no data and hardly any cache.
#
#   ceiling_times PRICE RUNS CORES   prints the medians "alone together" in seconds

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
now() { date +%s.%N; }

ceiling_times() {
  local price=$1 runs=$2 cores=$3 a b r
  local probe=("$price" loscb -q --spot 100,100,100,100,100 --basis CanD5 --basis-dim 12
               --regressor-start 1 --paths 5000 --reps 60 --dates 10 --threads 1)
  local alone=() together=()
  for r in $(seq 1 "$runs"); do
    a=$(now); "${probe[@]}" >/dev/null; b=$(now)
    alone+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print b - a }')")
    a=$(now)
    for _ in $(seq 1 "$cores"); do "${probe[@]}" >/dev/null & done
    wait
    b=$(now)
    together+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print b - a }')")
  done
  echo "$(printf '%s\n' "${alone[@]}" | median) $(printf '%s\n' "${together[@]}" | median)"
}
