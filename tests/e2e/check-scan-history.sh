#!/bin/sh
# Two scans of one disc whose model has grown new unreadable blocks in between: the second reports
# them as new, from the history in a fresh XDG data folder; --history lists both scans; a damaged
# history file is moved aside with one line and the scan goes on.
# Usage: check-scan-history.sh ORVANTA PROFILES_DIR
set -eu
orvanta=$1 profiles=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*"; exit 1; }

# The damaged sample, and the same disc with 12 more blocks failing after its damage.
python3 - "$profiles/scan-damaged-cdr.json" "$work/grown.json" <<'PY'
import json, sys
p = json.load(open(sys.argv[1]))
p["adapters"][0]["targets"]["0"]["medium"]["ranges"].append(
    {"from": 5100, "to": 5111, "sense": "3/11/05"})
json.dump(p, open(sys.argv[2], "w"))
PY
first=$("$orvanta" --scan --emulate "$profiles/scan-damaged-cdr.json") && fail "status 0 for data lost"
echo "$first" | grep -q '^History: the first scan of this disc ([0-9a-f]\{16\})$' || fail "first: $first"
second=$("$orvanta" --scan --emulate "$work/grown.json") || true
echo "$second" | grep -q '^History: compared with the scan of .* by ORVANTA  SCAN CLV READER  1.00 (data lost); 1 drive used$' \
  || fail "second: $second"
echo "$second" | grep -A1 '^  newly unreadable: 1 range$' | grep -q '^    5100-5111$' || fail "second: $second"
echo "$second" | grep -q '^Verdict: data lost; try another drive$' || fail "second: $second"
list=$("$orvanta" --history --json)
[ "$(echo "$list" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')" = 2 ] || fail "history: $list"
"$orvanta" --history | grep -q '^2 .* data lost, 116 unreadable, 4000 C2 bits, ORVANTA  SCAN CLV READER  1.00$' \
  || fail "history text: $("$orvanta" --history)"
# --no-history keeps nothing.
"$orvanta" --scan --no-history --emulate "$work/grown.json" >/dev/null || true
[ "$("$orvanta" --history --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')" = 2 ] \
  || fail "--no-history kept a scan"
# A damaged file: moved aside with one line, a new history started, the scan done.
echo "not a database" >"$XDG_DATA_HOME/orvanta/history.sqlite"
rm -f "$XDG_DATA_HOME/orvanta/history.sqlite-wal" "$XDG_DATA_HOME/orvanta/history.sqlite-shm"
out=$("$orvanta" --scan --emulate "$profiles/scan-clean-tao-cdr.json" 2>"$work/err") || fail "clean scan failed"
[ "$(grep -c 'was damaged' "$work/err")" = 1 ] || fail "damaged: $(cat "$work/err")"
echo "$out" | grep -q '^Verdict: good$' || fail "damaged: $out"
ls "$XDG_DATA_HOME/orvanta/" | grep -q 'history.sqlite.damaged-' || fail "not moved aside"
echo ok
