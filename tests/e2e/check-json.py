#!/usr/bin/env python3
"""Checks the machine-readable report of one run against its schema and the text report.

Usage: check-json.py PROGRAM SCHEMA -- ARGS...
  Runs PROGRAM --report --json ARGS and PROGRAM --report ARGS; the JSON document must be valid
  UTF-8, validate against SCHEMA, and agree with the text mode: the same exit status, the same
  scan log, drive list, report lines, error messages and window (the text mode writes the bytes
  below 20h and 7Fh as \\xNN).
       check-json.py --self-test SCHEMA
  Checks that the validator refuses documents that break the schema.

The validator is Debian's python3-jsonschema, with the draft the schema names.
"""
import copy
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from schema_check import errors  # noqa: E402


def printable(text):
    """A line as the text mode prints it."""
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: f"\\x{ord(m.group()):02X}", text)


def sections(text):
    """The text report's sections, by name, as lists of lines."""
    result, current = {}, None
    for line in text.split("\n")[:-1]:
        if re.fullmatch(r"\[(scan|drives|report|error|window)\]", line):
            current = line[1:-1]
            result[current] = []
        else:
            result[current].append(line)
    return result


def window_lines(window):
    label = window["label1"]
    gauge = window["gauge1"]
    return [
        f"Label1: {label['text']} ({'enabled' if label['enabled'] else 'disabled'})",
        f"GroupBox1: {window['groupbox1']}",
        f"Gauge1: {gauge['percent']}% (max {gauge['max']}, progress {gauge['progress']})",
        f"CheckBox1: {'ticked' if window['checkbox1'] else 'unticked'}",
    ]


def check_run(program, schema, args):
    env = {"QT_QPA_PLATFORM": "offscreen", "LC_ALL": "de_DE.UTF-8", "LANG": "de_DE.UTF-8"}
    as_json = subprocess.run([program, "--report", "--json", *args], capture_output=True, env=env)
    as_text = subprocess.run([program, "--report", *args], capture_output=True, env=env)
    problems = []
    try:
        doc = json.loads(as_json.stdout.decode("utf-8", errors="strict"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        return [f"the output is no UTF-8 JSON document: {error}"]
    problems += errors(doc, schema)
    if as_json.returncode != as_text.returncode or doc["exit_status"] != as_text.returncode:
        problems.append(f"exit status: json {as_json.returncode} (document {doc['exit_status']}),"
                        f" text {as_text.returncode}")
    text = sections(as_text.stdout.decode("utf-8"))
    compare = [("scan", doc["scan"]["log"]), ("drives", doc["drives"]),
               ("error", doc["errors"] or None)]
    if doc["report"] is not None:
        compare += [("report", doc["report"]), ("window", window_lines(doc["window"]))]
    elif "report" in text:
        problems.append("the text mode has a report, the document none")
    compare = [(name, None if lines is None else [printable(line) for line in lines])
               for name, lines in compare]
    for name, lines in compare:
        if text.get(name) != lines:
            problems.append(f"[{name}] differs: text {text.get(name)!r}, json {lines!r}")
    return problems


def self_test(schema):
    good = {"version": 2, "scan": {"log": [], "adapters": []}, "drives": [],
            "inspected_drive": None, "commands": [], "medium": None, "disc_information": None,
            "capacity": None, "atip": None, "media_identification": None, "write_speeds": None,
            "report": None, "window": None, "errors": [], "exit_status": 3}
    assert errors(good, schema) == [], errors(good, schema)
    breaks = [
        lambda d: d.pop("version"),
        lambda d: d.update(version=1),
        lambda d: d.pop("write_speeds"),
        lambda d: d.update(medium={"profile": 27, "name": "DVD+R", "family": "LD"}),
        lambda d: d.update(medium={"profile": 27, "name": "DVD+R"}),
        lambda d: d.update(write_speeds={"base_kbps": 1385.0, "speeds": [
            {"kbps": 0, "factor": 0.0, "read_kbps": 0, "end_lba": 0, "wrc": 0, "rdd": False,
             "exact": False, "mrw": False}]}),
        lambda d: d.update(write_speeds={"base_kbps": 1385.0, "speeds": [
            {"kbps": 5540, "factor": 4, "read_kbps": 0, "end_lba": 0, "wrc": 0, "rdd": False,
             "exact": False, "mrw": False, "extra": 1}]}),
        lambda d: d.update(extra=1),
        lambda d: d.update(exit_status=2),
        lambda d: d.update(drives=[1]),
        lambda d: d.update(commands=[{"name": "X", "cdb": "12 0", "transfer_length": 0,
                                      "status": 1, "host_status": 0, "target_status": 0}]),
        lambda d: d.update(media_identification={"profile": 27, "media_type": "DVD+R",
                                                 "manufacturer_id": "A\u0001",
                                                 "media_type_id": None,
                                                 "product_revision": None,
                                                 "layers": None}),
        lambda d: d.update(inspected_drive={"entry": -1, "name": ""}),
        lambda d: d["scan"]["adapters"].append({"number": 256, "identifier": "", "scsi_id": 7,
                                                "devices": []}),
        lambda d: d.update(disc_information={"rewritable": 1}),
        # --watch's time: RFC 3339 with the offset, not the text header's form.
        lambda d: d.update(inserted_at="2026-12-17 13:05:09"),
        lambda d: d.update(inserted_at="2026-12-17T13:05:09"),
        lambda d: d.update(write_speeds={"base_kbps": 1385.0, "speeds": [
            {"kbps": 5540, "factor": 4, "read_kbps": 0, "end_lba": 0, "wrc": 4, "rdd": False,
             "exact": False, "mrw": False}]}),
    ]
    failed = 0
    for i, damage in enumerate(breaks):
        doc = copy.deepcopy(good)
        damage(doc)
        if not errors(doc, schema):
            print(f"damage {i} passed the validator: {json.dumps(doc)}")
            failed = 1

    # The forms the schema allows besides one document: --watch's line, --drive all's list.
    watched = dict(copy.deepcopy(good), inserted_at="2026-12-17T13:05:09+01:00")
    damaged = dict(copy.deepcopy(good), exit_status=2)
    for what, value, valid in [
        ("a --watch document", watched, True),
        ("a --watch document west of UTC", dict(watched, inserted_at="2026-12-17T08:35:09-03:30"), True),
        ("a --drive all list", [good, good], True),
        ("a --drive all list of one", [good], True),
        ("the empty list of an empty drive list", [], True),
        ("a list with a damaged document", [good, damaged], False),
        ("a list of lists", [[good]], False),
    ]:
        if (errors(value, schema) == []) != valid:
            print(f"{what} {'failed' if valid else 'passed'} the validator: {errors(value, schema)}")
            failed = 1

    # Every code the schema enumerates has its name beside it, and no name lacks its code.
    def named_codes(node):
        if isinstance(node, dict):
            if "x-names" in node:
                yield node
            for value in node.values():
                yield from named_codes(value)
        elif isinstance(node, list):
            for value in node:
                yield from named_codes(value)
    for node in named_codes(schema):
        codes = node.get("enum") or next((a["enum"] for a in node.get("anyOf", []) if "enum" in a), None)
        if codes is not None and sorted(map(str, codes)) != sorted(node["x-names"]):
            print(f"codes {codes} and names {sorted(node['x-names'])} differ")
            failed = 1
    return failed


def main(argv):
    if argv[1] == "--self-test":
        with open(argv[2], encoding="utf-8") as f:
            return self_test(json.load(f))
    program, schema_path = argv[1], argv[2]
    args = argv[4:] if argv[3] == "--" else argv[3:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    problems = check_run(program, schema, args)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
