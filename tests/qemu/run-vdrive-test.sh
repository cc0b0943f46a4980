#!/usr/bin/env bash
# End-to-end test of the virtual recorder (orvanta-vdrive) through the Linux kernel: one boot of
# the qemu-cd VM with the kernel's target_core_user and tcm_loop modules. Each sample profile in
# profiles/ is attached as a drive that the kernel's sr and sg drivers bind to, and orvanta's
# --report, --report --opc and --report --json on it must give the same report, window state and
# exit status as --emulate of the same profile here on the host (in JSON, everything but the
# transport: the scan, the drive list and the inspected drive's address). The peers check our
# values in the VM: wodim -atip's lead-in start and last possible lead-out for CD media,
# dvd+rw-mediainfo's media ID for DVD and BD media. Each capabilities sample (caps-*) gives the
# capabilities report of --emulate, and wodim -prcap, sg_get_config, sg_modes -p 0x2a and
# cd-drive agree with it field by field (compare-caps.py, with its known disagreements). On each
# layout sample (profiles/layout-*.json) wodim -toc, cd-info, cdrdao disk-info and read-toc (on
# CDs), dvd+rw-mediainfo, xorriso -toc, cd-discid and python3-libdiscid agree field by field with
# the sample's values (tests/data/layout/expected.json) and orvanta --layout --json (compare-layout.py).
# Long answers cross the kernel whole: a 64 KiB READ CD and a 50,000-byte feature list read in two
# steps, sent by orv-long-read (the request layer's long-answer path over SG_IO) and compared byte
# for byte. Then: the scan names the adapter, a recording of the virtual drive replays here with
# the same report, a held drive gets the busy line, the tray opens and closes on another profile,
# two drives run at once, a handler killed in the middle of a command lets the kernel fail it
# within the drive's timeout, the refusals, and after every detach nothing is left behind. The
# readability scan reads medium models through the kernel beside readom, xorriso and cdck, is
# cancelled with SIGINT, and is timed against dd (guest-scan.sh, compare-scan.py).
#
#   [ORV_LONG_READ=build/tests/qemu/orv-long-read] tests/qemu/run-vdrive-test.sh ORVANTA ORVANTA_VDRIVE [QOFFSCREEN_PLUGIN]
#
# ctest sets ORV_LONG_READ; without it (outside CI) the long answers are not checked.
#
# Exit status: 0 passed, 1 failed, 77 skipped (no rig: ../shared/tools/qemu-cd from the
# repository root, or QEMUCD_RIG). Takes about 7 to 9 minutes on two cores (TCG): the VM itself
# 140 to 190 s, measured with the seven layout samples and their peers on a loaded machine, and
# about 5 minutes more for the readability scan's models, peers and timings. ORV_VDRIVE_TEST_KEEP=DIR keeps every output there.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/lib.sh"

[ $# -ge 2 ] || { sed -n '2,22p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 1; }
orv=$(readlink -f "$1")
vd=$(readlink -f "$2")
[ -x "$orv" ] || { echo "FAIL: no program at $1" >&2; exit 1; }
[ -x "$vd" ] || { echo "FAIL: no program at $2" >&2; exit 1; }
rig_or_skip
find_offscreen_plugin "${3:-}"
# The peers come with scripts/install-deps; without them (outside CI) their checks are skipped.
peers=()
find_peers peers wodim dvd+rw-mediainfo sg_get_config sg_modes cd-drive cd-info cdrdao xorriso cd-discid
have() { for p in "${peers[@]}"; do [ "$(basename "$p")" = "$1" ] && return 0; done; return 1; }
# python3-libdiscid's MusicBrainz disc ID: Debian's python3 with the few modules that importing
# libdiscid loads (they are staged at their paths; the VM has no Python of its own).
py_bins=() py_files=() py_env=
pyd=/usr/bin/python3
if pymods=$(PYTHONPATH=/usr/lib/python3/dist-packages "$pyd" -S -c '
import sys, libdiscid
for m in list(sys.modules.values()):
    f = getattr(m, "__file__", None)
    if f: print(f)' 2>/dev/null); then
    py=$(readlink -f "$pyd")
    py_bins=("$py")
    py_files=()
    while read -r f; do
        case $f in
            *.so) py_bins+=("$f") ;;
            *) py_files+=("$f") ;;
        esac
    done <<<"$pymods"
    py_env="ORV_PYTHON=$py"
elif [ "${CI:-}" = true ]; then
    echo "FAIL: python3-libdiscid is not installed (scripts/install-deps installs it)" >&2; exit 1
else
    echo "skip: python3-libdiscid is not installed (scripts/install-deps installs it): its disc IDs are not checked"
fi
# cd-info converts CD-Text from ISO 8859-1 with iconv: glibc's module for it and its tables.
gconv=/usr/lib/x86_64-linux-gnu/gconv
if have cd-info && [ -e "$gconv/ISO8859-1.so" ]; then
    py_bins+=("$gconv/ISO8859-1.so")
    py_files+=("$gconv/gconv-modules" "$gconv/gconv-modules.cache")
fi
long=${ORV_LONG_READ:-}
if [ -n "$long" ] && [ -x "$long" ]; then
    long=$(readlink -f "$long")
elif [ "${CI:-}" = true ]; then
    echo "FAIL: ORV_LONG_READ names no program (ctest sets it to the built orv-long-read)" >&2; exit 1
else
    echo "skip: ORV_LONG_READ names no program (ctest sets it): the long answers are not checked"
    long=
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-vdrive-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The window's capabilities and layout reports: orvanta-harness beside the program opens them from
# the drive list's menu and saves them (ORVANTA_REPORT, ORVANTA_REPORT_SAVE).
harness=$(dirname "$orv")/orvanta-harness
if [ ! -x "$harness" ]; then
    [ "${CI:-}" = true ] && { echo "FAIL: no orvanta-harness beside $orv" >&2; exit 1; }
    echo "skip: no orvanta-harness beside $orv: the window's reports are not checked"
    harness=
fi
lean_copies "$work/bin" orv vd long harness
# The helpers: one holds a drive as a burner would, one prints the kernel's media-change uevents.
hold=$work/hold-drive
watch=$work/watch-uevents
build_helpers "$work" hold-drive watch-uevents
mkdir -m 700 "$work/xdg"
emulate() { XDG_RUNTIME_DIR=$work/xdg QT_QPA_PLATFORM=offscreen "$orv" "$@" 2>&1; }

# The blank CD-R whose ATIP takes a minute (READ TOC/PMA/ATIP, which the kernel never asks for
# in that format): the handler is killed meanwhile.
python3 - "$repo/profiles/cdr-blank.json" "$work/slow.json" <<'PY'
import json, sys
p = json.load(open(sys.argv[1]))
p["adapters"][0]["targets"]["0"]["commands"]["43"]["delay_ms"] = 60000
json.dump(p, open(sys.argv[2], "w"), indent=1)
PY

# The drive with long answers: the closed CD-R, with a 64 KiB answer to READ CD (32 blocks of
# user data from block 0) and a feature list of 50,000 bytes to GET CONFIGURATION (all features),
# in bytes no 256-byte block of which repeats another.
python3 - "$repo/profiles/cdr-closed.json" "$work" <<'PY'
import json, sys
def pattern(n):
    return bytes((i + (i >> 8) * 31) & 0xFF for i in range(n))
p = json.load(open(sys.argv[1]))
read = pattern(65536)
features = bytearray(pattern(50000))
features[0:8] = (50000 - 4).to_bytes(4, "big") + bytes([0, 0, 0x00, 0x09])  # current: CD-R
commands = p["adapters"][0]["targets"]["0"]["commands"]
commands["BE 00 00 00 00 00 00 00 20 10"] = {"data": read.hex(" ")}
commands["46 00"] = {"data": bytes(features).hex(" ")}
json.dump(p, open(sys.argv[2] + "/long.json", "w"), indent=1)
open(sys.argv[2] + "/long-read.bin", "wb").write(read)
open(sys.argv[2] + "/long-features.bin", "wb").write(features)
PY

# Every sample profile, with the peer that checks its medium: the emulated report tells CD media
# (an ATIP) from DVD and BD media (media IDs). A profile whose report has neither (no disc, a
# pressed CD-ROM, and the disc just changed, whose inspection stops at READ CAPACITY's UNIT
# ATTENTION) has no value of ours to hold a peer's against. Profiles whose path through the
# kernel differs go in `except` with the reason; there are none now. A capabilities sample
# (caps-*) also gets its capabilities report, checked against --emulate and against wodim
# -prcap, sg_get_config, sg_modes and cd-drive (compare-caps.py).
declare -A except=()
samples=()
for profile in "$repo"/profiles/*.json; do
    name=$(basename "$profile" .json)
    [ -n "${except[$name]:-}" ] && { echo "skip $name: ${except[$name]}"; continue; }
    mkdir -p "$work/emu"
    for mode in report report-opc report-json; do
        args=(--report)
        [ $mode = report-opc ] && args+=(--opc)
        [ $mode = report-json ] && args+=(--json)
        rc=0
        emulate "${args[@]}" --emulate "$profile" >"$work/emu/$name.$mode.out" || rc=$?
        echo $rc >"$work/emu/$name.$mode.rc"
    done
    case $name in
        caps-*) rc=0
                emulate --capabilities --json --emulate "$profile" >"$work/emu/$name.caps-json.out" || rc=$?
                echo $rc >"$work/emu/$name.caps-json.rc" ;;
    esac
    peer=$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
print("dvd" if d.get("media_identification") else "cd" if d.get("atip") else "-")' "$work/emu/$name.report-json.out")
    { [ "$peer" = cd ] && ! have wodim; } || { [ "$peer" = dvd ] && ! have dvd+rw-mediainfo; } && peer=-
    # The layout samples: every layout peer, and the layout report.
    case $name in layout-*)
        peer=layout
        rc=0
        emulate --layout --json --emulate "$profile" >"$work/emu/$name.layout-json.out" || rc=$?
        echo $rc >"$work/emu/$name.layout-json.rc" ;;
    esac
    samples+=("$name=$profile:$peer")
done

# --- The readability scan through the kernel (guest-scan.sh, compare-scan.py) ---
# Medium models with unreadable ranges, C2 ranges, a slow zone and a TAO disc, each read by
# orvanta --scan --json and by the peers: readom -c2scan (C2 totals), xorriso -check_media
# (unreadable and tao_end ranges), dvdisaster -s (unreadable sectors). Then SIGINT during a scan of
# a slow model, and the throughput of dd against the scan's on a model without delays.
python3 "$here/scan-models.py" "$repo/profiles" "$work/scan" ||
    { echo "FAIL: could not write the scan's medium models" >&2; exit 1; }
scan_bins=()
find_peers scan_bins readom cdck sg_turs
# --- end of the readability scan's part ---

start=$SECONDS
rc=0
env -u QEMUCD_ENV -u QEMUCD_FILES -u QEMUCD_MACHINE \
    QEMUCD_DEVICES="vscsi-hd" QEMUCD_MODULES_EXTRA="target_core_user tcm_loop" \
    QEMUCD_BINS="$orv $plugin $vd $hold $watch $long $harness ${peers[*]} ${py_bins[*]} ${scan_bins[*]}" \
    QEMUCD_ENV="QT_QPA_PLATFORM=offscreen ${harness:+ORV_HARNESS=$harness} $py_env ORV_SCAN_GUEST=$here/guest-scan.sh ORV_SCAN_MODELS=$work/scan" \
    QEMUCD_FILES="$repo/profiles $work/slow.json $work/long.json ${py_files[*]} $here/guest-scan.sh $work/scan" QEMUCD_TIMEOUT=${QEMUCD_TIMEOUT:-1500} \
    "$rig/run.sh" "$here/guest-vdrive.sh" "$orv" "$vd" "$hold" "$watch" "$repo/profiles" "$work/slow.json" \
    "${long:--}" "$work/long.json" "${samples[@]}" >"$work/vm.out" 2>"$work/vm.err" || rc=$?
echo "VM boot: $((SECONDS - start)) s wall; $(grep -o 'VM [0-9.]* s' "$work/vm.err" | tail -1)"
if [ $rc -ne 0 ]; then
    echo "FAIL: the VM run ended with $rc"
    cat "$work/vm.err" "$work/vm.out"
    exit 1
fi
mkdir -p "$work/vm"
awk -v dir="$work/vm" '
    /^@@@ begin / { name = $3; file = dir "/" name ".out"; printf "" > file; next }
    /^@@@ end / { if ($4 ~ /^rc=/) { sub(/^rc=/, "", $4); print $4 > (dir "/" name ".rc") }
                  close(file); name = ""; next }
    name != "" && !/^Fontconfig error: / { print > file }
' "$work/vm.out"
[ -n "${ORV_VDRIVE_TEST_KEEP:-}" ] && mkdir -p "$ORV_VDRIVE_TEST_KEEP" && cp -r "$work"/. "$ORV_VDRIVE_TEST_KEEP"/

failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }
got() { cat "$work/vm/$1.out" 2>/dev/null; }
rcof() { cat "$work/vm/$1.rc" 2>/dev/null || echo none; }
# From [report] on: the report, any error box, the window.
tail_of() { sed -n '/^\[report\]$/,$p' "$1"; }
same_report() { # NAME VM_OUT VM_RC WANT_OUT WANT_RC
    local bad=0
    if ! diff -u <(tail_of "$4") <(tail_of "$2") >"$work/diff"; then
        fail "$1: report or window differs from --emulate"; sed 's/^/  /' "$work/diff"; bad=1
    fi
    [ "$3" = "$5" ] || { fail "$1: exit status $3, --emulate gives $5"; bad=1; }
    [ $bad -eq 0 ] && ok "$1"
}
same_json() { # NAME VM_OUT VM_RC WANT_OUT WANT_RC
    if python3 - "$4" "$2" >"$work/diff" 2>&1 <<'PY'
import json, sys
def strip(path):
    d = json.load(open(path))
    for key in ("scan", "drives", "inspected_drive"):  # the transport
        d.pop(key, None)
    return d
want, got = strip(sys.argv[1]), strip(sys.argv[2])
if want != got:
    for key in sorted(set(want) | set(got)):
        if want.get(key) != got.get(key):
            print("  %s: --emulate %s\n  %s: vdrive   %s" % (key, json.dumps(want.get(key)), key, json.dumps(got.get(key))))
    sys.exit(1)
PY
    then
        [ "$3" = "$5" ] && ok "$1" || fail "$1: exit status $3, --emulate gives $5"
    else
        fail "$1: JSON differs from --emulate"; cat "$work/diff"
    fi
}

same_caps() { # NAME
    local name=$1 args=()
    if python3 - "$work/emu/$name.caps-json.out" "$work/vm/$name.caps-json.out" >"$work/diff" 2>&1 <<'PY'
import json, sys
def strip(path):
    d = json.load(open(path))
    d.pop("drive", None)
    d.get("write_access", {}).pop("device", None)
    return d
want, got = strip(sys.argv[1]), strip(sys.argv[2])
for key in sorted(set(want) | set(got)):
    if want.get(key) != got.get(key):
        print("  %s: --emulate %s\n  %s: vdrive   %s" % (key, json.dumps(want.get(key)), key, json.dumps(got.get(key))))
sys.exit(want != got)
PY
    then
        [ "$(rcof "$name.caps-json")" = "$(cat "$work/emu/$name.caps-json.rc")" ] &&
            ok "$name capabilities" ||
            fail "$name capabilities: exit status $(rcof "$name.caps-json"), --emulate gives $(cat "$work/emu/$name.caps-json.rc")"
    else
        fail "$name capabilities: JSON differs from --emulate"; cat "$work/diff"
    fi
    # The window's report, saved as its Save does: the very document of the command line.
    if [ -n "$harness" ]; then
        if [ "$(rcof "$name.caps-window")" = 0 ] &&
            python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' \
                "$work/vm/$name.caps-window.out" "$work/vm/$name.caps-json.out" 2>"$work/diff"; then
            ok "$name capabilities: the window's report is the command line's"
        else
            fail "$name capabilities: the window's report (exit status $(rcof "$name.caps-window")) differs from the command line's"
            sed 's/^/  | /' "$work/vm/$name.caps-window.out" "$work/diff"
        fi
    fi
    have wodim && args+=(--wodim "$work/vm/$name.caps-wodim.out")
    have sg_get_config && args+=(--sg-get-config "$work/vm/$name.caps-sg_get_config.out")
    have sg_modes && args+=(--sg-modes "$work/vm/$name.caps-sg_modes.out")
    have cd-drive && args+=(--cd-drive "$work/vm/$name.caps-cd-drive.out")
    [ ${#args[@]} -gt 0 ] || return 0
    if python3 "$here/compare-caps.py" "$name" "$work/vm/$name.caps-json.out" "${args[@]}" >"$work/diff" 2>&1; then
        ok "$name capabilities: the peers agree"; sed 's/^/  /' "$work/diff"
    else
        fail "$name capabilities peers"; sed 's/^/  /' "$work/diff"
    fi
}

for entry in "${samples[@]}"; do
    name=${entry%%=*}
    peer=${entry##*:}
    if [ "$(rcof "$name.attach")" != 0 ]; then
        fail "$name: attach ended with $(rcof "$name.attach")"; got "$name.attach" | sed 's/^/  | /'
        continue
    fi
    for mode in report report-opc; do
        same_report "$name $mode" "$work/vm/$name.$mode.out" "$(rcof "$name.$mode")" \
            "$work/emu/$name.$mode.out" "$(cat "$work/emu/$name.$mode.rc")"
    done
    same_json "$name report-json" "$work/vm/$name.report-json.out" "$(rcof "$name.report-json")" \
        "$work/emu/$name.report-json.out" "$(cat "$work/emu/$name.report-json.rc")"
    [ "$(rcof "$name.detach")" = 0 ] || fail "$name: detach ended with $(rcof "$name.detach")"
    # A capabilities sample: the report as --emulate gives it (but the transport: the drive's
    # address and whether the device may be opened for writing), and the peers field by field.
    case $name in
        caps-*) same_caps "$name" ;;
    esac
    # The peers, value against value.
    case $peer in
        cd) python3 "$here/compare-peers.py" wodim "$work/emu/$name.report-json.out" \
                "$work/vm/$name.wodim.out" >"$work/diff" 2>&1 && ok "$name wodim -atip" ||
                { fail "$name wodim -atip"; sed 's/^/  /' "$work/diff"; } ;;
        dvd) python3 "$here/compare-peers.py" mediainfo "$work/emu/$name.report-json.out" \
                "$work/vm/$name.mediainfo.out" >"$work/diff" 2>&1 && ok "$name dvd+rw-mediainfo" ||
                { fail "$name dvd+rw-mediainfo"; sed 's/^/  /' "$work/diff"; } ;;
        layout)
            # Each peer's fields against the values the sample encodes and, once orvanta has the
            # layout report, against that report's (the emulated one, which must equal the VM's
            # but for where the drive sits: adapter and target differ between the two buses).
            layout_json=
            if [ "$(cat "$work/emu/$name.layout-json.rc")" = 0 ]; then
                layout_json=$work/vm/$name.layout-json.out
                [ "$(rcof "$name.layout-json")" = 0 ] ||
                    fail "$name --layout --json: exit status $(rcof "$name.layout-json") in the VM"
                python3 -c 'import json, sys; a, b = (json.load(open(f)) for f in sys.argv[1:]); [d.pop(k, None) for d in (a, b) for k in ("scan", "drives", "inspected_drive", "commands", "drive")]; sys.exit(a != b)' \
                    "$work/emu/$name.layout-json.out" "$layout_json" 2>/dev/null &&
                    ok "$name --layout --json as --emulate" || fail "$name --layout --json differs from --emulate"
                # The window's report, saved as its Save does: the command line's document, so
                # the peers' fields hold for the window too.
                if [ -n "$harness" ]; then
                    python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' \
                        "$work/vm/$name.layout-window.out" "$layout_json" 2>/dev/null &&
                        [ "$(rcof "$name.layout-window")" = "$(rcof "$name.layout-json")" ] &&
                        ok "$name layout: the window's report is the command line's" ||
                        fail "$name layout: the window's report (exit status $(rcof "$name.layout-window")) differs from the command line's"
                fi
            else
                echo "skip $name: no --layout in this orvanta; the peers are held against the sample's values only"
            fi
            python3 "$here/compare-layout.py" "$repo/tests/data/layout/expected.json" "$name" \
                "$work/vm" $layout_json >"$work/diff" 2>&1 && ok "$name layout peers" ||
                fail "$name layout peers"
            sed 's/^/  /' "$work/diff" ;;
    esac
done

# Long answers: every request whole (its transfer length asked, status good, every byte
# received), and the bytes of the profile's answer.
same_long() { # NAME EXPECTED_BIN TRANSFER_LENGTH...
    local name=$1 bin=$2
    shift 2
    if python3 - "$work/vm/$name.out" "$bin" "$@" >"$work/diff" 2>&1 <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
want = open(sys.argv[2], "rb").read()
asked = [int(n) for n in sys.argv[3:]]
requests = [l.split() for l in lines if l.startswith("request ")]
fields = [dict(w.split("=") for w in r if "=" in w) for r in requests]
got = [int(f["transfer"]) for f in fields]
bad = []
if got != asked:
    bad.append("transfer lengths %s, expected %s" % (got, asked))
last = fields[-1] if fields else {}
if last.get("status") != "0x01" or last.get("received") != str(asked[-1]):
    bad.append("last request: %s" % " ".join(requests[-1]) if requests else "no request")
data = b""
if "data %d" % len(want) in lines:
    at = lines.index("data %d" % len(want)) + 1
    data = bytes.fromhex("".join(lines[at:]))
if data != want:
    first = next((i for i in range(min(len(data), len(want))) if data[i] != want[i]), min(len(data), len(want)))
    bad.append("%d bytes arrived, %d expected; the first difference at byte %d" % (len(data), len(want), first))
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
    then
        [ "$(rcof "$name")" = 0 ] && ok "$name: $(wc -c <"$bin") bytes whole" ||
            fail "$name: exit status $(rcof "$name")"
    else
        fail "$name"; sed 's/^/  /' "$work/diff"; got "$name" | head -5 | sed 's/^/  | /'
    fi
}
if [ -n "$long" ]; then
    if [ "$(rcof long.attach)" != 0 ]; then
        fail "long answers: attach ended with $(rcof long.attach)"; got long.attach | sed 's/^/  | /'
    else
        same_long long-read "$work/long-read.bin" 65536
        same_long long-features "$work/long-features.bin" 4 50000
        [ "$(rcof long.detach)" = 0 ] || fail "long answers: detach ended with $(rcof long.detach)"
    fi
fi

# --- The readability scan through the kernel: ours against the peers, cancel, dd ratio ---
if python3 "$here/compare-scan.py" "$work/vm" "$work/scan" >"$work/diff" 2>&1; then
    ok "scan through the kernel: verdicts, peers, cancel and throughput"; sed 's/^/  /' "$work/diff"
else
    fail "scan through the kernel"; sed 's/^/  /' "$work/diff"
fi
# --- end of the readability scan's part ---

# Nothing is left after a detach.
for when in after-profiles after-scan after-tray after-two after-killed after-not-root after-no-modules; do
    if [ -s "$work/vm/$when.out" ]; then
        fail "$when: left behind:"; sed 's/^/  /' "$work/vm/$when.out"
    elif [ ! -e "$work/vm/$when.out" ]; then
        fail "$when: the VM did not get there"
    else
        ok "$when: nothing left"
    fi
done

# The scan names the loopback adapter and lists the drive.
scan=$(sed -n '/^\[scan\]$/,/^\[report\]$/p' "$work/vm/cdrw-high-speed.report.out" 2>/dev/null)
if grep -q '^Hostadapter tcm_loopback AspiNum: ' <<<"$scan" &&
   grep -q '^ \[[0-9]*:[0-9]*\]  PLEXTOR  CD-R   PX-W4012A' <<<"$scan"; then
    ok "scan: adapter tcm_loopback and the drive"
else
    fail "scan: no tcm_loopback adapter with the drive"; sed 's/^/  /' <<<"$scan"
fi

# The recording of the virtual drive replays with the same report.
if [ -s "$work/vm/recorded.json.out" ]; then
    rc=0
    emulate --report --opc --emulate "$work/vm/recorded.json.out" >"$work/replay.out" || rc=$?
    same_report "replay of the recording" "$work/replay.out" $rc \
        "$work/emu/cdrw-high-speed.report-opc.out" "$(cat "$work/emu/cdrw-high-speed.report-opc.rc")"
    same_report "recording run" "$work/vm/recorded-opc.out" "$(rcof recorded-opc)" \
        "$work/emu/cdrw-high-speed.report-opc.out" "$(cat "$work/emu/cdrw-high-speed.report-opc.rc")"
else
    fail "recording: the VM sent no recorded profile"
fi

# Held by another program: the busy line, and no report.
if [ "$(tail_of "$work/vm/busy-opc.out" | sed -n 2p)" = "Drive in use by another program" ] &&
   [ "$(rcof busy-opc)" = 1 ]; then
    ok "busy: held drive"
else
    fail "busy: no busy line (rc $(rcof busy-opc))"; got busy-opc | sed 's/^/  /'
fi

# The tray: open is an empty drive; closed on cdr-closed it is that disc.
same_report "tray open" "$work/vm/ejected.out" "$(rcof ejected)" \
    "$work/emu/no-disc.report.out" "$(cat "$work/emu/no-disc.report.rc")"
# The kernel takes the UNIT ATTENTION when the report's hold opens the drive (its TEST UNIT
# READY), as with a real drive: the report shows the new disc at once.
for run in loaded loaded-again; do
    same_report "tray closed on another profile ($run)" "$work/vm/$run.out" "$(rcof $run)" \
        "$work/emu/cdr-closed.report.out" "$(cat "$work/emu/cdr-closed.report.rc")"
done
for step in eject load; do [ "$(rcof $step)" = 0 ] || fail "$step ended with $(rcof $step)"; done

# The kernel's media-change uevents: one after the tray opened, one after it closed.
if awk '/^marker eject/ { m = "eject" } /^marker load/ { m = "load" }
        /^change .*sr[0-9]* DISK_MEDIA_CHANGE=1/ { seen[m] = 1 }
        END { exit !(seen["eject"] && seen["load"]) }' "$work/vm/uevents.out"; then
    ok "uevents: a media change after eject and after load"
else
    fail "uevents: expected a media change after eject and after load"; got uevents | sed 's/^/  /'
fi

# Two drives at once: each reports as its own profile.
same_report "two drives: drive 0" "$work/vm/two-drive0.out" "$(rcof two-drive0)" \
    "$work/emu/cdr-blank.report.out" "$(cat "$work/emu/cdr-blank.report.rc")"
same_report "two drives: drive 1" "$work/vm/two-drive1.out" "$(rcof two-drive1)" \
    "$work/emu/dvd+r.report.out" "$(cat "$work/emu/dvd+r.report.rc")"
[ "$(got two-list | wc -l)" = 2 ] && ok "two drives: list" || { fail "two drives: list"; got two-list; }
[ "$(rcof two-eject-unnamed)" = 1 ] && ok "two drives: eject needs --drive" ||
    fail "two drives: eject without --drive ended with $(rcof two-eject-unnamed)"

# The killed handler: the command in progress fails (NOT READY, LOGICAL UNIT COMMUNICATION
# FAILURE, 2/08/00, from the kernel) within the drive's timeout of 3 s and the period of the
# kernel's timer that checks it, and the inspection goes on to its end (the report stops at the
# failed ATIP request: exit status 0).
secs=$(got killed-seconds)
if [ "$(rcof killed)" = 0 ] && awk -v s="$secs" 'BEGIN { exit !(s != "" && s < 15) }'; then
    ok "killed handler: the command failed after $secs s"
else
    fail "killed handler: exit $(rcof killed) after ${secs:-?} s"; got killed | sed 's/^/  /'
fi
grep -E '^EXEC_SCSI_CMD "READ DISC INFORMATION".* status=0x01' "$work/vm/killed.out" >/dev/null &&
grep -E '^EXEC_SCSI_CMD "READ TOC/PMA/ATIP".* status=0x04 .*sense=\[70 00 02 00 00 00 00 0A 00 00 00 00 08 00\]' "$work/vm/killed.out" >/dev/null ||
    { fail "killed handler: not the ATIP request that failed"; got killed | sed 's/^/  /'; }

# Refusals: one line, exit status 1.
for case in not-root no-modules; do
    if [ "$(rcof $case)" = 1 ] && [ "$(got $case | wc -l)" = 1 ]; then
        ok "refused: $case: $(got $case)"
    else
        fail "refused: $case: exit $(rcof $case)"; got $case | sed 's/^/  /'
    fi
done

exit $failed
