#!/usr/bin/env python3
"""Writes the medium models the VM scans through orvanta-vdrive, into DIR:

  scan-models.py PROFILES_DIR DIR

peer-*.json   the three scan samples and a CD-R with C2 errors but no unreadable block; the
              peers (readom, xorriso, dvdisaster) and orvanta --scan read each of them. The delay
              of a failing range is dropped: every reader retries there block by block, and a
              1.5 s answer a block makes minutes of it (the ranges and their sense stay whole; a
              delay on a readable range, the DVD's slow zone, stays). The clean TAO CD-R and the
              DVD read slower here, the DVD is shorter (below).
cancel.json   the damaged CD-R, each read 400 ms long: SIGINT lands while a command is in flight.
throughput-*.json  a CD-R and a DVD-R with next to no delay (the speed model as fast as it
              goes, no seek time, no failing block): dd and the scan through the kernel alone.
"""
import copy
import json
import os
import sys

profiles, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)


def load(name):
    with open(os.path.join(profiles, name + ".json")) as f:
        return json.load(f)


def medium(profile):
    return profile["adapters"][0]["targets"]["0"]["medium"]


def save(name, profile):
    with open(os.path.join(out, name + ".json"), "w") as f:
        json.dump(profile, f, indent=1)


for name in ("scan-clean-tao-cdr", "scan-damaged-cdr", "scan-degrading-dvd"):
    p = load(name)
    m = medium(p)
    for r in m["ranges"]:
        if "sense" in r:
            r.pop("delay_ms", None)
    if name == "scan-clean-tao-cdr":
        # Its verdict rests on no slow zone: at 8x to 16x a READ CD of 55 blocks takes 46 to 92
        # ms, well above the hiccups of a TCG guest on a busy host (at 48x it takes 15 ms).
        m["speed"] = {"model": "CAV", "start_x": 8, "end_x": 16}
    if m["family"] == "dvd":
        # Under TCG the kernel's round trip to the handler costs a few ms a command, as much as
        # a read of four ECC blocks takes at 16x: reads would look slow at random. At 4x CLV one
        # takes 24 ms; the disc is shortened to keep the boot short, its slow zone (30 ms more a
        # read) kept whole and on the boundaries of reads of 64 (or 32) blocks.
        m["speed"] = {"model": "CLV", "start_x": 4}
        m["blocks"] = 30000
        m["tracks"] = [{"start": 0, "size": 30000}]
        m["ranges"] = [{"from": 12032, "to": 16063, "delay_ms": 30}]
    save("peer-" + name[len("scan-"):], p)

# C2 errors alone: two ranges inside the track (one near its start, one further on, each with
# its own count of bits a block), the run-out of the one TAO track, no other failure.
p = load("scan-damaged-cdr")
m = medium(p)
m["blocks"] = 10000
m["tracks"] = [{"start": 0, "size": 10000}]
m["ranges"] = [
    {"from": 300, "to": 349, "c2": 7},
    {"from": 9000, "to": 9019, "c2": 120},
    {"from": 9998, "to": 9999, "sense": "5/64/00"},
]
save("peer-c2-cdr", p)

p = load("scan-damaged-cdr")
medium(p)["ranges"] = [{"from": 0, "to": 19999, "delay_ms": 400}]
save("cancel", p)

# As fast as a model goes (100x: 64 DVD blocks in 0.95 ms, 55 CD blocks in 7.3 ms), no seek
# time, no failing block.
for name, family in (("scan-damaged-cdr", "cd"), ("scan-degrading-dvd", "dvd")):
    p = load(name)
    m = medium(p)
    m["ranges"] = []
    m["seek_ms"] = 0
    m["speed"] = {"model": "CLV", "start_x": 100}
    m["blocks"] = 50000
    m["tracks"] = [{"start": 0, "size": 50000}]
    save("throughput-" + family, p)
