#!/usr/bin/env python3
"""Checks the layout documents against docs/layout.schema.json, and that the schema refuses
mutated documents.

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
# does not have is skipped (a disc without CD-Text has no packs to mutate).
MUTATIONS = [
    ("another version", ["version"], 2),
    ("no version", ["version"], DELETE),
    ("an unknown top-level member", ["extra"], 1),
    ("a target above 255", ["drive", "target"], 256),
    ("a disc status of its own", ["medium", "disc_status"], "half full"),
    ("an invented 0 for a missing profile", ["medium", "profile"], "0"),
    ("a session without tracks", ["sessions", 0, "tracks"], []),
    ("a track numbered 0", ["sessions", 0, "tracks", 0, "number"], 0),
    ("a track state of its own", ["sessions", 0, "tracks", 0, "state"], "full"),
    ("a writing mode of its own", ["sessions", 0, "tracks", 0, "written"], "burnt"),
    ("three run-out blocks", ["sessions", 0, "tracks", 0, "run_out_blocks"], 3),
    ("a track without its PMA mark", ["sessions", 0, "tracks", 0, "pma_only"], DELETE),
    ("a size without its blocks", ["sessions", 0, "tracks", 0, "size"], {"time": None, "mb": None}),
    ("a CD time with 80 frames", ["totals", "total"], {"blocks": 1, "time": "00:00:80", "mb": None}),
    ("negative free blocks", ["totals", "free"], {"blocks": -1, "time": None, "mb": None}),
    ("a lower-case ISRC", ["sessions", 0, "tracks", 0, "isrc"], "usabc1234567"),
    ("an MCN of 12 digits", ["mcn", "code"], "123456789012"),
    ("a CD-Text block 8", ["cd_text", "blocks", 0, "block"], 8),
    ("a CD-Text pack type that is no name", ["cd_text", "blocks", 0, "texts", "x"], {}),
    ("a CRC verdict that is no boolean", ["cd_text", "packs", 0, "crc_ok"], "yes"),
    ("a MusicBrainz ID in the wrong alphabet", ["disc_ids", "musicbrainz"],
     "xUp1F2NkfP8s8jaeFn/Av3jNEI4="),
    ("an upper-case freedb ID", ["disc_ids", "freedb"], "370FCE16"),
    ("a volume name that is no text", ["sessions", 0, "volume", "volume"], 7),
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
