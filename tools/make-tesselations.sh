#!/usr/bin/env bash
# Remakes the shipped tesselation files data/tesselations/d{d}n{K}.tes with
# build/vudeviva-quantize (built by `make`), and their log make.log: d = 1 … 10
# and K = 100, 200, 500, plus K = 1000 for d <= 5. The files do not depend on
# the number of threads (THREADS, default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${QUANTIZE:-build/vudeviva-quantize}
threads=${THREADS:-8}
out=data/tesselations
mkdir -p "$out"
: > "$out/make.log"
for d in 1 2 3 4 5 6 7 8 9 10; do
  for K in 100 200 500 1000; do
    if [ "$K" -eq 1000 ] && [ "$d" -gt 5 ]; then continue; fi
    cmd=("$tool" --dim "$d" --points "$K" --seed 1 --threads "$threads" --quiet
         --output "$out/d${d}n${K}.tes")
    echo "\$ ${cmd[*]}" | tee -a "$out/make.log"
    "${cmd[@]}" | tee -a "$out/make.log"
  done
done
