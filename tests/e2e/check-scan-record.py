#!/usr/bin/env python3
"""A scan recorded with --record replays the same scan: orvanta --scan --record FILE on a sample
medium, then orvanta --scan --emulate FILE; the two JSON documents must be equal, except where a
medium model can't carry what the drive did:

- histogram and elapsed_ms: the model keeps no delays of unreadable blocks and no seek time;
- measured: the model's curve (CLV, CAV or P-CAV fitted to the measured one), the same number of
  samples at the same blocks, each within 2% of the recorded speed;
- slow: the same zones, their speeds within 2% (a zone's delay is kept in whole milliseconds).

The recorded profile must also be small (no answer per read) and hold a medium.
Usage: check-scan-record.py ORVANTA PROFILE...
"""
import json
import os
import subprocess
import sys
import tempfile

orvanta, profiles = sys.argv[1], sys.argv[2:]
failures = []


def scan(profile, *extra):
    r = subprocess.run([orvanta, "--scan", "--no-history", "--json", *extra, "--emulate", profile],
                       capture_output=True, text=True, check=False,
                       env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    if r.returncode not in (0, 1):
        failures.append(f"{profile}: exit status {r.returncode}: {r.stderr}")
        return None
    return json.loads(r.stdout)


def near(a, b):
    return abs(a - b) <= 0.02 * max(abs(a), abs(b), 1e-9)


with tempfile.TemporaryDirectory() as folder:
    for profile in profiles:
        name = os.path.basename(profile)
        recorded = os.path.join(folder, "recorded-" + name)
        original = scan(profile, "--record", recorded)
        if original is None:
            continue
        size = os.path.getsize(recorded)
        if size > 64 * 1024:
            failures.append(f"{name}: the recorded profile has {size} bytes: reads were kept")
        with open(recorded, encoding="utf-8") as f:
            device = json.load(f)["adapters"][0]["targets"]["0"]
        if "medium" not in device:
            failures.append(f"{name}: no medium recorded")
        if any(key.split()[0] in ("28", "A8", "BE") for key in device["commands"]):
            failures.append(f"{name}: read answers kept as keys: {list(device['commands'])}")
        replay = scan(recorded)
        if replay is None:
            continue
        for member in original:
            a, b = original[member], replay.get(member)
            if member in ("histogram", "elapsed_ms"):
                continue
            if member == "measured":
                if [p["block"] for p in a] != [p["block"] for p in b] or not all(
                        near(p["x"], q["x"]) for p, q in zip(a, b)):
                    failures.append(f"{name}: measured curve: {a[:3]}... against {b[:3]}...")
                continue
            if member == "slow":
                if [(r["first"], r["last"]) for r in a] != [(r["first"], r["last"]) for r in b] or \
                        not all(near(r["x"], s["x"]) and r["reference_x"] == s["reference_x"]
                                for r, s in zip(a, b)):
                    failures.append(f"{name}: slow zones: {a} against {b}")
                continue
            if a != b:
                failures.append(f"{name}: {member}: {json.dumps(a)[:300]} against {json.dumps(b)[:300]}")

for f in failures:
    print("FAIL:", f)
print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
