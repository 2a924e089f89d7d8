#!/bin/sh
# The toolbox copied to a fresh directory (a blank in its path) works from
# there: no file of it names the source or build tree, the gateway looks for
# the library only beside itself, and relocated.sce prices all eight
# functions from the copy.
#   relocated.sh SCILAB_CLI TOOLBOX_DIR SOURCE_DIR SCRIPT
set -eu
scilab=$1
toolbox=$2
source=$3
script=$4
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vudeviva-relocated.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
copy="$tmp/a toolbox"
cp -R "$toolbox" "$copy"
if grep -rlF "$source" "$copy"; then
  echo "these files of the toolbox name the source tree $source"
  exit 1
fi
runpath=$(readelf -d "$copy/lib/libvudeviva_scilab.so" | sed -n 's/.*(R.*PATH).*\[\(.*\)\]/\1/p')
if [ "$runpath" != '$ORIGIN' ]; then
  echo "the gateway's search path is '$runpath', not \$ORIGIN"
  exit 1
fi
cd "$tmp"
VUDEVIVA_SCILAB="$copy" "$scilab" -nwni -nb -quit -f "$script"
