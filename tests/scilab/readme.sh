#!/bin/sh
# Runs the Scilab session of README.md as it is written there, from the
# source tree, with the toolbox of this build.
#   readme.sh SCILAB_CLI README.md TOOLBOX_DIR
set -eu
scilab=$1
readme=$2
toolbox=$3
session=$(mktemp "${TMPDIR:-/tmp}/vudeviva-readme.XXXXXX.sce")
trap 'rm -f "$session"' EXIT
sed -n '/^```scilab$/,/^```$/p' "$readme" | sed '/^```/d' |
  sed "s|\"build/scilab/|\"$toolbox/|" > "$session"
if [ ! -s "$session" ]; then
  echo "no Scilab session in $readme"
  exit 1
fi
cd "$(dirname "$readme")"
status=0
output=$("$scilab" -nwni -nb -quit -f "$session" 2>&1) || status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "the README session failed (status $status)"
  exit 1
fi
# The session ends on the message of a clean pricing.
printf '%s\n' "$output" | grep -q '#All right\.#End('
