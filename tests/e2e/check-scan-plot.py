#!/usr/bin/env python3
"""orvanta --scan --plot on the sample media (an emulated bus, so virtual time):

- a PNG decodes, has the plot's size and is not blank: the measured curve's colour is on it, and
  the unreadable marks' colour where the scan found unreadable blocks;
- an SVG parses as XML and holds the measured curve and the nominal one as lines of their colours,
  a mark in each error kind's colour for each of the document's ranges of that kind (and one
  more, the legend's), by-design shading, and the verdict in its title;
- a name that ends in neither .png nor .svg is refused before anything is read (status 2);
- a file that can't be written is reported in one line (status 5), the report printed still.

Usage: check-scan-plot.py ORVANTA PROFILES_DIR
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

orvanta, profiles = sys.argv[1:3]
WIDTH, HEIGHT = 960, 540
# The plot's colours (src/app/window/ScanPlot.h).
MEASURED, NOMINAL, BY_DESIGN = "#1f77b4", "#7f7f7f", "#dddddd"
UNREADABLE, C2, SLOW = "#d62728", "#ff7f0e", "#9467bd"

failures = []


def fail(message):
    failures.append(message)


def run(profile, *args):
    return subprocess.run([orvanta, "--scan", "--no-history", *args, "--emulate",
                           os.path.join(profiles, profile + ".json")],
                          capture_output=True, check=False)


def png_pixels(data):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG, without a library."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            raise ValueError("bad CRC in " + kind.decode())
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unexpected PNG layout {header}")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = prev[i]
            c = prev[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, step)])
        prev = line
    return width, height, rows


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def document(profile):
    out = run(profile, "--json")
    return json.loads(out.stdout)


def svg_shapes(root):
    """Every drawn shape with the fill and stroke it inherits from its groups."""
    shapes = []

    def walk(node, fill, stroke, dashed):
        tag = node.tag.split("}")[-1]
        fill = node.get("fill", fill)
        stroke = node.get("stroke", stroke)
        dashed = dashed or node.get("stroke-dasharray") not in (None, "none")
        if tag in ("rect", "path", "polyline", "polygon", "line"):
            shapes.append((tag, fill, stroke, dashed))
        for child in node:
            walk(child, fill, stroke, dashed)

    walk(root, None, None, False)
    return shapes


with tempfile.TemporaryDirectory() as folder:
    # PNG: the damaged disc and the clean one.
    for profile, unreadable in (("scan-damaged-cdr", True), ("scan-clean-tao-cdr", False)):
        path = os.path.join(folder, profile + ".png")
        result = run(profile, "--plot", path)
        if result.returncode not in (0, 1) or result.stderr:
            fail(f"{profile} png: status {result.returncode}: {result.stderr.decode()}")
            continue
        try:
            with open(path, "rb") as f:
                width, height, rows = png_pixels(f.read())
        except (OSError, ValueError, zlib.error) as error:
            fail(f"{profile} png: does not decode: {error}")
            continue
        if (width, height) != (WIDTH, HEIGHT):
            fail(f"{profile} png: {width}x{height}, not {WIDTH}x{HEIGHT}")
        colours = {}
        for row in rows:
            for pixel in row:
                colours[pixel] = colours.get(pixel, 0) + 1
        if len(colours) < 10:
            fail(f"{profile} png: blank ({len(colours)} colours)")
        if colours.get(rgb(MEASURED), 0) < 200:
            fail(f"{profile} png: no measured curve ({colours.get(rgb(MEASURED), 0)} pixels)")
        # The legend's swatch alone is 14 by 10 pixels.
        marks = colours.get(rgb(UNREADABLE), 0)
        if unreadable and marks <= 140:
            fail(f"{profile} png: no unreadable marks beyond the legend ({marks} pixels)")
        if not unreadable and marks > 140:
            fail(f"{profile} png: unreadable marks on a disc without ({marks} pixels)")

    # SVG of the damaged disc: the curves, a mark for each range, the verdict.
    doc = document("scan-damaged-cdr")
    path = os.path.join(folder, "damaged.SVG")
    result = run("scan-damaged-cdr", "--plot", path)
    if result.returncode != 1:
        fail(f"svg: status {result.returncode}, not 1: {result.stderr.decode()}")
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        fail(f"svg: does not parse: {error}")
        root = None
    if root is not None:
        shapes = svg_shapes(root)
        lines = [s for s in shapes if s[0] in ("polyline", "path") and s[1] == "none"]
        if not any(s[2] == MEASURED and not s[3] for s in lines):
            fail("svg: no measured curve")
        if not any(s[2] == NOMINAL and s[3] for s in lines):
            fail("svg: no dashed nominal curve")
        filled = {}
        for tag, fill, _, _ in shapes:
            if tag in ("rect", "path", "polygon"):
                filled[fill] = filled.get(fill, 0) + 1
        for colour, ranges in ((UNREADABLE, doc["unreadable"]), (C2, doc["c2"]),
                               (SLOW, doc["slow"])):
            if filled.get(colour, 0) < len(ranges) + 1:
                fail(f"svg: {filled.get(colour, 0)} shapes in {colour} for {len(ranges)} ranges")
        if doc["by_design"] and filled.get(BY_DESIGN, 0) < len(doc["by_design"]):
            fail("svg: the by-design ranges are not shaded")
        texts = " ".join("".join(e.itertext()) for e in root.iter() if e.tag.endswith("text"))
        if "Verdict: data lost" not in texts:
            fail("svg: no verdict in the title: " + texts[:200])
        if "SCAN CLV READER" not in texts:
            fail("svg: no drive in the title")
        if len(doc["unreadable"]) == 0:
            fail("the damaged sample has no unreadable range to mark")

    # Refused names, before anything is read.
    for name in ("plot.jpg", "plot", "plot.png.txt", ".svgx"):
        result = run("scan-damaged-cdr", "--plot", os.path.join(folder, name))
        if result.returncode != 2 or b"must end in .png or .svg" not in result.stderr:
            fail(f"{name}: status {result.returncode}: {result.stderr.decode()}")
        if result.stdout or os.path.exists(os.path.join(folder, name)):
            fail(f"{name}: something was scanned or written")

    # Files that can't be written: one line, status 5, the report still printed.
    os.mkdir(os.path.join(folder, "folder.svg"))
    for name in ("no/such/folder/plot.png", "folder.svg"):
        result = run("scan-damaged-cdr", "--plot", os.path.join(folder, name))
        err = result.stderr.decode()
        if result.returncode != 5 or not err.startswith("orvanta: cannot write the plot to ") \
                or err.count("\n") != 1:
            fail(f"{name}: status {result.returncode}: {err}")
        if b"Verdict: data lost" not in result.stdout:
            fail(f"{name}: the report was not printed")

for f in failures:
    print("FAIL:", f)
if not failures:
    print("ok")
sys.exit(1 if failures else 0)
