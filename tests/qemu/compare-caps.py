#!/usr/bin/env python3
"""Compares the capabilities report (orvanta --capabilities --json) with the peers run on the same
drive, value against value (not text):

  compare-caps.py NAME OURS.json [--wodim F] [--sg-get-config F] [--sg-modes F] [--cd-drive F]

NAME is the drive's name in the known disagreements below (a sample profile's name, or qemu-ide,
qemu-scsi). Each F holds one peer's output: `wodim -prcap`, `sg_get_config`, `sg_modes -p 0x2a`,
`cd-drive -i`.

- wodim -prcap: vendor, identification and revision; every "Does / Does not" line of page 2Ah
  (media read and written, test write, BURN-Free, multisession, C2, ISRC, MCN, R-W, CD-DA
  accurate, audio, volume and mute, digital ports, eject, lock and its state, prevent jumper, side
  change, changer slots, disc present); the loader, volume levels, buffer size, maximum and
  current read and write speeds, rotation control, copy management revision, and the write-speed
  descriptors with their rotation control; the CD-RW media types of feature 0037h. No page printed
  where we have none.
- sg_get_config: vendor, product and revision; the current profile; the profile list in order with
  each profile's current mark; every feature in order with its version, current and persistent
  bits; the loader, eject, lock, prevent jumper and load bits of feature 0003h, the physical
  interface of 0001h, the CD-RW subtypes of 0037h.
- sg_modes -p 0x2a: the page's bytes as the peer received them, decoded here at their places in
  MMC (every bit, the loader, speeds, volume levels, buffer, copy management revision, rotation
  control, the write-speed descriptors), within the page length; whether MODE SENSE(10) or (6).
- cd-drive -i: vendor, model and revision; the profile list with the current one; which features
  are listed; the loader, eject and lock of feature 0003h, C2 and CD-Text of 001Eh; from page 2Ah
  (libcdio's mmc_get_drive_cap) eject, close tray (any loader but caddy), lock, multisession,
  Mode 2 Forms 1 and 2, C2, ISRC, MCN, audio play, CD-DA, reading CD-R, CD-RW and DVD-ROM, writing
  CD-RW, DVD-R and DVD-RAM. Lines with no page bit behind them (hard reset, drive speed, juke-box,
  DVD-RW and DVD+RW writing) are not compared.

A disagreement that KNOWN lists (drive pattern, peer, field) is printed with its reason and passes;
a KNOWN entry for this drive and peer that no longer matches any disagreement fails, so the list
cannot hide anything. Exit status 0 when all agree, 1 with the differences on stdout."""
import fnmatch
import json
import re
import sys

# (drive pattern, peer, field): why the peer and we differ, and who is right.
KNOWN = {
    ("caps-plextor-px-40tsi", "wodim", "page"):
        "wodim prints page 2Ah only for a drive it takes for MMC, and this SCSI-2 drive's page is "
        "the pre-MMC one (length 0Eh); ours decodes it from byte 4 on and says bytes 2-3 are "
        "reserved, as that page has them",
    ("caps-plextor-px-40tsi", "cd-drive", "page"):
        "libcdio asks MODE SENSE(10) only (all pages, 3Fh), which this drive refuses as an unknown "
        "operation code; ours then asks MODE SENSE(6), as the refusal invites, and gets the page",
    ("qemu-ide", "cd-drive", "page"):
        "libcdio asks MODE SENSE(10) for all pages (3Fh) only, which qemu's ATAPI drive refuses "
        "(5/24/00: it has pages 01h, 0Eh and 2Ah alone); ours asks page 2Ah and gets it",
    ("*", "cd-drive", "profiles.last"):
        "cd-drive never prints the last descriptor of the profile list (its loop ends 4 bytes "
        "early): the rest of the list is compared in order",
    ("caps-*", "cd-drive", "feature.*"):
        "the sample's descriptor has additional length 0 (its bytes were not published): "
        "cd-drive decodes the bytes after it (the next descriptor's) as if they were its own; "
        "ours says the bytes did not arrive, which is right by the length",
    ("caps-matshita-bd-cmb-uj-120", "sg_get_config", "features"):
        "feature 0108h has additional length 13, not a multiple of 4: sg_get_config drops the "
        "descriptor; ours decodes it within its stated length (the serial number is what came)",
    ("qemu-ide", "wodim", "page"):
        "wodim asks MODE SENSE(10) for all pages (3Fh), which qemu's ATAPI drive refuses (5/24/00: "
        "it has pages 01h, 0Eh and 2Ah alone), then MODE SENSE(6), which it does not know "
        "(5/20/00), and prints no page; ours asks page 2Ah with MODE SENSE(10) and gets it",
}

PAGE_LINES = {
    "read CD-R media": "read_cd_r", "write CD-R media": "write_cd_r",
    "read CD-RW media": "read_cd_rw", "write CD-RW media": "write_cd_rw",
    "read DVD-ROM media": "read_dvd_rom", "read DVD-R media": "read_dvd_r",
    "write DVD-R media": "write_dvd_r", "read DVD-RAM media": "read_dvd_ram",
    "write DVD-RAM media": "write_dvd_ram", "support test writing": "test_write",
    "read Mode 2 Form 1 blocks": "mode2_form1", "read Mode 2 Form 2 blocks": "mode2_form2",
    "read digital audio blocks": "cd_da_read",
    "restart non-streamed digital audio reads accurately": "cd_da_accurate",
    "support Buffer-Underrun-Free recording": "buf", "read multi-session CDs": "multisession",
    "read fixed-packet CD media using Method 2": "method2", "read CD bar code": "bar_code",
    "read R-W subcode information": "rw_subcode",
    "return R-W subcode de-interleaved and error-corrected": "rw_deinterleaved",
    "read raw P-W subcode data from lead in": "rw_lead_in",
    "return CD media catalog number": "mcn", "return CD ISRC information": "isrc",
    "support C2 error pointers": "c2_pointers", "deliver composite A/V data": "composite",
    "play audio CDs": "audio_play",
    "support individual volume control setting for each channel": "separate_volume",
    "support independent mute setting for each channel": "separate_mute",
    "support digital output on port 1": "digital_port1",
    "support digital output on port 2": "digital_port2",
    "support ejection of CD via START/STOP command": "eject",
    "lock media on power up via prevent jumper": "prevent_jumper",
    "allow media to be locked in the drive via PREVENT/ALLOW command": "lock",
    "currently in a media-locked state": "lock_state",
    "support changing side of disk": "side_change",
    "have load-empty-slot-in-changer feature": "sss",
    "support Individual Disk Present feature": "disc_present",
}

# Page 2Ah bits at their MMC places: (byte, bit).
PAGE_BITS = {
    "read_cd_r": (2, 0), "read_cd_rw": (2, 1), "method2": (2, 2), "read_dvd_rom": (2, 3),
    "read_dvd_r": (2, 4), "read_dvd_ram": (2, 5),
    "write_cd_r": (3, 0), "write_cd_rw": (3, 1), "test_write": (3, 2), "write_dvd_r": (3, 4),
    "write_dvd_ram": (3, 5),
    "audio_play": (4, 0), "composite": (4, 1), "digital_port1": (4, 2), "digital_port2": (4, 3),
    "mode2_form1": (4, 4), "mode2_form2": (4, 5), "multisession": (4, 6), "buf": (4, 7),
    "cd_da_read": (5, 0), "cd_da_accurate": (5, 1), "rw_subcode": (5, 2),
    "rw_deinterleaved": (5, 3), "c2_pointers": (5, 4), "isrc": (5, 5), "mcn": (5, 6),
    "bar_code": (5, 7),
    "lock": (6, 0), "lock_state": (6, 1), "prevent_jumper": (6, 2), "eject": (6, 3),
    "separate_volume": (7, 0), "separate_mute": (7, 1), "disc_present": (7, 2), "sss": (7, 3),
    "side_change": (7, 4), "rw_lead_in": (7, 5),
}

WODIM_LOADERS = {"caddy": "caddy or slot", "tray": "tray", "pop-up": "pop-up",
                 "changer with individually changeable discs": "changer, individual discs",
                 "changer using a Magazine mechanism": "changer, magazine"}
LOADERS = {0: "caddy or slot", 1: "tray", 2: "pop-up", 4: "changer, individual discs",
           5: "changer, magazine"}
ROTATION = {"CLV/PCAV": 0, "CAV": 1}

# sg_get_config's profile names (sg3_utils 1.46).
SG_PROFILES = {
    "Removable disk": 0x02, "CD-ROM": 0x08, "CD-R": 0x09, "CD-RW": 0x0A, "DVD-ROM": 0x10,
    "DVD-R sequential recording": 0x11, "DVD-RAM": 0x12, "DVD-RW restricted overwrite": 0x13,
    "DVD-RW sequential recording": 0x14, "DVD-R dual layer sequental recording": 0x15,
    "DVD-R dual layer jump recording": 0x16, "DVD-RW dual layer": 0x17, "DVD+RW": 0x1A,
    "DVD+R": 0x1B, "DVD+RW dual layer": 0x2A, "DVD+R dual layer": 0x2B, "BD-ROM": 0x40,
    "BD-R SRM": 0x41, "BD-R RRM": 0x42, "BD-RE": 0x43, "HD DVD-ROM": 0x50, "HD DVD-R": 0x51,
    "HD DVD-RAM": 0x52,
}
SG_LOADERS = {"Caddy/slot type": "caddy or slot", "Tray type": "tray", "Pop-up type": "pop-up"}

# cd-drive's profile names (libcdio 2.1).
CDIO_PROFILES = {
    "Read only Compact Disc capable": 0x08, "Write once Compact Disc capable": 0x09,
    "CD-RW Re-writable Compact Disc capable": 0x0A, "Read only DVD": 0x10,
    "Re-recordable DVD using Sequential recording": 0x11, "Re-writable DVD": 0x12,
    "Re-recordable DVD using Restricted Overwrite": 0x13,
    "Re-recordable DVD using Sequential Recording": 0x14,
    "DVD-R - Double-Layer Sequential Recording": 0x15,
    "DVD-R - Double-layer Jump Recording": 0x16, "DVD+RW - DVD Rewritable": 0x1A,
    "DVD+R - DVD Recordable": 0x1B, "DVD+R Double Layer - DVD Recordable Double Layer": 0x2B,
    "Blu Ray BD-ROM": 0x40,
}
CDIO_LOADERS = {"Caddy/Slot type loading mechanism": "caddy or slot",
                "Tray type loading mechanism": "tray", "Pop-up type loading mechanism": "pop-up"}
# cd-drive's page 2Ah lines and our values (libcdio's mmc_get_drive_cap_buf).
CDIO_PAGE = {
    "Can eject": "eject", "Can disable manual eject": "lock",
    "Can read multiple sessions (e.g. PhotoCD)": "multisession",
    "Can read Mode 2 Form 1": "mode2_form1", "Can read Mode 2 Form 2": "mode2_form2",
    "Can read C2 Errors": "c2_pointers", "Can read IRSC": "isrc",
    "Can read Media Channel Number (or UPC)": "mcn", "Can play audio": "audio_play",
    "Can read CD-DA": "cd_da_read", "Can read CD-R": "read_cd_r", "Can read CD-RW": "read_cd_rw",
    "Can read DVD-ROM": "read_dvd_rom", "Can write CD-RW": "write_cd_rw",
    "Can write DVD-R": "write_dvd_r", "Can write DVD-RAM": "write_dvd_ram",
}


def trimmed(s):
    return s.rstrip(" \0")


class Ours:
    def __init__(self, d):
        self.d = d
        self.page = d.get("page_2a")
        self.config = d.get("configuration")
        self.features = {f["code"]: f for f in (self.config or {}).get("features", [])}

    def identity(self, key):
        v = (self.d.get("identity") or {}).get(key)
        return v and v["value"]

    def bit(self, key):
        return None if not self.page else self.page["abilities"].get(key)

    def page_value(self, key):
        return None if not self.page else self.page.get(key)

    def feature_field(self, code, key):
        f = self.features.get(code)
        return None if f is None else (f.get("fields") or {}).get(key)


class Comparison:
    def __init__(self, name):
        self.name = name
        self.problems = []
        self.known_used = set()
        self.compared = {}

    def check(self, peer, field, theirs, ours):
        self.compared.setdefault(peer, []).append(field)
        if theirs == ours:
            return
        for (pattern, p, f), why in KNOWN.items():
            if p == peer and fnmatch.fnmatchcase(self.name, pattern) and fnmatch.fnmatchcase(field, f):
                self.known_used.add((pattern, p, f))
                print("known %s %s: %s %r, ours %r (%s)" % (peer, field, peer, theirs, ours, why))
                return
        self.problems.append("%s %s: %s %r, ours %r" % (peer, field, peer, theirs, ours))

    def stale(self, peers):
        for (pattern, p, f), why in KNOWN.items():
            if p in peers and fnmatch.fnmatchcase(self.name, pattern) and (pattern, p, f) not in self.known_used \
                    and "*" not in pattern:
                self.problems.append("known disagreement no longer seen: %s %s %s" % (pattern, p, f))


def wodim(c, ours, text):
    q = lambda label: re.search(r"^%s\s*:\s*'(.*)'\s*$" % label, text, re.M)
    for label, key in (("Vendor_info", "vendor"), ("Identification", "product"), ("Revision", "revision")):
        m = q(label)
        c.check("wodim", "identity." + key, m and trimmed(m.group(1)), ours.identity(key))
    if "Drive capabilities, per" not in text:
        c.check("wodim", "page", None, ours.page is not None or None)
        return
    c.check("wodim", "page", True, ours.page is not None or None)
    for m in re.finditer(r"^\s+(Does not|Does|Is not|Is) (.*?)\s*$", text, re.M):
        what = m.group(2)
        key = PAGE_LINES.get(what)
        if key is None:
            continue  # CD-RW media types (below) and the digital audio port's details
        c.check("wodim", "page." + key, not m.group(1).endswith("not"), ours.bit(key))
    numbers = (("Number of volume control levels", "volume_levels"),
               ("Buffer size in KB", "buffer_KB"),
               ("Maximum read  speed", "max_read_kBps"), ("Current read  speed", "current_read_kBps"),
               ("Maximum write speed", "max_write_kBps"),
               ("Copy management revision supported", "copy_management_revision"),
               ("Number of supported write speeds", "write_speed_count"))
    for label, key in numbers:
        m = re.search(r"^\s+%s:\s*(\d+)" % re.escape(label), text, re.M)
        if m or ours.page_value(key) is not None:
            c.check("wodim", "page." + key, m and int(m.group(1)), ours.page_value(key))
    # wodim's current write speed: bytes 28-29 where the page has them, else bytes 20-21.
    m = re.search(r"^\s+Current write speed:\s*(\d+)", text, re.M)
    current = ours.page_value("current_write_kBps")
    if current is None:
        current = ours.page_value("obsolete_current_write_kBps")
    c.check("wodim", "page.current_write_kBps", m and int(m.group(1)), current)
    m = re.search(r"^\s+Loading mechanism type:\s*(.*?)\s*$", text, re.M)
    c.check("wodim", "page.loader", m and WODIM_LOADERS.get(m.group(1), m.group(1)), ours.page_value("loader"))
    m = re.search(r"^\s+Rotational control selected:\s*(\S+)", text, re.M)
    if m or ours.page_value("rotation_control") is not None:
        c.check("wodim", "page.rotation_control", m and ROTATION.get(m.group(1)), ours.page_value("rotation_control"))
    speeds = [{"kBps": int(s), "rotation_control": ROTATION.get(r)}
              for s, r in re.findall(r"^\s+Write speed #\s*\d+:\s*(\d+) kB/s (\S+)", text, re.M)]
    if speeds or ours.page_value("write_speeds"):
        c.check("wodim", "page.write_speeds", speeds, ours.page_value("write_speeds"))
    # Feature 0037h: wodim asks for it alone (GET CONFIGURATION type 2) and prints subtypes 0 to 3.
    if 0x37 in ours.features:  # listed: wodim must have found it
        c.check("wodim", "feature.0037h", "according to MMC-4 feature 0x37" in text, True)
    if "according to MMC-4 feature 0x37" in text:
        subtypes = ours.feature_field(0x37, "cd_rw_subtypes")
        mask = int(subtypes.rstrip("h"), 16) if subtypes else 0
        for bit, label in enumerate(("multi speed", "high  speed", "ultra high speed ", "ultra high speed+")):
            m = re.search(r"^\s+(Does|Does not) write %s\s*CD-RW media" % re.escape(label), text, re.M)
            c.check("wodim", "feature.0037h.subtype%d" % bit, m and m.group(1) == "Does", bool(mask >> bit & 1))


def sg_get_config(c, ours, text):
    ident = re.search(r"^\s\s(.{8})  (.{16})  (.{4})\s*$", text, re.M)
    for i, key in enumerate(("vendor", "product", "revision"), 1):
        c.check("sg_get_config", "identity." + key, ident and trimmed(ident.group(i)), ours.identity(key))
    config = ours.config
    if "Features:" not in text:  # GET CONFIGURATION failed
        c.check("sg_get_config", "features", None, config and [f["code"] for f in config["features"]])
        return
    m = re.search(r"^Current profile: (.*?)\s*$", text, re.M)
    current = 0 if re.search(r"^No current profile", text, re.M) else m and SG_PROFILES.get(m.group(1), m.group(1))
    c.check("sg_get_config", "current_profile", current, config and config["current_profile"])
    profiles = [(SG_PROFILES.get(n, n), p == "1")
                for n, p in re.findall(r"^\s+profile: (.*?) , currentP=(\d)", text, re.M)]
    c.check("sg_get_config", "profiles", profiles,
            config and [(p["profile"], p["current"]) for p in config["profiles"]])
    features = [(int(code, 16), int(v), p == "1", cur == "1") for v, p, cur, code in
                re.findall(r"^\s+version=(\d+), persist=(\d), current=(\d) \[0x([0-9a-f]+)\]", text, re.M)]
    c.check("sg_get_config", "features", features,
            config and [(f["code"], f["version"], f["persistent"], f["current"]) for f in config["features"]])
    # Decoded fields of features 0001h, 0003h and 0037h.
    m = re.search(r"Physical interface standard: (.*?)(?:,|$)", text, re.M)
    if m:
        c.check("sg_get_config", "feature.0001h.physical_interface", m.group(1),
                {"SCSI": "SCSI family"}.get(ours.feature_field(1, "physical_interface"),
                                             ours.feature_field(1, "physical_interface")))
    m = re.search(r"Loading mechanism: (.*?)\s*$", text, re.M)
    if m:
        c.check("sg_get_config", "feature.0003h.loader", SG_LOADERS.get(m.group(1), m.group(1)),
                ours.feature_field(3, "loader"))
    m = re.search(r"Load=(\d), Eject=(\d), Prevent jumper=(\d), Lock=(\d)", text)
    if m:
        load, eject, jumper, lock = (x == "1" for x in m.groups())
        yes = lambda k: {"yes": True, "no": False}.get(ours.feature_field(3, k))
        c.check("sg_get_config", "feature.0003h.eject", eject, yes("eject"))
        c.check("sg_get_config", "feature.0003h.prevent_jumper", jumper, yes("prevent_jumper"))
        c.check("sg_get_config", "feature.0003h.lock", lock, yes("lock"))
        if ours.feature_field(3, "load") is not None:  # a version 2 descriptor
            c.check("sg_get_config", "feature.0003h.load", load, yes("load"))
    m = re.search(r"CD-RW media sub-type support \(bitmask\)=0x([0-9a-f]+)", text)
    if m:
        subtypes = ours.feature_field(0x37, "cd_rw_subtypes")
        c.check("sg_get_config", "feature.0037h.cd_rw_subtypes", int(m.group(1), 16),
                subtypes and int(subtypes.rstrip("h"), 16))


def sg_modes(c, ours, text):
    hexdump = re.search(r">> MM capabilities.*?\n((?:\s*[0-9a-f]{2}\s+(?:[0-9a-f]{2}\s*)+\n?)+)", text)
    if not hexdump:
        c.check("sg_modes", "page", None, ours.page is not None or None)
        return
    page = bytes(int(b, 16) for line in hexdump.group(1).splitlines()
                 for b in line.split()[1:])
    m = re.search(r"Mode parameter header from (MODE SENSE\(\d+\))", text)
    c.check("sg_modes", "page.command", m and m.group(1), ours.page_value("command"))
    end = min(len(page), 2 + page[1])
    c.check("sg_modes", "page.page_length", page[1], ours.page_value("page_length"))
    pre_mmc = page[1] < 0x12
    for key, (byte, bit) in PAGE_BITS.items():
        theirs = bool(page[byte] >> bit & 1) if byte < end and not (pre_mmc and byte < 4) else None
        c.check("sg_modes", "page." + key, theirs, ours.bit(key))
    two = lambda at: (page[at] << 8 | page[at + 1]) if at + 2 <= end else None
    for at, key in ((8, "max_read_kBps"), (10, "volume_levels"), (12, "buffer_KB"),
                    (14, "current_read_kBps"), (18, "max_write_kBps"),
                    (20, "obsolete_current_write_kBps"), (22, "copy_management_revision"),
                    (28, "current_write_kBps"), (30, "write_speed_count")):
        c.check("sg_modes", "page." + key, two(at), ours.page_value(key))
    c.check("sg_modes", "page.loader", LOADERS.get(page[6] >> 5) if end > 6 else None, ours.page_value("loader"))
    c.check("sg_modes", "page.rotation_control", page[27] & 3 if end > 27 else None,
            ours.page_value("rotation_control"))
    count = two(30) or 0
    speeds = [{"kBps": two(32 + 4 * i + 2), "rotation_control": page[32 + 4 * i + 1] & 7}
              for i in range(count) if 32 + 4 * i + 4 <= end]
    if speeds or ours.page_value("write_speeds"):
        c.check("sg_modes", "page.write_speeds", speeds, ours.page_value("write_speeds"))


def cd_drive(c, ours, text):
    for label, key in (("Vendor", "vendor"), ("Model", "product"), ("Revision", "revision")):
        m = re.search(r"^%s\s+: (.*?)$" % label, text, re.M)
        c.check("cd-drive", "identity." + key, m and trimmed(m.group(1)), ours.identity(key))
    config = ours.config
    sections = {}
    for m in re.finditer(r"^(\S.*?) Feature\n((?:\t.*\n)*)", text, re.M):
        sections.setdefault(m.group(1), m.group(2).splitlines())
    profiles = sections.get("Profile List")
    if profiles is not None or config:
        theirs = [(CDIO_PROFILES.get(p.strip().removesuffix(" - on"), p.strip()), p.strip().endswith(" - on"))
                  for p in profiles or []]
        mine = [(p["profile"], p["current"]) for p in (config or {}).get("profiles", [])]
        c.check("cd-drive", "profiles", theirs, mine[:-1] if config else None)
        c.check("cd-drive", "profiles.last", None, mine[-1] if mine else None)
    removable = sections.get("Removable Medium")
    if removable is not None:
        lines = [l.strip() for l in removable]
        loader = next((CDIO_LOADERS[l] for l in lines if l in CDIO_LOADERS), None)
        c.check("cd-drive", "feature.0003h.loader", loader, ours.feature_field(3, "loader"))
        c.check("cd-drive", "feature.0003h.eject",
                "can eject the medium or magazine via the normal START/STOP command" in lines,
                {"yes": True, "no": False}.get(ours.feature_field(3, "eject")))
        c.check("cd-drive", "feature.0003h.lock", "can be locked into the Logical Unit" in lines,
                {"yes": True, "no": False}.get(ours.feature_field(3, "lock")))
    cdread = sections.get("CD Read")
    if cdread is not None:
        lines = [l.strip() for l in cdread]
        for label, key in (("C2 Error pointers", "c2_pointers"), ("CD-Text", "cd_text")):
            said = next((l for l in lines if l.startswith(label)), None)
            c.check("cd-drive", "feature.001Eh." + key, said and not said.endswith("not supported"),
                    {"yes": True, "no": False}.get(ours.feature_field(0x1E, key)))
    hardware = re.search(r"^Can eject\s+: ", text, re.M)
    if not hardware:
        c.check("cd-drive", "page", None, ours.page is not None or None)
        return
    for label, key in CDIO_PAGE.items():
        m = re.search(r"^\s*%s\s+: (Yes|No)" % re.escape(label), text, re.M)
        c.check("cd-drive", "page." + key, m and m.group(1) == "Yes", bool(ours.bit(key)) if ours.page else None)
    m = re.search(r"^Can close tray\s+: (Yes|No)", text, re.M)
    loader = ours.page_value("loader")
    c.check("cd-drive", "page.loader (close tray)", m and m.group(1) == "Yes",
            None if loader is None else loader != "caddy or slot")


def main():
    args = sys.argv[1:]
    if len(args) < 2 or len(args) % 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    name, ours_path = args[0], args[1]
    ours = Ours(json.load(open(ours_path)))
    c = Comparison(name)
    peers = {"--wodim": ("wodim", wodim), "--sg-get-config": ("sg_get_config", sg_get_config),
             "--sg-modes": ("sg_modes", sg_modes), "--cd-drive": ("cd-drive", cd_drive)}
    ran = []
    for flag, path in zip(args[2::2], args[3::2]):
        peer, compare = peers[flag]
        ran.append(peer)
        compare(c, ours, open(path, encoding="latin-1").read())
    c.stale(ran)
    for peer in ran:
        print("%s: %d values compared (%s)" % (peer, len(c.compared.get(peer, [])),
                                               ", ".join(sorted(set(f.split(".")[0] for f in c.compared.get(peer, []))))))
    for p in c.problems:
        print("DIFFER " + p)
    return 1 if c.problems else 0


if __name__ == "__main__":
    sys.exit(main())
