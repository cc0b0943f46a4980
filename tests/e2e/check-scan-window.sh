#!/usr/bin/env bash
# The scan window as orvanta-harness opens it from the drive list's menu (ORVANTA_REPORT=scan:0)
# on a sample medium (virtual time, as the command line's scan of an emulated bus):
#  - saved as text it is `orvanta --scan`'s [readability] section, as JSON its document, byte for
#    byte, and its verdict is VERDICT ("data lost", with or without "try another drive");
#  - it keeps the scan in the history as the command line does, and leaves it alone with
#    --no-history;
#  - cancelled on the engine's K-th progress call (ORVANTA_SCAN_CANCEL_AFTER), the trace shows no
#    read after the K-th unit read, and the saved document says "cancelled", incomplete, with the
#    blocks of K units read.
# Usage: check-scan-window.sh ORVANTA ORVANTA_HARNESS PROFILE VERDICT
set -u
[[ $# -eq 4 ]] || { echo "usage: check-scan-window.sh ORVANTA ORVANTA_HARNESS PROFILE VERDICT" >&2; exit 2; }
orvanta=$1 harness=$2 profile=$3 verdict=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_DATA_HOME=$tmp/window-data

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The window, keeping no history, saved as text and as JSON; the command line the same.
for kind in json txt; do
  ORVANTA_REPORT=scan:0 ORVANTA_REPORT_SAVE="$tmp/window.$kind" \
    timeout 120 "$harness" --no-history --emulate "$profile" >"$tmp/harness.out" 2>&1
  status=$?
  [[ $status -eq 0 ]] || fail "the harness saving $kind ended with $status: $(cat "$tmp/harness.out")"
done
[[ ! -e $XDG_DATA_HOME ]] || fail "--no-history: the window kept the scan"
XDG_DATA_HOME=$tmp/cli-data "$orvanta" --scan --no-history --json --emulate "$profile" >"$tmp/cli.json" 2>/dev/null
XDG_DATA_HOME=$tmp/cli-data "$orvanta" --scan --no-history --emulate "$profile" 2>/dev/null |
  awk 'found { print } $0 == "[readability]" { found = 1 }' >"$tmp/cli.txt"
[[ -s $tmp/cli.txt ]] || fail "orvanta --scan printed no [readability] section"
cmp -s "$tmp/window.txt" "$tmp/cli.txt" ||
  fail "the window's text differs from --scan: $(diff "$tmp/window.txt" "$tmp/cli.txt" | head -20)"
cmp -s "$tmp/window.json" "$tmp/cli.json" ||
  fail "the window's JSON differs from --scan --json: $(diff "$tmp/window.json" "$tmp/cli.json" | head -20)"
grep -Eqx "Verdict: $verdict(; try another drive)?" "$tmp/window.txt" ||
  fail "the window's verdict is not '$verdict': $(grep '^Verdict' "$tmp/window.txt")"

# Kept in the history by default, as the command line keeps it, with the same lines.
ORVANTA_REPORT=scan:0 ORVANTA_REPORT_SAVE="$tmp/kept.txt" \
  timeout 120 "$harness" --emulate "$profile" >"$tmp/harness.out" 2>&1 ||
  fail "the harness keeping the scan: $(cat "$tmp/harness.out")"
kept=$("$orvanta" --history --json | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))')
[[ $kept == 1 ]] || fail "the history holds $kept scans after one scan in the window"
grep -q '^History: the first scan of this disc' "$tmp/kept.txt" ||
  fail "the window's text has no history line: $(tail -3 "$tmp/kept.txt")"

# Cancelled on the K-th progress call: the K-th unit read is the last read the drive gets.
k=7
ORVANTA_REPORT=scan:0 ORVANTA_REPORT_SAVE="$tmp/cancelled.json" ORVANTA_SCAN_CANCEL_AFTER=$k \
  timeout 120 "$harness" --no-history --trace --emulate "$profile" >"$tmp/trace.out" 2>&1 ||
  fail "the harness cancelling: $(tail -5 "$tmp/trace.out")"
python3 - "$tmp/trace.out" "$tmp/cancelled.json" "$k" <<'EOF' || failures=$((failures + 1))
import json, re, sys

trace, saved, k = sys.argv[1], sys.argv[2], int(sys.argv[3])
# Every read command the drive got, in order: READ(10) 28h, READ(12) A8h, READ CD BEh.
reads = []
for line in open(trace, encoding="utf-8", errors="replace"):
    m = re.search(r"cdb=\[([0-9A-F ]+)\]", line)
    if m:
        cdb = [int(b, 16) for b in m.group(1).split()]
        if cdb[0] in (0x28, 0xA8, 0xBE):
            reads.append(cdb)
doc = json.load(open(saved, encoding="utf-8"))
unit = doc["read"]["unit_blocks"]
length = lambda cdb: (cdb[6] << 16 | cdb[7] << 8 | cdb[8]) if cdb[0] == 0xBE else \
    (cdb[7] << 8 | cdb[8]) if cdb[0] == 0x28 else int.from_bytes(bytes(cdb[6:10]), "big")
units = [i for i, cdb in enumerate(reads) if length(cdb) == unit]
problems = []
if len(units) != k:
    problems.append(f"{len(units)} unit reads, not {k}")
elif units[-1] != len(reads) - 1:
    problems.append(f"{len(reads) - 1 - units[-1]} reads after the {k}th unit read")
if doc["complete"] or doc["stopped"] != "cancelled" or doc["verdict"]["text"] != "incomplete":
    problems.append(f"saved: complete {doc['complete']}, stopped {doc['stopped']!r}, "
                    f"verdict {doc['verdict']!r}")
if doc["counts"]["blocks_read"] != k * unit:
    problems.append(f"{doc['counts']['blocks_read']} blocks read, not {k * unit}")
for p in problems:
    print("FAIL: cancel:", p)
sys.exit(1 if problems else 0)
EOF

[[ $failures -eq 0 ]] && echo ok
exit $((failures > 0))
