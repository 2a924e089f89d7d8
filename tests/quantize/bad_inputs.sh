#!/bin/sh
# vudeviva-quantize on bad inputs: each is refused at once, with its exit
# status and one line on stderr, and nothing is written.
#   bad_inputs.sh VUDEVIVA_QUANTIZE [big]   (big: also the out-of-memory cases)
set -u
tool=$1
big=${2:-}
dir=$(mktemp -d "${TMPDIR:-/tmp}/vudeviva-quantize.XXXXXX")
trap 'rm -rf "$dir"' EXIT
: > "$dir/file"
failures=0
max=18446744073709551615

# expected status | expected stderr | arguments
cases="2|--tolerance: 'nan' is not a finite number of at least 0|-d 2 -K 5 --tolerance nan
2|--tolerance: 'inf' is not a finite number of at least 0|-d 2 -K 5 --tolerance inf
2|--tolerance: '-1' is not a finite number of at least 0|-d 2 -K 5 --tolerance -1
2|--seed: '-1' is not a whole number from 0 to $max|-d 1 -K 5 --seed -1
2|--seed: '1e23' is not a whole number from 0 to $max|-d 1 -K 5 --seed 1e23
2|--seed: '18446744073709551616' is not a whole number from 0 to $max|-d 1 -K 5 --seed 18446744073709551616
2|--sample: '0' is not a whole number from 1 to $max|-d 2 -K 5 --sample 0
2|--radius-sample: '-1' is not a whole number from 1 to $max|-d 2 -K 5 --radius-sample -1
2|--check-sample: '1e6' is not a whole number from 1 to $max|-d 2 -K 5 --check-sample 1e6
2|--refine-sample: '-5' is not a whole number from 0 to $max|-d 2 -K 5 --refine-sample -5
1|vudeviva-quantize: cannot write $dir/none/x.tes: No such file or directory|-d 5 -K 1000 -o $dir/none/x.tes
1|vudeviva-quantize: cannot write $dir: Is a directory|-d 5 -K 1000 -o $dir
1|vudeviva-quantize: cannot write $dir/file/x.tes: Not a directory|-d 5 -K 1000 -o $dir/file/x.tes"
if [ -n "$big" ]; then
  cases="$cases
1|vudeviva-quantize: out of memory|-d 2 -K 5 --sample $max
1|vudeviva-quantize: out of memory|-d 3 -K 5 --sample 100000000000000"
fi

printf '%s\n' "$cases" | while IFS='|' read -r status message arguments; do
  case "$arguments" in *" -o "*) output="" ;; *) output="-o $dir/out.tes" ;; esac
  # shellcheck disable=SC2086
  err=$("$tool" $arguments $output -q 2>&1 >"$dir/stdout")
  got=$?
  first=$(printf '%s\n' "$err" | head -n 1)
  if [ "$got" -ne "$status" ] || [ "$first" != "$message" ] || [ -s "$dir/stdout" ] ||
     [ -e "$dir/out.tes" ]; then
    echo "FAILED: $arguments"
    echo "  expected $status: $message"
    echo "  got      $got: $err"
    echo 1 >> "$dir/failures"
  fi
done
if [ -e "$dir/failures" ]; then exit 1; fi
echo "every bad input refused"
