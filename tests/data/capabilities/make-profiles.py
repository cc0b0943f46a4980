#!/usr/bin/env python3
"""Builds the capabilities sample drives, profiles/caps-*.json, from the published peer outputs in
docs/peer-outputs/. Every byte comes from a field that a peer printed, or is filled in and said so
in the profile's description. Run from the repository's top: tests/data/capabilities/make-profiles.py
"""
import json

ILLEGAL_OPCODE = "70 00 05 00 00 00 00 0A 00 00 00 00 20 00 00 00 00 00"
INVALID_FIELD = "70 00 05 00 00 00 00 0A 00 00 00 00 24 00 00 00 00 00"


def hexs(data):
    return " ".join(f"{b:02X}" for b in data)


def be(value, n):
    return list(value.to_bytes(n, "big"))


def inquiry(vendor, product, revision, version=5):
    data = [0x05, 0x80, version, 0x32, 31, 0, 0, 0]
    for text, width in ((vendor, 8), (product, 16), (revision, 4)):
        data += list(text.ljust(width).encode("latin-1"))
    return data


def page2a(b2, b3, b4, b5, b6, b7, max_read, volume, buffer_kb, cur_read, max_write,
           obsolete_write, copy_rev, rotation, cur_write, speeds):
    page = [0x2A, 0, b2, b3, b4, b5, b6, b7] + be(max_read, 2) + be(volume, 2) + \
        be(buffer_kb, 2) + be(cur_read, 2) + [0, 0] + be(max_write, 2) + \
        be(obsolete_write, 2) + be(copy_rev, 2) + [0, 0, 0, rotation] + be(cur_write, 2) + \
        be(len(speeds), 2)
    for s in speeds:
        page += [0, 0] + be(s, 2)
    page[1] = len(page) - 2
    return page


def mode_sense10(page):
    return be(6 + len(page), 2) + [0, 0, 0, 0, 0, 0] + page


def feature(code, data=(), version=0, persistent=False, current=False):
    flags = version << 2 | (2 if persistent else 0) | (1 if current else 0)
    return be(code, 2) + [flags, len(data)] + list(data)


def feature_list(current_profile, features):
    body = [0, 0] + be(current_profile, 2) + sum(features, [])
    return be(len(body), 4) + body


def profile_list(profiles, current):
    data = []
    for p in profiles:
        data += be(p, 2) + [1 if p == current else 0, 0]
    return data


def sense(text):
    return {"status": 4, "sense": text}


def profile(path, bus_description, target_description, commands):
    doc = {"description": bus_description,
           "adapters": [{"identifier": "ATAPI", "scsi_id": 7,
                         "targets": {"0": {"description": target_description,
                                           "commands": commands}}}]}
    with open(path, "w") as out:
        json.dump(doc, out, indent=2)
        out.write("\n")


# --- HP DVD-RAM GH80N (wodim -prcap), no disc -------------------------------------------------
hp_page = page2a(0x3F, 0x37, 0xF1, 0x73, 0x2B, 0x23, 16620, 256, 2048, 16620, 11080, 11080, 1, 0,
                 11080, [11080, 8310, 5540, 3324])
lg_profiles = [0x0012, 0x0011, 0x0015, 0x0016, 0x0014, 0x0013, 0x001A, 0x001B, 0x002B, 0x0010,
               0x0009, 0x000A, 0x0008, 0x0002]
hp_features = feature_list(0, [
    feature(0x0000, profile_list(lg_profiles, None), persistent=True, current=True),
    feature(0x0003, [0x29, 0, 0, 0], persistent=True, current=True),
    feature(0x001E),
    feature(0x001F),
    feature(0x002D),
    feature(0x002E),
    feature(0x002F),
    feature(0x0037, [0, 0x0F, 0, 0]),
])
profile("profiles/caps-hp-dvd-ram-gh80n.json",
        "The capabilities sample of an HP DVD-RAM GH80N (an HP-branded LG writer) without a disc, "
        "rebuilt from docs/peer-outputs/drive-hp-dvd-ram-gh80n.txt (wodim -prcap). Adapter 0, "
        "target 0.",
        "hp DVD-RAM GH80N RF03. INQUIRY: vendor, product, revision and version 5 from the output; "
        "the other bytes filled in. MODE SENSE(10) page 2Ah: bytes 2-15, 18-19, 22-23, 27-31 and "
        "the four write speed descriptors (11080, 8310, 5540, 3324 kB/s, CLV) from the output, "
        "lock state set as printed; byte 17 and bytes 20-21 filled in (bytes 20-21 = the current "
        "write speed). GET CONFIGURATION: feature 0037h (CD-RW subtypes 0-3) from the output; "
        "everything else filled in: the profile list borrowed from the LG GH22NS50 of "
        "drive-lg-dvdram-gh22ns50.txt (no current profile: no disc), feature 0003h from page 2Ah "
        "byte 6 (tray, eject, lock), features 001Eh, 001Fh, 002Dh, 002Eh and 002Fh listed from "
        "page 2Ah's read and write bits with no parameter bytes (additional length 0), so that "
        "none of their bits is invented. VPD page 80h: refused (5/24/00; the source shows no "
        "serial). REPORT KEY format 08h: filled in, region 2 set, RPC Phase II, 4 user changes "
        "and 4 vendor resets left.",
        {"12": {"data": hexs(inquiry("hp", "DVD-RAM GH80N", "RF03"))},
         "12 01 80": sense(INVALID_FIELD),
         "46": {"data": hexs(hp_features)},
         "5A": {"data": hexs(mode_sense10(hp_page))},
         "A4": {"data": hexs([0, 6, 0, 0, 0x64, 0xFD, 0x01, 0])}})

# --- the unnamed DVD burner of cdrecord -prcap with its feature list, DVD+RW loaded -------------
burner_page = page2a(0x1F, 0x17, 0xF1, 0x77, 0x29, 0x23, 7056, 256, 2048, 7056, 5645, 5645, 1, 0,
                     5645, [5645, 4234, 3528, 2822, 1411, 706])
burner_profiles = [0x002B, 0x001B, 0x001A, 0x0014, 0x0013, 0x0011, 0x0010, 0x000A, 0x0009,
                   0x0008]
serial = list(b"42BBM27S211 ")
burner_features = feature_list(0x001A, [
    feature(0x0000, profile_list(burner_profiles, 0x001A), persistent=True, current=True),
    feature(0x0001, persistent=True, current=True),
    feature(0x0002, persistent=True, current=True),
    feature(0x0003, persistent=True, current=True),
    feature(0x0004),
    feature(0x0010, current=True),
    feature(0x001D),
    feature(0x001E),
    feature(0x001F, current=True),
    feature(0x0020, current=True),
    feature(0x0021),
    feature(0x0023, current=True),
    feature(0x0026),
    feature(0x002A, current=True),
    feature(0x002B),
    feature(0x002C),
    feature(0x002D),
    feature(0x002E),
    feature(0x002F),
    feature(0x003B),
    feature(0x0100, persistent=True, current=True),
    feature(0x0103),
    feature(0x0105, persistent=True, current=True),
    feature(0x0106),
    feature(0x0107, current=True),
    feature(0x0108, serial, persistent=True, current=True),
    feature(0x010A, current=True),
    feature(0x010B),
])
profile("profiles/caps-unnamed-dvd-burner.json",
        "The capabilities sample of the DVD+/-RW burner whose cdrecord -prcap output shows page "
        "2Ah and the feature list together, a DVD+RW loaded, rebuilt from "
        "docs/peer-outputs/drive-unnamed-dvd-burner-prcap-with-features.txt. Adapter 0, target 0.",
        "A DVD burner the source does not name. INQUIRY: filled in entirely (vendor 'UNNAMED', "
        "product 'DVD BURNER', revision '0000'). MODE SENSE(10) page 2Ah: bytes 2-15, 18-19, 22-23, "
        "27-31 and the six write speed descriptors (5645 to 706 kB/s, CLV) from the output; byte "
        "17 and bytes 20-21 filled in (bytes 20-21 = the current write speed). GET CONFIGURATION: "
        "the profile list (10 profiles, DVD+RW current), the features in the drive's order with "
        "their current and persistent bits, and feature 0108h's serial '42BBM27S211 ' from the "
        "output; every other feature's parameter bytes are not in the output and are left out "
        "(additional length 0), so none of their bits is invented; 0103h stands for 'CD Audio "
        "analog play'. GET PERFORMANCE and REPORT KEY: not in the source; refused (5/24/00) so "
        "that the sample invents no speed and no region.",
        {"12": {"data": hexs(inquiry("UNNAMED", "DVD BURNER", "0000"))},
         "46": {"data": hexs(burner_features)},
         "5A": {"data": hexs(mode_sense10(burner_page))},
         "AC": sense(INVALID_FIELD),
         "A4": sense(INVALID_FIELD)})

# --- MATSHITA BD-CMB UJ-120 (cdrecord -media-info -v -v), BD-ROM loaded, no page 2Ah shown -------
matshita_profiles = [0x0040, 0x0012, 0x002B, 0x001B, 0x001A, 0x0013, 0x0014, 0x0016, 0x0015,
                     0x0011, 0x0010, 0x000A, 0x0009, 0x0008, 0x0002]
matshita_serial = list(b"HD15  0\n04199")
matshita_features = feature_list(0x0040, [
    feature(0x0000, profile_list(matshita_profiles, 0x0040), persistent=True, current=True),
    feature(0x0001, persistent=True, current=True),
    feature(0x0002, persistent=True, current=True),
    feature(0x0003, persistent=True, current=True),
    feature(0x0004),
    feature(0x0010, current=True),
    feature(0x001D),
    feature(0x001E),
    feature(0x001F),
    feature(0x0020),
    feature(0x0021),
    feature(0x0023),
    feature(0x0024),
    feature(0x0026),
    feature(0x002A),
    feature(0x002B),
    feature(0x002C),
    feature(0x002D),
    feature(0x002E),
    feature(0x002F),
    feature(0x0033),
    feature(0x0037),
    feature(0x003B),
    feature(0x0040, current=True),
    feature(0x0100, persistent=True, current=True),
    feature(0x0101),
    feature(0x0103),
    feature(0x0104),
    feature(0x0105, persistent=True, current=True),
    feature(0x0106),
    feature(0x0107, current=True),
    feature(0x0108, matshita_serial, persistent=True, current=True),
    feature(0x010A),
    feature(0x010B),
    feature(0x010D, current=True),
])
profile("profiles/caps-matshita-bd-cmb-uj-120.json",
        "The capabilities sample of a MATSHITA BD-CMB UJ-120 BD combo drive with a BD-ROM loaded, "
        "rebuilt from docs/peer-outputs/drive-matshita-bd-cmb-uj-120.txt (cdrecord -media-info "
        "-v -v). Adapter 0, target 0.",
        "MATSHITA BD-CMB UJ-120 1.00. INQUIRY: vendor, product, revision and version 0 from the "
        "output; the other bytes filled in. GET CONFIGURATION: the 15 profiles (BD-ROM current), "
        "the 35 features in the drive's order with their current and persistent bits, and feature "
        "0108h's serial 'HD15  0' LF '04199' (the line break is the drive's) from the output; "
        "'CD-RW Write' is feature 0037h, 'Defect Management' 0024h, 'CD Audio analog play' 0103h; "
        "every other feature's parameter bytes are not in the output and are left out (additional "
        "length 0). MODE SENSE(10), GET PERFORMANCE and REPORT KEY: not in the source; refused "
        "(5/24/00), so the sample invents no page 2Ah, no speed and no region.",
        {"12": {"data": hexs(inquiry("MATSHITA", "BD-CMB UJ-120", "1.00", version=0))},
         "46": {"data": hexs(matshita_features)},
         "5A": sense(INVALID_FIELD),
         "AC": sense(INVALID_FIELD),
         "A4": sense(INVALID_FIELD)})

# --- Plextor PX-40TSi: refuses GET CONFIGURATION and MODE SENSE(10) ---------------------------
pioneer_page = [0x2A, 0x0E, 0x00, 0x00, 0x70, 0x6F, 0x2D, 0x03] + be(777, 2) + be(256, 2) + \
    be(128, 2) + be(777, 2)
mode_sense6 = [3 + len(pioneer_page), 0x05, 0, 0] + pioneer_page
profile("profiles/caps-plextor-px-40tsi.json",
        "The capabilities sample of a SCSI-2 CD-ROM reader that refuses GET CONFIGURATION, rebuilt "
        "from docs/peer-outputs/drive-plextor-px-40tsi-no-get-configuration.txt. Adapter 0, "
        "target 0.",
        "PLEXTOR CD-ROM PX-40TS 1.xx (INQUIRY filled in as the source says: type 05h, version 2, "
        "vendor, product and revision reconstructed). GET CONFIGURATION, MODE SENSE(10) and SET CD "
        "SPEED: ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE (5/20/00) as the log shows; the "
        "sense bytes beyond key, ASC and ASCQ filled in. VPD page 80h: refused (5/24/00, filled "
        "in). MODE SENSE(6) page 2Ah: the 16-byte pre-MMC page of the Pioneer DR-U124X, a SCSI-2 "
        "CD-ROM of the same era, from the maker's manual quoted in the source (page length 0Eh, "
        "multi-session, Mode 2 Forms 1 and 2, ISRC, UPC, R-W, CD-DA, tray, eject, prevent jumper, "
        "lock, 777 kB/s, 256 volume levels, 128 KB); header byte 1 (medium type 05h) filled in.",
        {"12": {"data": hexs(inquiry("PLEXTOR", "CD-ROM PX-40TS", "1.xx", version=2))},
         "12 01 80": sense(INVALID_FIELD),
         "46": sense(ILLEGAL_OPCODE),
         "5A": sense(ILLEGAL_OPCODE),
         "BB": sense(ILLEGAL_OPCODE),
         "1A": {"data": hexs(mode_sense6)}})
