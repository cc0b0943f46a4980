#!/usr/bin/env python3
"""--report --drive all against one --report --drive N per entry, on one profile.

Usage: check-all-drives.py ORVANTA PROFILE [EXTRA_ARGS...]
  (with ORVANTA_REPORT_SCHEMA naming the JSON report's schema, the list is validated against it)

The text output must be the scan and drive list of a single run, then for each entry N the line
"[drive N]" followed by everything a single run on entry N prints from [report] on; the exit
status the worst of the single runs'. With --json, the list must hold the single runs' documents
in entry order."""
import json
import os
import subprocess
import sys


def run(program, args):
    p = subprocess.run([program, "--report", *args], capture_output=True, text=True)
    return p.stdout, p.returncode


def main():
    program, profile, *extra = sys.argv[1:]
    base = ["--emulate", profile, *extra]
    failed = False

    out, rc = run(program, ["--drive", "all", *base])
    first, _ = run(program, ["--drive", "0", *base])
    expected = first[: first.index("[report]\n")]
    worst = 0
    n = 0
    while True:
        single, single_rc = run(program, ["--drive", str(n), *base])
        if single_rc == 3:
            break
        expected += "[drive %d]\n" % n + single[single.index("[report]\n"):]
        worst = max(worst, single_rc)
        n += 1
    if n < 2:
        print("FAIL: the profile lists fewer than two drives")
        failed = True
    if out != expected:
        print("FAIL: --drive all printed\n" + out + "\ninstead of\n" + expected)
        failed = True
    if rc != worst:
        print("FAIL: exit status %d, expected %d" % (rc, worst))
        failed = True

    out, rc = run(program, ["--json", "--drive", "all", *base])
    docs = json.loads(out)
    singles = [json.loads(run(program, ["--json", "--drive", str(i), *base])[0]) for i in range(n)]
    if docs != singles:
        print("FAIL: the --json list differs from the single documents")
        failed = True
    schema_path = os.environ.get("ORVANTA_REPORT_SCHEMA")
    if schema_path:
        import jsonschema
        with open(schema_path, encoding="utf-8") as f:
            schema = json.load(f)
        validator = jsonschema.validators.validator_for(schema)(schema)
        for e in validator.iter_errors(docs):
            print("FAIL: the --json list breaks the schema at %s: %s"
                  % ("/".join(map(str, e.absolute_path)) or "$", e.message))
            failed = True
    if rc != worst:
        print("FAIL: --json exit status %d, expected %d" % (rc, worst))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
