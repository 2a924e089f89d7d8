#!/usr/bin/env bash
# The shared library exports its routines and keeps the per-module helpers
# that share a name (Close, Regression, ...) and every C++ symbol to itself.
set -u
lib=$1
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}')
status=0
for name in LoScB Run_Repetitions InitGenerator Gauss Cholesky Sort Init_BS Compilation \
            Name_To_Basis CallMax Memory_Error TensorBasisD10; do
  grep -qx "$name" <<<"$symbols" || { echo "not exported: $name"; status=1; }
done
for name in Close CheckParameterAL Regression BS_Mean BS_Dispersion; do
  grep -qx "$name" <<<"$symbols" && { echo "exported by mistake: $name"; status=1; }
done
if grep -q '^_Z' <<<"$symbols"; then
  echo "C++ symbols exported:"; grep '^_Z' <<<"$symbols" | head; status=1
fi
exit $status
