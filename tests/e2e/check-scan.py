#!/usr/bin/env python3
"""orvanta --scan --no-history on one sample medium (an emulated bus, so virtual time): the text equals the
expected text, the JSON document equals the expected one and validates against the schema, the
schema refuses mutated documents, the CSV holds the measured curve, and the exit status follows
the verdict.

Usage: check-scan.py ORVANTA SCHEMA PROFILE EXPECTED_TEXT EXPECTED_JSON STATUS
ORVANTA_UPDATE_EXPECTED=1 rewrites the expected files from the program instead.
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from schema_check import DELETE, accepted_mutations, errors  # noqa: E402

orvanta, schema_file, profile, expected_text, expected_json, status = sys.argv[1:7]
status = int(status)
update = os.environ.get("ORVANTA_UPDATE_EXPECTED") == "1"


def run(*args):
    return subprocess.run([orvanta, "--scan", "--no-history", *args, "--emulate", profile],
                          capture_output=True, text=True, check=False)


failures = []
with open(schema_file, encoding="utf-8") as f:
    schema = json.load(f)

with tempfile.TemporaryDirectory() as folder:
    csv = os.path.join(folder, "curve.csv")
    text = run("--csv", csv)
    if text.returncode != status:
        failures.append(f"text: exit status {text.returncode}, not {status}: {text.stderr}")
    if update:
        with open(expected_text, "w", encoding="utf-8") as f:
            f.write(text.stdout)
    with open(expected_text, encoding="utf-8") as f:
        if text.stdout != f.read():
            failures.append("text: differs from " + expected_text + ":\n" + text.stdout)
    with open(csv, encoding="utf-8") as f:
        rows = f.read().splitlines()
    if rows[:1] != ["block,measured_x,nominal_x"] or len(rows) < 2:
        failures.append("csv: no curve: " + repr(rows[:3]))

doc = run("--json")
if doc.returncode != status:
    failures.append(f"--json: exit status {doc.returncode}, not {status}: {doc.stderr}")
value = json.loads(doc.stdout)
if update:
    with open(expected_json, "w", encoding="utf-8") as f:
        f.write(doc.stdout)
with open(expected_json, encoding="utf-8") as f:
    if value != json.load(f):
        failures.append("--json: the document differs from " + expected_json)
failures += [f"schema: {e}" for e in errors(value, schema)]

# Each mutation makes a document the schema must refuse.
MUTATIONS = [
    ("another version", ["version"], 1),
    ("an unknown member", ["extra"], 1),
    ("no verdict", ["verdict"], DELETE),
    ("an unknown verdict", ["verdict", "text"], "fine"),
    ("a verdict without reasons", ["verdict", "reasons"], []),
    ("an unknown family", ["medium", "family"], "hddvd"),
    ("an unknown C2 layout", ["read", "c2_layout"], "295"),
    ("a histogram of five bins", ["histogram"], [{"from_ms": 0, "below_ms": 3, "commands": 0}] * 5),
    ("a range with an extra member", ["unreadable"], [{"first": 1, "last": 2, "sense": "3/11/05",
                                                       "words": "x", "block": 1}]),
    ("a sense not in key/ASC/ASCQ", ["unreadable"], [{"first": 1, "last": 2, "sense": "31105",
                                                      "words": "x"}]),
    ("an unknown by-design kind", ["by_design"], [{"first": 1, "last": 2, "kind": "damage",
                                                   "read": True, "unreadable": True, "c2_bits": 0}]),
    ("a curve of one entry per block", ["measured"], [{"block": i, "x": 1.0} for i in range(1001)]),
    ("a negative speed", ["measured"], [{"block": 0, "x": -1.0}]),
]
failures += ["schema accepts " + what for what in accepted_mutations(value, schema, MUTATIONS)[0]]

for f in failures:
    print("FAIL:", f)
print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
