#!/usr/bin/env bash
# End-to-end test through the Linux kernel: runs the built orvanta in report mode inside the VM of
# the qemu-cd rig, against its default device set (pc machine: an ATAPI DVD-ROM on PIIX holding
# the rig's data ISO, an empty SCSI CD-ROM and a disk on virtio-scsi), and compares the output
# with tests/qemu/expected/. Then replays the profile that a --record run wrote in the VM, here on
# the host with --emulate, which must print the same as the recorded run; and runs two users
# without root's rights, to see the scan's notes on refused nodes and the read-only fallback, and
# one run without the sg driver (the CD-ROM block devices). In the same boot, one inspection while
# a helper holds the ATAPI drive as a burning program does (hold-drive.c, built here with cc),
# and one with its disc mounted. Two more boots cover the other kinds of bus: q35 (AHCI) with an
# LSI SCSI controller, and USB (Bulk-Only and UAS bridges), each with the scan log and an
# inspection of both drives (guest-buses.sh).
#
#   tests/qemu/run-vm-test.sh ORVANTA [QOFFSCREEN_PLUGIN]
#
# Exit status: 0 passed, 1 failed, 77 skipped (no rig: ../shared/tools/qemu-cd from the
# repository root, or QEMUCD_RIG). Takes about 70 s on two cores (TCG).
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/lib.sh"

[ $# -ge 1 ] || { sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 1; }
orv=$(readlink -f "$1")
[ -x "$orv" ] || { echo "FAIL: no program at $1" >&2; exit 1; }
rig_or_skip

find_offscreen_plugin "${2:-}"

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-vm-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The window's capabilities report: orvanta-harness beside the program opens it from the drive
# list's menu and saves it (ORVANTA_REPORT, ORVANTA_REPORT_SAVE).
harness=$(dirname "$orv")/orvanta-harness
if [ ! -x "$harness" ]; then
    [ "${CI:-}" = true ] && { echo "FAIL: no orvanta-harness beside $orv" >&2; exit 1; }
    echo "skip: no orvanta-harness beside $orv: the window's capabilities report is not checked"
    harness=
fi
lean_copies "$work/bin" orv harness

# The helper that holds a drive as a burner would.
hold=$work/hold-drive
build_helpers "$work" hold-drive

# The peers that check the capabilities report come with scripts/install-deps; without them
# (outside CI) their checks are skipped.
peers=()
find_peers peers wodim sg_get_config sg_modes cd-drive

# The default device set, whatever the caller's environment says.
rc=0
env -u QEMUCD_DEVICES -u QEMUCD_MACHINE -u QEMUCD_ENV -u QEMUCD_FILES \
    QEMUCD_BINS="$orv $plugin $hold $harness ${peers[*]}" \
    QEMUCD_ENV="QT_QPA_PLATFORM=offscreen ${harness:+ORV_HARNESS=$harness}" \
    "$rig/run.sh" "$here/guest.sh" "$orv" "$hold" >"$work/vm.out" 2>"$work/vm.err" || rc=$?
if [ $rc -ne 0 ]; then
    echo "FAIL: the VM run ended with $rc" >&2
    cat "$work/vm.err" "$work/vm.out" >&2
    exit 1
fi

# Splits a VM's output (file $1) into NAME.out and NAME.rc, NAME prefixed with $2. Qt's complaint
# about the VM's missing font configuration is no output of the program.
split() {
awk -v dir="$work" -v prefix="$2" '
    /^@@@ begin / { name = prefix $3; file = dir "/" name ".out"; printf "" > file; next }
    /^@@@ end / { if ($4 ~ /^rc=/) { sub(/^rc=/, "", $4); print $4 > (dir "/" name ".rc") }
                  close(file); name = ""; next }
    name != "" && !/^Fontconfig error: / { print > file }
' "$1"
}
split "$work/vm.out" ""

# The other buses, one boot each.
boot() { # PREFIX MACHINE DEVICES
    local rc=0
    env -u QEMUCD_ENV -u QEMUCD_FILES QEMUCD_MACHINE="$2" QEMUCD_DEVICES="$3" \
        QEMUCD_BINS="$orv $plugin" QEMUCD_ENV="QT_QPA_PLATFORM=offscreen" \
        "$rig/run.sh" "$here/guest-buses.sh" "$orv" >"$work/$1vm.out" 2>"$work/$1vm.err" || rc=$?
    if [ $rc -ne 0 ]; then
        echo "FAIL: the $2 VM run with $3 ended with $rc"
        cat "$work/$1vm.err" "$work/$1vm.out"
        return 1
    fi
    split "$work/$1vm.out" "$1"
}
boot q35- q35 "ide-cd lsi-cd:empty lsi-hd" || failed_boot=1
boot usb- pc "usb-cd uas-cd" || failed_boot=1

failed=${failed_boot:-0}
check() { # NAME EXPECTED_FILE EXPECTED_RC ACTUAL_OUT ACTUAL_RC
    local name=$1 want=$2 wantrc=$3 got=$4 gotrc=$5 bad=0
    if [ ! -e "$got" ]; then
        echo "FAIL $name: no output (the VM's output follows)"; failed=1
        sed 's/^/  | /' "$work/vm.out" "$work/vm.err"
        return
    fi
    if ! diff -u "$want" "$got" >"$work/diff"; then
        echo "FAIL $name: output differs from $want"; bad=1
        sed 's/^/  /' "$work/diff"
    fi
    if [ "$gotrc" != "$wantrc" ]; then
        echo "FAIL $name: exit status $gotrc, expected $wantrc"; bad=1
    fi
    if [ $bad -eq 0 ]; then echo "ok   $name"; else failed=1; fi
}
rcof() { cat "$work/$1.rc" 2>/dev/null || echo none; }

check report "$here/expected/report.txt" 0 "$work/report.out" "$(rcof report)"
# "OPC Not Possible" follows only a SET CD SPEED that succeeded (else "Speed Set Error."): the
# ATAPI drive takes the 12-byte CDB, and refuses SEND OPC INFORMATION (5/20/00).
check report-opc "$here/expected/report-opc.txt" 1 "$work/report-opc.out" "$(rcof report-opc)"
check report-drive1 "$here/expected/report-drive1.txt" 1 "$work/report-drive1.out" "$(rcof report-drive1)"
# Recording changes nothing the program prints.
check recorded-opc "$here/expected/report-opc.txt" 1 "$work/recorded-opc.out" "$(rcof recorded-opc)"

# Without access to a node the scan says why and how to get it; with read access only, the
# reading commands work and the kernel refuses SET CD SPEED.
check no-access "$here/expected/no-access.txt" 3 "$work/no-access.out" "$(rcof no-access)"
check read-only-opc "$here/expected/read-only-opc.txt" 1 "$work/read-only-opc.out" "$(rcof read-only-opc)"
# With the sg driver unloaded, through /dev/srN.
check no-sg-opc "$here/expected/no-sg-opc.txt" 1 "$work/no-sg-opc.out" "$(rcof no-sg-opc)"

# Held by another program: one line instead of the report, exit status 1, and no request of the
# inspection (an execute request to drive 0:0 after the scan's INQUIRY) in the trace. Mounted:
# inspected as usual.
check busy-opc "$here/expected/busy-opc.txt" 1 "$work/busy-opc.out" "$(rcof busy-opc)"
if grep -E '^EXEC_SCSI_CMD "[^"]*" ha=0 target=0 ' "$work/busy-opc.out" 2>/dev/null | grep -v '"INQUIRY"'; then
    echo "FAIL busy-opc: a command of the inspection reached the held drive"; failed=1
fi
check mounted-opc "$here/expected/mounted-opc.txt" 1 "$work/mounted-opc.out" "$(rcof mounted-opc)"

# AHCI and LSI (sym53c8xx) on q35; USB Bulk-Only (usb-storage) and UAS (uas).
# The empty LSI drive is not ready (exit 1); the others hold the data disc, which has no ATIP.
check q35-report "$here/expected/q35-report.txt" 0 "$work/q35-report.out" "$(rcof q35-report)"
check q35-report-drive1 "$here/expected/q35-report-drive1.txt" 1 "$work/q35-report-drive1.out" "$(rcof q35-report-drive1)"
check usb-report "$here/expected/usb-report.txt" 0 "$work/usb-report.out" "$(rcof usb-report)"
check usb-report-drive1 "$here/expected/usb-report-drive1.txt" 0 "$work/usb-report-drive1.out" "$(rcof usb-report-drive1)"

# The capabilities report of qemu's drives: exactly what qemu answers (hw/ide/atapi.c for the
# ATAPI drive: page 2Ah of 20 bytes at 704 kB/s with a 512 KB buffer, a feature list of the
# profile list alone, every other feature refused; hw/scsi/scsi-disk.c for the SCSI drive), and
# the peers run on the same drives agree with it value by value.
check caps-drive0 "$here/expected/capabilities-drive0.txt" 0 "$work/caps-drive0.out" "$(rcof caps-drive0)"
check caps-drive1 "$here/expected/capabilities-drive1.txt" 0 "$work/caps-drive1.out" "$(rcof caps-drive1)"
for d in 0 1; do
    name=$([ $d = 0 ] && echo qemu-ide || echo qemu-scsi)
    args=()
    for tool in wodim sg_get_config sg_modes cd-drive; do
        out=$work/caps-$tool-drive$d.out
        [ -e "$out" ] || continue
        case $tool in sg_get_config) flag=--sg-get-config ;; sg_modes) flag=--sg-modes ;; *) flag=--$tool ;; esac
        args+=("$flag" "$out")
    done
    if [ ${#peers[@]} -eq 0 ]; then
        :
    elif python3 "$here/compare-caps.py" $name "$work/caps-json-drive$d.out" "${args[@]}" >"$work/diff" 2>&1; then
        echo "ok   caps-peers-drive$d ($name): the peers agree"; sed 's/^/  /' "$work/diff"
    else
        echo "FAIL caps-peers-drive$d ($name)"; sed 's/^/  /' "$work/diff"; failed=1
    fi
    # The window's report of the same drive, saved as its Save does: the command line's document.
    [ -n "$harness" ] || continue
    if [ "$(rcof caps-window-drive$d)" = 0 ] &&
        python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' \
            "$work/caps-window-drive$d.out" "$work/caps-json-drive$d.out" 2>"$work/diff"; then
        echo "ok   caps-window-drive$d: the window's report is the command line's"
    else
        echo "FAIL caps-window-drive$d: the window's report (exit status $(rcof caps-window-drive$d)) differs from the command line's"
        sed 's/^/  | /' "$work/caps-window-drive$d.out" "$work/diff"; failed=1
    fi
done

# The replay of the recorded profile, here on the host.
if [ -s "$work/recorded-opc.json.out" ]; then
    mkdir -m 700 "$work/xdg"
    replay_rc=0
    XDG_RUNTIME_DIR=$work/xdg QT_QPA_PLATFORM=offscreen \
        "$orv" --report --opc --emulate "$work/recorded-opc.json.out" >"$work/replay.out" 2>&1 || replay_rc=$?
    check replay-opc "$work/recorded-opc.out" "$(rcof recorded-opc)" "$work/replay.out" "$replay_rc"
else
    echo "FAIL replay-opc: the VM sent no recorded profile"; failed=1
fi

exit $failed
