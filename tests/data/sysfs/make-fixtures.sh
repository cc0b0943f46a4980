#!/usr/bin/env bash
# Rebuilds the sysfs fixture trees of the real-drive backend's tests (tests/sg_*.cpp) in this
# folder. Each tree mirrors the layout of a Linux /sys as far as the enumeration reads it:
#   class/scsi_generic/sgN -> ../../devices/<bus path>/H:C:T:L/scsi_generic/sgN (with device ->
#   ../../../H:C:T:L), class/block/srN the same under block/, class/scsi_host/hostH ->
#   ../../devices/<bus path>/hostH/scsi_host/hostH with proc_name (and this_id where a driver
#   exports it), and type, vendor, model and rev in each H:C:T:L folder (vendor, model and rev
#   padded with blanks as the kernel prints the INQUIRY fields). srN nodes have their dev (11:N);
#   a host whose driver leaves proc_name "(null)" (uas) has device -> ../../../hostH and its
#   parent's driver link, as the kernel makes them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

tree=
start() { tree=$here/$1; rm -rf "$tree"; mkdir -p "$tree/class"; }

# host H BUSPATH PROC_NAME [THIS_ID]
host() {
    local d=$tree/devices/$2/host$1/scsi_host/host$1
    mkdir -p "$d" "$tree/class/scsi_host"
    echo "$3" >"$d/proc_name"
    [ $# -lt 4 ] || echo "$4" >"$d/this_id"
    ln -s "../../devices/$2/host$1/scsi_host/host$1" "$tree/class/scsi_host/host$1"
}

# driver BUSPATH NAME: the driver bound to the device at BUSPATH (a USB interface, a PCI function)
driver() {
    mkdir -p "$tree/bus/drivers/$2"
    local up; up=$(echo "devices/$1" | sed 's|[^/]*|..|g')
    ln -s "$up/bus/drivers/$2" "$tree/devices/$1/driver"
    local h; for h in "$tree"/devices/"$1"/host*; do
        ln -s "../../../$(basename "$h")" "$h/scsi_host/$(basename "$h")/device"
    done
}

# device BUSPATH H:C:T:L TYPE VENDOR MODEL REV CLASSNODE...  (sgN, srN or sdX)
# With maxkb=N before it, an srN node gets queue/max_sectors_kb N.
device() {
    local bus=$1 hctl=$2 type=$3 vendor=$4 model=$5 rev=$6; shift 6
    local h=${hctl%%:*} rest=${hctl#*:}; local c=${rest%%:*}; rest=${rest#*:}; local t=${rest%%:*}
    local d=$tree/devices/$bus/host$h/target$h:$c:$t/$hctl
    mkdir -p "$d"
    echo "$type" >"$d/type"
    printf '%-8s\n' "$vendor" >"$d/vendor"
    printf '%-16s\n' "$model" >"$d/model"
    printf '%-4s\n' "$rev" >"$d/rev"
    local n cls
    for n in "$@"; do
        case $n in sg*) cls=scsi_generic ;; *) cls=block ;; esac
        mkdir -p "$d/$cls/$n" "$tree/class/$cls"
        ln -s "../../../$hctl" "$d/$cls/$n/device"
        case $n in sr*) echo "11:${n#sr}" >"$d/$cls/$n/dev" ;; *) echo "0:0" >"$d/$cls/$n/dev" ;; esac
        if [ -n "${maxkb:-}" ] && [ "${n#sr}" != "$n" ]; then
            mkdir -p "$d/$cls/$n/queue"
            echo "$maxkb" >"$d/$cls/$n/queue/max_sectors_kb"
        fi
        ln -s "../../devices/$bus/host$h/target$h:$c:$t/$hctl/$cls/$n" "$tree/class/$cls/$n"
    done
}

# A desktop: six AHCI ports (hosts 0-5) with a disk and a DVD writer, a USB card reader with two
# LUNs (host 9) and a USB writer (host 10): numbering must sort hosts as numbers, not names.
start desktop
for p in 0 1 2 3 4 5; do host $p pci0000:00/0000:00:1f.2/ata$((p + 1)) ahci; done
host 9 pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0 usb-storage
host 10 pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0 usb-storage
device pci0000:00/0000:00:1f.2/ata1 0:0:0:0 0 ATA "Samsung SSD 860" 4B6Q sg0 sda
maxkb=512 device pci0000:00/0000:00:1f.2/ata3 2:0:0:0 5 HL-DT-ST "DVDRAM GH24NSD1" LG00 sg1 sr0
device pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0 9:0:0:0 0 Generic "SD Card Reader" 1.00 sg2 sdb
device pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0 9:0:0:1 0 Generic "CF Card Reader" 1.00 sg3 sdc
maxkb=120 device pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0 10:0:0:0 5 ASUS "SDRW-08D2S-U" B901 sg10 sr1

# qemu's pc machine (PIIX3 IDE): master and slave on the primary channel (host 0), an empty
# secondary channel (host 1), and virtio-scsi (host 2) with a CD-ROM and a disk.
start piix
host 0 pci0000:00/0000:00:01.1/ata1 ata_piix
host 1 pci0000:00/0000:00:01.1/ata2 ata_piix
host 2 pci0000:00/0000:00:02.0/virtio0 virtio_scsi
device pci0000:00/0000:00:01.1/ata1 0:0:0:0 5 QEMU "QEMU DVD-ROM" 2.5+ sg0 sr0
device pci0000:00/0000:00:01.1/ata1 0:0:1:0 5 QEMU "QEMU DVD-ROM" 2.5+ sg1 sr1
device pci0000:00/0000:00:02.0/virtio0 2:0:0:0 5 QEMU "QEMU CD-ROM" 2.5+ sg2 sr2
device pci0000:00/0000:00:02.0/virtio0 2:0:1:0 0 QEMU "QEMU HARDDISK" 2.5+ sg3 sda

# A parallel SCSI host with its own id (this_id 6) and two channels, a CD-ROM and a disk on
# channel 0 and a device at target 9 that the scan's targets 0 to 7 do not reach; and a second
# host whose driver exports this_id -1.
start scsi
host 0 pci0000:00/0000:00:03.0 sym53c8xx 6
host 1 pci0000:00/0000:00:04.0 megaraid_sas -1
device pci0000:00/0000:00:03.0 0:0:0:0 5 PLEXTOR "CD-R   PX-W4824A" 1.07 sg0 sr0
device pci0000:00/0000:00:03.0 0:0:2:0 0 SEAGATE ST336754LW 0005 sg1 sda
device pci0000:00/0000:00:03.0 0:0:9:0 5 TOSHIBA "CD-ROM XM-6201TA" 1037 sg2 sr1
device pci0000:00/0000:00:03.0 0:1:3:0 5 YAMAHA CRW8824S 1.00 sg3 sr2
device pci0000:00/0000:00:04.0 1:2:0:0 0 LSI "MR9240-4i" 2.13 sg4 sdb

# No sg driver: only the CD-ROM block devices (srN) are found; the disk (sda) is not.
start sr-only
host 0 pci0000:00/0000:00:01.1/ata1 ata_piix
host 3 pci0000:00/0000:00:05.0 sym53c8xx 7
device pci0000:00/0000:00:01.1/ata1 0:0:0:0 5 QEMU "QEMU DVD-ROM" 2.5+ sr0
device pci0000:00/0000:00:05.0 3:0:1:0 5 QEMU "QEMU CD-ROM" 2.5+ sr1
device pci0000:00/0000:00:05.0 3:0:2:0 0 QEMU "QEMU HARDDISK" 2.5+ sda

# A device removed while the tree is read: sg1's device folder is gone, its class entry is left.
start vanished
host 0 pci0000:00/0000:00:1f.2/ata1 ahci
host 1 pci0000:00/0000:00:1f.2/ata2 ahci
device pci0000:00/0000:00:1f.2/ata1 0:0:0:0 5 QEMU "QEMU DVD-ROM" 2.5+ sg0 sr0
device pci0000:00/0000:00:1f.2/ata2 1:0:0:0 5 QEMU "QEMU DVD-ROM" 2.5+ sg1 sr1
rm -rf "$tree/devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0"

# qemu's USB drives on xHCI: one behind a Bulk-Only bridge (usb-storage names itself in
# proc_name), one behind a USB Attached SCSI bridge (uas leaves proc_name "(null)"), and a host
# whose driver is not known either way (no driver link).
start usb
host 2 pci0000:00/0000:00:02.0/usb2/2-1/2-1:1.0 usb-storage
host 3 pci0000:00/0000:00:02.0/usb2/2-2/2-2:1.0 "(null)"
host 4 pci0000:00/0000:00:02.0/usb2/2-3/2-3:1.0 ""
driver pci0000:00/0000:00:02.0/usb2/2-1/2-1:1.0 usb-storage
driver pci0000:00/0000:00:02.0/usb2/2-2/2-2:1.0 uas
device pci0000:00/0000:00:02.0/usb2/2-2/2-2:1.0 3:0:0:0 5 QEMU "QEMU CD-ROM" 2.5+ sg0 sr0
device pci0000:00/0000:00:02.0/usb2/2-1/2-1:1.0 2:0:0:0 5 QEMU "QEMU CD-ROM" 2.5+ sg1 sr1
device pci0000:00/0000:00:02.0/usb2/2-3/2-3:1.0 4:0:0:0 5 QEMU "QEMU CD-ROM" 2.5+ sg2 sr2
