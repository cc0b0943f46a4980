#!/usr/bin/env python3
"""Builds the small emulated drives of the layout report's tests, tests/data/layout/*.json: each
answer is made here from the values in this file, so a test's expectation can be read off it.
Run from the repository's top: tests/data/layout/make-test-discs.py
The realistic discs rebuilt from published peer outputs live in profiles/; these are the cases
the routine must get right, bad answers included.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
INVALID_FIELD = "70 00 05 00 00 00 00 0A 00 00 00 00 24 00 00 00 00 00"
NO_MEDIUM = "70 00 02 00 00 00 00 0A 00 00 00 00 3A 00 00 00 00 00"


def hexs(data):
    return " ".join(f"{b:02X}" for b in data)


def be(value, n):
    return list(value.to_bytes(n, "big"))


def le(value, n):
    return list(value.to_bytes(n, "little"))


def ok(data, delay_ms=0):
    answer = {"status": 1, "data": hexs(data)}
    if delay_ms:
        answer["delay_ms"] = delay_ms
    return answer


def refused(text=INVALID_FIELD):
    return {"status": 4, "sense": text}


def inquiry(vendor, product, revision):
    data = [0x05, 0x80, 0x05, 0x32, 31, 0, 0, 0]
    for text, width in ((vendor, 8), (product, 16), (revision, 4)):
        data += list(text.ljust(width).encode("latin-1"))
    return data


def msf(lba):
    f = lba + 150 if lba >= -150 else lba + 450150
    return [f // 4500, f // 75 % 60, f % 75]


def disc_info(status, last_state, erasable, first_track, sessions, first_last, last_last,
              last_possible_lead_out=0, cd=True):
    d = [0] * 34
    d[0:2] = be(32, 2)
    d[2] = (0x10 if erasable else 0) | last_state << 2 | status
    d[3] = first_track
    d[4] = sessions & 0xFF
    d[5] = first_last & 0xFF
    d[6] = last_last & 0xFF
    d[7] = 0x20
    d[9] = sessions >> 8
    d[10] = first_last >> 8
    d[11] = last_last >> 8
    d[16:20] = [0xFF] * 4
    d[20:24] = ([0] + msf(last_possible_lead_out)) if cd else be(last_possible_lead_out, 4)
    return d


def capacity(last_block):
    return be(last_block, 4) + be(2048, 4)


def configuration(profile):
    return be(4, 4) + [0, 0] + be(profile, 2)


def track_info(track, session, start, size, track_mode=4, data_mode=1, blank=False,
               reserved=False, packet=False, fixed=False, nwa=None, free=0, packet_size=0,
               lra=None, damage=False):
    d = [0] * 48
    d[0:2] = be(46, 2)
    d[2] = track & 0xFF
    d[3] = session & 0xFF
    d[5] = (0x20 if damage else 0) | track_mode
    d[6] = (0x80 if reserved else 0) | (0x40 if blank else 0) | (0x20 if packet else 0) | \
        (0x10 if fixed else 0) | data_mode
    d[7] = (0x02 if lra is not None else 0) | (0x01 if nwa is not None else 0)
    d[8:12] = be(start, 4)
    d[12:16] = be(nwa or 0, 4)
    d[16:20] = be(free, 4)
    d[20:24] = be(packet_size, 4)
    d[24:28] = be(size, 4)
    d[28:32] = be(lra or 0, 4)
    d[32] = track >> 8
    d[33] = session >> 8
    return d


def full_toc(sessions, lie_length=0):
    """sessions: [(number, [(track, control, start)], lead_out)]"""
    body = []
    for number, tracks, lead_out in sessions:
        first, last = tracks[0][0], tracks[-1][0]
        ctl = tracks[0][1]
        body += [number, 0x10 | ctl, 0, 0xA0, 0, 0, 0, 0, first, 0x00, 0]
        body += [number, 0x10 | tracks[-1][1], 0, 0xA1, 0, 0, 0, 0, last, 0, 0]
        body += [number, 0x10 | tracks[-1][1], 0, 0xA2, 0, 0, 0, 0] + msf(lead_out)
        for track, control, start in tracks:
            body += [number, 0x10 | control, 0, track, 0, 0, 0, 0] + msf(start)
    return be(2 + len(body) + lie_length, 2) + [sessions[0][0], sessions[-1][0]] + body


def pma(tracks):
    """tracks: [(track, control, start, end)]"""
    body = []
    for track, control, start, end in tracks:
        body += [0, 0x10 | control, 0, track] + msf(end) + [0] + msf(start)
    return be(2 + len(body), 2) + [0, 0] + body


def crc(data):
    c = 0
    for b in data:
        c ^= b << 8
        for _ in range(8):
            c = ((c << 1) ^ 0x1021 if c & 0x8000 else c << 1) & 0xFFFF
    return c ^ 0xFFFF


def cd_text_packs(block, texts, code=0, language=0x09, first=1, last=1, bad_crc=(), double=False):
    """texts: {type: [disc string, track 1 string, ...]} as bytes; returns packs (lists)."""
    packs = []
    seq = 0
    counts = [0] * 16
    for ptype in sorted(texts):
        payload = []
        owners = []  # per byte: (track, position in its string)
        for track, s in enumerate(texts[ptype]):
            term = b"\0\0" if double else b"\0"
            for i, ch in enumerate(s + term):
                payload.append(ch)
                owners.append((track, i))
        while len(payload) % 12:
            payload.append(0)
            owners.append(owners[-1])
        for k in range(0, len(payload), 12):
            track, pos = owners[k]
            head = [ptype, track, seq, (0x80 if double else 0) | block << 4 | min(pos, 15)]
            packs.append(head + payload[k:k + 12])
            counts[ptype - 0x80] += 1
            seq += 1
    counts[15] = 3
    info = [code, first, last, 0] + counts + [0] * 8 + [0] * 8
    info[20 + block] = seq + 2
    info[28 + block] = language
    for k in range(3):
        packs.append([0x8F, k, seq, block << 4] + info[k * 12:(k + 1) * 12])
        seq += 1
    out = []
    for n, p in enumerate(packs):
        c = crc(p)
        if n in bad_crc:
            c ^= 0x0101
        out.append(p + be(c, 2))
    return out


def cd_text(packs, lie_length=0, cut=0):
    body = sum(packs, [])
    data = be(2 + len(body) + lie_length, 2) + [0, 0] + body
    return data[:len(data) - cut] if cut else data


def sub_channel(fmt, code, valid, track=0):
    d = [0, 0x15] + be(20, 2) + [fmt, 0, track if fmt == 3 else 0, 0, 0x80 if valid else 0]
    d += list(code.encode("latin-1"))
    return (d + [0] * 24)[:24]


def pad_text(s, n):
    return list(s.ljust(n).encode("latin-1"))


def pvd(volume, publisher="", preparer="", application="", created="2024050607080910", zone=4):
    b = [0] * 2048
    b[0] = 1
    b[1:6] = list(b"CD001")
    b[6] = 1
    b[40:72] = pad_text(volume, 32)
    b[318:446] = pad_text(publisher, 128)
    b[446:574] = pad_text(preparer, 128)
    b[574:702] = pad_text(application, 128)
    b[813:829] = list(created.encode())
    b[829] = zone
    return b


def descriptor(type_, ident):
    b = [0] * 2048
    b[0] = type_
    b[1:6] = list(ident)
    b[6] = 1
    return b


def udf_tag(ident, location, body):
    b = [0] * 2048
    b[0:2] = le(ident, 2)
    b[2:4] = le(2, 2)
    b[12:16] = le(location, 4)
    for i, v in enumerate(body):
        b[16 + i] = v
    b[4] = sum(b[0:4] + b[5:16]) & 0xFF
    return b


def dstring(text, n):
    d = [8] + list(text.encode("latin-1"))
    d = d + [0] * (n - 1 - len(d))
    return d + [len(text) + 1]


def recognition(iso=None, udf=False):
    """Blocks 16-31 of a session: the ISO 9660 descriptors, then UDF's recognition sequence."""
    blocks = []
    if iso:
        blocks.append(iso)
        blocks.append(descriptor(255, b"CD001"))
    if udf:
        blocks += [descriptor(0, b"BEA01"), descriptor(0, b"NSR02"), descriptor(0, b"TEA01")]
    while len(blocks) < 16:
        blocks.append([0] * 2048)
    return sum(blocks, [])


def read_key(lba):
    return "28 00 " + hexs(be(lba, 4))


def track_key(track):
    return "52 01 " + hexs(be(track, 4))


def udf_commands(commands, base, name):
    """Anchor at base + 256, main VDS at base + 288: a logical volume descriptor named `name`."""
    vds = base + 288
    commands[read_key(base + 256)] = ok(udf_tag(2, base + 256, le(4 * 2048, 4) + le(vds, 4)))
    lvd_body = [0] * (212 - 16)
    lvd_body[84 - 16:212 - 16] = dstring(name, 128)
    commands[read_key(vds)] = ok(udf_tag(1, vds, []) + udf_tag(6, vds + 1, lvd_body) +
                                 udf_tag(8, vds + 2, []) + [0] * 2048)


def profile(name, description, drive, commands):
    doc = {"description": description,
           "adapters": [{"identifier": "ATAPI", "scsi_id": 7,
                         "targets": {"0": {"description": drive, "commands": commands}}}]}
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(doc, out, indent=1)
        out.write("\n")


def base_commands(profile_number, disc, last_block):
    return {"12": ok(inquiry("TESTDRV", "LAYOUT WRITER", "1.00")), "51": ok(disc),
            "25": ok(capacity(last_block)), "46": ok(configuration(profile_number)),
            "43": refused(), "42": refused(), "28": refused(), "52": refused()}


# --- An open 3-session TAO CD-R: two closed sessions of one data track each, a third session
# with one closed track that only the PMA lists, then the invisible track.
def tao_open():
    c = base_commands(0x09, disc_info(1, 1, False, 1, 3, 3, 4, last_possible_lead_out=359845),
                      40099)
    # Track sizes as READ TRACK INFORMATION reports them, run-out blocks included.
    c[track_key(1)] = ok(track_info(1, 1, 0, 610, track_mode=5, data_mode=1))
    c[track_key(2)] = ok(track_info(2, 2, 12010, 5890, track_mode=5, data_mode=1))
    c[track_key(3)] = ok(track_info(3, 3, 24800, 15300, track_mode=5, data_mode=1))
    c[track_key(4)] = ok(track_info(4, 3, 40250, 319595, track_mode=5, data_mode=1, blank=True,
                                    nwa=40250, free=319595))
    c["43 02 02"] = ok(full_toc([(1, [(1, 5, 0)], 610), (2, [(2, 5, 12010)], 17900)]))
    c["43 00 03"] = ok(pma([(1, 5, 0, 609), (2, 5, 12010, 17899), (3, 5, 24800, 40099)]))
    c[read_key(16)] = ok(recognition(pvd("FIRST_SESSION", "ORVANTA TESTS", "", "MKISOFS")))
    c[read_key(12026)] = ok(recognition(pvd("SECOND_SESSION"), udf=True))
    udf_commands(c, 12010, "Second session")
    c[read_key(24816)] = ok(recognition(pvd("THIRD_SESSION")))
    profile("tao-open-cdr.json",
            "A CD-R written TAO in three sessions, the third left open: its closed track 3 is in "
            "the PMA but in no TOC yet; track 4 is the invisible track. Session 2 carries UDF "
            "beside ISO 9660.",
            "TESTDRV LAYOUT WRITER 1.00, profile 0009h (CD-R).", c)


# --- A closed SAO audio CD-R: three audio tracks with CD-Text in two blocks (English,
# German), ISRCs (track 3's marked valid but all zeros) and an MCN.
def audio_cd_text():
    starts = [0, 15000, 30000]
    lead_out = 45000
    c = base_commands(0x09, disc_info(2, 3, False, 1, 1, 1, 3), lead_out - 1)
    for i, s in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else lead_out
        c[track_key(i + 1)] = ok(track_info(i + 1, 1, s, end - s, track_mode=0, data_mode=15))
    c["43 02 02"] = ok(full_toc([(1, [(1, 0, 0), (2, 0, 15000), (3, 0, 30000)], 45000)]))
    english = cd_text_packs(0, {0x80: [b"Layout Songs", b"First", b"Second", b"Third"],
                                0x81: [b"The Testers", b"The Testers", b"\t", b"Guest"]},
                            first=1, last=3)
    german = cd_text_packs(1, {0x80: [b"Lieder", b"Erstes", b"Zweites", b"Drittes \xe4"]},
                           language=0x08, first=1, last=3)
    c["43 00 05"] = ok(cd_text(english + german))
    c["42 00 40 02"] = ok(sub_channel(2, "4006381333931", True))
    c["42 00 40 03 00 00 01"] = ok(sub_channel(3, "DEA123400001", True, 1))
    c["42 00 40 03 00 00 02"] = ok(sub_channel(3, "DEA123400002", False, 2))
    c["42 00 40 03 00 00 03"] = ok(sub_channel(3, "000000000000", True, 3))
    profile("audio-cd-text.json",
            "A closed SAO audio CD-R of three tracks with CD-Text in English and German, an MCN "
            "and ISRCs: track 2's without its validity bit, track 3's valid but all zeros.",
            "TESTDRV LAYOUT WRITER 1.00, profile 0009h (CD-R).", c)


# --- The 22-track audio CD of libdiscid's test (docs/peer-outputs/disc-ids-libdiscid-vector.txt),
# served as a pressed CD: its disc IDs must be the published ones.
def libdiscid_vector():
    offsets = [150, 9700, 25887, 39297, 53795, 63735, 77517, 94877, 107270, 123552, 135522,
               148422, 161197, 174790, 192022, 205545, 218010, 228700, 239590, 255470, 266932,
               288750]
    lead_out = 303602 - 150
    starts = [o - 150 for o in offsets]
    c = base_commands(0x08, disc_info(2, 3, False, 1, 1, 1, 22), lead_out - 1)
    for i, s in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else lead_out
        c[track_key(i + 1)] = ok(track_info(i + 1, 1, s, end - s, track_mode=0, data_mode=15))
    c["43 02 02"] = ok(full_toc([(1, [(i + 1, 0, s) for i, s in enumerate(starts)], lead_out)]))
    profile("libdiscid-22-tracks.json",
            "The 22-track audio CD of libdiscid's test_put.c as a pressed CD-ROM: no CD-Text, "
            "no ISRC, no MCN (READ SUB-CHANNEL refused).",
            "TESTDRV LAYOUT WRITER 1.00, profile 0008h (CD-ROM).", c)


# --- An Enhanced CD: two audio tracks in session 1, a data track in session 2.
def enhanced_cd():
    c = base_commands(0x08, disc_info(2, 3, False, 1, 2, 3, 3), 60000 + 9999)
    c[track_key(1)] = ok(track_info(1, 1, 0, 20000, track_mode=0, data_mode=15))
    c[track_key(2)] = ok(track_info(2, 1, 20000, 18600, track_mode=0, data_mode=15))
    c[track_key(3)] = ok(track_info(3, 2, 50000, 20000, track_mode=4, data_mode=2))
    c["43 02 02"] = ok(full_toc([(1, [(1, 0, 0), (2, 0, 20000)], 38600),
                                 (2, [(3, 4, 50000)], 70000)]))
    c[read_key(50016)] = ok(recognition(pvd("ENHANCED", "", "", "")))
    profile("enhanced-cd.json",
            "An Enhanced CD: audio tracks 1-2 in session 1 (lead-out 38600), data track 3 in "
            "session 2 from 50000 (11400 blocks later).",
            "TESTDRV LAYOUT WRITER 1.00, profile 0008h (CD-ROM).", c)


# --- A DVD+R with two closed sessions and the invisible track.
def dvd_plus_r():
    c = base_commands(0x1B, disc_info(1, 1, False, 1, 3, 3, 3, 2295104, cd=False), 99999)
    c[track_key(1)] = ok(track_info(1, 1, 0, 50000, track_mode=7, data_mode=1))
    c[track_key(2)] = ok(track_info(2, 2, 50000, 50000, track_mode=7, data_mode=1))
    c[track_key(3)] = ok(track_info(3, 3, 100000, 2195104, track_mode=7, data_mode=1, blank=True,
                                    nwa=100000, free=2195104))
    c[read_key(16)] = ok(recognition(pvd("DVD_ONE", created="0000000000000000", zone=0)))
    c[read_key(50016)] = ok(recognition(pvd("DVD_TWO")))
    profile("dvd+r-two-sessions.json",
            "A DVD+R with two closed sessions of 50000 blocks each and the invisible track from "
            "100000 (2195104 blocks free).",
            "TESTDRV LAYOUT WRITER 1.00, profile 001Bh (DVD+R).", c)


# --- Bad answers: a full TOC whose length announces more than came, track 2 listed twice, a
# lead-out before track 3's start; CD-Text with a bad CRC and a size pack that disagrees; a
# block 16 that is no primary volume descriptor; an ISRC with illegal characters. READ TRACK
# INFORMATION is refused, so only the TOC speaks of the tracks.
def bad_answers():
    c = base_commands(0x08, disc_info(2, 3, False, 1, 1, 1, 4), 44999)
    toc = full_toc([(1, [(1, 0, 0), (2, 0, 15000), (2, 0, 16000), (3, 4, 30000)], 20000)],
                   lie_length=22)
    c["43 02 02"] = ok(toc)
    packs = cd_text_packs(0, {0x80: [b"Bad answers", b"One", b"Two is long enough"]}, first=1,
                          last=2)
    packs[-3][4 + 4 + 0] = 9  # the size pack counts 9 title packs
    packs[-3][16:18] = be(crc(packs[-3][:16]), 2)
    packs[1][17] ^= 0x5A  # the second title pack's CRC is wrong
    c["43 00 05"] = ok(cd_text(packs))
    c["42 00 40 02"] = ok(sub_channel(2, "0000000000000", True))
    c["42 00 40 03 00 00 01"] = ok(sub_channel(3, "US-AB1-23-456", True, 1))
    c["42 00 40 03 00 00 02"] = ok(sub_channel(3, "usab12345678", True, 2))
    c[read_key(30016)] = ok(recognition(descriptor(2, b"CD001")))
    profile("bad-answers.json",
            "A pressed CD whose answers lie: READ TRACK INFORMATION refused; the full TOC "
            "announces two more descriptors than it sends, lists track 2 twice and puts the "
            "lead-out (20000) before track 3 (30000); CD-Text pack 1 has a wrong CRC and the "
            "size information counts 9 title packs; block 16 of the data track is a "
            "supplementary descriptor; both ISRCs and the MCN are refused.",
            "TESTDRV LAYOUT WRITER 1.00, profile 0008h (CD-ROM).", c)


# --- A blank CD-R whose drive refuses READ TRACK INFORMATION: all of it is free up to its last
# possible lead-out (79:59:71); READ CAPACITY's 0 says nothing of its size; no TOC is asked for.
def blank_cdr():
    c = base_commands(0x09, disc_info(0, 0, False, 1, 1, 1, 1, last_possible_lead_out=359846), 0)
    profile("blank-cdr.json",
            "A blank CD-R (last possible lead-out 79:59:71, LBA 359846) in a drive that refuses "
            "READ TRACK INFORMATION.",
            "TESTDRV LAYOUT WRITER 1.00, profile 0009h (CD-R).", c)


# --- No disc.
def no_disc():
    c = {"12": ok(inquiry("TESTDRV", "LAYOUT WRITER", "1.00")), "51": refused(NO_MEDIUM),
         "25": refused(NO_MEDIUM), "46": ok(configuration(0))}
    profile("no-disc.json", "A drive without a disc.", "TESTDRV LAYOUT WRITER 1.00.", c)


tao_open()
audio_cd_text()
libdiscid_vector()
enhanced_cd()
dvd_plus_r()
bad_answers()
blank_cdr()
no_disc()
