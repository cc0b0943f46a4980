#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh) for the virtual recorder's boot of run-vdrive-test.sh:
#   guest-vdrive.sh ORVANTA VDRIVE HOLD WATCH PROFILES SLOW_PROFILE NAME=PROFILE:PEER...
# For each profile: attach it, run the three reports and the peer (wodim for "cd", dvd+rw-mediainfo
# for "dvd", none for "-"), detach. Then the drive's scan and recording, a held drive, the tray,
# two drives at once, a handler killed in the middle of a command, and the refusals. Each run goes
# between "@@@ begin NAME" and "@@@ end NAME rc=N".
ORV=$1
VD=$2
HOLD=$3
WATCH=$4
P=$5
SLOW=$6
shift 6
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
    esac
    run "$p.detach" "$VD" detach
done
leftovers after-profiles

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
