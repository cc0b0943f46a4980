#!/usr/bin/env python3
"""Checks what the package is made of against the program.

Usage: check-packaging.py SOURCE_DIR VERSION DEBIAN_REVISION ORVANTA ORVANTA_VDRIVE

- The version is one string everywhere: both programs' --version, the man pages, the AppStream
  release, the package's changelog (VERSION-DEBIAN_REVISION) and the package name in the README.
- The icon is drawn once: every PNG under packaging/icons is the size its name says, and the
  window's own icon (src/app/orvanta.png) is the 32 px rendering.
"""
import pathlib
import re
import struct
import subprocess
import sys


def main():
    src, version, revision, orvanta, vdrive = sys.argv[1:6]
    src = pathlib.Path(src)
    package_version = f"{version}-{revision}"
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f"{what}: {got!r}, expected {want!r}")

    for program, name in ((orvanta, "orvanta"), (vdrive, "orvanta-vdrive")):
        out = subprocess.run([program, "--version"], capture_output=True, text=True,
                             env={"QT_QPA_PLATFORM": "offscreen"}).stdout
        expect(f"{name} --version", out, f"{name} {version}\n")
    for page in ("orvanta.1", "orvanta-vdrive.8"):
        th = (src / "packaging" / page).read_text().splitlines()[0]
        expect(f"{page} .TH source", re.findall(r'"orvanta ([^"]*)"', th), [version])
    metainfo = (src / "packaging/org.orvanta.Orvanta.metainfo.xml").read_text()
    expect("metainfo's latest release", re.findall(r'<release version="([^"]*)"', metainfo)[:1],
           [version])
    changelog = (src / "packaging/changelog").read_text().splitlines()[0]
    expect("changelog's latest entry", re.match(r"orvanta \(([^)]*)\)", changelog).group(1),
           package_version)
    readme = (src / "README.md").read_text()
    for name in sorted(set(re.findall(r"orvanta_([^_\s]+)_amd64\.deb", readme))):
        expect("package named in the README", name, package_version)

    icons = sorted((src / "packaging/icons").glob("*.png"))
    if not icons:
        failures.append("no icons in packaging/icons")
    for icon in icons:
        data = icon.read_bytes()
        width, height = struct.unpack(">II", data[16:24])
        expect(f"size of {icon.name}", f"{width}x{height}.png", icon.name)
    expect("src/app/orvanta.png is packaging/icons/32x32.png",
           (src / "src/app/orvanta.png").read_bytes() == (src / "packaging/icons/32x32.png").read_bytes(),
           True)

    print("\n".join(failures) or f"version {version} (package {package_version}), {len(icons)} icons")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
