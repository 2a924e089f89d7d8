#!/usr/bin/env bash
# The shared library exports exactly what the public header declares with
# VUDEVIVA_API: every routine and constant it names, and nothing else (no
# per-module helper such as Close or CheckParameterAL, no C++ symbol).
#   exports.sh <library> <umbrella header>
set -euo pipefail
lib=$1
header=$2
dir=$(dirname "$header")

# The umbrella and the headers it includes, in order.
headers=("$header")
while read -r name; do
  headers+=("$dir/$name")
done < <(sed -n 's/^#include "\(vudeviva\/[^"]*\)".*/\1/p' "$header")

# Comments, continued lines and preprocessor lines removed, each declaration
# runs to its ';'. The name is the last identifier before the first '(' (a
# routine) or '[' (a table), or before the ';' (a constant).
expected=$(cat "${headers[@]}" | perl -0777 -ne '
  s{/\*.*?\*/}{}gs; s{\\\n}{ }g; s{^\s*#.*$}{}mg;
  for (split /;/) {
    next unless /\bVUDEVIVA_API\s+(.*)/s;
    (my $d = $1) =~ s/[(\[].*//s;
    print "$1\n" if $d =~ /(\w+)\s*$/;
  }' | sort -u)
if [ "$(wc -l <<<"$expected")" -lt 100 ]; then
  echo "only $(wc -l <<<"$expected") names found in the headers: the parsing is broken"
  exit 1
fi

# A sanitizer build adds its own instrumentation symbols.
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' |
  grep -Ev '^__(odr_asan[.]|asan_|ubsan_|lsan_|sanitizer_)' | sort -u)
status=0
missing=$(comm -23 <(echo "$expected") <(echo "$exported"))
extra=$(comm -13 <(echo "$expected") <(echo "$exported"))
if [ -n "$missing" ]; then
  echo "declared but not exported:"; echo "$missing"; status=1
fi
if [ -n "$extra" ]; then
  echo "exported but not declared:"; echo "$extra" | head -20; status=1
fi
# The host layer of the Scilab binding stays inside: Scilab exports its own
# sciprint, cerro and sci_gateway with other signatures, and a public one
# would bind the host's calls or the library's to the wrong routine.
for name in stack_ com_ intersci_ checkrhs_ checklhs_ getrhsvar_ getlistrhsvar_ createvar_ \
            createlistvarfromptr_ createlistvarfrom_ sciprint cerro sci_gateway \
            c_local c1_local Read_BlackScholes_List Read_Option_List Init_BS_Correlation; do
  if grep -qx "$name" <<<"$exported"; then
    echo "host layer name exported: $name"; status=1
  fi
done
# Calls inside the library bind to its own routines, whatever the host
# process exports under the same names.
if ! readelf -d "$lib" | grep -q SYMBOLIC; then
  echo "not linked with -Bsymbolic"; status=1
fi
[ $status -eq 0 ] && echo "$(wc -l <<<"$expected") exports match the header"
exit $status
