#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing:
# the compilers, CMake, the test, benchmark, option and JSON libraries, and
# the sanitizer and fuzzer runtime of the distribution's clang, whatever its
# version. As root it runs apt-get; otherwise it lists what to install and
# fails; another package manager holding the dpkg or apt lock is waited for
# (up to 10 minutes, APT_LOCK_WAIT seconds). `tools/install-deps.sh peer`
# installs QuantLib instead, which only the peer benchmark (make bench-peer)
# needs.
set -euo pipefail
# apt_get: apt-get that waits for another package manager's lock.
source "$(dirname "$0")/apt-wait.sh"

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

updated=0
update_once() {
  if [ $updated -eq 0 ]; then
    apt_get update -qq
    updated=1
  fi
}

# Installs the packages of the arguments that are missing.
install() {
  local missing=()
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  update_once
  echo "installing: ${missing[*]}"
  apt_get install -y -qq "${missing[@]}"
}

if [ "${1:-}" = peer ]; then
  install libquantlib0-dev
  exit 0
fi

install cmake make g++ clang libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev

# The sanitizer and libFuzzer runtimes of clang come in a package of its
# major version (libclang-rt-14-dev for clang 14); some releases ship them
# with clang itself.
has_fuzzer_runtime() {
  [ -n "$(find "$(clang -print-resource-dir)" -name 'libclang_rt.fuzzer*' 2>/dev/null)" ]
}
major=$(clang -dumpversion | cut -d. -f1)
if ! has_fuzzer_runtime; then
  install "libclang-rt-$major-dev"
fi
if ! has_fuzzer_runtime; then
  echo "clang $major has no libFuzzer runtime (libclang-rt-$major-dev)" >&2
  exit 1
fi

# Scilab 6 for the toolbox and its tests. Without it, and without root to
# install it, the build leaves the toolbox out and its tests are reported as
# skipped.
scilab=(scilab-cli scilab-include)
missing_scilab=()
for p in "${scilab[@]}"; do
  installed "$p" || missing_scilab+=("$p")
done
if [ ${#missing_scilab[@]} -ne 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    install "${scilab[@]}"
  else
    echo "Scilab is not installed (${missing_scilab[*]}): the Scilab toolbox and its tests are skipped" >&2
    echo "install it with: sudo apt-get install ${missing_scilab[*]}" >&2
  fi
fi

# The Python package for Debian's interpreter, its tests and plots (pandas
# for the tables, distributed for batches on a Dask cluster). Without them,
# and without root to install them, the package and its tests are skipped.
python=(python3-dev pybind11-dev python3-numpy python3-matplotlib python3-pytest
        python3-pandas python3-distributed)
missing_python=()
for p in "${python[@]}"; do
  installed "$p" || missing_python+=("$p")
done
if [ ${#missing_python[@]} -ne 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    install "${python[@]}"
  else
    echo "Python packages missing (${missing_python[*]}): the Python package or its tests are skipped" >&2
    echo "install them with: sudo apt-get install ${missing_python[*]}" >&2
  fi
fi
