#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh) for bench/scan-vs-dd:
#   guest-scan-vs-dd.sh ORVANTA VDRIVE MODELS_DIR RUNS
# RUNS times, for each MODELS_DIR/throughput-FAMILY.json: attach it with orvanta-vdrive, drop the
# page cache, time dd of the whole disc through the block device, then time
# orvanta --scan --json --no-history on the same drive, and detach. Each part goes between
# "@@@ begin NAME" and "@@@ end NAME rc=N": first "env" (kernel, processors, dd's banner), then
# FAMILY.RUN.attach (the vdrive's lines), FAMILY.RUN.timing ("key value" lines: the drive's
# nodes, its size and queue limits, /sys/block/srN/stat around dd, the seconds and exit statuses, dd's
# own lines), FAMILY.RUN.scan (the JSON document), FAMILY.RUN.scan.err and FAMILY.RUN.detach.
ORV=$1
VD=$2
D=$3
RUNS=$4
mkdir -p /tmp/xdg && chmod 700 /tmp/xdg
export XDG_RUNTIME_DIR=/tmp/xdg XDG_DATA_HOME=/tmp/scan-history

# Seconds since boot, to the kernel's 10 ms: each timed read takes seconds.
now() { awk '{print $1}' /proc/uptime; }
since() { echo "$1 $(now)" | awk '{printf "%.3f", $2 - $1}'; }
section() { # NAME FILE
    echo "@@@ begin $1"
    cat "$2"
    echo "@@@ end $1 rc=0"
}

echo "@@@ begin env"
echo "kernel $(uname -r)"
echo "cpus $(grep -c '^processor' /proc/cpuinfo)"
echo "dd $(dd --help 2>&1 | head -1)"
echo "@@@ end env rc=0"

run=1
while [ "$run" -le "$RUNS" ]; do
    for model in "$D"/throughput-*.json; do
        [ -e "$model" ] || continue
        family=$(basename "$model" .json)
        n=${family#throughput-}.$run
        echo "@@@ begin $n.attach"
        out=$("$VD" attach "$model" 2>&1)
        rc=$?
        echo "$out"
        echo "@@@ end $n.attach rc=$rc"
        [ $rc -eq 0 ] || continue
        sr=$(echo "$out" | awk '/^drive /{print $3}')
        sg=$(echo "$out" | awk '/^drive /{print $4}')
        sys=/sys/block/${sr#/dev/}
        sync
        echo 3 >/proc/sys/vm/drop_caches
        before=$(cat "$sys/stat")
        t0=$(now)
        dd if="$sr" of=/dev/null bs=64k 2>/tmp/dd.err
        ddrc=$?
        dd_seconds=$(since "$t0")
        after=$(cat "$sys/stat")
        t0=$(now)
        "$ORV" --scan --json --no-history >/tmp/scan.json 2>/tmp/scan.err
        scanrc=$?
        scan_seconds=$(since "$t0")
        echo "@@@ begin $n.timing"
        echo "sr $sr"
        echo "sg $sg"
        echo "size_sectors $(cat "$sys/size")"
        for q in max_sectors_kb max_hw_sectors_kb read_ahead_kb; do
            echo "$q $(cat "$sys/queue/$q")"
        done
        echo "stat_before $before"
        echo "stat_after $after"
        echo "dd_rc $ddrc"
        echo "dd_seconds $dd_seconds"
        sed 's/^/dd_said /' /tmp/dd.err
        echo "scan_rc $scanrc"
        echo "scan_seconds $scan_seconds"
        echo "@@@ end $n.timing rc=0"
        section "$n.scan" /tmp/scan.json
        section "$n.scan.err" /tmp/scan.err
        echo "@@@ begin $n.detach"
        "$VD" detach 2>&1
        echo "@@@ end $n.detach rc=$?"
    done
    run=$((run + 1))
done
exit 0
