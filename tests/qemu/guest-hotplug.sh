#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh) for run-hotplug-test.sh: drives and discs that come and
# go while the program runs. Each check goes between "@@@ begin NAME" and "@@@ end NAME rc=N";
# what it found is in "@@@ note NAME ..." lines.
#   guest-hotplug.sh ORVANTA MODE   MODE: kernel, udev or unpolled (how the VM was booted)
# Drives at boot: d0 ATAPI with the data disc, d1 virtio-scsi with the data disc, d2 virtio-scsi
# empty, d3 virtio-scsi with the data disc; xhci and vscsi buses for drives plugged in later.
ORV=$1
MODE=$2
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
ORVANTA_DRIVE_LOG=/tmp/window.log "$ORV" --watch >/dev/null 2>&1 &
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

# Drives plugged in, each with the data disc.
qemucd-ctl plug usb-cd d4 >/dev/null
qemucd-ctl plug uas-cd d5 >/dev/null
qemucd-ctl plug vscsi-cd d6 >/dev/null
waitfor /tmp/watch.out "\[disc\]" 4 40
waitfor /tmp/window.log "Drive plugged in:" 3 20
sleep 2
echo "@@@ note plug discs=$(count /tmp/watch.out "\[disc\]") window=$(count /tmp/window.log "Drive plugged in:")"

# SIGTERM ends the watch; the window goes too.
kill -TERM $watch
wait $watch
echo "@@@ note watch-stopped rc=$?"
kill -TERM $window 2>/dev/null
wait $window 2>/dev/null
show watch /tmp/watch.out
show watch-err /tmp/watch.err
show window /tmp/window.log

# Unplugged during a slow inspection: a drive whose every medium access takes 20 s (the kernel
# reads the disc when the inspection opens the drive), unplugged 3 s into the inspection.
qemucd-ctl hmp "drive_add 0 if=none,id=slow,media=cdrom,driver=null-co,size=2097152,latency-ns=20000000000" >/dev/null
qemucd-ctl hmp "device_add scsi-cd,drive=slow,bus=vscsi.0,channel=0,scsi-id=7,lun=0,id=slow" >/dev/null
sleep 2
slow=$("$ORV" --report 2>/dev/null | sed -n '/^\[drives\]/,/^\[report\]/p' | grep -n '\[.*:7\]' | head -1 | cut -d: -f1)
slow=$((slow - 2))
start=$(date +%s)
"$ORV" --report --drive $slow >/tmp/unplug.out 2>&1 &
inspect=$!
sleep 3
qemucd-ctl hmp "device_del slow" >/dev/null
wait $inspect
rc=$?
echo "@@@ note unplug entry=$slow rc=$rc seconds=$(($(date +%s) - start))"
show unplug /tmp/unplug.out $rc

# Killing --watch during an inspection leaves no hold: the next --report works at once.
if [ "$MODE" = kernel ]; then
    "$ORV" --report --watch >/tmp/watch2.out 2>&1 &
    watch=$!
    waitfor /tmp/watch2.out "\[drives\]" 1 30
    qemucd-ctl eject d3 >/dev/null
    qemucd-ctl insert d3 >/dev/null
    waitfor /tmp/watch2.out "\[disc\]" 1 20
    kill -TERM $watch
    wait $watch
    echo "@@@ note term-during rc=$?"
    run after-term --report --drive 0
fi
