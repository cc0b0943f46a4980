#!/usr/bin/env python3
"""The readability scan through the kernel, against the medium models and the peers.

  compare-scan.py VM_DIR MODELS_DIR [--throughput-only]

VM_DIR holds what guest-scan.sh ran, a NAME.out and NAME.rc per run; MODELS_DIR the models of
scan-models.py. For each peer-*.json model, orvanta --scan --json must:
- give the verdict the README's rules give the model (VERDICTS) and its exit status;
- find the model's failing blocks (outside by-design ranges) and C2 ranges, block for block;
and agree with each peer that ran, field by field:
- readom -c2scan: "C2 errors total: N bytes in M sectors" is our C2 bits (each pointer bit marks
  one byte of the 2352) and blocks, by-design ones included; its list of sectors it could not
  read is our unreadable blocks with the run-outs of TAO tracks;
- xorriso -check_media what=tracks: its "unreadable" regions are our unreadable blocks, its
  "tao_end" regions our TAO run-outs ("partial" is the readable rest of a failing 32-block chunk:
  read, so good);
- cdck -t: its list of unreadable sectors (or its count) is ours, run-outs included.
A known difference (KNOWN) is printed with its reason instead of failing. Then the cancel (exit
status 4, no READ after the one in flight when SIGINT came, the drive free at once) and the
throughput figures of dd and the scan on the same drive (printed, never judged: not a timed test).
Exit status 0 when all agree, 1 otherwise.
"""
import json
import os
import re
import sys

VERDICTS = {
    "scan-clean-tao-cdr": "good",
    "scan-damaged-cdr": "data lost",
    "scan-degrading-dvd": "degrading, copy it now",
    "scan-c2-cdr": "degrading, copy it now",
}

# Where a peer reads otherwise than we do, and who is right.
KNOWN = {
    # (peer, model, field): reason
    ("xorriso", "scan-clean-tao-cdr", "TAO run-outs it tells"):
        "xorriso read this disc in one sweep over its 19400 blocks, not track by track, so only "
        "the disc's last 2 blocks can be its tao_end and the run-outs of tracks 1 and 2 come out "
        "unreadable. We are right: every track written at once ends in 2 run-out blocks, the "
        "rule xorriso itself applies to each track it reads apart",
    ("cdck", "scan-c2-cdr", "unreadable blocks with run-outs"):
        "cdck reads through the block device and its page cache: the read-ahead that ran into "
        "the run-out (5/64/00) failed whole, and so did cdck's reads of the readable blocks it "
        "covered (errno EOPNOTSUPP, then EINVAL). readom, xorriso and we read them through SG_IO "
        "and the model serves them: we are right",
    ("cdck", "scan-c2-cdr", "bad sector count"): "the same read-ahead through the page cache",
}

vm_dir, models_dir = sys.argv[1], sys.argv[2]
only_throughput = "--throughput-only" in sys.argv[3:]
failed = []


def out(name):
    path = os.path.join(vm_dir, name + ".out")
    return open(path).read() if os.path.exists(path) else None


def rc(name):
    path = os.path.join(vm_dir, name + ".rc")
    return open(path).read().strip() if os.path.exists(path) else None


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failed.append(what)


def agree(peer, model, field, ours, theirs):
    """Ours against a peer's value of one field; a known difference is told, not failed."""
    if ours == theirs:
        print("ok   %s %s: %s agrees (%s)" % (model, peer, field, short(ours)))
    elif (peer, model, field) in KNOWN:
        print("known %s %s: %s: ours %s, %s %s: %s" % (model, peer, field, short(ours), peer,
                                                       short(theirs), KNOWN[(peer, model, field)]))
    else:
        check(False, "%s %s: %s: ours %s, %s %s" % (model, peer, field, short(ours), peer,
                                                    short(theirs)))


def short(v):
    if isinstance(v, (set, frozenset)):
        return ranges_text(v)
    return str(v)


def blocks_of(ranges):
    s = set()
    for first, last in ranges:
        s.update(range(first, last + 1))
    return s


def ranges_text(blocks):
    if not blocks:
        return "none"
    b = sorted(blocks)
    parts, start, prev = [], b[0], b[0]
    for x in b[1:] + [None]:
        if x is not None and x == prev + 1:
            prev = x
            continue
        parts.append(str(start) if start == prev else "%d-%d" % (start, prev))
        if x is not None:
            start = prev = x
    return ",".join(parts)


def model_medium(name):
    with open(os.path.join(models_dir, "peer-" + name[len("scan-"):] + ".json")) as f:
        return json.load(f)["adapters"][0]["targets"]["0"]["medium"]


def compare_model(name):
    text = out(name + ".scan")
    if text is None:
        check(False, "%s: no scan ran in the VM" % name)
        return
    try:
        doc = json.loads(text)
    except ValueError as e:
        check(False, "%s: the scan gave no JSON document (%s)" % (name, e))
        print(text[-2000:])
        return
    verdict = doc["verdict"]["text"]
    check(verdict == VERDICTS[name], "%s: verdict %r (want %r; reasons: %s)" %
          (name, verdict, VERDICTS[name], "; ".join(doc["verdict"]["reasons"])))
    check(rc(name + ".scan") == ("0" if VERDICTS[name] == "good" else "1"),
          "%s: exit status %s" % (name, rc(name + ".scan")))
    check(doc["complete"], "%s: complete" % name)

    by_design = doc["by_design"]
    run_outs = blocks_of((r["first"], r["last"]) for r in by_design if r["kind"] == "tao_run_out")
    unreadable = blocks_of((r["first"], r["last"]) for r in doc["unreadable"])
    c2_blocks = blocks_of((r["first"], r["last"]) for r in doc["c2"])
    c2_blocks_all = c2_blocks | blocks_of(
        (r["first"], r["last"]) for r in by_design if r["kind"] == "track_end_c2")
    c2_bits_all = doc["counts"]["c2_bits"] + sum(r["c2_bits"] for r in by_design)

    # The model itself: what its ranges make unreadable and C2, split as the README's rules split
    # them (the last 2 blocks of a recordable CD's track that fail are its run-out).
    m = model_medium(name)
    failing = blocks_of((r["from"], r["to"]) for r in m["ranges"] if "sense" in r)
    model_c2 = {}
    for r in m["ranges"]:
        if r.get("c2") and "sense" not in r:
            for b in range(r["from"], r["to"] + 1):
                model_c2.setdefault(b, r["c2"])
    ends = set()
    if m.get("family", "cd") == "cd":
        for t in m.get("tracks", []):
            ends.update(range(t["start"] + t["size"] - 2, t["start"] + t["size"]))
    agree("model", name, "unreadable blocks", unreadable, failing - ends)
    agree("model", name, "TAO run-outs", run_outs, failing & ends)
    agree("model", name, "C2 blocks", c2_blocks_all, set(model_c2))
    agree("model", name, "C2 bits", c2_bits_all, sum(model_c2.values()))
    if name == "scan-degrading-dvd":
        slow = blocks_of((r["first"], r["last"]) for r in doc["slow"])
        zone = blocks_of((r["from"], r["to"]) for r in m["ranges"] if r.get("delay_ms"))
        agree("model", name, "slow blocks", slow, zone)

    # readom -c2scan (CD only).
    text = out(name + ".readom")
    if text is not None:
        total = re.search(r"C2 errors total: (\d+) bytes in (\d+) sectors", text)
        if not total:
            check(False, "%s readom: no C2 total in its output" % name)
        else:
            agree("readom", name, "C2 bits", c2_bits_all, int(total.group(1)))
            agree("readom", name, "C2 blocks", len(c2_blocks_all), int(total.group(2)))
        listed = re.search(r"The following \d+ sector\(s\) could not be read correctly:\n((?:\d+\n)*)",
                           text)
        theirs = {int(x) for x in listed.group(1).split()} if listed else set()
        agree("readom", name, "unreadable blocks with run-outs", unreadable | run_outs, theirs)

    # xorriso -check_media what=tracks.
    text = out(name + ".xorriso")
    if text is not None:
        regions = re.findall(r"Media region :\s*(\d+)\s*,\s*(\d+)\s*,\s*(.*?)\s*$", text, re.M)
        if not regions:
            check(False, "%s xorriso: no media regions in its output" % name)
        else:
            by_quality = {}
            for lba, size, quality in regions:
                q = quality.split()[-1]
                by_quality.setdefault(q, set()).update(range(int(lba), int(lba) + int(size)))
            agree("xorriso", name, "unreadable", unreadable | (run_outs - by_quality.get("tao_end", set())),
                  by_quality.get("unreadable", set()))
            agree("xorriso", name, "tao_end", run_outs & by_quality.get("tao_end", set()),
                  by_quality.get("tao_end", set()))
            agree("xorriso", name, "TAO run-outs it tells", run_outs,
                  by_quality.get("tao_end", set()))

    # cdck -t: a line for each sector it could not read, counted from 1, and the count of bad
    # sectors.
    text = out(name + ".cdck")
    if text is not None:
        last = doc["range"]["last"]
        sectors = {int(x) - 1 for x in re.findall(r"unable to read sector (\d+)", text)}
        count = re.search(r"Bad sectors \(incl\. with poor timing\): (\d+)", text)
        if not count:
            check(False, "%s cdck: no count of bad sectors in its output" % name)
        else:
            agree("cdck", name, "unreadable blocks with run-outs", unreadable | run_outs,
                  {b for b in sectors if b <= last})
            agree("cdck", name, "bad sector count", len(unreadable | run_outs), int(count.group(1)))


def compare_cancel():
    timing = out("cancel-timing")
    if timing is None:
        check(False, "cancel: the VM did not get there")
        return
    t = dict(l.split(None, 1) for l in timing.splitlines() if " " in l)
    before, after = int(t["reads_before_signal"]), int(t["reads_after_exit"])
    seconds = float(t["seconds_to_exit"])
    check(rc("cancel") == "4", "cancel: exit status %s (4: cancelled)" % rc("cancel"))
    # The read in flight when the signal came ends, and none follows it. One command of the
    # model takes 0.4 s: the exit comes within it, plus the process's own end.
    check(after - before <= 1, "cancel: %d reads had ended at SIGINT, %d at the exit" % (before, after))
    check(seconds < 1.5, "cancel: exit %.2f s after SIGINT (a command takes 0.4 s)" % seconds)
    check("Stopped: cancelled" in (out("cancel") or ""), "cancel: the report says it stopped")
    check(rc("cancel-turs") == "0", "cancel: sg_turs right after: exit status %s" % rc("cancel-turs"))
    check(rc("cancel-report") == "0", "cancel: --report right after: exit status %s" % rc("cancel-report"))


def compare_throughput():
    for family in ("dvd", "cd"):
        name = "throughput-" + family
        timing = out(name + ".timing")
        if timing is None:
            check(False, "%s: the VM did not get there" % name)
            continue
        t = dict(l.split(None, 1) for l in timing.splitlines() if re.match(r"^\w+ ", l))
        try:
            doc = json.loads(out(name + ".scan"))
        except (TypeError, ValueError):
            check(False, "%s: the scan gave no JSON document" % name)
            continue
        blocks = doc["range"]["last"] + 1
        mb = blocks * 2048 / 1e6
        dd, wall, engine = float(t["dd_seconds"]), float(t["scan_seconds"]), doc["elapsed_ms"] / 1000
        check(t.get("dd_rc") == "0", "%s: dd read the whole disc" % name)
        check(doc["complete"] and doc["counts"]["blocks_read"] == blocks,
              "%s: the scan read the whole disc" % name)
        print("     %s: %d blocks; dd bs=64k %.2f s (%.1f MB/s); scan %.2f s reading (%.1f MB/s), "
              "%.2f s the whole program; ratio %.2f (reading), %.2f (whole program)" %
              (name, blocks, dd, mb / dd, engine, mb / engine, wall, dd / engine, dd / wall))


if not only_throughput:
    for name in VERDICTS:
        compare_model(name)
    compare_cancel()
compare_throughput()
sys.exit(1 if failed else 0)
