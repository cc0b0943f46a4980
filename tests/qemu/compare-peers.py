#!/usr/bin/env python3
"""Compares a peer's values with ours, value against value (not text).

  compare-peers.py wodim OUR_REPORT.json WODIM_ATIP_OUTPUT
  compare-peers.py mediainfo OUR_REPORT.json DVD+RW-MEDIAINFO_OUTPUT

wodim -atip: "ATIP start of lead in:  -11634 (97:26/66)" and "ATIP start of lead out: 359849
(79:59/74)" against the ATIP's lead-in start and last possible lead-out. dvd+rw-mediainfo:
"Mounted Media: 1Bh, DVD+R" against the current profile, and "Media ID: RICOHJPN/R03" against
the manufacturer ID and media type ID (a DVD-R/RW's pre-recorded manufacturer ID has no type
part). dvd+rw-mediainfo (7.1) asks a DVD-RW in sequential recording (profile 14h) and a DVD-R
DL (15h, 16h) for no pre-recorded information and prints no media ID for them: where it printed
none for these, only the profile is compared.
A DVD-ROM has no media ID in either. Exit status 0 when they agree, 1 with the differences on
stdout."""
import json
import re
import sys


def msf(text):
    m, s, f = (int(x) for x in re.split(r"[:/]", text))
    return m, s, f


def main():
    kind, ours_path, peer_path = sys.argv[1:4]
    ours = json.load(open(ours_path))
    peer = open(peer_path, encoding="latin-1").read()
    problems = []
    if kind == "wodim":
        atip = ours["atip"]
        for label, key in (("lead in", "lead_in_start"), ("lead out", "last_possible_lead_out")):
            found = re.search(r"ATIP start of %s:\s*(-?\d+)\s*\((\d+:\d+/\d+)\)" % label, peer)
            if not found:
                problems.append("wodim printed no 'ATIP start of %s'" % label)
                continue
            if msf(found.group(2)) != msf(atip[key]):
                problems.append("%s: wodim %s, ours %s" % (label, found.group(2), atip[key]))
    elif "non-DVD media mounted" in peer and (ours.get("medium") or {}).get("family") not in ("DVD", "BD"):
        pass  # dvd+rw-mediainfo knows DVD and BD media only (HD DVD, unknown profiles): no values
    else:
        ident = ours["media_identification"]
        mounted = re.search(r"Mounted Media:\s*([0-9A-Fa-f]+)h", peer)
        if not mounted:
            problems.append("dvd+rw-mediainfo printed no 'Mounted Media'")
        elif int(mounted.group(1), 16) != ident["profile"]:
            problems.append("profile: dvd+rw-mediainfo %sh, ours %04Xh" % (mounted.group(1), ident["profile"]))
        found = re.search(r"Media ID:\s*(\S[^\n]*?)\s*$", peer, re.M)
        if not ident.get("manufacturer_id") or (ident["profile"] in (0x14, 0x15, 0x16) and not found):
            pass
        elif not found:
            problems.append("dvd+rw-mediainfo printed no 'Media ID'")
        else:
            theirs = found.group(1)
            mine = ident.get("manufacturer_id") or ""
            if ident.get("media_type_id"):
                mine += "/" + ident["media_type_id"]
            if theirs.strip() != mine.strip():
                problems.append("media ID: dvd+rw-mediainfo %r, ours %r" % (theirs, mine))
    for p in problems:
        print(p)
    if problems:
        print("--- the peer's output:")
        print(peer)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
