#!/bin/sh
# --report --watch on an emulated bus: the scan (text mode), one line on stderr saying that the bus
# has no disc events, and exit status 0 at SIGTERM; with --json nothing on stdout. With --window,
# the window's --watch (offscreen): the one line on stderr, nothing on stdout.
#   check-watch-emulated.sh ORVANTA PROFILE [--json | --window]
orv=$1 profile=$2 json=${3:-}
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
if [ "$json" = --window ]; then
    XDG_RUNTIME_DIR=$dir "$orv" --watch --emulate "$profile" >"$dir/out" 2>"$dir/err" &
    pid=$!
    i=0
    until grep -q 'no disc events' "$dir/err" || [ $i -ge 300 ]; do sleep 0.1; i=$((i + 1)); done
    kill -TERM $pid
    wait $pid
    line="orvanta: an emulated bus has no disc events: the window runs INFO only when it is pressed"
    [ "$(grep -c . "$dir/err")" -eq 1 ] && grep -qxF "$line" "$dir/err" && [ ! -s "$dir/out" ] ||
        { echo "FAIL: window --watch"; echo "--- stdout"; cat "$dir/out"; echo "--- stderr"; cat "$dir/err"; exit 1; }
    echo ok
    exit 0
fi
"$orv" --report --watch $json --emulate "$profile" >"$dir/out" 2>"$dir/err" &
pid=$!
i=0
until grep -q 'no disc events' "$dir/err" || [ $i -ge 300 ]; do sleep 0.1; i=$((i + 1)); done
kill -TERM $pid
wait $pid
rc=$?
fail() { echo "FAIL: $1"; echo "--- stdout"; cat "$dir/out"; echo "--- stderr"; cat "$dir/err"; exit 1; }
[ $rc -eq 0 ] || fail "exit status $rc"
[ "$(cat "$dir/err")" = "orvanta: an emulated bus has no disc events: nothing more is reported until the watch is stopped (Ctrl+C)" ] ||
    fail "stderr is not the one line"
if [ -n "$json" ]; then
    [ ! -s "$dir/out" ] || fail "stdout is not empty"
else
    head -1 "$dir/out" | grep -qx '\[scan\]' && grep -qx '\[drives\]' "$dir/out" || fail "no scan"
fi
echo ok
