#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh), started by run-vm-test.sh with the paths of the built
# orvanta and of hold-drive (built from hold-drive.c). Each run of the program goes between
# "@@@ begin NAME" and "@@@ end NAME rc=N"; the profile that the recording run writes follows
# between "@@@ begin NAME.json" and "@@@ end NAME.json", since the program's output is the only
# way out of the VM. The capabilities report of both CD drives goes with its peers' outputs. Two
# runs are by users without root's rights: one in no group (every node
# refused), one in group cdrom, which may only read the ATAPI drive's node. The last run is
# without the sg driver.
ORV=$1
HOLD=$2
mkdir -p /tmp/xdg && chmod 700 /tmp/xdg
export XDG_RUNTIME_DIR=/tmp/xdg

run() {
    name=$1
    shift
    echo "@@@ begin $name"
    "$ORV" "$@" 2>&1
    echo "@@@ end $name rc=$?"
}

run report --report
run report-opc --report --opc
run report-drive1 --report --drive 1
run recorded-opc --report --opc --record /tmp/recorded-opc.json
echo "@@@ begin recorded-opc.json"
cat /tmp/recorded-opc.json
echo "@@@ end recorded-opc.json"

# The capabilities report of qemu's ATAPI drive (drive 0, sr0, holding the data disc) and of its
# SCSI drive (drive 1, sr1, empty), in text and JSON, and the peers on the same drives where they
# were staged: wodim -prcap, sg_get_config, sg_modes -p 0x2a (or -6 where MODE SENSE(10) is
# refused) and cd-drive -i.
peer() {
    name=$1
    shift
    echo "@@@ begin $name"
    "$@" 2>&1
    echo "@@@ end $name rc=$?"
}
sg_modes_2a() { sg_modes -p 0x2a "$1" || sg_modes -6 -p 0x2a "$1"; }
for d in 0 1; do
    run caps-drive$d --capabilities --drive $d
    run caps-json-drive$d --capabilities --json --drive $d
    # The window's report of the same drive, opened from the drive list's menu and saved as JSON.
    [ -n "${ORV_HARNESS:-}" ] && peer caps-window-drive$d sh -c '
        ORVANTA_REPORT=capabilities:$1 ORVANTA_REPORT_SAVE=/tmp/caps-window.json "$0" >/dev/null 2>&1
        rc=$?
        cat /tmp/caps-window.json 2>/dev/null
        rm -f /tmp/caps-window.json
        exit $rc' "$ORV_HARNESS" $d
    command -v wodim >/dev/null && peer caps-wodim-drive$d wodim -prcap dev=/dev/sg$d
    command -v sg_get_config >/dev/null && peer caps-sg_get_config-drive$d sg_get_config /dev/sr$d
    command -v sg_modes >/dev/null && peer caps-sg_modes-drive$d sg_modes_2a /dev/sr$d
    command -v cd-drive >/dev/null && peer caps-cd-drive-drive$d cd-drive -i /dev/sr$d
done

# A burning program holds the ATAPI drive's block node exclusively: the inspection sends that
# drive nothing (the trace shows only the scan's requests). A mounted disc is inspected as usual.
echo "@@@ begin busy-opc"
"$HOLD" /dev/sr0 "$ORV" --report --opc --trace 2>&1
echo "@@@ end busy-opc rc=$?"
mkdir -p /mnt
if mount -t iso9660 -o ro /dev/sr0 /mnt; then
    run mounted-opc --report --opc --trace
    umount /mnt
else
    echo "mount failed"
fi

# Device nodes as a distribution sets them up: the drive's node in group cdrom, the disk's in
# group disk; the SCSI drive's node stays root's alone.
echo 'cdrom:x:24:' >>/etc/group
echo 'disk:x:6:' >>/etc/group
echo 'nobody:x:1000:1000::/tmp/nobody:/bin/sh' >>/etc/passwd
echo 'player:x:1001:24::/tmp/player:/bin/sh' >>/etc/passwd
for u in nobody player; do
    mkdir -p /tmp/$u && chown $u /tmp/$u && chmod 700 /tmp/$u
done
chgrp cdrom /dev/sg0 && chmod 660 /dev/sg0
chgrp disk /dev/sg2 && chmod 660 /dev/sg2
as() { # USER NAME ARGS...
    user=$1 name=$2
    shift 2
    echo "@@@ begin $name"
    XDG_RUNTIME_DIR=/tmp/$user su -p -s /bin/sh "$user" -c "$ORV $*" 2>&1
    echo "@@@ end $name rc=$?"
}
as nobody no-access --report
chmod 640 /dev/sg0
as player read-only-opc --report --opc

# Without the sg driver the CD-ROM block devices (/dev/srN) take the same requests; the disk is
# no longer seen.
rmmod sg || echo "rmmod sg failed"
run no-sg-opc --report --opc
