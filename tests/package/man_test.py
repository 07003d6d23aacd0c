#!/usr/bin/env python3
"""Formats each manual page given with man and fails on any warning.

Usage: man_test.py PAGE...
Runs `man --warnings -l PAGE` at 80 columns, as Debian's checks do, and
fails when it exits non-zero or writes anything to standard error. Exits
with status 77 (skipped) when man is not installed.
"""
import os
import shutil
import subprocess
import sys

SKIPPED = 77


def main():
    pages = sys.argv[1:]
    man = shutil.which("man")
    if man is None:
        print("man is not installed (Debian package man-db): manual pages "
              "not checked")
        return SKIPPED
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANROFFSEQ="")
    ok = True
    for page in pages:
        proc = subprocess.run([man, "--warnings", "-E", "UTF-8", "-l", page],
                              env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=120)
        if proc.returncode != 0 or proc.stderr:
            ok = False
            print(f"{page}: man exited with {proc.returncode}:\n"
                  f"{proc.stderr.decode('utf-8', 'replace')}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
