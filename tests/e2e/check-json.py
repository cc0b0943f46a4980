#!/usr/bin/env python3
"""Checks the machine-readable report of one run against its schema and the text report.

Usage: check-json.py PROGRAM SCHEMA -- ARGS...
  Runs PROGRAM --report --json ARGS and PROGRAM --report ARGS; the JSON document must be valid
  UTF-8, validate against SCHEMA, and agree with the text mode: the same exit status, the same
  scan log, drive list, report lines, error messages and window.
       check-json.py --self-test SCHEMA
  Checks that the validator refuses documents that break the schema.

The validator knows the part of JSON Schema that docs/report.schema.json uses: type, properties,
required, additionalProperties (false), items, enum, const, minimum, maximum, pattern, anyOf.
"""
import copy
import json
import re
import subprocess
import sys

TYPES = {
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}
KNOWN = {"$schema", "$id", "title", "description", "type", "properties", "required",
         "additionalProperties", "items", "enum", "const", "minimum", "maximum", "pattern", "anyOf"}


def errors(value, schema, path="$"):
    unknown = set(schema) - KNOWN
    if unknown:
        return [f"{path}: the schema uses {sorted(unknown)}, which this validator does not know"]
    found = []
    if "anyOf" in schema:
        if all(errors(value, s, path) for s in schema["anyOf"]):
            found.append(f"{path}: matches none of anyOf")
    if "type" in schema and not TYPES[schema["type"]](value):
        return found + [f"{path}: {value!r} is not of type {schema['type']}"]
    if "const" in schema and value != schema["const"]:
        found.append(f"{path}: {value!r} is not {schema['const']!r}")
    if "enum" in schema and not any(value == e and type(value) is not bool for e in schema["enum"]):
        found.append(f"{path}: {value!r} is not one of {schema['enum']}")
    if "minimum" in schema and TYPES["number"](value) and value < schema["minimum"]:
        found.append(f"{path}: {value} is below {schema['minimum']}")
    if "maximum" in schema and TYPES["number"](value) and value > schema["maximum"]:
        found.append(f"{path}: {value} is above {schema['maximum']}")
    if "pattern" in schema and isinstance(value, str) and not re.search(schema["pattern"], value):
        found.append(f"{path}: {value!r} does not match {schema['pattern']}")
    if isinstance(value, dict):
        props = schema.get("properties", {})
        for name in schema.get("required", []):
            if name not in value:
                found.append(f"{path}: lacks {name}")
        for name, item in value.items():
            if name in props:
                found += errors(item, props[name], f"{path}.{name}")
            elif schema.get("additionalProperties", True) is False:
                found.append(f"{path}: has no property {name}")
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            found += errors(item, schema["items"], f"{path}[{i}]")
    return found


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
    for name, lines in compare:
        if text.get(name) != lines:
            problems.append(f"[{name}] differs: text {text.get(name)!r}, json {lines!r}")
    return problems


def self_test(schema):
    good = {"version": 1, "scan": {"log": [], "adapters": []}, "drives": [],
            "inspected_drive": None, "commands": [], "disc_information": None, "capacity": None,
            "atip": None, "media_identification": None, "report": None, "window": None,
            "errors": [], "exit_status": 3}
    assert errors(good, schema) == [], errors(good, schema)
    breaks = [
        lambda d: d.pop("version"),
        lambda d: d.update(version=2),
        lambda d: d.update(extra=1),
        lambda d: d.update(exit_status=2),
        lambda d: d.update(drives=[1]),
        lambda d: d.update(commands=[{"name": "X", "cdb": "12 0", "transfer_length": 0,
                                      "status": 1, "host_status": 0, "target_status": 0}]),
        lambda d: d.update(media_identification={"profile": 27, "media_type": "DVD+R",
                                                 "manufacturer_id": "A\u0001",
                                                 "media_type_id": None,
                                                 "product_revision": None}),
        lambda d: d.update(inspected_drive={"entry": -1, "name": ""}),
        lambda d: d["scan"]["adapters"].append({"number": 256, "identifier": "", "scsi_id": 7,
                                                "devices": []}),
        lambda d: d.update(disc_information={"rewritable": 1}),
    ]
    failed = 0
    for i, damage in enumerate(breaks):
        doc = copy.deepcopy(good)
        damage(doc)
        if not errors(doc, schema):
            print(f"damage {i} passed the validator: {json.dumps(doc)}")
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
