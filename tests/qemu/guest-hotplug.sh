#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh) for run-hotplug-test.sh: drives and discs that come and
# go while the program runs. Each check goes between "@@@ begin NAME" and "@@@ end NAME rc=N";
# what it found is in "@@@ note NAME ..." lines.
#   guest-hotplug.sh ORVANTA MODE HOLD HARNESS
#     MODE: kernel, udev or unpolled (how the VM was booted); HOLD: hold-drive, built from
#     hold-drive.c; HARNESS: orvanta-harness, the program with its drive log (the window's runs)
# Drives at boot: d0 ATAPI with the data disc, d1 virtio-scsi with the data disc, d2 virtio-scsi
# empty, d3 virtio-scsi with the data disc; xhci and vscsi buses for drives plugged in later.
ORV=$1
MODE=$2
HOLD=$3
HARNESS=$4
mkdir -p /tmp/xdg && chmod 700 /tmp/xdg
export XDG_RUNTIME_DIR=/tmp/xdg

run() {
    name=$1
    shift
    echo "@@@ begin $name"
    "$ORV" "$@" 2>&1
    echo "@@@ end $name rc=$?"
}
# count FILE TEXT: lines of FILE starting with TEXT
count() { grep -c "^$2" "$1" 2>/dev/null || true; }
# waitfor FILE TEXT N SECONDS: until FILE has N lines starting with TEXT
waitfor() {
    i=0
    while [ "$(count "$1" "$2")" -lt "$3" ] && [ $i -lt $(($4 * 10)) ]; do sleep 0.1; i=$((i + 1)); done
}
show() { # NAME FILE: the file as one check's output
    echo "@@@ begin $1"
    cat "$2"
    echo "@@@ end $1 rc=${3:-0}"
}

# Four drives at once (first boot only: the same in every mode).
[ "$MODE" = kernel ] && run all-drives --report --drive all

# --watch in report mode, and the window following the drives (its drive log).
"$ORV" --report --watch >/tmp/watch.out 2>/tmp/watch.err &
watch=$!
ORVANTA_DRIVE_LOG=/tmp/window.log "$HARNESS" --watch >/dev/null 2>&1 &
window=$!
waitfor /tmp/watch.out "\[drives\]" 1 30
waitfor /tmp/window.log "\[drives\]" 1 30

# Eject and insert: one report for the new disc, none more for its duplicate events.
qemucd-ctl eject d1 >/dev/null
sleep 1
qemucd-ctl insert d1 >/dev/null
waitfor /tmp/watch.out "\[disc\]" 1 20
sleep 5
echo "@@@ note eject-insert discs=$(count /tmp/watch.out "\[disc\]")"

# The window's selected drive (entry 0, d0): one INFO for the inserted disc, however often the
# kernel tells it, and never one inside another. Out long enough for every poller to see it gone.
qemucd-ctl eject d0 >/dev/null
sleep 3
qemucd-ctl insert d0 >/dev/null
waitfor /tmp/window.log "\[info end\]" 1 30
waitfor /tmp/watch.out "\[disc\]" 2 20
sleep 6
nested=$(awk '/^\[info begin\]/ { d++; if (d > m) m = d } /^\[info end\]/ { d-- } END { print m + 0 }' /tmp/window.log)
echo "@@@ note window-insert info=$(count /tmp/window.log "\[info begin\]") nested=$nested discs=$(count /tmp/watch.out "\[disc\]")"

# Drives plugged in, each with the data disc.
for plug in "usb-cd d4" "uas-cd d5" "vscsi-cd d6"; do
    echo "@@@ note plug-reply $(qemucd-ctl plug $plug | tr ' ' '_')"
done
# qemu attaches the uas drive after its bridge, which the kernel has probed already: a rescan of
# the hosts finds it, as it would be found at once on a real UAS bridge.
sleep 3
for scan in /sys/class/scsi_host/host*/scan; do echo "- - -" >"$scan"; done
# Whether the kernel bound the uas driver to qemu's hot-plugged UAS bridge at all.
uas=$(ls /sys/bus/usb/drivers/uas 2>/dev/null | grep -c ':')
echo "@@@ note uas bound=$uas"
want=$((4 + (uas > 0)))
waitfor /tmp/watch.out "\[disc\]" $want 40
waitfor /tmp/window.log "Drive plugged in:" $(((want - 2) * (want - 1) / 2)) 20
sleep 2
# The window's drive log repeats the whole scan log at each change: count its last copy.
plugged=$(awk '/^\[scan\]/ { n = 0 } /^Drive plugged in:/ { n++ } END { print n + 0 }' /tmp/window.log)
echo "@@@ note plug discs=$(count /tmp/watch.out "\[disc\]") window=$plugged"

# SIGTERM ends the watch; the window goes too.
kill -TERM $watch
wait $watch
echo "@@@ note watch-stopped rc=$?"
kill -TERM $window 2>/dev/null
wait $window 2>/dev/null
show watch /tmp/watch.out
show watch-err /tmp/watch.err
show window /tmp/window.log

# Unplugged during an inspection: another program holds drive d3 ([1:2], entry 3) while the
# inspection waits for it, and the drive is unplugged meanwhile.
node=$(ls /sys/bus/scsi/devices/*:0:2:0/block 2>/dev/null | head -1)
"$ORV" --report >/tmp/before.out 2>&1
last=$(($(grep -c '^Hostadapter' /tmp/before.out) - 1))
"$HOLD" /dev/$node sleep 4 &
sleep 0.3
start=$(date +%s)
"$ORV" --report --trace --drive 3 >/tmp/unplug.out 2>/tmp/unplug.trace &
inspect=$!
# Once the scan has probed the last adapter's last target, the inspection waits for the drive.
waitfor /tmp/unplug.trace "GET_DEV_TYPE ha=$last target=7 " 1 30
echo "@@@ note unplug-reply $(qemucd-ctl unplug d3 | tr ' ' '_')"
wait $inspect
rc=$?
echo "@@@ note unplug node=$node rc=$rc seconds=$(($(date +%s) - start))"
grep -v '^GET_DEV_TYPE\|^HA_INQUIRY\|INQUIRY' /tmp/unplug.trace >>/tmp/unplug.out
show unplug /tmp/unplug.out $rc
wait

# Killing --watch during an inspection (here while it waits for the drive that another program
# holds) leaves no hold: the next --report on that drive works at once.
if [ "$MODE" = kernel ]; then
    "$ORV" --report --watch >/tmp/watch2.out 2>&1 &
    watch=$!
    waitfor /tmp/watch2.out "\[drives\]" 1 30
    qemucd-ctl eject d1 >/dev/null
    "$HOLD" /dev/$(ls /sys/bus/scsi/devices/2:0:0:0/block) sleep 2 &
    qemucd-ctl insert d1 >/dev/null
    sleep 1.5
    kill -TERM $watch
    wait $watch
    echo "@@@ note term-during rc=$?"
    wait
    run after-term --report --drive 1
fi
