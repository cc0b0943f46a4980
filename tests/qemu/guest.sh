#!/bin/sh
# Runs inside the qemu-cd VM (busybox sh), started by run-vm-test.sh with the path of the built
# orvanta. Each run of the program goes between "@@@ begin NAME" and "@@@ end NAME rc=N"; the
# profile that the recording run writes follows between "@@@ begin NAME.json" and
# "@@@ end NAME.json", since the program's output is the only way out of the VM.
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
run report-opc --report --opc
run report-drive1 --report --drive 1
run recorded-opc --report --opc --record /tmp/recorded-opc.json
echo "@@@ begin recorded-opc.json"
cat /tmp/recorded-opc.json
echo "@@@ end recorded-opc.json"
