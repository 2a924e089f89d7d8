# apt_get ARGS...: apt-get ARGS, waiting for another package manager (a
# second install, an unattended upgrade) that holds the dpkg or apt lock
# instead of failing at once. apt-get itself waits for the dpkg lock
# (DPkg::Lock::Timeout); a call that still fails on a lock, such as the
# lists lock of an update, is tried again every APT_LOCK_POLL seconds until
# APT_LOCK_WAIT seconds have passed. Sourced by install-deps.sh (bash).
APT_LOCK_WAIT=${APT_LOCK_WAIT:-600}
APT_LOCK_POLL=${APT_LOCK_POLL:-5}

apt_get() {
  local deadline=$((SECONDS + APT_LOCK_WAIT)) log status
  log=$(mktemp "${TMPDIR:-/tmp}/vudeviva-apt.XXXXXX")
  while :; do
    status=0
    apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" "$@" 2>"$log" || status=$?
    cat "$log" >&2
    if [ $status -ne 0 ] && [ $SECONDS -lt $deadline ] &&
       grep -qiE 'could not get lock|unable to (acquire|lock)|held by process' "$log"; then
      echo "another package manager holds the lock: waiting (at most until ${APT_LOCK_WAIT}s)" >&2
      sleep "$APT_LOCK_POLL"
      continue
    fi
    rm -f "$log"
    return $status
  done
}
