#!/usr/bin/env bash
# End-to-end test of the virtual recorder (orvanta-vdrive) through the Linux kernel: one boot of
# the qemu-cd VM with the kernel's target_core_user and tcm_loop modules. Each sample profile in
# profiles/ is attached as a drive that the kernel's sr and sg drivers bind to, and orvanta's
# --report, --report --opc and --report --json on it must give the same report, window state and
# exit status as --emulate of the same profile here on the host (in JSON, everything but the
# transport: the scan, the drive list and the inspected drive's address). The peers check our
# values in the VM: wodim -atip's lead-in start and last possible lead-out for CD media,
# dvd+rw-mediainfo's media ID for DVD and BD media. Then: the scan names the adapter, a
# recording of the virtual drive replays here with the same report, a held drive gets the busy
# line, the tray opens and closes on another profile, two drives run at once, a handler killed in
# the middle of a command lets the kernel fail it within the drive's timeout, the refusals, and
# after every detach nothing is left behind.
#
#   tests/qemu/run-vdrive-test.sh ORVANTA ORVANTA_VDRIVE [QOFFSCREEN_PLUGIN]
#
# Exit status: 0 passed, 1 failed, 77 skipped (no rig: ../shared/tools/qemu-cd from the
# repository root, or QEMUCD_RIG). Takes about 2 to 3 minutes on two cores (TCG): the VM itself
# 75 to 105 s. ORV_VDRIVE_TEST_KEEP=DIR keeps every output there.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/lib.sh"

[ $# -ge 2 ] || { sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 1; }
orv=$(readlink -f "$1")
vd=$(readlink -f "$2")
[ -x "$orv" ] || { echo "FAIL: no program at $1" >&2; exit 1; }
[ -x "$vd" ] || { echo "FAIL: no program at $2" >&2; exit 1; }
rig_or_skip
find_offscreen_plugin "${3:-}"
# The peers come with scripts/install-deps --ci; without them (outside CI) their checks are skipped.
peers=()
for tool in wodim dvd+rw-mediainfo; do
    if p=$(command -v "$tool"); then
        peers+=("$p")
    elif [ "${CI:-}" = true ]; then
        echo "FAIL: $tool is not installed (scripts/install-deps --ci installs it)" >&2; exit 1
    else
        echo "skip: $tool is not installed (scripts/install-deps --ci installs it): its checks are skipped"
    fi
done
have() { for p in "${peers[@]}"; do [ "$(basename "$p")" = "$1" ] && return 0; done; return 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-vdrive-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The helpers: one holds a drive as a burner would, one prints the kernel's media-change uevents.
hold=$work/hold-drive
watch=$work/watch-uevents
build_helpers "$work" hold-drive watch-uevents
mkdir -m 700 "$work/xdg"
emulate() { XDG_RUNTIME_DIR=$work/xdg QT_QPA_PLATFORM=offscreen "$orv" "$@" 2>&1; }

# The blank CD-R whose ATIP takes a minute (READ TOC/PMA/ATIP, which the kernel never asks for
# in that format): the handler is killed meanwhile.
python3 - "$repo/profiles/cdr-blank.json" "$work/slow.json" <<'PY'
import json, sys
p = json.load(open(sys.argv[1]))
p["adapters"][0]["targets"]["0"]["commands"]["43"]["delay_ms"] = 60000
json.dump(p, open(sys.argv[2], "w"), indent=1)
PY

# Every sample profile, with the peer that checks its medium: the emulated report tells CD media
# (an ATIP) from DVD and BD media (media IDs). A profile whose report has neither (no disc, a
# pressed CD-ROM, and the disc just changed, whose inspection stops at READ CAPACITY's UNIT
# ATTENTION) has no value of ours to hold a peer's against. Profiles whose path through the
# kernel differs go in `except` with the reason; there are none now.
declare -A except=()
specs=()
for profile in "$repo"/profiles/*.json; do
    name=$(basename "$profile" .json)
    [ -n "${except[$name]:-}" ] && { echo "skip $name: ${except[$name]}"; continue; }
    mkdir -p "$work/emu"
    for mode in report report-opc report-json; do
        args=(--report)
        [ $mode = report-opc ] && args+=(--opc)
        [ $mode = report-json ] && args+=(--json)
        rc=0
        emulate "${args[@]}" --emulate "$profile" >"$work/emu/$name.$mode.out" || rc=$?
        echo $rc >"$work/emu/$name.$mode.rc"
    done
    peer=$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
print("dvd" if d.get("media_identification") else "cd" if d.get("atip") else "-")' "$work/emu/$name.report-json.out")
    { [ "$peer" = cd ] && ! have wodim; } || { [ "$peer" = dvd ] && ! have dvd+rw-mediainfo; } && peer=-
    specs+=("$name=$profile:$peer")
done

start=$SECONDS
rc=0
env -u QEMUCD_ENV -u QEMUCD_FILES -u QEMUCD_MACHINE \
    QEMUCD_DEVICES="vscsi-hd" QEMUCD_MODULES_EXTRA="target_core_user tcm_loop" \
    QEMUCD_BINS="$orv $plugin $vd $hold $watch ${peers[*]}" QEMUCD_ENV="QT_QPA_PLATFORM=offscreen" \
    QEMUCD_FILES="$repo/profiles $work/slow.json" QEMUCD_TIMEOUT=${QEMUCD_TIMEOUT:-900} \
    "$rig/run.sh" "$here/guest-vdrive.sh" "$orv" "$vd" "$hold" "$watch" "$repo/profiles" "$work/slow.json" \
    "${specs[@]}" >"$work/vm.out" 2>"$work/vm.err" || rc=$?
echo "VM boot: $((SECONDS - start)) s wall; $(grep -o 'VM [0-9.]* s' "$work/vm.err" | tail -1)"
if [ $rc -ne 0 ]; then
    echo "FAIL: the VM run ended with $rc"
    cat "$work/vm.err" "$work/vm.out"
    exit 1
fi
mkdir -p "$work/vm"
awk -v dir="$work/vm" '
    /^@@@ begin / { name = $3; file = dir "/" name ".out"; printf "" > file; next }
    /^@@@ end / { if ($4 ~ /^rc=/) { sub(/^rc=/, "", $4); print $4 > (dir "/" name ".rc") }
                  close(file); name = ""; next }
    name != "" && !/^Fontconfig error: / { print > file }
' "$work/vm.out"
[ -n "${ORV_VDRIVE_TEST_KEEP:-}" ] && mkdir -p "$ORV_VDRIVE_TEST_KEEP" && cp -r "$work"/. "$ORV_VDRIVE_TEST_KEEP"/

failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }
got() { cat "$work/vm/$1.out" 2>/dev/null; }
rcof() { cat "$work/vm/$1.rc" 2>/dev/null || echo none; }
# From [report] on: the report, any error box, the window.
tail_of() { sed -n '/^\[report\]$/,$p' "$1"; }
same_report() { # NAME VM_OUT VM_RC WANT_OUT WANT_RC
    local bad=0
    if ! diff -u <(tail_of "$4") <(tail_of "$2") >"$work/diff"; then
        fail "$1: report or window differs from --emulate"; sed 's/^/  /' "$work/diff"; bad=1
    fi
    [ "$3" = "$5" ] || { fail "$1: exit status $3, --emulate gives $5"; bad=1; }
    [ $bad -eq 0 ] && ok "$1"
}
same_json() { # NAME VM_OUT VM_RC WANT_OUT WANT_RC
    if python3 - "$4" "$2" >"$work/diff" 2>&1 <<'PY'
import json, sys
def strip(path):
    d = json.load(open(path))
    for key in ("scan", "drives", "inspected_drive"):  # the transport
        d.pop(key, None)
    return d
want, got = strip(sys.argv[1]), strip(sys.argv[2])
if want != got:
    for key in sorted(set(want) | set(got)):
        if want.get(key) != got.get(key):
            print("  %s: --emulate %s\n  %s: vdrive   %s" % (key, json.dumps(want.get(key)), key, json.dumps(got.get(key))))
    sys.exit(1)
PY
    then
        [ "$3" = "$5" ] && ok "$1" || fail "$1: exit status $3, --emulate gives $5"
    else
        fail "$1: JSON differs from --emulate"; cat "$work/diff"
    fi
}

for entry in "${specs[@]}"; do
    name=${entry%%=*}
    peer=${entry##*:}
    if [ "$(rcof "$name.attach")" != 0 ]; then
        fail "$name: attach ended with $(rcof "$name.attach")"; got "$name.attach" | sed 's/^/  | /'
        continue
    fi
    for mode in report report-opc; do
        same_report "$name $mode" "$work/vm/$name.$mode.out" "$(rcof "$name.$mode")" \
            "$work/emu/$name.$mode.out" "$(cat "$work/emu/$name.$mode.rc")"
    done
    same_json "$name report-json" "$work/vm/$name.report-json.out" "$(rcof "$name.report-json")" \
        "$work/emu/$name.report-json.out" "$(cat "$work/emu/$name.report-json.rc")"
    [ "$(rcof "$name.detach")" = 0 ] || fail "$name: detach ended with $(rcof "$name.detach")"
    # The peers, value against value.
    case $peer in
        cd) python3 "$here/compare-peers.py" wodim "$work/emu/$name.report-json.out" \
                "$work/vm/$name.wodim.out" >"$work/diff" 2>&1 && ok "$name wodim -atip" ||
                { fail "$name wodim -atip"; sed 's/^/  /' "$work/diff"; } ;;
        dvd) python3 "$here/compare-peers.py" mediainfo "$work/emu/$name.report-json.out" \
                "$work/vm/$name.mediainfo.out" >"$work/diff" 2>&1 && ok "$name dvd+rw-mediainfo" ||
                { fail "$name dvd+rw-mediainfo"; sed 's/^/  /' "$work/diff"; } ;;
    esac
done

# Nothing is left after a detach.
for when in after-profiles after-tray after-two after-killed after-not-root after-no-modules; do
    if [ -s "$work/vm/$when.out" ]; then
        fail "$when: left behind:"; sed 's/^/  /' "$work/vm/$when.out"
    elif [ ! -e "$work/vm/$when.out" ]; then
        fail "$when: the VM did not get there"
    else
        ok "$when: nothing left"
    fi
done

# The scan names the loopback adapter and lists the drive.
scan=$(sed -n '/^\[scan\]$/,/^\[report\]$/p' "$work/vm/cdrw-high-speed.report.out" 2>/dev/null)
if grep -q '^Hostadapter tcm_loopback AspiNum: ' <<<"$scan" &&
   grep -q '^ \[[0-9]*:[0-9]*\]  PLEXTOR  CD-R   PX-W4012A' <<<"$scan"; then
    ok "scan: adapter tcm_loopback and the drive"
else
    fail "scan: no tcm_loopback adapter with the drive"; sed 's/^/  /' <<<"$scan"
fi

# The recording of the virtual drive replays with the same report.
if [ -s "$work/vm/recorded.json.out" ]; then
    rc=0
    emulate --report --opc --emulate "$work/vm/recorded.json.out" >"$work/replay.out" || rc=$?
    same_report "replay of the recording" "$work/replay.out" $rc \
        "$work/emu/cdrw-high-speed.report-opc.out" "$(cat "$work/emu/cdrw-high-speed.report-opc.rc")"
    same_report "recording run" "$work/vm/recorded-opc.out" "$(rcof recorded-opc)" \
        "$work/emu/cdrw-high-speed.report-opc.out" "$(cat "$work/emu/cdrw-high-speed.report-opc.rc")"
else
    fail "recording: the VM sent no recorded profile"
fi

# Held by another program: the busy line, and no report.
if [ "$(tail_of "$work/vm/busy-opc.out" | sed -n 2p)" = "Drive in use by another program" ] &&
   [ "$(rcof busy-opc)" = 1 ]; then
    ok "busy: held drive"
else
    fail "busy: no busy line (rc $(rcof busy-opc))"; got busy-opc | sed 's/^/  /'
fi

# The tray: open is an empty drive; closed on cdr-closed it is that disc.
same_report "tray open" "$work/vm/ejected.out" "$(rcof ejected)" \
    "$work/emu/no-disc.report.out" "$(cat "$work/emu/no-disc.report.rc")"
# The kernel takes the UNIT ATTENTION when the report's hold opens the drive (its TEST UNIT
# READY), as with a real drive: the report shows the new disc at once.
for run in loaded loaded-again; do
    same_report "tray closed on another profile ($run)" "$work/vm/$run.out" "$(rcof $run)" \
        "$work/emu/cdr-closed.report.out" "$(cat "$work/emu/cdr-closed.report.rc")"
done
for step in eject load; do [ "$(rcof $step)" = 0 ] || fail "$step ended with $(rcof $step)"; done

# The kernel's media-change uevents: one after the tray opened, one after it closed.
if awk '/^marker eject/ { m = "eject" } /^marker load/ { m = "load" }
        /^change .*sr[0-9]* DISK_MEDIA_CHANGE=1/ { seen[m] = 1 }
        END { exit !(seen["eject"] && seen["load"]) }' "$work/vm/uevents.out"; then
    ok "uevents: a media change after eject and after load"
else
    fail "uevents: expected a media change after eject and after load"; got uevents | sed 's/^/  /'
fi

# Two drives at once: each reports as its own profile.
same_report "two drives: drive 0" "$work/vm/two-drive0.out" "$(rcof two-drive0)" \
    "$work/emu/cdr-blank.report.out" "$(cat "$work/emu/cdr-blank.report.rc")"
same_report "two drives: drive 1" "$work/vm/two-drive1.out" "$(rcof two-drive1)" \
    "$work/emu/dvd+r.report.out" "$(cat "$work/emu/dvd+r.report.rc")"
[ "$(got two-list | wc -l)" = 2 ] && ok "two drives: list" || { fail "two drives: list"; got two-list; }
[ "$(rcof two-eject-unnamed)" = 1 ] && ok "two drives: eject needs --drive" ||
    fail "two drives: eject without --drive ended with $(rcof two-eject-unnamed)"

# The killed handler: the command in progress fails (NOT READY, LOGICAL UNIT COMMUNICATION
# FAILURE, 2/08/00, from the kernel) within the drive's timeout of 3 s and the period of the
# kernel's timer that checks it, and the inspection goes on to its end (the report stops at the
# failed ATIP request: exit status 0).
secs=$(got killed-seconds)
if [ "$(rcof killed)" = 0 ] && awk -v s="$secs" 'BEGIN { exit !(s != "" && s < 15) }'; then
    ok "killed handler: the command failed after $secs s"
else
    fail "killed handler: exit $(rcof killed) after ${secs:-?} s"; got killed | sed 's/^/  /'
fi
grep -E '^EXEC_SCSI_CMD "READ DISC INFORMATION".* status=0x01' "$work/vm/killed.out" >/dev/null &&
grep -E '^EXEC_SCSI_CMD "READ TOC/PMA/ATIP".* status=0x04 .*sense=\[70 00 02 00 00 00 00 0A 00 00 00 00 08 00\]' "$work/vm/killed.out" >/dev/null ||
    { fail "killed handler: not the ATIP request that failed"; got killed | sed 's/^/  /'; }

# Refusals: one line, exit status 1.
for case in not-root no-modules; do
    if [ "$(rcof $case)" = 1 ] && [ "$(got $case | wc -l)" = 1 ]; then
        ok "refused: $case: $(got $case)"
    else
        fail "refused: $case: exit $(rcof $case)"; got $case | sed 's/^/  /'
    fi
done

exit $failed
