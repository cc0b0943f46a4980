#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh), started by run-vm-test.sh with the paths of the built
# orvanta and of hold-drive (built from hold-drive.c). Each run of the program goes between
# "@@@ begin NAME" and "@@@ end NAME rc=N"; the profile that the recording run writes follows
# between "@@@ begin NAME.json" and "@@@ end NAME.json", since the program's output is the only
# way out of the VM. Two runs are by users without root's rights: one in no group (every node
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
