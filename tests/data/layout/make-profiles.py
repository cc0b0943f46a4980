#!/usr/bin/env python3
"""Builds the layout sample discs, profiles/layout-*.json, from the published peer outputs in
docs/peer-outputs/. Every answer is made here from the values a peer printed, or from values
filled in where no output shows them; each profile's descriptions name the source and say which
is which. Run from the repository's top: tests/data/layout/make-profiles.py

It also writes tests/data/layout/expected.json: per sample, the values the answers encode, as the
peers print them (sessions, tracks, next writable address, free blocks, MCN, ISRCs, CD-Text,
volume names, disc IDs). The VM test compares every peer's output with it.

The answers are keyed by CDB prefix (profiles/README.md) so that one file serves the emulated bus
and orvanta-vdrive: READ TOC by format, in LBA ("43 00 0F") and MSF ("43 02 0F"); READ TRACK
INFORMATION by track number ("52 01 00 00 00 NN", FFh the invisible track); READ SUB-CHANNEL by
format and track ("42 00 40 02", "42 00 40 03 00 00 NN"); READ(10) by block ("28 00 LL LL LL LL",
one 2048-byte block each; orvanta-vdrive reads every other block as zeros).
"""
import base64
import hashlib
import json
import os

ILLEGAL_OPCODE = "70 00 05 00 00 00 00 0A 00 00 00 00 20 00 00 00 00 00"
INVALID_FIELD = "70 00 05 00 00 00 00 0A 00 00 00 00 24 00 00 00 00 00"

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))


def hexs(data):
    return " ".join(f"{b:02X}" for b in data)


def be(value, n):
    return list(value.to_bytes(n, "big"))


def msf(lba):
    """Minute, second and frame of block `lba` (150 blocks before block 0). An address past
    255:59:74 (DVD and BD media) reads as that: MSF cannot say it."""
    f = min(lba + 150, (255 * 60 + 59) * 75 + 74)
    return [f // 4500, f // 75 % 60, f % 75]


def ok(data):
    return {"status": 1, "data": hexs(data)}


def refused(sense=INVALID_FIELD):
    return {"status": 4, "sense": sense}


def inquiry(vendor, product, revision):
    data = [0x05, 0x80, 0x05, 0x32, 31, 0, 0, 0]
    for text, width in ((vendor, 8), (product, 16), (revision, 4)):
        data += list(text.ljust(width).encode("latin-1"))
    return data


def configuration(profile):
    # The feature header alone: data length 4, current profile in bytes 6-7.
    return [0, 0, 0, 4, 0, 0] + be(profile, 2)


def read_capacity(last_block):
    return be(last_block, 4) + be(2048, 4)


def disc_information(*, erasable=False, status, last_state, sessions, first_in_last,
                     last_in_last, disc_type=0, lead_in=None, lead_out=None, cd=True):
    """READ DISC INFORMATION, 34 bytes. `lead_in`/`lead_out`: block addresses; on CD media
    written as MSF (00 MM SS FF), on others as a block address; None = FF FF FF FF."""
    d = [0] * 34
    be_len = be(32, 2)
    d[0:2] = be_len
    d[2] = (0x10 if erasable else 0) | last_state << 2 | status
    d[3] = 1
    d[4] = sessions & 0xFF
    d[5] = first_in_last & 0xFF
    d[6] = last_in_last & 0xFF
    d[7] = 0x20  # URU: unrestricted use
    d[8] = disc_type
    d[9] = sessions >> 8
    d[10] = first_in_last >> 8
    d[11] = last_in_last >> 8

    def address(lba):
        if lba is None:
            return [0xFF] * 4
        return [0] + msf(lba) if cd else be(lba, 4)
    d[16:20] = address(lead_in)
    d[20:24] = address(lead_out)
    return d


def track_information(*, track, session, track_mode, rt=False, blank=False, packet=False,
                      fp=False, data_mode=1, damage=False, copy=False, start, nwa=None,
                      free=0, packet_size=0, size, lra=None):
    t = [0] * 48
    t[0:2] = be(46, 2)
    t[2] = track & 0xFF
    t[3] = session & 0xFF
    t[5] = (0x20 if damage else 0) | (0x10 if copy else 0) | track_mode
    t[6] = (0x80 if rt else 0) | (0x40 if blank else 0) | (0x20 if packet else 0) | \
        (0x10 if fp else 0) | data_mode
    t[7] = (0x02 if lra is not None else 0) | (0x01 if nwa is not None else 0)
    t[8:12] = be(start, 4)
    t[12:16] = be(nwa or 0, 4)
    t[16:20] = be(free, 4)
    t[20:24] = be(packet_size, 4)
    t[24:28] = be(size, 4)
    t[28:32] = be(lra or 0, 4)
    t[32] = track >> 8
    t[33] = session >> 8
    return t


# --- READ TOC ---------------------------------------------------------------------------------
# A TOC is a list of sessions; a session a dict: tracks [(number, start, control)], lead_out,
# disc_type (A0's PSEC), and b0 (the next program area and the last possible lead-out, on an
# appendable disc) and c0 (the ATIP lead-in start, session 1 of a CD-R).

def toc_format0(sessions, use_msf, adr_control=None):
    """Every track of the complete sessions and the lead-out of the last one."""
    descriptors, numbers = [], []
    for s in sessions:
        for number, start, control in s["tracks"]:
            numbers.append(number)
            descriptors.append((number, start, adr_control or (0x10 | control)))
    last = sessions[-1]
    lead_control = adr_control or (0x10 | last["tracks"][-1][2])
    descriptors.append((0xAA, last["lead_out"], lead_control))
    data = [min(numbers), max(numbers)]
    for number, start, ac in descriptors:
        address = [0] + msf(start) if use_msf else be(start, 4)
        data += [0, ac, number, 0] + address
    return be(len(data), 2) + data


def toc_format1(sessions, use_msf, adr_control=None):
    last = sessions[-1]
    number, start, control = last["tracks"][0]
    address = [0] + msf(start) if use_msf else be(start, 4)
    data = [1, len(sessions), 0, adr_control or (0x10 | control), number, 0] + address
    return be(len(data), 2) + data


def full_toc(sessions):
    data = [1, len(sessions)]

    def descriptor(session, control, point, m=0, s=0, f=0, zero=0, pm=0, ps=0, pf=0, adr=1):
        return [session, adr << 4 | control, 0, point, m, s, f, zero, pm, ps, pf]
    for i, s in enumerate(sessions, 1):
        first, last = s["tracks"][0], s["tracks"][-1]
        data += descriptor(i, first[2], 0xA0, pm=first[0], ps=s["disc_type"])
        data += descriptor(i, last[2], 0xA1, pm=last[0])
        data += descriptor(i, last[2], 0xA2, *[0, 0, 0], 0, *msf(s["lead_out"]))
        for number, start, control in s["tracks"]:
            data += descriptor(i, control, number, 0, 0, 0, 0, *msf(start))
        if "b0" in s:
            nxt, outer = s["b0"]
            pointers = 2 if "c0" in s else 1
            data += descriptor(i, 0, 0xB0, *msf(nxt), pointers, *msf(outer), adr=5)
        if "c0" in s:
            power, lead_in = s["c0"]
            # C0: Min the ATIP's writing power byte, PMIN..PFRAME the ATIP lead-in start.
            data += descriptor(i, 0, 0xC0, power, 0, 0, 0, *lead_in, adr=5)
    return be(len(data), 2) + data


def pma(entries):
    """READ TOC format 3: one descriptor a track written, (number, start, stop, control), the
    times in binary as the full TOC has them; the stop time is the track's last block."""
    data = [0, 0]
    for number, start, stop, control in entries:
        data += [0, 0x10 | control, 0, number, *msf(stop), 0, *msf(start)]
    return be(len(data), 2) + data


def toc_answers(sessions, adr_control=None, full=True):
    c = {}
    for key, use_msf in (("43 00", False), ("43 02", True)):
        c[key + " 00"] = ok(toc_format0(sessions, use_msf, adr_control))
        c[key + " 01"] = ok(toc_format1(sessions, use_msf, adr_control))
        if full:
            c[key + " 02"] = ok(full_toc(sessions))
    return c


# --- CD-Text ----------------------------------------------------------------------------------

def crc16_ccitt(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = (crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


LANGUAGES = {0x09: "English", 0x08: "German"}


def cdtext_block_packs(b, block, first_track):
    """The text packs of block `b`, without their sequence numbers and CRCs: (type, track,
    position, payload)."""
    packs = []
    for pack_type in sorted(block["texts"]):
        texts = block["texts"][pack_type]
        if pack_type == 0x87:
            code, text = texts
            stream = [(0, be(code, 2) + list(text.encode("latin-1")) + [0])]
        else:
            stream = [(i + (first_track - 1 if i else 0), list(t.encode("latin-1")) + [0])
                      for i, t in enumerate(texts)]
        # The strings, one after the other, cut into 12-byte payloads; each pack names the track
        # of its first character and how many characters of that string came before it.
        flat = [(track, position, ch) for track, chars in stream
                for position, ch in enumerate(chars)]
        for at in range(0, len(flat), 12):
            chunk = flat[at:at + 12]
            track, position, _ = chunk[0]
            packs.append((pack_type, track, position,
                          [ch for _, _, ch in chunk] + [0] * (12 - len(chunk))))
    return packs


def cdtext_packs(blocks, first_track, last_track):
    """Every block's packs, sequence numbers counted from 0 in each block, with their CRCs
    (CRC-16/CCITT of bytes 0-15, inverted). A block: language code, character code (00h ISO
    8859-1), and texts {pack type: [disc text, track 1 text, ...]}; "\t" stands for "the same
    as the previous track". Genre (87h) is (code, text), for the disc alone. Each block ends
    with its three size information packs (8Fh)."""
    text_packs = [cdtext_block_packs(b, block, first_track) for b, block in enumerate(blocks)]
    last_sequences = [len(p) + 2 for p in text_packs] + [0] * (8 - len(blocks))
    languages = [block["language"] for block in blocks] + [0] * (8 - len(blocks))
    packs = []
    for b, block in enumerate(blocks):
        counts = [0] * 16
        for pack_type, _, _, _ in text_packs[b]:
            counts[pack_type - 0x80] += 1
        counts[0x0F] = 3
        size = [block["charset"], first_track, last_track, 0] + counts + last_sequences + \
            languages
        block_packs = text_packs[b] + [(0x8F, i, 0, size[12 * i:12 * i + 12]) for i in range(3)]
        for sequence, (pack_type, track, position, payload) in enumerate(block_packs):
            pack = [pack_type, track, sequence, b << 4 | min(position, 15)] + payload
            packs.append(pack + be(crc16_ccitt(pack) ^ 0xFFFF, 2))
    return packs


def cdtext_answer(packs):
    data = [0, 0] + sum(packs, [])
    return be(len(data), 2) + data


# --- READ SUB-CHANNEL -------------------------------------------------------------------------

def mcn_answer(mcn, valid=True):
    d = [0, 0x15, 0, 20, 0x02, 0, 0, 0, 0x80 if valid else 0] + list(mcn.encode("ascii")) + [0, 0]
    return d


def isrc_answer(track, isrc, control=0, valid=True):
    return [0, 0x15, 0, 20, 0x03, 0x10 | control, track, 0, 0x80 if valid else 0] + \
        list(isrc.encode("ascii")) + [0, 0, 0]


# --- volume structures ------------------------------------------------------------------------

def both16(v):
    return list(v.to_bytes(2, "little")) + be(v, 2)


def both32(v):
    return list(v.to_bytes(4, "little")) + be(v, 4)


def field(text, width):
    return list(text.ljust(width).encode("ascii"))


def iso_date(text):
    """"YYYYMMDDHHMMSScc" and the offset from GMT in 15-minute steps."""
    return list(text.encode("ascii")) + [0]


def pvd(*, volume, space, publisher="", preparer="", application="", created,
        system="LINUX", volume_set=""):
    """An ISO 9660 primary volume descriptor; `created`: "YYYYMMDDHHMMSScc" (GMT)."""
    d = [0] * 2048
    d[0:7] = [1] + list(b"CD001") + [1]
    d[8:40] = field(system, 32)
    d[40:72] = field(volume, 32)
    d[80:88] = both32(space)
    d[120:124] = both16(1)
    d[124:128] = both16(1)
    d[128:132] = both16(2048)
    d[132:140] = both32(10)
    d[140:144] = list((21).to_bytes(4, "little"))  # type L path table
    d[148:152] = be(22, 4)  # type M path table
    when = [int(created[0:4]) - 1900, int(created[4:6]), int(created[6:8]), int(created[8:10]),
            int(created[10:12]), int(created[12:14]), 0]
    d[156:190] = [34, 0] + both32(23) + both32(2048) + when + [0x02, 0, 0] + both16(1) + [1, 0]
    d[190:318] = field(volume_set, 128)
    d[318:446] = field(publisher, 128)
    d[446:574] = field(preparer, 128)
    d[574:702] = field(application, 128)
    d[702:813] = field("", 111)
    d[813:830] = iso_date(created)
    d[830:847] = iso_date(created)
    d[847:864] = iso_date("0000000000000000")
    d[864:881] = iso_date("0000000000000000")
    d[881] = 1
    return d


def vd_terminator():
    return [255] + list(b"CD001") + [1] + [0] * 2041


def vrs(identifier):
    return [0] + list(identifier) + [1] + [0] * 2041


def crc_itu(data):
    return crc16_ccitt(data)


def udf_tag(identifier, location, body):
    """A UDF descriptor tag (ECMA-167 7.2) for `body` (the bytes after the 16-byte tag)."""
    crc = crc_itu(body)
    tag = be(identifier, 2)[::-1] + [3, 0, 0, 0] + [1, 0] + \
        list(crc.to_bytes(2, "little")) + list(len(body).to_bytes(2, "little")) + \
        list(location.to_bytes(4, "little"))
    tag[4] = sum(tag[0:4] + tag[5:16]) & 0xFF
    return tag + body


def dstring(text, width):
    raw = [8] + list(text.encode("latin-1"))
    return raw + [0] * (width - 1 - len(raw)) + [len(raw)]


def udf_anchor(location, vds_start, vds_blocks):
    body = list((vds_blocks * 2048).to_bytes(4, "little")) + \
        list(vds_start.to_bytes(4, "little")) + \
        list((vds_blocks * 2048).to_bytes(4, "little")) + \
        list(vds_start.to_bytes(4, "little")) + [0] * 480
    d = udf_tag(2, location, body)
    return d + [0] * (2048 - len(d))


def udf_lvd(location, identifier):
    body = [0] * (440 - 16)
    body[0:4] = list((1).to_bytes(4, "little"))  # volume descriptor sequence number
    body[4:68] = [0] + list(b"OSTA Compressed Unicode") + [0] * (63 - 23)  # CS0
    body[68:196] = dstring(identifier, 128)  # byte 84 of the descriptor
    body[196:200] = list((2048).to_bytes(4, "little"))  # logical block size
    body[200:232] = [0] + list(b"*OSTA UDF Compliant") + [0] * 12
    d = udf_tag(6, location, body)
    return d + [0] * (2048 - len(d))


def udf_terminator(location):
    d = udf_tag(8, location, [0] * 496)
    return d + [0] * (2048 - len(d))


def read10_key(block):
    return "28 00 " + hexs(be(block, 4))


def volume_blocks(start, *, iso=None, udf=None):
    """READ(10) answers of one data session starting at `start`: the PVD at +16, its terminator,
    and with UDF the volume recognition sequence, the anchor at +256 and a two-block volume
    descriptor sequence (logical volume descriptor, terminator) at +257."""
    c = {}
    at = start + 16
    if iso:
        c[read10_key(at)] = ok(pvd(**iso))
        c[read10_key(at + 1)] = ok(vd_terminator())
        at += 2
    if udf:
        c[read10_key(at)] = ok(vrs(b"BEA01"))
        c[read10_key(at + 1)] = ok(vrs(b"NSR02"))
        c[read10_key(at + 2)] = ok(vrs(b"TEA01"))
        c[read10_key(start + 256)] = ok(udf_anchor(start + 256, start + 257, 2))
        c[read10_key(start + 257)] = ok(udf_lvd(start + 257, udf))
        c[read10_key(start + 258)] = ok(udf_terminator(start + 258))
    return c


# --- disc IDs ---------------------------------------------------------------------------------

def freedb_id(starts, lead_out):
    def digits(n):
        return sum(int(c) for c in str(n))
    n = sum(digits((s + 150) // 75) for s in starts)
    length = (lead_out + 150) // 75 - (starts[0] + 150) // 75
    return f"{(n % 0xFF) << 24 | length << 8 | len(starts):08x}"


def musicbrainz_id(first, last, starts, lead_out):
    text = f"{first:02X}{last:02X}{lead_out + 150:08X}"
    offsets = [s + 150 for s in starts] + [0] * (99 - len(starts))
    text += "".join(f"{o:08X}" for o in offsets)
    digest = base64.b64encode(hashlib.sha1(text.encode("ascii")).digest()).decode("ascii")
    return digest.replace("+", ".").replace("/", "_").replace("=", "-")


# --- writing ----------------------------------------------------------------------------------

def write_parameters():
    """MODE SENSE(10) of page 05h, the write parameters, current, changeable, default and saved,
    with and without block descriptors (DBD), and MODE SELECT accepted: wodim reads and selects
    them before it reads even the TOC. Track at once, mode 1 data, a pause of 150 blocks; write
    type, track mode, data block type and session format changeable."""
    current = [0x05, 0x32, 0x01, 0x04, 0x08] + [0] * 10 + [0x96] + [0] * 36
    mask = [0x05, 0x32, 0x1F, 0xFF, 0x0F, 0, 0, 0, 0xFF] + [0] * 43
    c = {"55": {"status": 1}}
    for dbd in (0x00, 0x08):
        for pc, page in ((0x00, current), (0x40, mask), (0x80, current), (0xC0, current)):
            c[f"5A {dbd:02X} {pc | 0x05:02X}"] = ok([0, 6 + len(page), 0, 0, 0, 0, 0, 0] + page)
    return c


def write_profile(name, bus_description, target_description, commands):
    # Every recorder here accepts SET CD SPEED and SEND OPC INFORMATION, and has the write
    # parameters page (wodim sets them and the speed before it reads anything).
    commands = {"BB": {"status": 1}, "54": {"status": 1}, **write_parameters(), **commands}
    doc = {"description": bus_description,
           "adapters": [{"identifier": "ATAPI", "scsi_id": 7,
                         "targets": {"0": {"description": target_description,
                                           "commands": commands}}}]}
    with open(os.path.join(TOP, "profiles", name), "w") as out:
        json.dump(doc, out, indent=2)
        out.write("\n")


EXPECTED = {}


def cd_atip(lead_in, lead_out, power=0xD0):
    """A CD-R's ATIP (28 bytes): writing power byte, lead-in start and last possible lead-out
    start in minutes, seconds and frames (unit 1, disc type 0: CD-R, no A1-A3)."""
    return [0, 0x1A, 0, 0, power, 0, 0x80, 0] + list(lead_in) + [0] + msf(lead_out) + \
        [0] * 13


def sub_channel_answers(mcn, isrcs, valid=True):
    c = {"42 00 40 02": ok(mcn_answer(mcn, valid))}
    for track, (isrc, control) in isrcs.items():
        c["42 00 40 03 00 00 " + f"{track:02X}"] = ok(isrc_answer(track, isrc, control, valid))
    return c


def track_keys(infos):
    return {"52 01 00 00 " + hexs(be(number, 2)): ok(info) for number, info in infos.items()}


# === a 3-session TAO CD-R, left open, with a PMA entry =========================================
# docs/peer-outputs/disc-cdr-3session-tao-open.txt (cd_sessions): sessions at 0 (608 blocks) and
# 12010 (5888 blocks), the third open at 24800, last possible lead-out 359845.
S1, S1_SIZE, S2, S2_SIZE, S3 = 0, 608, 12010, 5888, 24800
S1_OUT, S2_OUT = S1 + S1_SIZE + 2, S2 + S2_SIZE + 2  # the TOC's lead-outs: 2 run-out blocks on
LAST_LEAD_OUT = 359845
T3_SIZE = 1200
T3_END = S3 + T3_SIZE + 2 - 1         # track 3's last block, its 2 run-out blocks included
T4 = T3_END + 1 + 1 + 4               # after the link block and 4 run-in blocks
T4_FREE = LAST_LEAD_OUT - T4
LEAD_IN_ATIP = (97, 24, 1)
sessions = [
    {"tracks": [(1, S1, 4)], "lead_out": S1_OUT, "disc_type": 0,
     "b0": (S2, LAST_LEAD_OUT), "c0": (0xD0, LEAD_IN_ATIP)},
    {"tracks": [(2, S2, 4)], "lead_out": S2_OUT, "disc_type": 0, "b0": (S3, LAST_LEAD_OUT)},
]
cdr = {
    "12": ok(inquiry("PLEXTOR", "CD-R   PX-W4824A", "1.07")),
    "46": ok(configuration(0x0009)),
    "25": ok(read_capacity(S2_OUT - 1)),
    "51": ok(disc_information(status=1, last_state=1, sessions=3, first_in_last=3,
                              last_in_last=4, lead_in=S2_OUT + 2250, lead_out=LAST_LEAD_OUT)),
    "43": ok(cd_atip(LEAD_IN_ATIP, LAST_LEAD_OUT)),
}
cdr.update(toc_answers(sessions))
cdr["42 00 40 02"] = ok(mcn_answer("0" * 13, valid=False))  # no catalog number recorded
PMA = [(1, S1, S1_OUT - 1, 4), (2, S2, S2_OUT - 1, 4), (3, S3, T3_END, 4)]
for key in ("43 00 03", "43 02 03"):
    cdr[key] = ok(pma(PMA))
tracks = {
    1: track_information(track=1, session=1, track_mode=4, start=S1, size=S1_SIZE),
    2: track_information(track=2, session=2, track_mode=4, start=S2, size=S2_SIZE),
    3: track_information(track=3, session=3, track_mode=4, start=S3, size=T3_SIZE),
    4: track_information(track=4, session=3, track_mode=4, blank=True, start=T4, nwa=T4,
                         free=T4_FREE, size=T4_FREE),
}
tracks[0xFF] = tracks[4]
cdr.update(track_keys(tracks))
# The 2 run-out blocks after each TAO track cannot be read (MEDIUM ERROR, L-EC UNCORRECTABLE
# ERROR, 3/11/05: filled in).
RUN_OUT = "70 00 03 00 00 00 00 0A 00 00 00 00 11 05 00 00 00 00"
for block in (S1_OUT - 2, S1_OUT - 1, S2_OUT - 2, S2_OUT - 1):
    cdr[read10_key(block)] = refused(RUN_OUT)
cdr.update(volume_blocks(S1, iso=dict(volume="BACKUP_2021_01", space=S1_OUT - 2,
                                      application="MKISOFS ISO9660/HFS/UDF FILESYSTEM BUILDER",
                                      created="2021022310150000")))
cdr.update(volume_blocks(S2, iso=dict(volume="BACKUP_2021_02", space=S2_OUT - 2,
                                      application="MKISOFS ISO9660/HFS/UDF FILESYSTEM BUILDER",
                                      created="2021022311300000")))
write_profile(
    "layout-cdr-3session-tao-open.json",
    "A CD-R written track at once in three sessions and left open, in a PLEXTOR recorder on "
    "adapter 0, target 0: two closed sessions, and a third whose first track is written but in "
    "no TOC yet (the PMA lists it). Session starts, sizes, the last possible lead-out and the "
    "disc state are those that cd_sessions (UDFclient 0.8.11) printed for a real CD-R in "
    "storaged-project/udisks#836 (docs/peer-outputs/disc-cdr-3session-tao-open.txt); that disc "
    "had its third session empty: track 3 and the PMA are filled in, as are the drive, the ATIP, "
    "the track modes and the volume names.",
    f"PLEXTOR CD-R PX-W4824A 1.07 (filled in). GET CONFIGURATION: profile 0009h (CD-R). "
    f"READ DISC INFORMATION: appendable, last session incomplete, 3 sessions, tracks 3 to 4 in "
    f"the last, last session lead-in {S2_OUT + 2250} (MSF), last possible lead-out {LAST_LEAD_OUT} "
    f"(79:59:70, from the source). READ TRACK INFORMATION (by number, FFh the invisible track): "
    f"1 at {S1} size {S1_SIZE}, 2 at {S2} size {S2_SIZE} (from the source: the sizes the drive "
    f"gave without the 2 run-out blocks of a TAO track), 3 at {S3} size {T3_SIZE} (filled in), 4 "
    f"blank at {T4} = NWA, {T4_FREE} free (after track 3's 2 run-out, 1 link and 4 run-in "
    f"blocks). READ TOC: tracks 1 and 2 (data, CONTROL 4, mode 1: filled in), the lead-out of "
    f"session 2 at {S2_OUT}; the lead-outs {S1_OUT} and {S2_OUT} lie 2 blocks after the "
    f"readable data, and the next sessions start 11400 and 6900 blocks after them "
    f"({S2} - {S1_OUT}, {S3} - {S2_OUT}), as the source's gaps of 11402 and 6902 say. Full TOC "
    f"(format 2): A0/A1/A2 per session, B0 (next program area, last possible lead-out) in both, "
    f"C0 (ATIP lead-in 97:24:01) in session 1. READ SUB-CHANNEL: no MCN (MCVAL clear). PMA (format 3; times in binary as in the full "
    f"TOC, start in PMIN..PFRAME, last block in MIN..FRAME): tracks 1, 2 and 3, track 3 "
    f"{S3}-{T3_END} in no TOC. READ CAPACITY: {S2_OUT - 1}, the lead-out's block before it, 2 "
    f"beyond what can be read. ATIP: Taiyo Yuden lead-in 97:24:01 (filled in). READ(10) 16-17 "
    f"and {S2 + 16}-{S2 + 17}: ISO 9660 PVDs \"BACKUP_2021_01\" and \"BACKUP_2021_02\" (filled "
    f"in; the source's disc carried UDF) and their terminators; the run-out blocks "
    f"{S1_OUT - 2}-{S1_OUT - 1} and {S2_OUT - 2}-{S2_OUT - 1} fail with MEDIUM ERROR, L-EC "
    f"UNCORRECTABLE ERROR (3/11/05, filled in); every other block reads as zeros on "
    f"orvanta-vdrive.",
    cdr)
EXPECTED["layout-cdr-3session-tao-open.json"] = {
    "medium": "CD-R", "sessions": 3, "disc_status": "appendable", "last_session": "incomplete",
    "toc_tracks": [{"number": 1, "session": 1, "start": S1, "control": 4},
                   {"number": 2, "session": 2, "start": S2, "control": 4}],
    "lead_out": S2_OUT, "session_lead_outs": [S1_OUT, S2_OUT],
    "last_session_start": S2, "next_writable_address": T4, "free_blocks": T4_FREE,
    "mcn": None, "pma_tracks": [3], "volumes": {str(S1): "BACKUP_2021_01", str(S2): "BACKUP_2021_02"},
}


# === an SAO audio CD-R with CD-Text in two languages, ISRCs and an MCN ==========================
# The TOC of libdiscid's test vector (docs/peer-outputs/disc-ids-libdiscid-vector.txt): 22 audio
# tracks, offsets (LBA + 150) and lead-out 303602, MusicBrainz ID xUp1F2NkfP8s8jaeFn_Av3jNEI4-,
# freedb ID 370fce16.
OFFSETS = [150, 9700, 25887, 39297, 53795, 63735, 77517, 94877, 107270, 123552, 135522, 148422,
           161197, 174790, 192022, 205545, 218010, 228700, 239590, 255470, 266932, 288750]
AUDIO_STARTS = [o - 150 for o in OFFSETS]
AUDIO_OUT = 303602 - 150
assert musicbrainz_id(1, 22, AUDIO_STARTS, AUDIO_OUT) == "xUp1F2NkfP8s8jaeFn_Av3jNEI4-"
assert freedb_id(AUDIO_STARTS, AUDIO_OUT) == "370fce16"


def ean13(first12):
    total = sum(int(c) * (3 if i % 2 else 1) for i, c in enumerate(first12))
    return first12 + str((10 - total % 10) % 10)


MCN = ean13("426012345678")
ISRCS = {n: f"DEX4Y26{n:05d}" for n in range(1, 23)}
EN_TITLES = ["Night Cats"] + [f"Cat Song No. {n}" for n in range(1, 23)]
DE_TITLES = ["Katzenmusik"] + [f"Katzenlied Nr. {n}" for n in range(1, 23)]
# Performers: the disc's, track 1's, then "the same as the previous track" (a tab) but for
# track 12, which has a guest.
PERFORMERS = ["Felix & the Strays", "Felix & the Strays"] + \
    ["\t" if n != 12 else "Felix feat. Mieze" for n in range(2, 23)]
PERFORMERS[13] = "Felix & the Strays"  # after the guest, named again
DE_PERFORMERS = ["Felix und die Streuner", "Felix und die Streuner"] + ["\t"] * 21
blocks = [
    {"language": 0x09, "charset": 0x00, "texts": {
        0x80: EN_TITLES, 0x81: PERFORMERS,
        0x82: ["M. Kater"] + ["M. Kater"] + ["\t"] * 21,
        0x85: ["Recorded at night"] + [""] * 22,
        0x87: (14, "Cat Jazz"),
        0x8E: [MCN] + [ISRCS[n] for n in range(1, 23)],
    }},
    {"language": 0x08, "charset": 0x00, "texts": {
        0x80: DE_TITLES, 0x81: DE_PERFORMERS,
        0x85: ["Nachts aufgenommen, über den Dächern"] + [""] * 22,
    }},
]
cdtext = cdtext_packs(blocks, 1, 22)
audio_session = [{"tracks": [(n, s, 0) for n, s in enumerate(AUDIO_STARTS, 1)],
                  "lead_out": AUDIO_OUT, "disc_type": 0, "c0": (0xD0, (97, 27, 18))}]
sao = {
    "12": ok(inquiry("YAMAHA", "CRW-F1E", "1.0g")),
    "46": ok(configuration(0x0009)),
    "25": ok(read_capacity(AUDIO_OUT - 1)),
    "51": ok(disc_information(status=2, last_state=3, sessions=1, first_in_last=1,
                              last_in_last=22)),
    "43": ok(cd_atip((97, 27, 18), 359849)),
    "43 00 05": ok(cdtext_answer(cdtext)),
    "43 02 05": ok(cdtext_answer(cdtext)),
}
sao.update(toc_answers(audio_session))
sao.update(sub_channel_answers(MCN, {n: (ISRCS[n], 0) for n in range(1, 23)}))
sao.update(track_keys({n: track_information(
    track=n, session=1, track_mode=0, data_mode=0xF, start=s,
    size=(AUDIO_STARTS[n] if n < 22 else AUDIO_OUT) - s) for n, s in enumerate(AUDIO_STARTS, 1)}))
write_profile(
    "layout-cdr-sao-cdtext.json",
    "An audio CD-R written session at once and closed, with CD-Text in English and German, ISRCs "
    "and a media catalog number, in a YAMAHA recorder on adapter 0, target 0. Its 22 tracks are "
    "the TOC of libdiscid's test (metabrainz/libdiscid test/test_put.c; "
    "docs/peer-outputs/disc-ids-libdiscid-vector.txt), whose published disc IDs are MusicBrainz "
    "xUp1F2NkfP8s8jaeFn_Av3jNEI4- and freedb 370fce16. No published dump of a burned disc's "
    "CD-Text with ISRCs was found: the texts, ISRCs, MCN and the drive are filled in, built "
    "consistently (valid CRCs, size information that agrees with the packs).",
    f"YAMAHA CRW-F1E 1.0g (filled in). GET CONFIGURATION: profile 0009h (CD-R). READ DISC "
    f"INFORMATION: complete, 1 session, tracks 1-22. READ TOC formats 0, 1 and 2: 22 audio "
    f"tracks (CONTROL 0) at LBA {', '.join(map(str, AUDIO_STARTS))}, lead-out {AUDIO_OUT} "
    f"(the source's offsets less 150); C0 with the ATIP lead-in 97:27:18. READ CAPACITY "
    f"{AUDIO_OUT - 1}. READ TRACK INFORMATION per track: audio (track mode 0, data mode Fh), sizes "
    f"up to the next start. READ TOC format 5: {len(cdtext)} packs, block 0 English (09h), block "
    f"1 German (08h), both ISO 8859-1; titles (80h) \"Night Cats\"/\"Katzenmusik\" and \"Cat Song "
    f"No. N\"/\"Katzenlied Nr. N\"; performers (81h) with tabs for \"same as the previous track\" "
    f"(track 12 \"Felix feat. Mieze\"); songwriter (82h) and genre (87h, code 14 Jazz, \"Cat "
    f"Jazz\") in block 0; messages (85h); UPC/EAN {MCN} and ISRCs (8Eh) in block 0; size "
    f"information (8Fh) in each block; sequence numbers from 0 in each block. READ SUB-CHANNEL: "
    f"MCN {MCN} (MCVAL set, EAN-13 check digit right), ISRC DEX4Y26000NN of track NN (TCVAL "
    f"set). ATIP: CD-R, lead-in 97:27:18.",
    sao)
EXPECTED["layout-cdr-sao-cdtext.json"] = {
    "medium": "CD-R", "sessions": 1, "disc_status": "complete",
    "toc_tracks": [{"number": n, "session": 1, "start": s, "control": 0}
                   for n, s in enumerate(AUDIO_STARTS, 1)],
    "lead_out": AUDIO_OUT, "mcn": MCN, "isrc": {str(n): i for n, i in ISRCS.items()},
    "cdtext": {"en_title": EN_TITLES[0], "de_title": DE_TITLES[0],
               "track1_title": EN_TITLES[1], "track1_performer": PERFORMERS[1]},
    "musicbrainz": "xUp1F2NkfP8s8jaeFn_Av3jNEI4-", "freedb": "370fce16",
}


# === a mixed-mode CD: CD-Extra, audio session and data session =================================
# docs/peer-outputs/disc-cd-extra-audio-plus-data-session.txt (cd-info, bitsgalore blog 2017):
# tracks 1-2 audio at 0 and 6249, track 3 data at 27271 in session 2, lead-out 297961; the drive
# answered all-zero MCN and ISRCs; the ISO 9660 volume space size is 297809.
X_STARTS = [0, 6249, 27271]
X_S1_OUT = 27271 - 11400
X_OUT = 297961
extra_sessions = [
    {"tracks": [(1, 0, 0), (2, 6249, 0)], "lead_out": X_S1_OUT, "disc_type": 0,
     "b0": (27271, 359849)},
    {"tracks": [(3, 27271, 4)], "lead_out": X_OUT, "disc_type": 0},
]
extra = {
    "12": ok(inquiry("TSSTcorp", "CDDVDW SH-S203B", "SB01")),
    "46": ok(configuration(0x0008)),
    "25": ok(read_capacity(X_OUT - 1)),
    "51": ok(disc_information(status=2, last_state=3, sessions=2, first_in_last=3,
                              last_in_last=3)),
    "43": refused(),
}
extra.update(toc_answers(extra_sessions))
extra.update(sub_channel_answers("0" * 13, {1: ("0" * 12, 0), 2: ("0" * 12, 0),
                                            3: ("0" * 12, 4)}))
extra.update(track_keys({
    1: track_information(track=1, session=1, track_mode=0, data_mode=0xF, start=0, size=6249),
    2: track_information(track=2, session=1, track_mode=0, data_mode=0xF, start=6249,
                         size=X_S1_OUT - 6249),
    3: track_information(track=3, session=2, track_mode=4, start=27271, size=X_OUT - 27271),
}))
extra.update(volume_blocks(27271, iso=dict(volume="LEESLEEUW", space=297809,
                                           publisher="KONINKLIJKE BIBLIOTHEEK",
                                           created="1998101200000000")))
write_profile(
    "layout-cd-extra.json",
    "A pressed CD-Extra (Blue Book: audio in session 1, a data track in session 2), the mixed-mode "
    "CD as Linux meets it, in a TSSTcorp reader on adapter 0, target 0. TOC, session start, "
    "all-zero MCN and ISRCs and the ISO 9660 volume space size are those cd-info printed in "
    "Johan van der Knijff's \"Imaging CD-Extra / Blue Book discs\" (bitsgalore blog, 2017-04-25; "
    "docs/peer-outputs/disc-cd-extra-audio-plus-data-session.txt). A Yellow Book disc (data "
    "track 1, audio after it in one session) with a published listing was not found.",
    f"TSSTcorp CDDVDW SH-S203B SB01 (filled in: the source names no drive). GET CONFIGURATION: "
    f"profile 0008h (CD-ROM). READ DISC INFORMATION: complete, 2 sessions, track 3 in the last. "
    f"READ TOC format 0: tracks 1 (0) and 2 (6249) audio, CONTROL 0; track 3 (27271) data, "
    f"CONTROL 4; lead-out {X_OUT} (all from the source). Format 1: session 2 starts at track 3, "
    f"27271. Full TOC: session 1's lead-out {X_S1_OUT} = 27271 - 11400 (derived: cd-info does not "
    f"print it), B0 pointing at 27271; session 2's lead-out {X_OUT}. READ CAPACITY {X_OUT - 1}. "
    f"ATIP refused (5/24/00): a pressed disc. READ SUB-CHANNEL: MCN 0000000000000 and ISRCs "
    f"000000000000 with their valid bits set, as the drive answered cd-info. READ TRACK "
    f"INFORMATION 1-3 (filled in: audio, audio, mode 1 data). READ(10) {27271 + 16}: the "
    f"session's PVD, volume space 297809 blocks (from the source, counted from block 0 of the "
    f"disc), volume \"LEESLEEUW\", publisher \"KONINKLIJKE BIBLIOTHEEK\" and date filled in.",
    extra)
EXPECTED["layout-cd-extra.json"] = {
    "medium": "CD-ROM", "sessions": 2, "disc_status": "complete",
    "toc_tracks": [{"number": 1, "session": 1, "start": 0, "control": 0},
                   {"number": 2, "session": 1, "start": 6249, "control": 0},
                   {"number": 3, "session": 2, "start": 27271, "control": 4}],
    "lead_out": X_OUT, "session_lead_outs": [X_S1_OUT, X_OUT], "last_session_start": 27271,
    "mcn": None, "mcn_rejected": "0" * 13, "isrc": {},  # all zeros: rejected
    "volumes": {"27271": "LEESLEEUW"}, "iso_blocks": 297809,
    "musicbrainz": musicbrainz_id(1, 2, [0, 6249], X_S1_OUT),
    "freedb": freedb_id(X_STARTS, X_OUT),
}


# === DVD and BD ==================================================================================

def dvd_pfi(book, ids, blocks, layer_type=0x02):
    """READ DISC STRUCTURE format 00h, 4 + 32 bytes (DVD+R/+RW: the media IDs at 23-34)."""
    d = [0x08, 0x02, 0, 0, book, 0x0F, layer_type, 0x10, 0, 0x03, 0, 0] + \
        be(0x30000 + blocks - 1, 4) + [0] * 4 + [0] * 3
    d += list(ids[0].ljust(8, "\0").encode("latin-1")) + \
        list(ids[1].ljust(3, "\0").encode("latin-1")) + [ids[2]] + [0]
    return d[:36]


def dvd_adip(book, ids):
    d = [0x01, 0x02, 0, 0, book, 0x0F, 0x02, 0x10] + [0] * 15
    d += list(ids[0].ljust(8, "\0").encode("latin-1")) + \
        list(ids[1].ljust(3, "\0").encode("latin-1")) + [ids[2]]
    return d + [0] * (260 - len(d))


def bd_di(ids):
    """READ DISC STRUCTURE media type BD, format 00h: the first DI unit of a 25 GB BD-R (as in
    profiles/bd-r-partial.json), the media IDs at bytes 104-113."""
    d = [0x00, 0x72, 0, 0, 0x44, 0x49, 0x01, 0x08, 0, 0, 0x40, 0, 0x42, 0x44, 0x52, 0x01,
         0x11, 0x01, 0, 0, 0x01, 0, 0, 0, 0x01, 0xDF, 0xFF, 0xFE, 0x00, 0x10, 0, 0,
         0x00, 0xDA, 0x7F, 0xFE]
    d += [0] * (104 - len(d))
    d += list(ids[0].ljust(6, "\0").encode("latin-1")) + \
        list(ids[1].ljust(3, "\0").encode("latin-1")) + [ids[2]]
    return d + [0] * (116 - len(d))


def write_speeds(end, pairs, flags=0):
    body = []
    for read, write in pairs:
        body += [flags, 0, 0, 0] + be(end, 4) + be(read, 4) + be(write, 4)
    return be(len(body) + 4, 4) + [0] * 4 + body


# --- the 4-session DVD+R ---
# docs/peer-outputs/disc-dvdplusr-4session-appendable.txt (dvd+rw-mediainfo, LKML 2004).
P_TRACKS = [(0, 899648), (901696, 435648), (1339392, 896000)]
P_OUT = 2235392
P_NWA, P_FREE, P_TOTAL = 2237440, 57664, 2295104
plus_sessions = [{"tracks": [(n, s, 7)], "lead_out": s + size}
                 for n, (s, size) in enumerate(P_TRACKS, 1)]
plus_sessions[-1]["lead_out"] = P_OUT
plus = {
    "12": ok(inquiry("_NEC", "DVD_RW ND-1300A", "1.0A")),
    "46": ok(configuration(0x001B)),
    "25": ok(read_capacity(P_OUT - 1)),
    "51": ok(disc_information(status=1, last_state=0, sessions=4, first_in_last=4,
                              last_in_last=4, lead_in=P_OUT, lead_out=P_TOTAL, cd=False)),
    "43": refused(),
    "AD 00 00 00 00 00 00 00": ok(dvd_pfi(0xA1, ("RICOHJPN", "R01", 1), P_TOTAL)),
    "AD 00 00 00 00 00 00 11": ok(dvd_adip(0xA1, ("RICOHJPN", "R01", 1))),
    "AD": refused(),
    "AC": ok(write_speeds(P_TOTAL, [(10816, 5408), (10816, 3245)])),
}
plus.update(toc_answers(plus_sessions, adr_control=0x17, full=False))
infos = {n: track_information(track=n, session=n, track_mode=4, rt=True, start=s, size=size)
         for n, (s, size) in enumerate(P_TRACKS, 1)}
infos[4] = track_information(track=4, session=4, track_mode=4, blank=True, start=P_NWA,
                             nwa=P_NWA, free=P_FREE, size=P_FREE)
infos[0xFF] = infos[4]
plus.update(track_keys(infos))
for n, (s, size) in enumerate(P_TRACKS, 1):
    plus.update(volume_blocks(s, iso=dict(volume=f"BACKUP_{n}", space=s + size,
                                          application="MKISOFS ISO9660 FILESYSTEM BUILDER",
                                          created=f"200406{20 + n:02d}120000" + "00")))
write_profile(
    "layout-dvd+r-4session.json",
    "A DVD+R (RICOHJPN/R01) written in four sessions with growisofs, three closed and the disc "
    "left appendable, in a _NEC DVD_RW ND-1300A on adapter 0, target 0: the disc that "
    "dvd+rw-mediainfo and cdrecord-prodvd listed in \"[ISOFS] Troubles with multi session DVDs.\" "
    "(linux-kernel, 2004-06-23; docs/peer-outputs/disc-dvdplusr-4session-appendable.txt). Its "
    "free space is the open track's 57664 blocks at 2237440, not 2295104 - 2235392 = 59712.",
    f"_NEC DVD_RW ND-1300A 1.0A (source). GET CONFIGURATION: profile 001Bh. READ DISC "
    f"INFORMATION: appendable, last session empty, 4 sessions, first and last track of the last "
    f"session 4 (source); last session's start {P_OUT} and last possible lead-out {P_TOTAL} as "
    f"block addresses (the lead-out from the legacy lead-out the source prints; the start filled "
    f"in). READ TRACK INFORMATION 1-3 (source): reserved, complete (RT set, byte 6 = 81h), start "
    f"0 / 901696 / 1339392, size 899648 / 435648 / 896000, no free blocks, no NWA; 4 (and FFh): "
    f"blank, NWA valid, start = NWA {P_NWA}, free and size {P_FREE}. Track mode 4, data mode 1 "
    f"and no LRA are filled in. READ TOC format 0: tracks 1-3 ADR/CONTROL 17h at 0, 901696, "
    f"1339392 and the lead-out at {P_OUT} (the source's FABRICATED TOC, byte exact); format 1: "
    f"track 3 at 1339392 (source); full TOC refused. READ CAPACITY {P_OUT - 1} (filled in: the "
    f"paste stops before it; the drive's lead-out). READ DISC STRUCTURE 00h: book type A1h, "
    f"media ID RICOHJPN/R01, data area 30000h-{0x30000 + P_TOTAL - 1:X}h (cdrecord-prodvd's "
    f"\"Phys start: 196608 Phys end 2491711\"), 11h: the same IDs; other formats refused. GET "
    f"PERFORMANCE: two write speed descriptors, end {P_TOTAL}, read 10816, write 5408 and 3245 "
    f"kB/s (source). READ(10): a PVD at each session's start + 16, volumes BACKUP_1 to BACKUP_3 "
    f"(filled in; the source shows no volume names), volume space counted from block 0.",
    plus)
EXPECTED["layout-dvd+r-4session.json"] = {
    "medium": "DVD+R", "sessions": 4, "disc_status": "appendable", "last_session": "empty",
    "toc_tracks": [{"number": n, "session": n, "start": s, "control": 7}
                   for n, (s, _) in enumerate(P_TRACKS, 1)],
    "track_sizes": {str(n): size for n, (_, size) in enumerate(P_TRACKS, 1)},
    "lead_out": P_OUT, "last_session_start": 1339392, "next_writable_address": P_NWA,
    "free_blocks": P_FREE, "capacity_blocks": P_TOTAL,
    "volumes": {str(s): f"BACKUP_{n}" for n, (s, _) in enumerate(P_TRACKS, 1)},
}

# --- a 2-session BD-R ---
# No published listing of a multi-session BD-R was found; the medium, the drive and the sizes of
# session 1 come from docs/peer-outputs/disc-bdr-pow-one-session-written.txt (dvd+rw-mediainfo of
# an M-DISC BD-R, MILLEN/MR1, in a BUFFALO drive).
B_TOTAL = 12219392
B1, B1_SIZE = 0, 154048
B2, B2_SIZE = B1 + B1_SIZE, 98304
B3 = B2 + B2_SIZE
B_FREE = B_TOTAL - B3
bd_sessions = [{"tracks": [(1, B1, 4)], "lead_out": B2}, {"tracks": [(2, B2, 4)], "lead_out": B3}]
bd = {
    "12": ok(inquiry("BUFFALO", "Optical Drive", "")),
    "46": ok(configuration(0x0041)),
    "25": ok(read_capacity(B3 - 1)),
    "51": ok(disc_information(status=1, last_state=0, sessions=3, first_in_last=3,
                              last_in_last=3, lead_in=B3, lead_out=B_TOTAL, cd=False)),
    "43": refused(),
    "AD 01 00 00 00 00 00 00": ok(bd_di(("MILLEN", "MR1", 0))),
    "AD": refused(),
    "AC": ok(write_speeds(B_TOTAL - 1, [(26976, 17984), (26976, 8992)])),
}
bd.update(toc_answers(bd_sessions, adr_control=0x14, full=False))
infos = {
    1: track_information(track=1, session=1, track_mode=4, start=B1, size=B1_SIZE,
                         lra=B1 + B1_SIZE - 1),
    2: track_information(track=2, session=2, track_mode=4, start=B2, size=B2_SIZE,
                         lra=B2 + B2_SIZE - 1),
    3: track_information(track=3, session=3, track_mode=4, blank=True, packet=True, start=B3,
                         nwa=B3, free=B_FREE, size=B_FREE),
}
infos[0xFF] = infos[3]
bd.update(track_keys(infos))
bd.update(volume_blocks(B1, iso=dict(volume="ODDARCHIVE_000", space=B1 + B1_SIZE,
                                     application="GROWISOFS", created="2026011009000000"),
                        udf="ODDARCHIVE_000"))
bd.update(volume_blocks(B2, iso=dict(volume="ODDARCHIVE_001", space=B2 + B2_SIZE,
                                     application="GROWISOFS", created="2026011709000000"),
                        udf="ODDARCHIVE_001"))
write_profile(
    "layout-bd-r-2session.json",
    "A BD-R (M-DISC, MILLEN/MR1) in sequential recording with two closed sessions, the disc left "
    "appendable, in a BUFFALO USB drive on adapter 0, target 0. No published listing of a "
    "multi-session BD-R was found: the medium, the drive, the write speeds and session 1's size "
    "(154048 blocks) come from the dvd+rw-mediainfo output of an ODDArchiver test fixture "
    "(docs/peer-outputs/disc-bdr-pow-one-session-written.txt, a one-session disc in SRM+POW); "
    "session 2, the unformatted capacity and the volumes are filled in, built consistently.",
    f"BUFFALO Optical Drive, empty revision (source). GET CONFIGURATION: profile 0041h (BD-R "
    f"SRM, filled in: the source's disc was formatted for POW). READ DISC INFORMATION: "
    f"appendable, last session empty, 3 sessions (two closed and the empty one, counted as "
    f"dvd+rw-mediainfo counts the DVD+R's), track 3 first and last in it, last possible lead-out "
    f"{B_TOTAL} (a 25 GB BD-R unformatted). READ TRACK INFORMATION: 1 at {B1} size {B1_SIZE} "
    f"(source), 2 at {B2} size {B2_SIZE} (filled in), both complete with their last recorded "
    f"address; 3 (and FFh) blank, incremental, NWA {B3}, {B_FREE} free. No gap between BD-R "
    f"sessions (filled in). READ TOC format 0: tracks 1 and 2, ADR/CONTROL 14h (as the source's "
    f"fabricated TOC), lead-out {B3}; format 1: track 2 at {B2}. READ CAPACITY {B3 - 1}. READ DISC "
    f"STRUCTURE media type BD format 00h: DI with MILLEN/MR1 (source), others refused. GET "
    f"PERFORMANCE: read 26976, write 17984 and 8992 kB/s (source). READ(10): each session carries "
    f"ISO 9660 and UDF (a bridge, as growisofs writes): PVD at start + 16 with its terminator, "
    f"BEA01/NSR02/TEA01 at + 18 to + 20, the UDF anchor at + 256 pointing to a logical volume "
    f"descriptor at + 257 and a terminating descriptor at + 258; volumes ODDARCHIVE_000 and "
    f"ODDARCHIVE_001 (filled in).",
    bd)
EXPECTED["layout-bd-r-2session.json"] = {
    "medium": "BD-R sequential recording", "sessions": 3, "disc_status": "appendable",
    "last_session": "empty",
    "toc_tracks": [{"number": 1, "session": 1, "start": B1, "control": 4},
                   {"number": 2, "session": 2, "start": B2, "control": 4}],
    "track_sizes": {"1": B1_SIZE, "2": B2_SIZE},
    "lead_out": B3, "last_session_start": B2, "next_writable_address": B3,
    "free_blocks": B_FREE, "capacity_blocks": B_TOTAL,
    "volumes": {str(B1): "ODDARCHIVE_000", str(B2): "ODDARCHIVE_001"},
    "udf_volumes": {str(B1): "ODDARCHIVE_000", str(B2): "ODDARCHIVE_001"},
}

# --- a DVD-RW in restricted overwrite ---
# No published track listing of a DVD-RW in restricted overwrite was found; the medium (RITEKW04,
# 2298496 blocks) and the volume (PBOOT, 131591 blocks) come from
# docs/peer-outputs/disc-dvdrw-sequential-one-session-appendable.txt (xorriso -toc and
# dvd+rw-mediainfo of the same DVD-RW in sequential recording).
R_TOTAL = 2298496
R_ISO = 131591


def pre_recorded(manufacturer):
    d = [0x00, 0x2A, 0, 0, 0x01, 0, 0x20, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0]
    d += [0x03] + list(manufacturer[:6].ljust(6, "\0").encode("latin-1")) + [0]
    d += [0x04] + list(manufacturer[6:].ljust(6, "\0").encode("latin-1")) + [0]
    d += [0x05] + [0] * 7
    return d


def format_capacities(current, formattable):
    body = be(current, 4) + [0x02] + be(16, 3)  # formatted media, block length field as packet
    for blocks, kind in formattable:
        body += be(blocks, 4) + [kind << 2] + be(16, 3)
    return [0, 0, 0, len(body)] + body


ro = {
    "12": ok(inquiry("PIONEER", "DVD-RW  DVR-111D", "1.29")),
    "46": ok(configuration(0x0013)),
    "25": ok(read_capacity(R_TOTAL - 1)),
    "51": ok(disc_information(erasable=True, status=2, last_state=3, sessions=1,
                              first_in_last=1, last_in_last=1, cd=False)),
    "43": refused(),
    "AD": ok(pre_recorded("RITEKW04")),
    "23": ok(format_capacities(R_TOTAL, [(R_TOTAL, 0x13), (R_TOTAL, 0x15), (R_TOTAL, 0x10)])),
    "AC": ok(write_speeds(R_TOTAL - 1, [(8310, 5540), (8310, 2770)])),
}
ro.update(toc_answers([{"tracks": [(1, 0, 4)], "lead_out": R_TOTAL}], adr_control=0x14,
                      full=False))
ro.update(track_keys({1: track_information(track=1, session=1, track_mode=5, packet=True,
                                           fp=True, start=0, packet_size=16, size=R_TOTAL,
                                           lra=R_TOTAL - 1)}))
ro.update(volume_blocks(0, iso=dict(volume="PBOOT", space=R_ISO, application="BRASERO",
                                    created="2018032012000000"), udf="PBOOT"))
write_profile(
    "layout-dvd-rw-restricted-overwrite.json",
    "A DVD-RW (RITEKW04) formatted for restricted overwrite, in a PIONEER DVD writer on adapter "
    "0, target 0: one complete session, one track of fixed 16-block packets over the whole "
    "disc. No published track listing of a DVD-RW in restricted overwrite was found: the medium "
    "(RITEKW04, 2298496 blocks) and the ISO volume (PBOOT, 131591 blocks) come from the same "
    "author's xorriso -toc and dvd+rw-mediainfo of a DVD-RW in sequential recording "
    "(ubuntuforums 2018; docs/peer-outputs/disc-dvdrw-sequential-one-session-appendable.txt); "
    "the rest is filled in, built consistently.",
    f"PIONEER DVD-RW DVR-111D 1.29 (filled in). GET CONFIGURATION: profile 0013h (DVD-RW "
    f"restricted overwrite). READ DISC INFORMATION: erasable, complete, 1 session, track 1. READ "
    f"TRACK INFORMATION 1: track mode 5, packet and fixed packet set, packet size 16, start 0, "
    f"size {R_TOTAL}, last recorded address {R_TOTAL - 1}, no free blocks. READ TOC format 0: "
    f"track 1 (14h) at 0, lead-out {R_TOTAL}; format 1: track 1 at 0. READ CAPACITY "
    f"{R_TOTAL - 1}. READ DISC STRUCTURE (any format): the pre-recorded information (0Eh), "
    f"manufacturer ID RITEKW04. READ FORMAT CAPACITIES: formatted, {R_TOTAL} blocks; formattable "
    f"types 13h, 15h, 10h. GET PERFORMANCE: write 5540 and 2770 kB/s. READ(10): ISO 9660 PVD at "
    f"16 (volume PBOOT, volume space {R_ISO} from the source) and UDF (anchor at 256, logical "
    f"volume PBOOT at 257) of the one volume.",
    ro)
EXPECTED["layout-dvd-rw-restricted-overwrite.json"] = {
    "medium": "DVD-RW restricted overwrite", "sessions": 1, "disc_status": "complete",
    "toc_tracks": [{"number": 1, "session": 1, "start": 0, "control": 4}],
    "track_sizes": {"1": R_TOTAL}, "lead_out": R_TOTAL, "capacity_blocks": R_TOTAL,
    "volumes": {"0": "PBOOT"}, "udf_volumes": {"0": "PBOOT"}, "iso_blocks": R_ISO,
}

# --- a blank disc ---
# docs/peer-outputs/disc-blank-dvdplusr.txt (dvd+rw-mediainfo, LKML 2009): a blank TDK DVD+R in an
# HL-DT-ST GMA-4082N.
blank = {
    "12": ok(inquiry("HL-DT-ST", "DVDRAM GMA-4082N", "HQ04")),
    "46": ok(configuration(0x001B)),
    "25": ok(read_capacity(0)),
    "51": ok(disc_information(status=0, last_state=0, sessions=1, first_in_last=1,
                              last_in_last=1, lead_in=0, lead_out=P_TOTAL, cd=False)),
    "43": refused(),
    "AD 00 00 00 00 00 00 00": ok(dvd_pfi(0x00, ("TDK", "003", 0), P_TOTAL)),
    "AD 00 00 00 00 00 00 11": ok(dvd_adip(0xA1, ("TDK", "003", 0))),
    "AD": refused(),
    "AC": ok(write_speeds(P_TOTAL - 1, [(4584, 11080), (4584, 5540)], flags=0x02)),
}
infos = {1: track_information(track=1, session=1, track_mode=4, blank=True, start=0, nwa=0,
                              free=P_TOTAL, size=P_TOTAL)}
infos[0xFF] = infos[1]
blank.update(track_keys(infos))
write_profile(
    "layout-blank-dvd+r.json",
    "A blank DVD+R (TDK/003) in an HL-DT-ST DVDRAM GMA-4082N on adapter 0, target 0, from the "
    "dvd+rw-mediainfo output in \"Unable to write dvd+r on 3 systems\" (linux-kernel, "
    "2009-02-14; docs/peer-outputs/disc-blank-dvdplusr.txt).",
    f"HL-DT-ST DVDRAM GMA-4082N HQ04 (source). GET CONFIGURATION: profile 001Bh. READ DISC "
    f"INFORMATION: blank, 1 session, empty, track 1 (source); last possible lead-out {P_TOTAL} "
    f"(the legacy lead-out). READ TRACK INFORMATION 1 (and FFh): blank, NWA valid, start and NWA "
    f"0, free and size {P_TOTAL} (source). READ CAPACITY: 0 (source: \"0*2048=0\"). READ TOC: "
    f"none (a blank disc has no TOC; refused). READ DISC STRUCTURE 00h: book type 00h (DVD-ROM, "
    f"as the drive reported), TDK/003, data area of {P_TOTAL} blocks; 11h: ADIP with the same "
    f"IDs and book type A1h (filled in). GET PERFORMANCE: write 11080 and 5540 kB/s, read 4584, "
    f"Exact bit set (byte 0 = 02h), end {P_TOTAL - 1} (source).",
    blank)
EXPECTED["layout-blank-dvd+r.json"] = {
    "medium": "DVD+R", "sessions": 1, "disc_status": "blank", "last_session": "empty",
    "toc_tracks": [],
    "next_writable_address": 0, "free_blocks": P_TOTAL, "capacity_blocks": P_TOTAL,
}

with open(os.path.join(HERE, "expected.json"), "w") as out:
    json.dump(EXPECTED, out, indent=2, sort_keys=True)
    out.write("\n")
