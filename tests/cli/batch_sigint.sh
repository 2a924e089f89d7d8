#!/bin/sh
# vudeviva-price batch stopped by SIGINT: two quick requests, then slow ones
# (minutes each) on two workers. Once the quick ones are written, SIGINT:
# the batch must end at once with status 130, keep exactly those two lines
# (whole JSON documents), and leave no worker behind.
set -u
price=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
book=$tmp/slow-book.jsonl
{
  echo '{"id": "quick1", "method": "loscb", "reps": 1, "paths": 500}'
  echo '{"id": "quick2", "method": "loscb", "reps": 1, "paths": 500}'
  for i in 1 2 3 4; do
    echo '{"id": "slow", "method": "loscb", "reps": 1000, "paths": 200000}'
  done
} >"$book"

"$price" batch "$book" --jobs 2 --threads 1 -q >"$tmp/out" 2>"$tmp/err" &
pid=$!
waited=0
while [ "$(wc -l <"$tmp/out")" -lt 2 ]; do
  sleep 0.1
  waited=$((waited + 1))
  [ $waited -lt 600 ] || { echo "the quick lines never came"; kill -9 $pid; exit 1; }
done
sleep 0.3
kill -INT $pid
wait $pid
status=$?
cat "$tmp/err"
[ $status -eq 130 ] || { echo "exit status $status, not 130"; exit 1; }
[ "$(wc -l <"$tmp/out")" -eq 2 ] || { echo "lines written:"; cat "$tmp/out"; exit 1; }
grep -q '^{"id":"quick1","line":1,.*"error":false.*}$' "$tmp/out" || { cat "$tmp/out"; exit 1; }
grep -q '^{"id":"quick2","line":2,.*"error":false.*}$' "$tmp/out" || { cat "$tmp/out"; exit 1; }
grep -q 'interrupted; 2 of 6 requests written' "$tmp/err" || exit 1
if pgrep -f "$book" >/dev/null; then echo "a worker is left:"; pgrep -af "$book"; exit 1; fi
echo "interrupted cleanly"
