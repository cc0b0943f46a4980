#!/usr/bin/env bash
# End-to-end test of drives and discs that come and go, through the Linux kernel in the qemu-cd
# VM (guest-hotplug.sh): --report --drive all on four drives; --report --watch and the window
# (--watch, its drive log) while a disc is ejected and inserted and usb-cd, uas-cd and vscsi-cd
# drives are plugged in; a drive unplugged during an inspection (while it waits for the drive that
# another program holds: qemu's drives answer every command of the inspection at once); and
# SIGTERM to --watch during an inspection followed by a --report on that drive.
#
#   tests/qemu/run-hotplug-test.sh ORVANTA MODE [QOFFSCREEN_PLUGIN]
#   The window runs as orvanta-harness beside ORVANTA (its drive log counts the window's INFOs).
#   MODE: kernel    no udev, the kernel polls the drives every 2 s (QEMUCD_POLL_MS=2000)
#         udev      udev's daemon runs (QEMUCD_UDEV=1), as on a desktop
#         unpolled  no udev and no polling: --watch falls back to TEST UNIT READY every 2 s
#
# Exit status: 0 passed, 1 failed, 77 skipped (no rig: ../shared/tools/qemu-cd from the
# repository root, or QEMUCD_RIG). One boot each; about 40 to 65 s per mode on two cores (TCG).
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/lib.sh"

[ $# -ge 2 ] || { sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 1; }
orv=$(readlink -f "$1")
mode=$2
[ -x "$orv" ] || { echo "FAIL: no program at $1" >&2; exit 1; }
harness=$(dirname "$orv")/orvanta-harness
[ -x "$harness" ] || { echo "FAIL: no program at $harness" >&2; exit 1; }
rig_or_skip
case $mode in
    kernel) env_mode=(QEMUCD_POLL_MS=2000) ;;
    udev) env_mode=(QEMUCD_UDEV=1) ;;
    unpolled) env_mode=() ;;
    *) echo "FAIL: MODE must be kernel, udev or unpolled" >&2; exit 1 ;;
esac

find_offscreen_plugin "${3:-}"

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-hotplug-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
lean_copies "$work/bin" orv harness
hold=$work/hold-drive
build_helpers "$work" hold-drive

rc=0
env -u QEMUCD_ENV -u QEMUCD_FILES -u QEMUCD_UDEV -u QEMUCD_POLL_MS "${env_mode[@]}" \
    QEMUCD_MACHINE=pc QEMUCD_DEVICES="ide-cd:iso vscsi-cd:iso vscsi-cd:empty vscsi-cd:iso" \
    QEMUCD_BUSES="vscsi xhci" QEMUCD_TIMEOUT=400 \
    QEMUCD_BINS="$orv $harness $plugin $hold" QEMUCD_ENV="QT_QPA_PLATFORM=offscreen" \
    "$rig/run.sh" "$here/guest-hotplug.sh" "$orv" "$mode" "$hold" "$harness" >"$work/vm.out" 2>"$work/vm.err" || rc=$?
if [ $rc -ne 0 ]; then
    echo "FAIL: the VM run ended with $rc"
    cat "$work/vm.err" "$work/vm.out"
    exit 1
fi
grep '^qemu-cd:' "$work/vm.err"

awk -v dir="$work" '
    /^@@@ begin / { name = $3; file = dir "/" name ".out"; printf "" > file; next }
    /^@@@ end / { if ($4 ~ /^rc=/) { sub(/^rc=/, "", $4); print $4 > (dir "/" name ".rc") }
                  close(file); name = ""; next }
    name != "" && !/^Fontconfig error: / { print > file }
' "$work/vm.out"
note() { sed -n "s/^@@@ note $1 //p" "$work/vm.out"; }
val() { note "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

failed=0
ok() { echo "ok   $1"; }
bad() { echo "FAIL $1: $2"; failed=1; }
expect() { # NAME WHAT GOT WANT
    if [ "$3" = "$4" ]; then ok "$1"; else bad "$1" "$2 $3, expected $4"; fi
}

if [ "$mode" = kernel ]; then
    # Four drives: four reports in drive list order; the empty one makes the status 1.
    got=$(grep -c '^\[drive [0-3]\]$' "$work/all-drives.out" 2>/dev/null)
    expect all-drives "reports" "$got" 4
    expect all-drives-order "order" "$(grep '^\[drive ' "$work/all-drives.out" | tr -d '\n')" \
        "[drive 0][drive 1][drive 2][drive 3]"
    expect all-drives-status "exit status" "$(cat "$work/all-drives.rc" 2>/dev/null)" 1
    grep -q '^Drive not ready$' "$work/all-drives.out" && ok all-drives-empty ||
        bad all-drives-empty "no 'Drive not ready' for the empty drive"
fi

expect eject-insert "--watch reports" "$(val eject-insert discs)" 1
# The window's --watch: one INFO for the disc put into its selected drive, none nested.
expect window-insert "the window's inspections" "$(val window-insert info)" 1
expect window-nested "inspections running at once in the window" "$(val window-insert nested)" 1
expect window-insert-watch "--watch reports" "$(val window-insert discs)" 2
# Drives plugged in with a disc: one more report each, one line each in the window's scan log.
# qemu's UAS bridge plugged in while the VM runs is not always bound by the guest kernel (no uas
# interface in sysfs at all): the uas drive is then left out, with a note.
plugged=3 kinds="usb-storage uas"
if [ "$(val uas bound)" = 0 ]; then
    echo "SKIP plug-uas: the guest kernel bound no uas interface to the hot-plugged bridge"
    plugged=2 kinds=usb-storage
fi
expect plug-watch "--watch reports after plugging" "$(val plug discs)" $((plugged + 2))
expect plug-window "window scan log lines" "$(val plug window)" $plugged
expect plug-watch-list "--watch's 'Drive plugged in' lines" "$(grep -c '^Drive plugged in:' "$work/watch.out")" $plugged
# The bus after plugging, as the next run scans it: the USB bridges' adapters are there.
for kind in $kinds; do
    grep -q "^Hostadapter $kind " "$work/unplug.out" && ok "plug-$kind" || bad "plug-$kind" "no $kind adapter"
done
expect watch-sigterm "exit status" "$(val watch-stopped rc)" 0
if [ "$mode" = unpolled ]; then
    grep -q 'TEST UNIT READY every 2 s' "$work/watch-err.out" && ok fallback-note ||
        bad fallback-note "no note of the TEST UNIT READY fallback"
    expect fallback-once "notes" "$(grep -c 'TEST UNIT READY' "$work/watch-err.out")" 1
else
    grep -q 'TEST UNIT READY' "$work/watch-err.out" && bad no-fallback "the fallback ran though the kernel polls" || ok no-fallback
fi

# Unplugged during the inspection: the line, status 1, within the command's timeout (30 s).
echo "     (unplug: $(note unplug-reply); plugs: $(note plug-reply | tr '\n' ' '))"
grep -qx 'The drive was unplugged during the inspection.' "$work/unplug.out" && ok unplug-line ||
    { bad unplug-line "no line"; sed 's/^/  | /' "$work/unplug.out"; }
expect unplug-status "exit status" "$(val unplug rc)" 1
secs=$(val unplug seconds)
[ -n "$secs" ] && [ "$secs" -le 40 ] && ok unplug-time || bad unplug-time "took ${secs:-?} s"

if [ "$mode" = kernel ]; then
    rc=$(val term-during rc)
    # 4: the inspection waiting for the held drive was abandoned; 0: it had ended already.
    { [ "$rc" = 0 ] || [ "$rc" = 4 ]; } && ok "term-during (status $rc)" || bad term-during "exit status $rc"
    expect after-term "exit status of the next --report" "$(cat "$work/after-term.rc" 2>/dev/null)" 0
fi

[ $failed -eq 0 ] || { echo "--- VM output"; sed 's/^/  | /' "$work/vm.out"; }
exit $failed
