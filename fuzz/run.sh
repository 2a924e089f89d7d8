#!/usr/bin/env bash
# Bounded fuzzing runs of the formula compiler, the tesselation reader and
# the eight methods:
#   fuzz/run.sh <build-dir> <seconds per target>
# Each target starts from its committed seeds, copied afresh into
# <build-dir>/fuzz/corpus/<target>/ so that a run with the same seed repeats
# the last one, and the script exits non-zero on any crash, leak, timeout or
# sanitizer report; the failing input is left in <build-dir>/fuzz/artifacts/.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <build-dir> [seconds]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}
# A fixed seed makes a run repeatable; FUZZ_SEED=0 lets libFuzzer pick one.
seed=${FUZZ_SEED:-1}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

artifacts=$build/fuzz/artifacts
mkdir -p "$artifacts"

# target, longest input: formulas are at most 999 characters (a little more
# reaches the refusal); tesselation files of up to 64 records of 11 numbers;
# a request takes one byte per parameter.
for entry in compile:1100 tesselation:8192 methods:64; do
  target=${entry%%:*}
  max_len=${entry#*:}
  binary=$build/fuzz/fuzz_$target
  if [ ! -x "$binary" ]; then
    echo "$binary not found: configure with -DVUDEVIVA_FUZZ=ON and build first" >&2
    exit 2
  fi
  work=$build/fuzz/corpus/$target
  rm -rf "$work"
  mkdir -p "$work"
  cp "$here"/corpus/$target/* "$work"/
  dict=()
  [ -f "$here/$target.dict" ] && dict=(-dict="$here/$target.dict")
  "$binary" -seed="$seed" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
    -max_len="$max_len" "${dict[@]}" -artifact_prefix="$artifacts/" \
    -print_final_stats=1 "$work"
done
