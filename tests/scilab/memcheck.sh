#!/bin/sh
# Runs memcheck.sce in Scilab under valgrind and fails on any error whose
# stack passes through the toolbox or the library (Scilab's own reports are
# not ours to judge).
#   memcheck.sh VALGRIND SCILAB_CLI SCRIPT
set -u
valgrind=$1
scilab=$2
script=$3
log=$(mktemp "${TMPDIR:-/tmp}/vudeviva-memcheck.XXXXXX")
trap 'rm -f "$log"' EXIT
"$valgrind" --trace-children=yes \
  --trace-children-skip='*/sh,*/bash,*/dash,*/dirname,*/uname,*/sed,*/grep,*/cat,*/expr,*/ls' \
  --error-limit=no --log-file="$log" "$scilab" -nwni -nb -quit -f "$script" 2>&1 |
  tee /dev/stderr | grep -q 'memcheck session done' || {
  echo "the session did not run to its end"
  exit 1
}
if grep -q 'vudeviva' "$log"; then
  grep -B2 -A20 'vudeviva' "$log" | head -80
  echo "valgrind reports an error in the toolbox or the library"
  exit 1
fi
echo "no valgrind report in the toolbox or the library"
