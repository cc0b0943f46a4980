#!/usr/bin/env bash
# orvanta-harness opens report KEY of the drive list's context menu for drive list entry 0 of
# PROFILE (ORVANTA_REPORT=KEY:0) and saves it as its window's Save does (ORVANTA_REPORT_SAVE),
# once as JSON and once as text: the JSON equals what `orvanta --KEY --json` prints and the text
# the lines of its [KEY] section, byte for byte. The VM tests compare the window's document with
# the peers this way.
# Usage: check-window-report.sh ORVANTA ORVANTA_HARNESS KEY PROFILE
set -u
[[ $# -eq 4 ]] || { echo "usage: check-window-report.sh ORVANTA ORVANTA_HARNESS KEY PROFILE" >&2; exit 2; }
orvanta=$1 harness=$2 key=$3 profile=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for kind in json txt; do
  ORVANTA_REPORT="$key:0" ORVANTA_REPORT_SAVE="$tmp/window.$kind" \
    timeout 60 "$harness" --emulate "$profile" >"$tmp/harness.out" 2>&1
  status=$?
  [[ $status -eq 0 ]] || fail "the harness saving $kind ended with $status: $(cat "$tmp/harness.out")"
done
# The command line's exit status says whether the drive had a disc; the documents are compared.
"$orvanta" "--$key" --json --emulate "$profile" >"$tmp/cli.json" 2>/dev/null
"$orvanta" "--$key" --emulate "$profile" 2>/dev/null |
  awk -v head="[$key]" 'found { print } $0 == head { found = 1 }' >"$tmp/cli.txt"
[[ -s $tmp/cli.txt ]] || fail "orvanta --$key printed no [$key] section"
cmp -s "$tmp/window.json" "$tmp/cli.json" ||
  fail "the window's JSON differs from --$key --json: $(diff "$tmp/window.json" "$tmp/cli.json" | head -20)"
cmp -s "$tmp/window.txt" "$tmp/cli.txt" ||
  fail "the window's text differs from --$key: $(diff "$tmp/window.txt" "$tmp/cli.txt" | head -20)"

[[ $failures -eq 0 ]] && echo ok
exit $((failures > 0))
