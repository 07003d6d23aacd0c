#!/usr/bin/env python3
"""Holds every script that installs Debian packages to install only those it
names and what they depend on: each `apt-get install` in scripts/ and .ci/
passes --no-install-recommends, so that a fresh machine gets the build's
packages and not the hundred more that Dask's recommendations bring
(matplotlib, numba, pandas). A line that only names the command for the
user to run is held to the same words.

Usage: apt_test.py REPOSITORY_ROOT
"""
import os
import re
import sys


def install_commands(path):
    """The `apt-get install` / `apt install` commands of the file at `path`,
    with their line numbers (continued lines joined)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if not text.startswith("#!"):
        return []
    commands = []
    for number, line in enumerate(re.sub(r"\\\n", " ", text).splitlines(), 1):
        if re.match(r"\s*#", line):
            continue
        for match in re.finditer(r"\bapt(?:-get)? install\b[^;&|)`]*", line):
            commands.append((number, match.group(0)))
    return commands


def main():
    root = sys.argv[1]
    scripts = [os.path.join(folder, name)
               for folder in (os.path.join(root, "scripts"), os.path.join(root, ".ci"))
               for name in sorted(os.listdir(folder))]
    faults, seen = [], 0
    for path in scripts:
        for number, command in install_commands(path):
            seen += 1
            if "--no-install-recommends" not in command:
                faults.append(f"{os.path.relpath(path, root)}:{number}: {command.strip()}")
    if seen < 2:
        faults.append(f"found {seen} apt-get install commands; scripts/deps and "
                      ".ci/run have one each")
    for fault in faults:
        print(f"apt_test: installs recommended packages: {fault}", file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
