#!/usr/bin/env bash
# End-to-end test through the Linux kernel: runs the built orvanta in report mode inside the VM of
# the qemu-cd rig, against its default device set (pc machine: an ATAPI DVD-ROM on PIIX holding
# the rig's data ISO, an empty SCSI CD-ROM and a disk on virtio-scsi), and compares the output
# with tests/qemu/expected/. Then replays the profile that a --record run wrote in the VM, here on
# the host with --emulate, which must print the same as the recorded run; and runs two users
# without root's rights, to see the scan's notes on refused nodes and the read-only fallback, and
# one run without the sg driver (the CD-ROM block devices).
#
#   tests/qemu/run-vm-test.sh ORVANTA [QOFFSCREEN_PLUGIN]
#
# Exit status: 0 passed, 1 failed, 77 skipped (no rig: ../shared/tools/qemu-cd from the
# repository root, or QEMUCD_RIG). Takes about 30 s on two cores (TCG).
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
rig=${QEMUCD_RIG:-$repo/../shared/tools/qemu-cd}

[ $# -ge 1 ] || { sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 1; }
orv=$(readlink -f "$1")
[ -x "$orv" ] || { echo "FAIL: no program at $1" >&2; exit 1; }
if [ ! -x "$rig/run.sh" ]; then
    echo "SKIP: the qemu-cd rig is not here ($rig/run.sh); this test needs it"
    exit 77
fi

plugin=${2:-}
if [ -z "$plugin" ]; then
    for dir in "$(qtpaths6 --plugin-dir 2>/dev/null)" "$(qmake6 -query QT_INSTALL_PLUGINS 2>/dev/null)" \
               /usr/lib/x86_64-linux-gnu/qt6/plugins; do
        [ -n "$dir" ] && [ -e "$dir/platforms/libqoffscreen.so" ] && { plugin=$dir/platforms/libqoffscreen.so; break; }
    done
fi
[ -e "$plugin" ] || { echo "FAIL: Qt's offscreen platform plugin not found; pass it as the second argument" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-vm-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The default device set, whatever the caller's environment says.
rc=0
env -u QEMUCD_DEVICES -u QEMUCD_MACHINE -u QEMUCD_ENV -u QEMUCD_FILES \
    QEMUCD_BINS="$orv $plugin" QEMUCD_ENV="QT_QPA_PLATFORM=offscreen" \
    "$rig/run.sh" "$here/guest.sh" "$orv" >"$work/vm.out" 2>"$work/vm.err" || rc=$?
if [ $rc -ne 0 ]; then
    echo "FAIL: the VM run ended with $rc" >&2
    cat "$work/vm.err" "$work/vm.out" >&2
    exit 1
fi

# Splits the VM's output into NAME.out and NAME.rc. Qt's complaint about the VM's missing font
# configuration is no output of the program.
awk -v dir="$work" '
    /^@@@ begin / { name = $3; file = dir "/" name ".out"; printf "" > file; next }
    /^@@@ end / { if ($4 ~ /^rc=/) { sub(/^rc=/, "", $4); print $4 > (dir "/" name ".rc") }
                  close(file); name = ""; next }
    name != "" && !/^Fontconfig error: / { print > file }
' "$work/vm.out"

failed=0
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
