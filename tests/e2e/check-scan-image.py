#!/usr/bin/env python3
"""--image and --sha256 on the clean TAO CD-R sample (two sessions, run-outs unreadable by
design): an image of the blocks as the model gives them (each starts with its address) matches
both sessions and the hashes are those of the blocks read; a changed byte, a short image and an
unreadable file each give their own answer. On the damaged sample a session with unreadable blocks
gets no hash.
Usage: check-scan-image.py ORVANTA PROFILES_DIR
"""
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile

orvanta, profiles = sys.argv[1:3]
clean = os.path.join(profiles, "scan-clean-tao-cdr.json")
damaged = os.path.join(profiles, "scan-damaged-cdr.json")
failures = []


def scan(profile, *extra):
    r = subprocess.run([orvanta, "--scan", "--no-history", "--json", *extra, "--emulate", profile],
                       capture_output=True, text=True, check=False,
                       env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    return json.loads(r.stdout)["content"]


def block(n):
    return struct.pack(">I", n) + bytes(2044)


# Session 1: tracks 0-2999 and 3000-4999, session 2: 16400-19399; the last 2 blocks of each track
# are the TAO run-out the drive can't read.
read1 = [b for b in range(0, 5000) if b not in (2998, 2999, 4998, 4999)]
read2 = list(range(16400, 19398))
sha = [hashlib.sha256(b"".join(block(b) for b in blocks)).hexdigest() for blocks in (read1, read2)]

with tempfile.TemporaryDirectory() as folder:
    image = os.path.join(folder, "disc.iso")
    with open(image, "wb") as f:
        for b in range(19400):
            f.write(block(b))
    c = scan(clean, "--image", image, "--sha256")
    got = [(s["session"], s["first"], s["last"], s["blocks_read"], s["blocks_not_read"], s["sha256"],
            s["image"]) for s in c["sessions"]]
    want = [(1, 0, 4999, 4996, 4, sha[0],
             {"matches": True, "compared": 4996, "first_difference": None, "past_image": 0}),
            (2, 16400, 19399, 2998, 2, sha[1],
             {"matches": True, "compared": 2998, "first_difference": None, "past_image": 0})]
    if got != want or c["image"] != {"file": image, "blocks": 19400, "problem": None}:
        failures.append(f"matching image: {c}")

    # One byte changed in session 2; the differing blocks before it don't count (the gap).
    with open(image, "r+b") as f:
        f.seek(17000 * 2048 + 100)
        f.write(b"x")
        f.seek(6000 * 2048)
        f.write(b"gap, never read")
    c = scan(clean, "--image", image)
    images = [s["image"] for s in c["sessions"]]
    if [i["matches"] for i in images] != [True, False] or images[1]["first_difference"] != 17000:
        failures.append(f"changed byte: {images}")
    if any(s["sha256"] is not None for s in c["sessions"]) or c["sha256"]:
        failures.append(f"hashes without --sha256: {c}")

    # An image that ends in session 2, half-way through a block.
    with open(image, "r+b") as f:
        f.truncate(18000 * 2048 + 1000)
    images = [s["image"] for s in scan(clean, "--image", image)["sessions"]]
    if images[1] != {"matches": False, "compared": 1600, "first_difference": 17000,
                     "past_image": 1398}:
        failures.append(f"short image: {images[1]}")

    c = scan(clean, "--image", os.path.join(folder, "missing.iso"))
    if c["image"]["problem"] != "No such file or directory" or \
            any(s["image"] is not None for s in c["sessions"]):
        failures.append(f"missing image: {c}")

# Damage leaves the session without a hash; blocks read still counted.
c = scan(damaged, "--sha256")
s = c["sessions"][0]
if s["sha256"] is not None or s["blocks_read"] != 19894 or s["blocks_not_read"] != 106:
    failures.append(f"damaged: {c}")

for f in failures:
    print("FAIL:", f)
print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
