#!/usr/bin/env bash
# This tree against an earlier commit, side by side in one run: builds the
# commit's vudeviva-price in a directory of its own under /tmp (kept for the
# next run), then, on one thread and on every core, in turn within each of
# AGAINST_ROUNDS rounds (default 3), the old and the new binary price
#  - the built-in example with each method and its own defaults
#    (vudeviva-price <method>, one process each),
#  - qopt on the five-asset max-call with the shipped d5n500 grid,
#  - qopt on the one-asset put with the shipped d1n1000 grid.
# It prints, as a Markdown table, the medians of the ns per path and date
# (wall time) of old and new and the median of the rounds' ratios, with
# the ratio of the processor time the two processes took (user + system,
# which a machine busy with other work inflates much less than the wall
# time), and fails unless every price of every repetition is the same
# double in the old and the new run, on one thread and on every core.
#
#   bench/against.sh [BASE_COMMIT] [BUILD_DIR]     (make bench-against)
#
# BASE_COMMIT defaults to d2e62be, BUILD_DIR to build (built by make first).
# AGAINST_CASES, a list of case names (bama brgl loscb loscbn loscbh raq
# tsrob qopt five put), runs those cases alone.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
base=${1:-d2e62be}
build=${2:-build}
rounds=${AGAINST_ROUNDS:-3}
jobs=${JOBS:-8}
cores=$(nproc)
python=/usr/bin/python3
new=$build/vudeviva-price
[ -x "$new" ] || { echo "missing $new: run make" >&2; exit 1; }

hash=$(git -C "$repo" rev-parse --short=12 "$base^{commit}")
old_dir=${AGAINST_DIR:-/tmp/vudeviva-against-$hash}
old=$old_dir/build/vudeviva-price
if [ ! -x "$old" ]; then
  echo "building vudeviva-price of $hash in $old_dir" >&2
  rm -rf "$old_dir"
  git clone -q --no-checkout "$repo" "$old_dir/src"
  git -C "$old_dir/src" checkout -q --detach "$hash"
  cmake -S "$old_dir/src" -B "$old_dir/build" -DCMAKE_BUILD_TYPE=Release -DVUDEVIVA_TESTS=OFF \
        -DVUDEVIVA_BENCH=OFF -DVUDEVIVA_SCILAB=OFF >/dev/null
  cmake --build "$old_dir/build" -j "$jobs" --target vudeviva-price >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Both read the grids of this tree (the shipped files are the same).
grids=(--tess-dir "$repo/data/tesselations/")
five=(qopt --spot 100,100,100,100,100 --cells 500 --paths 10000 --reps 1)
put=(qopt --spot 100 --strike 100 --rate 0.05 --dividend 0 --vol 0.2 --maturity 1 --dates 11
     --payoff PutBasket --cells 1000 --paths 20000 --reps 2)

load() { awk '{ print $1 }' /proc/loadavg; }
# name, then the arguments after the binary.
cases=(bama brgl loscb loscbn loscbh raq tsrob qopt five put)
if [ -n "${AGAINST_CASES:-}" ]; then read -r -a cases <<<"$AGAINST_CASES"; fi
args() {
  case $1 in
    five) echo "${five[@]}" ;;
    put) echo "${put[@]}" ;;
    *) echo "$1" ;;
  esac
}
echo "load average before: $(load) on $cores cores" >&2
for r in $(seq 1 "$rounds"); do
  for threads in 1 "$cores"; do
    for c in "${cases[@]}"; do
      # The order alternates from round to round, so that neither binary
      # always runs first on a machine whose load drifts.
      if [ $((r % 2)) -eq 1 ]; then order=(old new); else order=(new old); fi
      for tag in "${order[@]}"; do
        binary=$([ "$tag" = old ] && echo "$old" || echo "$new")
        out=$tmp/$c.$threads.$r.$tag
        # shellcheck disable=SC2046
        VUDEVIVA_THREADS=$threads /usr/bin/time -f "%U %S" -o "$out.cpu" \
          "$binary" $(args "$c") "${grids[@]}" --format json -q >"$out.json" || true
      done
    done
  done
done
echo "load average after: $(load) on $cores cores" >&2

"$python" - "$tmp" "$rounds" "$cores" "$hash" "${cases[@]}" <<'EOF'
import json, statistics, sys

tmp, rounds, cores, base = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
cases = sys.argv[5:]

def read(case, threads, r, tag):
    with open(f"{tmp}/{case}.{threads}.{r}.{tag}.json") as f:
        doc = json.load(f)
    with open(f"{tmp}/{case}.{threads}.{r}.{tag}.cpu") as f:
        cpu = sum(float(v) for v in f.read().split()[-2:])
    return doc, cpu

labels = {"five": ("5-asset max-call, d5n500", "qopt"), "put": ("1-asset put, d1n1000", "qopt")}
table, same = [], True
for case in cases:
    label, name = labels.get(case, ("built-in example", case))
    for threads in (1, cores):
        runs = [(read(case, threads, r, "old"), read(case, threads, r, "new"))
                for r in range(1, rounds + 1)]
        olds = [o[0]["ns_per_path_date"] for o, n in runs]
        news = [n[0]["ns_per_path_date"] for o, n in runs]
        ratios = [a / b for a, b in zip(olds, news)]
        cpu = [o[1] / n[1] for o, n in runs if n[1] > 0]
        for o, n in runs:
            for m in (o[0], n[0]):
                if m["error"]:
                    print(f"{label}, {name}: {m['message']}", file=sys.stderr)
                    same = False
            if o[0]["prices"] != n[0]["prices"]:
                print(f"{label}, {name}, {threads} threads: prices differ", file=sys.stderr)
                same = False
        # Every thread count prices the same bits too.
        if runs[0][1][0]["prices"] != read(case, 1, 1, "new")[0]["prices"]:
            print(f"{label}, {name}: {threads} threads price other bits", file=sys.stderr)
            same = False
        table.append((label, name, threads, statistics.median(olds), statistics.median(news),
                      statistics.median(ratios), min(ratios), max(ratios),
                      statistics.median(cpu) if cpu else float("nan")))

print(f"ns per path and date, {base} (old) against this tree (new), medians of {rounds} rounds")
print()
print("| Case | Method | threads | old | new | old / new (range) | processor time old / new |")
print("|---|---|---|---|---|---|---|")
for label, name, threads, o, n, ratio, lo, hi, cpu in table:
    print(f"| {label} | {name} | {threads} | {o:,.1f} | {n:,.1f} | {ratio:.2f} ({lo:.2f} .. {hi:.2f}) | {cpu:.2f} |")
print()
print("prices bit-identical, old and new, on 1 and", cores, "threads:", "yes" if same else "NO")
sys.exit(0 if same else 1)
EOF
