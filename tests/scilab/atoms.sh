#!/bin/sh
# The ATOMS archive in a fresh SCIHOME, with no network: atoms_install.sce
# installs, loads and prices it and removes it; the next session starts
# without it (ATOMS removes a loaded toolbox at the next start) and
# atoms_removed.sce checks that nothing of it is left.
#   atoms.sh SCILAB_CLI ARCHIVE SCRIPT_DIR
set -eu
scilab=$1
archive=$2
scripts=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vudeviva-atoms.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
VUDEVIVA_ATOMS_ARCHIVE="$archive" "$scilab" -nwni -nb -scihome "$tmp/home" -quit \
  -f "$scripts/atoms_install.sce"
"$scilab" -nwni -nb -scihome "$tmp/home" -quit -f "$scripts/atoms_removed.sce"
