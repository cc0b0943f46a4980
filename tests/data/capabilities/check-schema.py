#!/usr/bin/env python3
"""Checks the capabilities documents against docs/capabilities.schema.json, and that the schema
refuses mutated documents.

Usage: check-schema.py SCHEMA DOCUMENT...
Every DOCUMENT must validate; then, for each, every mutation below must be refused.
The validator is Debian's python3-jsonschema, with the draft the schema names.
"""
import copy
import json
import sys

import jsonschema


def errors(value, schema):
    validator = jsonschema.validators.validator_for(schema)
    validator.check_schema(schema)
    return [f"{'/'.join(map(str, e.absolute_path)) or '$'}: {e.message}"
            for e in validator(schema).iter_errors(value)]


def set_path(doc, path, value):
    target = doc
    for key in path[:-1]:
        target = target[key]
    if value is DELETE:
        del target[path[-1]]
    else:
        target[path[-1]] = value


DELETE = object()

# (what, path, value): each makes a document the schema must refuse. A path that the document
# does not have is skipped (a drive without a feature list has no features to mutate).
MUTATIONS = [
    ("another version", ["version"], 2),
    ("no version", ["version"], DELETE),
    ("an unknown top-level member", ["extra"], 1),
    ("a value without its source", ["identity", "vendor"], {"value": "X"}),
    ("a source that is none of the report's", ["identity", "vendor"],
     {"value": "X", "source": "guess"}),
    ("an invented 0 for a missing vendor", ["identity", "vendor"], 0),
    ("a target above 255", ["drive", "target"], 256),
    ("a feature code above FFFFh", ["configuration", "features", 0, "code"], 65536),
    ("feature bytes that are no hex", ["configuration", "features", 0, "bytes"], "0x12"),
    ("a feature without its current bit", ["configuration", "features", 0, "current"], DELETE),
    ("a page 2Ah ability that is no boolean", ["page_2a", "abilities", "read_cd_r"], "yes"),
    ("a negative speed", ["page_2a", "max_read_kBps"], -1),
    ("a rotation control above 3", ["page_2a", "rotation_control"], 4),
    ("a region outside 1-8", ["region", "playable"], "9"),
    ("a disagreement that is no boolean", ["both_sources", 0, "disagree"], "no"),
    ("a write access that says nothing", ["write_access", "device"], "maybe"),
    ("an empty note", ["notes"], [""]),
    ("a command without its status", ["commands", 0, "status"], DELETE),
]


def has_path(doc, path):
    target = doc
    for key in path[:-1]:
        try:
            target = target[key]
        except (KeyError, IndexError, TypeError):
            return False
        if target is None:
            return False
    return isinstance(target, (dict, list))


def main():
    schema = json.load(open(sys.argv[1], encoding="utf-8"))
    problems = []
    for path in sys.argv[2:]:
        doc = json.load(open(path, encoding="utf-8"))
        problems += [f"{path}: {e}" for e in errors(doc, schema)]
        tried = 0
        for what, where, value in MUTATIONS:
            if not has_path(doc, where):
                continue
            mutated = copy.deepcopy(doc)
            set_path(mutated, where, value)
            tried += 1
            if not errors(mutated, schema):
                problems.append(f"{path}: the schema accepts {what}")
        if tried == 0:
            problems.append(f"{path}: no mutation applies")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
