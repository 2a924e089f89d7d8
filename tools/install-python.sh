#!/usr/bin/env bash
# Installs the built Python package for the user: copies PACKAGE_DIR (the
# build tree's python/vudeviva, with its extension, vudeviva.so and the
# tesselation files) into the user site-packages of PYTHON (Debian's
# interpreter by default; PYTHONUSERBASE moves it). Nothing is downloaded.
set -euo pipefail
package=${1:?usage: install-python.sh PACKAGE_DIR [PYTHON]}
python=${2:-/usr/bin/python3}
if [ ! -f "$package/__init__.py" ] || ! ls "$package"/_core*.so >/dev/null 2>&1; then
  echo "the Python package is not built in $package (make deps: python3-dev, pybind11-dev)" >&2
  exit 1
fi
site=$("$python" -m site --user-site)
mkdir -p "$site"
rm -rf "$site/vudeviva.tmp"
cp -r "$package" "$site/vudeviva.tmp"
find "$site/vudeviva.tmp" -name __pycache__ -prune -exec rm -rf {} +
rm -rf "$site/vudeviva"
mv "$site/vudeviva.tmp" "$site/vudeviva"
echo "installed $site/vudeviva (import vudeviva with $python)"
