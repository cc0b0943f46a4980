#!/usr/bin/env python3
"""The layout samples' values against what the peers printed in the VM, field by field.

    compare-layout.py EXPECTED.json NAME DIR [LAYOUT.json]

EXPECTED.json is tests/data/layout/expected.json (written by tests/data/layout/make-profiles.py
beside the profiles: the values each sample's answers encode). DIR holds the peers' outputs for
the sample NAME (the profile's file name without .json): NAME.wodim-toc.out, NAME.cd-info.out,
NAME.cdrdao.out, NAME.cdrdao-toc.out (cdrdao read-toc --fast-toc: its CD-Text), NAME.mediainfo.out,
NAME.xorriso.out, NAME.cd-discid.out, NAME.cd-discid-mb.out, NAME.libdiscid.out. With LAYOUT.json (`orvanta --layout --json` of the
sample), its values are held against the peers' too.

Each peer's output is parsed into the fields the layout report shows (the medium, the disc's
status and its last session's, sessions, tracks with their starts and CONTROL, per track of a
DVD or BD its start, size, next writable address, free blocks and last recorded address,
lead-out, total blocks, next writable address, free blocks, MCN, ISRCs, CD-Text per language
block and track, volume names, disc IDs). A field a peer did not print is not compared. A field where a
peer is known to disagree, and is wrong, is listed in KNOWN with the reason; it prints as
"known" and does not fail. Prints one line per field compared; exit status 1 when any differs.
"""
import json
import os
import re
import sys


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def msf_to_lba(m, s, f):
    return (int(m) * 60 + int(s)) * 75 + int(f) - 150


# The disc status and the last session's state in the MMC's words (READ DISC INFORMATION), as the
# layout report gives them: a disc with nothing on it is "empty" (00b), where dvd+rw-mediainfo and
# xorriso say "blank" (a track's word in the MMC, its Blank bit).
DISC_STATUS = {"blank": "empty", "empty": "empty", "appendable": "appendable",
               "complete": "complete", "closed": "complete", "other": "other"}


def medium_name(text):
    """A peer's name of the medium in the layout report's words: the MMC's profile name, lower
    case, "/DL" as " DL", dvd+rw-mediainfo's abbreviations written out."""
    name = text.strip().lower().replace("/dl", " dl")
    name = re.sub(r"\bsrm\b", "sequential recording", name)
    name = re.sub(r"\brrm\b", "random recording", name)
    name = re.sub(r"\bsequential$", "sequential recording", name)
    name = re.sub(r"\bdouble layer\b", "dl", name)
    return name


# cd-info's language names (libcdio's table of the CD-Text language codes) as codes.
CD_INFO_LANGUAGES = {"Unknown": 0x00, "German": 0x08, "English": 0x09, "Spanish": 0x0A,
                     "French": 0x0F, "Italian": 0x15, "Dutch": 0x1D, "Japanese": 0x69}
# cdrdao's language map entries (its names, or the code itself).
CDRDAO_LANGUAGES = {"DE": 0x08, "EN": 0x09, "ES": 0x0A, "FR": 0x0F, "IT": 0x15, "NL": 0x1D,
                    "JA": 0x69}
# The CD-Text items both print, by the layout report's pack type names.
CDTEXT_ITEMS = {"TITLE": "title", "PERFORMER": "performer", "SONGWRITER": "songwriter",
                "COMPOSER": "composer", "ARRANGER": "arranger", "MESSAGE": "message",
                "UPC_EAN": "upc_isrc", "ISRC": "upc_isrc", "GENRE": "genre"}


# --- parsers: text -> {field: value} --------------------------------------------------------------

def parse_wodim_toc(text):
    """wodim -toc: "first: 1 last 3", "track:   1 lba:  0 (...) 00:02:00 adr: 1 control: 4
    mode: 1", "track:lout lba: 17900 ..." (READ TOC format 0)."""
    v = {}
    tracks = []
    for m in re.finditer(r"^track:\s*(\d+|lout) lba:\s*(-?\d+) .*?control:\s*(\d+)", text, re.M):
        if m.group(1) == "lout":
            v["lead_out"] = int(m.group(2))
        else:
            tracks.append({"number": int(m.group(1)), "start": int(m.group(2)),
                           "control": int(m.group(3))})
    if tracks:
        v["toc_starts"] = [(t["number"], t["start"]) for t in tracks]
        v["toc_controls"] = [(t["number"], t["control"] & 0x0D) for t in tracks]
    return v


def parse_cd_info(text):
    v = {}
    tracks = []
    for m in re.finditer(r"^\s*(\d+): (\d\d):(\d\d):(\d\d)\s+(\d+) (audio|data|leadout)", text,
                         re.M):
        number, lsn, kind = int(m.group(1)), int(m.group(5)), m.group(6)
        if kind == "leadout":
            v["lead_out"] = lsn
        else:
            tracks.append((number, lsn, kind))
    if tracks:
        v["toc_starts"] = [(n, s) for n, s, _ in tracks]
        v["toc_kinds"] = [(n, k) for n, _, k in tracks]
    m = re.search(r"^Media Catalog Number \(MCN\): (\S+)", text, re.M)
    if m:
        v["mcn"] = m.group(1)
    isrc = dict((str(int(a)), b) for a, b in re.findall(r"^TRACK\s+(\d+) ISRC: (\S+)", text, re.M))
    # The ISRCs of the first CD-Text block (pack type 8Eh), where the sub-channel's are not shown.
    for track, body in re.findall(r"^CD-TEXT for Track\s+(\d+):\n((?:\t.*\n?)*)", text, re.M):
        m = re.search(r"^\tISRC: (\S+)", body, re.M)
        if m and str(int(track)) not in isrc:
            isrc[str(int(track))] = m.group(1)
    if isrc:
        v["isrc"] = isrc
    m = re.search(r"^Last CD Session LSN: (\d+)", text, re.M)
    if m:
        v["last_session_start"] = int(m.group(1))
    titles = re.findall(r"^\s*TITLE: (.*)$", text, re.M)
    if titles:
        v["cdtext_titles"] = titles
    # CD-Text, per language block ("Language N 'NAME':") and track (0: the disc), the items
    # printed (an empty one is not).
    cdtext, languages = {}, {}
    for block, lang, body in re.findall(r"^Language (\d+) '([^']*)':\n((?:(?:CD-TEXT for|\t).*\n?)*)",
                                        text, re.M):
        if lang in CD_INFO_LANGUAGES:
            languages[block] = CD_INFO_LANGUAGES[lang]
        for where, items in re.findall(r"^CD-TEXT for (Disc|Track\s+\d+):\n((?:\t.*\n?)*)", body,
                                       re.M):
            track = "0" if where == "Disc" else str(int(where.split()[1]))
            for key, value in re.findall(r"^\t([A-Z_]+): (.*)$", items, re.M):
                if key in CDTEXT_ITEMS:
                    cdtext[f"{block}/{track}/{CDTEXT_ITEMS[key]}"] = value
                elif key == "GENRE_CODE" and track == "0":
                    cdtext[f"{block}/0/genre_code"] = int(value.split()[0])
    if cdtext:
        v["cdtext"] = cdtext
    if languages:
        v["cdtext_languages"] = languages
    vols = re.findall(r"^\s*Volume\s*: (.*?)\s*$", text, re.M)
    if vols:
        v["volume_names"] = sorted(set(vols))
    return v


def parse_cdrdao(text):
    v = {}
    m = re.search(r"^Sessions\s*: (\d+)", text, re.M)
    if m:
        v["sessions_written"] = int(m.group(1))  # an empty last session is not counted
    m = re.search(r"^Start of last session: (\d+)", text, re.M)
    if m:
        v["last_session_start"] = int(m.group(1))
    m = re.search(r"^Start of new session : (\d+)", text, re.M)
    if m:
        v["next_session_start"] = int(m.group(1))
    m = re.search(r"^Remaining Capacity\s*: \S+ \((\d+) blocks", text, re.M)
    if m:
        v["free_blocks"] = int(m.group(1))
    m = re.search(r"^Appendable\s*: (\w+)", text, re.M)
    if m:
        v["appendable"] = m.group(1) == "yes"
    m = re.search(r"^CD-R empty\s*: (\w+)", text, re.M)
    if m and m.group(1) == "yes":
        v["disc_status"] = "empty"
        v["appendable"] = True
    m = re.search(r"^Total Capacity\s*: \S+ \((\d+) blocks", text, re.M)
    if m:
        v["total_blocks"] = int(m.group(1))
    return v


def parse_cdrdao_toc(text):
    """cdrdao read-toc's TOC file: CD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE "..." } }
    for the disc first, then one CD_TEXT per TRACK."""
    v = {}
    cdtext, languages = {}, {}
    track = 0
    # The disc's CD_TEXT comes before the first TRACK; each TRACK's after it.
    for m in re.finditer(r"^TRACK \w+|^\s*LANGUAGE_MAP \{([^}]*)\}|"
                         r"^\s*LANGUAGE (\d+) \{((?:[^{}]|\{[^{}]*\})*)\}", text, re.M):
        if m.group(0).startswith("TRACK"):
            track += 1
        elif m.group(1) is not None:
            for block, code in re.findall(r"(\d+)\s*:\s*(\w+)", m.group(1)):
                languages[block] = int(code) if code.isdigit() else CDRDAO_LANGUAGES.get(code)
        else:
            for key, value in re.findall(r'^\s*([A-Z_]+) "((?:[^"\\]|\\.)*)"', m.group(3), re.M):
                if key in CDTEXT_ITEMS and key != "GENRE" and value:
                    value = re.sub(r"\\(\d{3})", lambda o: chr(int(o.group(1), 8)), value)
                    value = value.replace('\\"', '"').replace("\\\\", "\\")
                    item = CDTEXT_ITEMS[key]
                    if value == "\t" and track > 1:
                        # cdrdao writes the packs' text as they hold it, a single TAB ("the
                        # same as the previous track") too; read here as the CD-Text format
                        # has it read, as cd-info and the layout report show it.
                        value = cdtext.get(f"{m.group(2)}/{track - 1}/{item}", value)
                    cdtext[f"{m.group(2)}/{track}/{item}"] = value
    if cdtext:
        v["cdtext"] = cdtext
    # The MCN and the ISRCs it read from the sub-channel (a TRACK's own ISRC line, not its
    # CD_TEXT's).
    m = re.search(r'^CATALOG "(\d+)"', text, re.M)
    if m:
        v["mcn"] = m.group(1)
    isrc, track = {}, 0
    for m in re.finditer(r'^TRACK \w+|^ISRC "(\S+)"', text, re.M):
        if m.group(0).startswith("TRACK"):
            track += 1
        else:
            isrc[str(track)] = m.group(1)
    if isrc:
        v["isrc"] = isrc
    languages = {b: c for b, c in languages.items() if c is not None}
    if languages:
        v["cdtext_languages"] = languages
    return v


def parse_mediainfo(text):
    v = {}
    m = re.search(r"^ Number of Sessions:\s+(\d+)", text, re.M)
    if m:
        v["sessions"] = int(m.group(1))
    m = re.search(r"^ Mounted Media:\s+[0-9A-Fa-f]{2}h, (.*)$", text, re.M)
    if m:
        v["medium"] = medium_name(m.group(1))
    m = re.search(r"^ Disc status:\s+(\w+)", text, re.M)
    if m:
        v["disc_status"] = DISC_STATUS.get(m.group(1), m.group(1))
    m = re.search(r"^ State of Last Session:\s+(\w+)", text, re.M)
    if m:
        v["last_session_state"] = m.group(1)
    tracks = {}
    for m in re.finditer(r"^READ TRACK INFORMATION\[#(\d+)\]:\n((?: .*\n?)*)", text, re.M):
        t = {}
        for key, name in (("Track Start Address", "start"), ("Next Writable Address", "nwa"),
                          ("Free Blocks", "free"), ("Track Size", "size"),
                          ("Last Recorded Address", "lra")):
            f = re.search(r"^ " + key + r":\s+(\d+)\*2KB", m.group(2), re.M)
            if f:
                t[name] = int(f.group(1))
        tracks[int(m.group(1))] = t
    nwas = [t for t in tracks.values() if "nwa" in t]
    if nwas:
        v["next_writable_address"] = nwas[-1]["nwa"]
        v["free_blocks"] = nwas[-1]["free"]
    sizes = {str(n): t["size"] for n, t in tracks.items() if "nwa" not in t and "size" in t}
    if sizes:
        v["track_sizes"] = sizes
    if tracks:
        v["tracks"] = {str(n): t for n, t in tracks.items()}
    toc = re.findall(r"^ Track#(\d+|AA)\s*:\s+([0-9a-fA-F]{2})@(\d+)", text, re.M)
    if toc:
        v["toc_starts"] = [(int(n), int(s)) for n, _, s in toc if n != "AA"]
        v["toc_controls"] = [(int(n), int(c, 16) & 0x0D) for n, c, _ in toc if n != "AA"]
        lead = [int(s) for n, _, s in toc if n == "AA"]
        if lead:
            v["lead_out"] = lead[0]
    return v


def parse_xorriso(text):
    v = {}
    sessions = re.findall(r"^(?:ISO|Other) session[ \t]*:[ \t]*(\d+)[ \t]*,[ \t]*(\d+)[ \t]*,"
                          r"[ \t]*(\d+)s[ \t]*,[ \t]*(.*?)[ \t]*$", text, re.M)
    if sessions:
        v["session_starts"] = [int(s) for _, s, _, _ in sessions]
        names = {s: n for _, s, _, n in sessions if n}
        if names:
            v["volumes"] = names
    # Every track of the table of contents, by start: a session's first track is on its
    # "session" line (Idx is the session), the others on "Other track" lines (Idx is the track).
    # The Size of an ISO session is its image's size where that is smaller than the track (and
    # the track's, with a warning, where it is larger); of any other track, the track's.
    entries = re.findall(r"^(ISO|Other) (session|track)[ \t]*:[ \t]*\d+[ \t]*,[ \t]*(\d+)[ \t]*,"
                         r"[ \t]*(\d+)s", text, re.M)
    if entries:
        v["track_starts"] = [int(start) for _, _, start, _ in entries]
        oversized = {int(n) for n in re.findall(r"^xorriso : WARNING : Session (\d+) bears ISO image "
                                                r"size \d+s larger than track size", text, re.M)}
        sizes, session = {}, 0
        for kind, what, start, size in entries:
            session += what == "session"
            if kind == "Other" or session in oversized:
                sizes[start] = int(size)
        if sizes:
            v["track_sizes_by_start"] = sizes
    m = re.search(r"^Media current\s*:\s*(.*?)\s*$", text, re.M)
    if m:
        v["medium"] = medium_name(m.group(1))
    m = re.search(r"^Media status\s*:\s*is (blank|written\s*,\s*is (appendable|closed))", text,
                  re.M)
    if m:
        v["disc_status"] = DISC_STATUS[m.group(2) or "blank"]
    m = re.search(r"^Media nwa\s*:\s*(\d+)s", text, re.M)
    if m:
        v["next_writable_address"] = int(m.group(1))
    m = re.search(r"^Media blocks\s*:\s*(\d+) readable\s*,\s*(\d+) writable\s*,\s*(\d+) overall",
                  text, re.M)
    if m:
        v["free_blocks"] = int(m.group(2))
        v["total_blocks"] = int(m.group(3))
    return v


def musicbrainz_id(first, last, offsets, lead_out):
    import base64
    import hashlib
    text = f"{first:02X}{last:02X}{lead_out:08X}" + \
        "".join(f"{o:08X}" for o in offsets + [0] * (99 - len(offsets)))
    digest = base64.b64encode(hashlib.sha1(text.encode("ascii")).digest()).decode("ascii")
    return digest.replace("+", ".").replace("/", "_").replace("=", "-")


def parse_cd_discid(text, mb_text):
    """cd-discid: "freedb-id N offset... seconds"; --musicbrainz: "N offset... lead-out", the TOC
    whose MusicBrainz ID is computed here as libdiscid computes it."""
    v = {}
    words = text.split()
    if len(words) >= 2 and re.fullmatch(r"[0-9a-f]{8}", words[0]):
        v["freedb"] = words[0]
        n = int(words[1])
        v["offsets"] = [int(w) for w in words[2:2 + n]]
    words = mb_text.split()
    if words and all(w.isdigit() for w in words) and len(words) == int(words[0]) + 2:
        n = int(words[0])
        v["musicbrainz"] = musicbrainz_id(1, n, [int(w) for w in words[1:1 + n]], int(words[-1]))
    return v


def parse_libdiscid(text):
    v = {}
    for key in ("id", "freedb"):
        m = re.search(r"^" + key + r" (\S+)$", text, re.M)
        if m:
            v["musicbrainz" if key == "id" else "freedb"] = m.group(1)
    return v


# --- the expected values as each field is compared -------------------------------------------

def expected_fields(e):
    x = {}
    toc = e.get("toc_tracks", [])
    if toc:
        x["toc_starts"] = [(t["number"], t["start"]) for t in toc]
        x["toc_controls"] = [(t["number"], t["control"] & 0x0D) for t in toc]
        x["toc_kinds"] = [(t["number"], "data" if t["control"] & 4 else "audio") for t in toc]
    for key in ("lead_out", "last_session_start", "next_writable_address", "free_blocks",
                "musicbrainz", "freedb", "track_sizes"):
        if e.get(key) is not None:
            x[key] = e[key]
    if "sessions" in e:
        x["sessions"] = e["sessions"]
        x["sessions_written"] = e["sessions"] - (e.get("last_session") == "empty")
    if e.get("mcn") is not None:
        x["mcn"] = e["mcn"]
    if e.get("isrc"):
        x["isrc"] = e["isrc"]
    if "volumes" in e:
        x["volumes"] = e["volumes"]
        x["volume_names"] = sorted(set(e["volumes"].values()))
    if toc:
        firsts = {}
        for t in toc:
            firsts.setdefault(t["session"], t["start"])
        x["session_starts"] = sorted(firsts.values())
    if e.get("disc_status"):
        x["disc_status"] = DISC_STATUS[e["disc_status"]]
        x["appendable"] = x["disc_status"] in ("empty", "appendable")
    if e.get("last_session"):
        x["last_session_state"] = e["last_session"]
    if e.get("medium"):
        x["medium"] = medium_name(e["medium"])
    if e.get("capacity_blocks"):
        x["total_blocks"] = e["capacity_blocks"]
    if e.get("mcn_rejected"):
        x["mcn_rejected"] = e["mcn_rejected"]
    if "cdtext" in e:
        x["cdtext_titles"] = e["cdtext"]
    if "toc_tracks" in e and e.get("freedb"):
        x["offsets"] = [t["start"] + 150 for t in toc]
    return x


# Fields where a peer is known to print something else than the disc holds, and why it is wrong
# (or, for cdrdao's "Appendable", why it answers another question):
# (sample name prefix, peer, field or fields): reason.
CDRDAO_MSF = ("cdrdao reads READ DISC INFORMATION bytes 21-23 (the last possible lead-out's "
              "start) as minutes, seconds and frames on any medium; on DVD and BD they are a "
              "block address (MMC), so its total and remaining capacity are not the disc's")
XORRISO_OVERWRITE = ("on an overwritable medium xorriso emulates sessions of its own: it takes "
                     "the blocks after the ISO 9660 image (131591 blocks, rounded up to 32: "
                     "131616) as its next writable address and the rest as writable, and the "
                     "disc as appendable; the drive reports the disc complete, its one track "
                     "covering the disc with 0 free blocks (READ DISC and TRACK INFORMATION, as "
                     "dvd+rw-mediainfo prints them), and nothing on the disc records xorriso's "
                     "image boundary")
KNOWN = {
    ("layout-bd", "cdrdao disk-info", ("free_blocks", "total_blocks")): CDRDAO_MSF,
    ("layout-dvd", "cdrdao disk-info", ("free_blocks", "total_blocks")): CDRDAO_MSF,
    ("layout-blank", "cdrdao disk-info", ("free_blocks", "total_blocks")): CDRDAO_MSF,
    ("layout-cdr-3session", "cdrdao disk-info", "appendable"):
        "the disc is appendable: READ DISC INFORMATION says disc status 01b (incomplete), last "
        "session incomplete, and a next writable address in the open track; cdrdao's "
        "\"Appendable\" says whether it can write a disc-at-once session now, which it takes "
        "only after an empty last session, not into an open one",
    ("layout-dvd-rw", "xorriso -toc", ("disc_status", "free_blocks", "next_writable_address")):
        XORRISO_OVERWRITE,
    ("layout-cd-extra", "libdiscid", "freedb"):
        "libdiscid computes its freedb ID over the audio session it keeps for MusicBrainz (2 "
        "tracks, lead-out 15871); the freedb ID is defined over every track of the TOC up to the "
        "disc's lead-out, as cd-discid and freedb's own clients compute it",
    ("layout-cd-extra", "cd-discid", "musicbrainz"):
        "cd-discid --musicbrainz lists the data track of the second session and the last "
        "session's lead-out; MusicBrainz counts an Enhanced CD's audio session only, ending "
        "11400 blocks before the data session (libdiscid does so), so the ID of cd-discid's TOC "
        "is not the disc's",
}


def known(name, peer, field):
    for (prefix, p, f), reason in KNOWN.items():
        if name.startswith(prefix) and p == peer and field in ((f,) if isinstance(f, str) else f):
            return reason
    return None


# The CD-Text items a peer does not print: cdrdao read-toc writes the genre pack as bytes.
CDTEXT_UNPRINTED = {"cdrdao read-toc": ("genre", "genre_code")}


def as_printed(field, peer, ours, theirs):
    """Our value of a field restricted to what the peer prints of it: per DVD/BD track the
    fields dvd+rw-mediainfo printed for that track, the track sizes xorriso printed, CD-Text
    without the items the peer leaves out."""
    if field == "tracks" and isinstance(theirs, dict):
        return {n: {k: t[k] for k in theirs.get(n, t) if k in t} for n, t in ours.items()}
    if field == "track_sizes_by_start" and isinstance(theirs, dict):
        # xorriso gives a track's size beside an ISO 9660 image only where the image is larger.
        return {k: n for k, n in ours.items() if k in theirs}
    if field == "cdtext" and peer in CDTEXT_UNPRINTED:
        return {k: x for k, x in ours.items() if k.split("/")[2] not in CDTEXT_UNPRINTED[peer]}
    return ours


# Fields compared as "every value the peer printed is the disc's": cd-info analyses the file
# system of one data track (the first), not every session's.
SUBSET = {("cd-info", "volume_names")}


def compare(expected, name, peers):
    failed = False
    for peer, got in peers.items():
        if not got:
            print(f"none {name} {peer}: no field printed")
            continue
        for field, value in sorted(got.items()):
            if field == "cdtext_titles":
                want = expected.get("cdtext_titles")
                if want is None:
                    continue
                titles = [want[k] for k in ("en_title", "de_title", "track1_title") if k in want]
                missing = [t for t in titles if t not in value]
                label = f"{name} {peer} {field}"
                if missing:
                    print(f"FAIL {label}: {missing} not among {value[:6]}")
                    failed = True
                else:
                    print(f"ok   {label}: {titles}")
                continue
            if field == "mcn" and "mcn_rejected" in expected:
                label = f"{name} {peer} mcn"
                if value == expected["mcn_rejected"]:
                    print(f"known {label}: {value}: the drive answered an all-zero code with "
                          f"MCVAL set; no EAN/UPC is all zeros, so the disc has no catalog "
                          f"number and the layout report rejects it")
                else:
                    print(f"FAIL {label}: {value}, the drive answered {expected['mcn_rejected']}")
                    failed = True
                continue
            if field not in expected:
                continue
            want = expected[field]
            if (peer, field) in SUBSET and set(value) <= set(want):
                print(f"ok   {name} {peer} {field}: {json.dumps(value)} (of {json.dumps(want)})")
                continue
            if isinstance(value, list) and value and isinstance(value[0], tuple):
                want = [tuple(w) for w in want]
            label = f"{name} {peer} {field}"
            if value == want:
                print(f"ok   {label}: {json.dumps(value)}")
            elif known(name, peer, field):
                print(f"known {label}: {json.dumps(value)}, the disc holds {json.dumps(want)}: "
                      f"{known(name, peer, field)}")
            else:
                print(f"FAIL {label}: {json.dumps(value)}, the disc holds {json.dumps(want)}")
                failed = True
    return failed


def layout_fields(doc):
    """The fields of `orvanta --layout --json` that the peers print, by the names above:
    sessions[].tracks[] (number, start, in_toc, next_writable_address, free.blocks),
    sessions[].volume.volume, mcn.code, disc_ids."""
    v = {}
    sessions = doc.get("sessions") or []
    tracks = [t for s in sessions for t in (s.get("tracks") or [])]
    in_toc = [t for t in tracks if t.get("in_toc") and t.get("start") is not None]
    if not (doc.get("medium") or {}).get("cd", True):
        # A DVD or BD has no table of contents of its own: the one a drive makes up for it (and
        # xorriso's) lists the recorded tracks.
        in_toc = [t for t in tracks if t.get("state") not in ("blank", "reserved", None) and
                  t.get("start") is not None]
    if in_toc:
        v["toc_starts"] = [(t["number"], t["start"]) for t in in_toc]
        controls = [(t["number"], t["control"] & 0x0D) for t in in_toc
                    if t.get("control") is not None]
        if controls:
            v["toc_controls"] = controls
    open_tracks = [t for t in tracks if t.get("next_writable_address") is not None]
    if open_tracks:
        v["next_writable_address"] = open_tracks[-1]["next_writable_address"]
        free = open_tracks[-1].get("free") or {}
        if free.get("blocks") is not None:
            v["free_blocks"] = free["blocks"]
    elif sessions:
        # No open track: no next writable address, and the free blocks of the totals.
        v["next_writable_address"] = None
        free = ((doc.get("totals") or {}).get("free") or {}).get("blocks")
        if free is not None:
            v["free_blocks"] = free
    volumes = {}
    for s in sessions:
        starts = [t["start"] for t in s.get("tracks") or [] if t.get("start") is not None]
        name = (s.get("volume") or {}).get("volume")
        if starts and name:
            volumes[str(min(starts))] = name
    if volumes:
        v["volumes"] = volumes
        v["volume_names"] = sorted(set(volumes.values()))
    # The last session's lead-out (a CD's table of contents; DVD and BD have none of their own).
    lead_outs = [s["lead_out"] for s in sessions if s.get("lead_out") is not None]
    if lead_outs:
        v["lead_out"] = lead_outs[-1]
    written = [s for s in sessions
               if any(t.get("state") not in ("blank", None) for t in s.get("tracks") or [])]
    if sessions:
        v["sessions"] = len(sessions)
        v["sessions_written"] = len(written)
    # The start of the last session in the table of contents (a CD's).
    sessioned = [t for t in in_toc if t.get("session") is not None]
    if sessioned:
        last = max(t["session"] for t in sessioned)
        v["last_session_start"] = min(t["start"] for t in sessioned if t["session"] == last)
    # The blocks a closed track holds that can be read (a TAO track's run-out blocks aside), as
    # READ TRACK INFORMATION gives them.
    sizes = {str(t["number"]): t["readable_blocks"] for t in tracks
             if t.get("state") == "complete" and t.get("readable_blocks") is not None}
    if sizes:
        v["track_sizes"] = sizes
    # Per track of a DVD or BD, what READ TRACK INFORMATION gives (dvd+rw-mediainfo's names);
    # a track without free space (a closed one) has 0 free blocks.
    if not (doc.get("medium") or {}).get("cd", True):
        per_track = {}
        for t in tracks:
            f = {"start": t.get("start"), "size": (t.get("size") or {}).get("blocks"),
                 "free": (t.get("free") or {}).get("blocks", 0),
                 "nwa": t.get("next_writable_address"), "lra": t.get("last_recorded_address")}
            per_track[str(t["number"])] = {k: n for k, n in f.items() if n is not None}
        if per_track:
            v["tracks"] = per_track
    sized = {str(t["start"]): (t.get("size") or {}).get("blocks") for t in in_toc}
    if sized:
        v["track_sizes_by_start"] = {k: n for k, n in sized.items() if n is not None}
    if in_toc:
        v["track_starts"] = [t["start"] for t in in_toc]
    medium = doc.get("medium") or {}
    if medium.get("name"):
        v["medium"] = medium_name(medium["name"])
    if medium.get("disc_status"):
        v["disc_status"] = medium["disc_status"]
        v["appendable"] = medium["disc_status"] in ("empty", "appendable")
    if medium.get("last_session_state"):
        v["last_session_state"] = medium["last_session_state"]
    total = ((doc.get("totals") or {}).get("total") or {}).get("blocks")
    if total is not None:
        v["total_blocks"] = total
    # CD-Text per language block and track (0: the disc), the items that hold text.
    cdtext, languages = {}, {}
    for b in (doc.get("cd_text") or {}).get("blocks") or []:
        language = (b.get("size_information") or {}).get("language")
        if language is not None:
            languages[str(b["block"])] = language
        for kind, per in (b.get("texts") or {}).items():
            for track, text in per.items():
                if text:
                    cdtext[f"{b['block']}/{track}/{kind}"] = text
        if b.get("genre_code") is not None:
            cdtext[f"{b['block']}/0/genre_code"] = b["genre_code"]
    if cdtext:
        v["cdtext"] = cdtext
    if languages:
        v["cdtext_languages"] = languages
    isrc = {str(t["number"]): t["isrc"] for t in tracks if t.get("isrc")}
    if isrc:
        v["isrc"] = isrc
    mcn = (doc.get("mcn") or {}).get("code")
    if mcn:
        v["mcn"] = mcn
    ids = doc.get("disc_ids") or {}
    for key in ("musicbrainz", "freedb"):
        if ids.get(key):
            v[key] = ids[key]
    return v


def shown(value):
    """A value as a line shows it: a long table by its size."""
    if isinstance(value, dict) and len(value) > 8:
        return f"{len(value)} items alike"
    return json.dumps(value)


def difference(ours, theirs, peer):
    if isinstance(ours, dict) and isinstance(theirs, dict):
        keys = sorted(set(ours) | set(theirs))
        diff = [f"{k}: ours {json.dumps(ours.get(k))}, {peer} {json.dumps(theirs.get(k))}"
                for k in keys if ours.get(k) != theirs.get(k)]
        return "; ".join(diff[:10]) + (f"; and {len(diff) - 10} more" if len(diff) > 10 else "")
    return f"ours {json.dumps(ours)}, {peer} {json.dumps(theirs)}"


def main():
    expected_all = json.load(open(sys.argv[1]))
    name, d = sys.argv[2], sys.argv[3]
    e = expected_all[name + ".json"]
    x = expected_fields(e)
    out = lambda peer: read(os.path.join(d, f"{name}.{peer}.out"))
    peers = {
        "wodim -toc": parse_wodim_toc(out("wodim-toc")),
        "cd-info": parse_cd_info(out("cd-info")),
        "cdrdao disk-info": parse_cdrdao(out("cdrdao")),
        "cdrdao read-toc": parse_cdrdao_toc(out("cdrdao-toc")),
        "dvd+rw-mediainfo": parse_mediainfo(out("mediainfo")),
        "xorriso -toc": parse_xorriso(out("xorriso")),
        "cd-discid": parse_cd_discid(out("cd-discid"), out("cd-discid-mb")),
        "libdiscid": parse_libdiscid(out("libdiscid")),
    }
    failed = compare(x, name, peers)
    if len(sys.argv) > 4 and os.path.exists(sys.argv[4]):
        try:
            layout = layout_fields(json.load(open(sys.argv[4])))
        except ValueError:
            layout = {}
        # Ours against every peer that printed the field.
        for field, ours in sorted(layout.items()):
            for peer, got in peers.items():
                if field in got:
                    other = got[field]
                    value = as_printed(field, peer, ours, other)
                    if isinstance(value, list) and value and isinstance(value[0], (list, tuple)):
                        value = [tuple(w) for w in value]
                    if isinstance(other, list) and other and isinstance(other[0], list):
                        other = [tuple(w) for w in other]
                    label = f"{name} orvanta --layout vs {peer} {field}"
                    want = x.get(field)
                    if isinstance(want, list) and want and isinstance(want[0], list):
                        want = [tuple(w) for w in want]
                    if other == value:
                        print(f"ok   {label}: {shown(value)}")
                    elif (peer, field) in SUBSET and set(other) <= set(value):
                        print(f"ok   {label}: {json.dumps(other)} (of ours {json.dumps(value)})")
                    elif known(name, peer, field) and (want is None or value == want):
                        # The peer is known to print something else than the disc holds; ours
                        # must be the disc's value then, where the sample says what that is.
                        print(f"known {label}: ours {json.dumps(value)}, {peer} "
                              f"{json.dumps(other)}: {known(name, peer, field)}")
                    else:
                        print(f"FAIL {label}: {difference(value, other, peer)}")
                        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
