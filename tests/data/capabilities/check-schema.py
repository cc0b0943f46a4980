#!/usr/bin/env python3
"""Checks the capabilities documents against docs/capabilities.schema.json, and that the schema
refuses mutated documents.

Usage: check-schema.py SCHEMA DOCUMENT...
Every DOCUMENT must validate; then, for each, every mutation below must be refused.
The validator is Debian's python3-jsonschema, with the draft the schema names.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from schema_check import DELETE, accepted_mutations, errors  # noqa: E402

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


def main():
    schema = json.load(open(sys.argv[1], encoding="utf-8"))
    problems = []
    for path in sys.argv[2:]:
        doc = json.load(open(path, encoding="utf-8"))
        problems += [f"{path}: {e}" for e in errors(doc, schema)]
        accepted, tried = accepted_mutations(doc, schema, MUTATIONS, skip_missing=True)
        problems += [f"{path}: the schema accepts {what}" for what in accepted]
        if tried == 0:
            problems.append(f"{path}: no mutation applies")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
