#!/usr/bin/env python3
"""orvanta --REPORT on one profile, for the reports of a drive (capabilities, layout): the JSON
document equals the expected one and validates against the schema; the text form is the scan, the
drive list and a [REPORT] section, whose lines are the expected text's where one is given; a trace
shows no command that changes the drive.

Usage: check-drive-report.py REPORT ORVANTA SCHEMA PROFILE EXPECTED_JSON [EXIT_STATUS [EXPECTED_TEXT]]
EXIT_STATUS (default 0) is what both runs must end with: 1 for a drive without a disc.
EXPECTED_TEXT, where given, holds the text form's lines from [REPORT] on, byte for byte.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from schema_check import errors  # noqa: E402

report, orvanta, schema_file, profile, expected_file = sys.argv[1:6]
status = int(sys.argv[6]) if len(sys.argv) > 6 else 0
expected_text = sys.argv[7] if len(sys.argv) > 7 else None
section = f"[{report}]"


def run(*args):
    return subprocess.run([orvanta, "--" + report, *args, "--emulate", profile],
                          capture_output=True, text=True, check=False)


failures = []
doc = run("--json")
if doc.returncode != status:
    failures.append(f"--json: exit status {doc.returncode}: {doc.stderr}")
else:
    value = json.loads(doc.stdout)
    with open(expected_file, encoding="utf-8") as f:
        if value != json.load(f):
            failures.append("--json: the document differs from " + expected_file)
    with open(schema_file, encoding="utf-8") as f:
        schema = json.load(f)
    failures += [f"schema: {e}" for e in errors(value, schema)]

text = run("--trace")
lines = text.stdout.splitlines()
if text.returncode != status or lines[:1] != ["[scan]"] or "[drives]" not in lines \
        or section not in lines:
    failures.append(f"text: exit status {text.returncode}, sections missing:\n{text.stdout}")
elif expected_text:
    with open(expected_text, encoding="utf-8") as f:
        want = f.read().splitlines()
    got = lines[lines.index(section):]
    if got != want:
        first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        failures.append(f"text: the {section} section differs from {expected_text} at its line "
                        f"{first + 1}: {got[first:first + 1]} against {want[first:first + 1]}")
# Commands that change a drive: MODE SELECT, writes, SET CD SPEED, SEND OPC, SET STREAMING,
# FORMAT UNIT, BLANK, CLOSE TRACK/SESSION, RESERVE TRACK, SEND CUE SHEET.
changing = {"15", "55", "0A", "2A", "AA", "BB", "54", "B6", "04", "A1", "5B", "53", "5D"}
sent = [(line, line.split("cdb=[")[1].split()[0].upper())
        for line in text.stderr.splitlines() if "cdb=[" in line]
if not sent:
    failures.append("--trace showed no command")
failures += ["a command that changes the drive was sent: " + line
             for line, opcode in sent if opcode in changing]

for f in failures:
    print("FAIL:", f)
print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
