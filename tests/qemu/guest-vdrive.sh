#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh) for the virtual recorder's boot of run-vdrive-test.sh:
#   guest-vdrive.sh ORVANTA VDRIVE HOLD WATCH PROFILES SLOW_PROFILE LONG_READ LONG_PROFILE NAME=PROFILE:PEER...
# For each profile: attach it, run the three reports and the peer (wodim for "cd", dvd+rw-mediainfo
# for "dvd", none for "-"; for "layout", every layout peer and --layout --json), for a
# capabilities sample (caps-*) the capabilities report and its peers, detach. Then long answers
# (LONG_READ "-": none), the drive's scan and
# recording, a held drive, the tray,
# two drives at once, a handler killed in the middle of a command, and the refusals. Each run goes
# between "@@@ begin NAME" and "@@@ end NAME rc=N".
ORV=$1
VD=$2
HOLD=$3
WATCH=$4
P=$5
SLOW=$6
LONG=$7
LONGP=$8
shift 8
mkdir -p /tmp/xdg && chmod 700 /tmp/xdg
export XDG_RUNTIME_DIR=/tmp/xdg

run() {
    name=$1
    shift
    echo "@@@ begin $name"
    "$@" 2>&1
    echo "@@@ end $name rc=$?"
}

# Attaches $2 under the name $1; sets sr and sg.
attach() {
    echo "@@@ begin $1"
    out=$("$VD" attach "$2" 2>&1)
    rc=$?
    echo "$out"
    echo "@@@ end $1 rc=$rc"
    sr=$(echo "$out" | awk '/^drive /{print $3}')
    sg=$(echo "$out" | awk '/^drive /{print $4}')
    return $rc
}

# What a virtual drive could leave behind: configfs entries, uio devices, sr nodes, state.
leftovers() {
    echo "@@@ begin $1"
    ls -d /sys/kernel/config/target/core/user_* /sys/kernel/config/target/loopback/naa.* \
        /sys/class/uio/uio* /dev/sr* /run/orvanta-vdrive/* 2>/dev/null
    echo "@@@ end $1 rc=0"
}

# The capabilities report of a sample drive and the peers that check it, where they were staged:
# wodim -prcap, sg_get_config, sg_modes -p 0x2a (MODE SENSE(10), or (6) where the drive refuses
# that operation code, as ours does) and cd-drive -i.
sg_modes_2a() { sg_modes -p 0x2a "$1" || sg_modes -6 -p 0x2a "$1"; }
capabilities() {
    run "$1.caps-json" "$ORV" --capabilities --json
    # The window's report of the same drive, opened from the drive list's menu and saved as JSON.
    [ -n "${ORV_HARNESS:-}" ] && run "$1.caps-window" sh -c '
        ORVANTA_REPORT=capabilities:0 ORVANTA_REPORT_SAVE=/tmp/caps-window.json "$0" >/dev/null 2>&1
        rc=$?
        cat /tmp/caps-window.json 2>/dev/null
        rm -f /tmp/caps-window.json
        exit $rc' "$ORV_HARNESS"
    command -v wodim >/dev/null && run "$1.caps-wodim" wodim -prcap dev="$sg"
    command -v sg_get_config >/dev/null && run "$1.caps-sg_get_config" sg_get_config "$sr"
    command -v sg_modes >/dev/null && run "$1.caps-sg_modes" sg_modes_2a "$sr"
    command -v cd-drive >/dev/null && run "$1.caps-cd-drive" cd-drive -i "$sr"
}

for entry in "$@"; do
    p=${entry%%=*}
    rest=${entry#*=}
    profile=${rest%:*}
    peer=${rest##*:}
    attach "$p.attach" "$profile" || continue
    run "$p.report" "$ORV" --report
    run "$p.report-opc" "$ORV" --report --opc
    run "$p.report-json" "$ORV" --report --json
    case $peer in
        cd) run "$p.wodim" wodim -atip dev="$sg" ;;
        dvd) run "$p.mediainfo" dvd+rw-mediainfo "$sr" ;;
        layout)
            # The layout peers, each as a user runs it; what one lacks was not staged.
            command -v wodim >/dev/null && run "$p.wodim-toc" wodim -toc dev="$sg"
            command -v cd-info >/dev/null && run "$p.cd-info" cd-info --no-header --no-device-info "$sr"
            command -v cdrdao >/dev/null && run "$p.cdrdao" cdrdao disk-info --device "$sg"
            # cdrdao's TOC file of a CD, for its CD-Text; --fast-toc reads no sub-channel.
            case $p in layout-cd*) command -v cdrdao >/dev/null && run "$p.cdrdao-toc" sh -c '
                rm -f /tmp/layout.toc
                cdrdao read-toc --fast-toc --device "$0" /tmp/layout.toc
                rc=$?
                cat /tmp/layout.toc 2>/dev/null
                rm -f /tmp/layout.toc
                exit $rc' "$sg" ;; esac
            command -v dvd+rw-mediainfo >/dev/null && run "$p.mediainfo" dvd+rw-mediainfo "$sr"
            command -v xorriso >/dev/null && run "$p.xorriso" xorriso -outdev "$sr" -toc
            command -v cd-discid >/dev/null && run "$p.cd-discid" cd-discid "$sr"
            command -v cd-discid >/dev/null && run "$p.cd-discid-mb" cd-discid --musicbrainz "$sr"
            if [ -n "${ORV_PYTHON:-}" ]; then
                run "$p.libdiscid" env PYTHONPATH=/usr/lib/python3/dist-packages "$ORV_PYTHON" -S -c '
import sys, libdiscid
d = libdiscid.read(sys.argv[1])
print("id", d.id)
print("freedb", d.freedb_id)
print("toc", d.toc)' "$sr"
            fi
            run "$p.layout-json" "$ORV" --layout --json
            # The window's report of the same disc, opened from the drive list's menu and saved.
            [ -n "${ORV_HARNESS:-}" ] && run "$p.layout-window" sh -c '
                ORVANTA_REPORT=layout:0 ORVANTA_REPORT_SAVE=/tmp/layout-window.json "$0" >/dev/null 2>&1
                rc=$?
                cat /tmp/layout-window.json 2>/dev/null
                rm -f /tmp/layout-window.json
                exit $rc' "$ORV_HARNESS"
            ;;
    esac
    case $p in
        caps-*) capabilities "$p" ;;
    esac
    run "$p.detach" "$VD" detach
done
# Long answers through the kernel: a 64 KiB READ CD, and the feature list read in two steps.
if [ "$LONG" != - ] && attach long.attach "$LONGP"; then
    run long-read "$LONG" 65536 BE 00 00 00 00 00 00 00 20 10 00 00
    run long-features "$LONG" --features
    run long.detach "$VD" detach
fi
leftovers after-profiles

# --- The readability scan through the kernel (guest-scan.sh: its peers, cancel, throughput) ---
if [ -n "${ORV_SCAN_GUEST:-}" ]; then
    sh "$ORV_SCAN_GUEST" "$ORV" "$VD" "$ORV_SCAN_MODELS"
    leftovers after-scan
fi
# --- end of the readability scan's part ---

# The recording of a virtual drive, for the host to replay; the drive held by another program.
attach rec.attach "$P/cdrw-high-speed.json"
run recorded-opc "$ORV" --report --opc --record /tmp/recorded.json
echo "@@@ begin recorded.json"
cat /tmp/recorded.json
echo "@@@ end recorded.json rc=0"
run busy-opc "$HOLD" "$sr" "$ORV" --report --opc

# The tray: opened, then closed on another profile. The kernel polls for media events every half
# second, as a desktop's udev has it do, and its uevents are watched; each change is reported
# once the drive was opened since the last (the report's hold opens it).
: >/tmp/uevents.txt
"$WATCH" >>/tmp/uevents.txt &
watch=$!
echo 500 >/sys/block/${sr#/dev/}/events_poll_msecs
sleep 1
echo "marker eject" >>/tmp/uevents.txt
run eject "$VD" eject
sleep 2
run ejected "$ORV" --report
echo "marker load" >>/tmp/uevents.txt
run load "$VD" load "$P/cdr-closed.json"
sleep 2
run loaded "$ORV" --report
run loaded-again "$ORV" --report
kill $watch
echo "@@@ begin uevents"
cat /tmp/uevents.txt
echo "@@@ end uevents rc=0"
run list "$VD" list
run detach-rec "$VD" detach
leftovers after-tray

# Two drives at once.
attach two-a.attach "$P/cdr-blank.json"
attach two-b.attach "$P/dvd+r.json"
run two-list "$VD" list
run two-drive0 "$ORV" --report --drive 0
run two-drive1 "$ORV" --report --drive 1
run two-eject-unnamed "$VD" eject
run two-detach "$VD" detach
leftovers after-two

# A handler killed while a command waits for its answer (the ATIP request takes a minute):
# the kernel fails the command after the drive's timeout. The trace shows READ DISC INFORMATION
# when it has ended; the ATIP request follows it.
attach slow.attach "$SLOW"
"$ORV" --report --trace >/tmp/slow.out 2>&1 &
orv=$!
i=0
while [ $i -lt 600 ] && ! grep -q '"READ DISC INFORMATION"' /tmp/slow.out; do
    sleep 0.1
    i=$((i + 1))
done
sleep 1
kill -9 "$(cat /run/orvanta-vdrive/0/pid)"
read killed _ </proc/uptime
wait $orv
rc=$?
read ended _ </proc/uptime
echo "@@@ begin killed"
cat /tmp/slow.out
echo "@@@ end killed rc=$rc"
echo "@@@ begin killed-seconds"
echo "$killed $ended" | awk '{printf "%.1f\n", $2 - $1}'
echo "@@@ end killed-seconds rc=0"
run killed-detach "$VD" detach
leftovers after-killed

# Refusals: without root's rights, and without the modules (and no modprobe to load them).
echo 'nobody:x:1000:1000::/tmp/nobody:/bin/sh' >>/etc/passwd
mkdir -p /tmp/nobody && chown nobody /tmp/nobody
echo "@@@ begin not-root"
su -s /bin/sh nobody -c "$VD attach $SLOW" 2>&1
echo "@@@ end not-root rc=$?"
leftovers after-not-root
echo "@@@ begin rmmod"
rmmod tcm_loop target_core_user 2>&1
echo "@@@ end rmmod rc=$?"
echo "@@@ begin no-modules"
PATH=/nonexistent "$VD" attach "$SLOW" 2>&1
echo "@@@ end no-modules rc=$?"
leftovers after-no-modules
