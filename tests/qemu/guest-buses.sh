#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh) for the boots of run-vm-test.sh that check the kinds of
# bus: the scan log with an inspection of drive 0, and an inspection of drive 1. Each run goes
# between "@@@ begin NAME" and "@@@ end NAME rc=N".
ORV=$1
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
run report-drive1 --report --drive 1
