#!/usr/bin/env python3
"""orvanta --layout on one profile: the JSON document equals the expected one and validates
against the schema; the text form is the scan, the drive list and a [layout] section whose
lines are the expected text's report lines; a trace shows no command that changes the drive.

Usage: check-layout.py ORVANTA SCHEMA PROFILE EXPECTED_JSON [EXIT_STATUS [EXPECTED_TEXT]]
EXIT_STATUS (default 0) is what both runs must end with: 1 for a drive without a disc.
EXPECTED_TEXT, where given, holds the text form's lines from [layout] on, byte for byte.
"""
import json
import subprocess
import sys

import jsonschema

orvanta, schema_file, profile, expected_file = sys.argv[1:5]
status = int(sys.argv[5]) if len(sys.argv) > 5 else 0
expected_text = sys.argv[6] if len(sys.argv) > 6 else None


def run(*args):
    return subprocess.run([orvanta, "--layout", *args, "--emulate", profile],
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
    validator = jsonschema.validators.validator_for(schema)(schema)
    failures += [f"schema: {e.message}" for e in validator.iter_errors(value)]

text = run("--trace")
lines = text.stdout.splitlines()
if text.returncode != status or lines[:1] != ["[scan]"] or "[drives]" not in lines \
        or "[layout]" not in lines:
    failures.append(f"text: exit status {text.returncode}, sections missing:\n{text.stdout}")
elif expected_text:
    with open(expected_text, encoding="utf-8") as f:
        want = f.read().splitlines()
    got = lines[lines.index("[layout]"):]
    if got != want:
        first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        failures.append(f"text: the [layout] section differs from {expected_text} at its line "
                        f"{first + 1}: {got[first:first + 1]} against {want[first:first + 1]}")
# Commands that change a drive: MODE SELECT, writes, SET CD SPEED, SEND OPC, SET STREAMING,
# FORMAT UNIT, BLANK, CLOSE TRACK/SESSION, RESERVE TRACK, SEND CUE SHEET.
changing = {"15", "55", "0A", "2A", "AA", "BB", "54", "B6", "04", "A1", "5B", "53", "5D"}
sent = [line.split("cdb=[")[1].split()[0] for line in text.stderr.splitlines() if "cdb=[" in line]
if not sent:
    failures.append("--trace showed no command")
for line, opcode in zip(text.stderr.splitlines(), sent):
    if opcode.upper() in changing:
        failures.append("a command that changes the drive was sent: " + line)

for f in failures:
    print("FAIL:", f)
print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
