#!/usr/bin/env python3
"""Checks orvanta-vdrive's command line without touching the kernel.

Usage: check-vdrive-cli.py VDRIVE VERSION PROFILE

Every case runs VDRIVE with an empty state folder (ORVANTA_VDRIVE_RUN), so no case can find,
change or remove a drive of this machine, and none attaches one: each attach given is refused
before the kernel is asked.
"""
import os
import subprocess
import sys
import tempfile

USAGE = "usage: orvanta-vdrive attach PROFILE"


def main():
    vdrive, version, profile = sys.argv[1:4]
    # (arguments, exit status, what stdout holds (None: nothing), what stderr holds (None: nothing))
    cases = [
        ([], 2, None, USAGE),
        (["--help"], 0, USAGE, None),
        (["-h"], 0, USAGE, None),
        (["--version"], 0, f"orvanta-vdrive {version}\n", None),
        (["-V"], 0, f"orvanta-vdrive {version}\n", None),
        (["frobnicate"], 2, None, "unknown command frobnicate"),
        (["--frobnicate"], 2, None, "unknown option --frobnicate"),
        (["list"], 0, None, None),
        (["list", "extra"], 2, None, "unexpected argument extra\n" + USAGE),
        (["list", "--drive", "0"], 2, None, "unknown option --drive\n" + USAGE),
        (["attach"], 2, None, "attach needs a profile\n" + USAGE),
        (["attach", profile, "extra"], 2, None, "unexpected argument extra\n" + USAGE),
        (["attach", profile, "--timeout", "0"], 2, None, "--timeout needs a number of seconds"),
        (["attach", profile, "--timeout"], 2, None, "--timeout needs a number of seconds"),
        (["attach", "/nonexistent.json"], 2, None, "/nonexistent.json: cannot read the file"),
        (["eject"], 1, None, "orvanta-vdrive: no virtual drive attached\n"),
        (["eject", "--drive", "5"], 1, None, "orvanta-vdrive: no virtual drive 5 attached\n"),
        (["eject", "--drive", "x"], 2, None, "--drive needs a number"),
        (["eject", "--drive"], 2, None, "--drive needs a number"),
        (["eject", "extra"], 2, None, "unexpected argument extra\n" + USAGE),
        (["load", profile, "extra"], 2, None, "unexpected argument extra\n" + USAGE),
        (["load"], 1, None, "orvanta-vdrive: no virtual drive attached\n"),
        (["detach", "extra"], 2, None, "unexpected argument extra\n" + USAGE),
        (["detach", "--drive", "x"], 2, None, "--drive needs a number"),
    ]
    failures = []
    with tempfile.TemporaryDirectory() as run:
        env = dict(os.environ, ORVANTA_VDRIVE_RUN=run)
        for args, rc, out, err in cases:
            got = subprocess.run([vdrive, *args], capture_output=True, text=True, env=env)
            why = []
            if got.returncode != rc:
                why.append(f"exit status {got.returncode}, expected {rc}")
            for name, text, want in (("stdout", got.stdout, out), ("stderr", got.stderr, err)):
                if want is None and text:
                    why.append(f"{name} should be empty")
                elif want is not None and want not in text:
                    why.append(f"{name} lacks {want!r}")
            if why:
                failures.append(f"orvanta-vdrive {' '.join(args)}: {'; '.join(why)}\n"
                                f"  stdout: {got.stdout!r}\n  stderr: {got.stderr!r}")
            if os.listdir(run):
                failures.append(f"orvanta-vdrive {' '.join(args)} left {os.listdir(run)}")

    # The help says what the program does, what it needs and where its state lives, in 80 columns.
    help_text = subprocess.run([vdrive, "--help"], capture_output=True, text=True).stdout
    for needed in ("/dev/srN", "root", "target_core_user", "tcm_loop", "modprobe", "configfs",
                   "/run/orvanta-vdrive/N/", "Exit status", "orvanta-vdrive(8)"):
        if needed not in help_text:
            failures.append(f"--help does not mention {needed}")
    for line in help_text.splitlines():
        if len(line) > 80:
            failures.append(f"--help line over 80 columns: {line!r}")

    print("\n".join(failures) or f"{len(cases)} command lines as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
