#!/bin/bash
# apt_get (tools/apt-wait.sh) with a stand-in apt-get on PATH: a lock held
# for a few calls is waited for and the call then succeeds; a lock held past
# the wait, and any other failure, fail with apt-get's status, the latter at
# once.
#   apt_wait.sh TOOLS_DIR
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vudeviva-aptwait.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# The stand-in fails on the lock while $tmp/held holds a positive count,
# counting down; "broken" fails otherwise. Every call is logged.
cat > "$tmp/apt-get" <<'STUB'
#!/bin/bash
echo "$*" >> "$STUB_DIR/calls"
n=$(cat "$STUB_DIR/held" 2>/dev/null || echo 0)
if [ "$n" -gt 0 ]; then
  echo $((n - 1)) > "$STUB_DIR/held"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
[ "${*: -1}" = broken ] && { echo "E: Unable to locate package broken" >&2; exit 100; }
exit 0
STUB
chmod +x "$tmp/apt-get"
export PATH="$tmp:$PATH" STUB_DIR="$tmp" APT_LOCK_POLL=0
source "$1/apt-wait.sh"
fail() { echo "FAILED: $*"; exit 1; }

echo 3 > "$tmp/held"; : > "$tmp/calls"
APT_LOCK_WAIT=30 apt_get update -qq 2>/dev/null || fail "a lock released after 3 calls is not waited for"
[ "$(wc -l < "$tmp/calls")" -eq 4 ] || fail "expected 4 calls, got $(wc -l < "$tmp/calls")"
grep -q -- '-o DPkg::Lock::Timeout=30 update -qq' "$tmp/calls" || fail "apt-get is not asked to wait for dpkg's lock"

echo 1000000 > "$tmp/held"; : > "$tmp/calls"
APT_LOCK_WAIT=1 APT_LOCK_POLL=0.2 apt_get install -y x 2>/dev/null
status=$?
[ $status -eq 100 ] || fail "a lock held past the wait gives status $status, not apt-get's 100"

echo 0 > "$tmp/held"; : > "$tmp/calls"
APT_LOCK_WAIT=30 apt_get install -y broken 2>/dev/null
status=$?
[ $status -eq 100 ] || fail "another failure gives status $status"
[ "$(wc -l < "$tmp/calls")" -eq 1 ] || fail "another failure is tried again"
echo "apt_get waits for a held lock and fails on the rest"
