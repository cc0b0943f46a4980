#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh), called from guest-vdrive.sh: the readability scan
# through the kernel on orvanta-vdrive.
#   guest-scan.sh ORVANTA VDRIVE SCAN_DIR
# SCAN_DIR holds the medium models: every peer-*.json is attached in turn and scanned by
# `orvanta --scan --json` and by the peers (readom -c2scan on CD, xorriso -check_media per
# track, cdck -t); cancel.json is a slow model scanned with --trace and interrupted with SIGINT;
# throughput-*.json are models without delays on which dd and the scan are timed. Each run goes
# between "@@@ begin NAME" and "@@@ end NAME rc=N".
ORV=$1
VD=$2
D=$3
export XDG_DATA_HOME=/tmp/scan-history

run() {
    name=$1
    shift
    echo "@@@ begin $name"
    "$@" 2>&1
    echo "@@@ end $name rc=$?"
}
# stdout alone (the JSON document), stderr apart.
run_out() {
    name=$1
    shift
    echo "@@@ begin $name"
    "$@" 2>/tmp/run-err
    rc=$?
    echo "@@@ end $name rc=$rc"
    echo "@@@ begin $name.err"
    cat /tmp/run-err
    echo "@@@ end $name.err rc=0"
}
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
now() { awk '{print $1}' /proc/uptime; }

# The peers and ours, each on a fresh attach: no reader finds the state another left (the
# medium's last block read, a drive cache, a unit attention).
# Each attach has a name of its own: the host splits the output by name.
attached=0
fresh() { # NAME MODEL COMMAND...: attach, run, detach
    n=$1 model=$2
    shift 2
    attached=$((attached + 1))
    attach "$n.attach$attached" "$model" || return 1
    "$@"
    "$VD" detach >/dev/null 2>&1
}
for model in "$D"/peer-*.json; do
    n=$(basename "$model" .json)
    n=scan-${n#peer-}
    family=$(grep -o '"family": *"[a-z]*"' "$model" | head -1 | sed 's/.*"\([a-z]*\)"$/\1/')
    fresh "$n" "$model" eval 'run_out "$n.scan" "$ORV" --scan --json --no-history'
    if [ "$family" = cd ] && command -v readom >/dev/null; then
        fresh "$n" "$model" eval 'run "$n.readom" readom -c2scan -noerror retries=1 dev="$sg"'
    fi
    if command -v xorriso >/dev/null; then
        fresh "$n" "$model" eval 'run "$n.xorriso" xorriso -abort_on NEVER -indev "$sr" -check_media what=tracks --'
    fi
    if command -v cdck >/dev/null; then
        fresh "$n" "$model" eval 'run "$n.cdck" cdck -t -v -d "$sr"'
    fi
done

# Cancel through the kernel: SIGINT during a scan of a slow model. The trace shows each READ CD
# when it has ended; the signal goes out once a few have. The drive must then answer at once.
if attach cancel.attach "$D/cancel.json"; then
    "$ORV" --scan --no-history --trace >/tmp/cancel.out 2>&1 &
    orv=$!
    # Until 4 READ CDs have ended, for at most 120 s by the clock (not by a count of turns).
    started=$(now)
    while [ "$(grep -c '^EXEC_SCSI_CMD .* cdb=\[BE ' /tmp/cancel.out)" -lt 4 ] &&
          [ "$(echo "$started $(now)" | awk '{print ($2 - $1 < 120)}')" = 1 ]; do
        sleep 0.1
    done
    before=$(grep -c '^EXEC_SCSI_CMD .* cdb=\[BE ' /tmp/cancel.out)
    signalled=$(now)
    kill -INT $orv
    wait $orv
    rc=$?
    ended=$(now)
    echo "@@@ begin cancel"
    cat /tmp/cancel.out
    echo "@@@ end cancel rc=$rc"
    echo "@@@ begin cancel-timing"
    echo "reads_before_signal $before"
    echo "seconds_to_exit $(echo "$signalled $ended" | awk '{printf "%.2f", $2 - $1}')"
    echo "reads_after_exit $(grep -c '^EXEC_SCSI_CMD .* cdb=\[BE ' /tmp/cancel.out)"
    echo "@@@ end cancel-timing rc=0"
    run cancel-turs sg_turs "$sg"
    run cancel-report "$ORV" --report --drive 0
    run cancel.detach "$VD" detach
fi

# Throughput: dd of the whole disc through the block device and the scan, on one drive in one
# run, each from a dropped page cache.
for model in "$D"/throughput-*.json; do
    [ -e "$model" ] || continue
    n=$(basename "$model" .json)
    attach "$n.attach" "$model" || continue
    sync
    echo 3 >/proc/sys/vm/drop_caches
    t0=$(now)
    dd if="$sr" of=/dev/null bs=64k 2>/tmp/dd.err
    ddrc=$?
    t1=$(now)
    run_out "$n.scan" "$ORV" --scan --json --no-history
    t2=$(now)
    echo "@@@ begin $n.timing"
    echo "dd_rc $ddrc"
    cat /tmp/dd.err
    echo "dd_seconds $(echo "$t0 $t1" | awk '{printf "%.3f", $2 - $1}')"
    echo "scan_seconds $(echo "$t1 $t2" | awk '{printf "%.3f", $2 - $1}')"
    echo "@@@ end $n.timing rc=0"
    run "$n.detach" "$VD" detach
done
