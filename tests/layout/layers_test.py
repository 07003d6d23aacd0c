#!/usr/bin/env python3
"""Holds the source folders to their layers: a folder's files include only
from the folders it stands on, so that nothing below looks up.

Usage: layers_test.py SOURCE_DIR
"""

import os
import re
import sys

ROOT = "tools/lottery_verifier"

# Each folder and the folders it may include from besides its own, from the
# bottom up. A folder stands on everything its dependencies stand on.
LAYERS = [
    ("base", []),
    ("text", ["base"]),
    ("verify", ["text"]),
    ("io", ["verify"]),
    ("verifier", ["io"]),
    ("audit/findings", ["text"]),
    ("audit/stats", ["verify", "audit/findings"]),
    ("audit/input", ["io"]),
    ("audit/check", ["io", "audit/findings"]),
    ("audit/ledger", ["audit/check"]),
    ("audit/screens", ["audit/ledger", "audit/stats"]),
    ("audit/report", ["audit/screens", "audit/input"]),
    ("audit/options", ["audit/report"]),
    ("audit/run", ["audit/options"]),
    ("audit/cli", ["audit/run"]),
    ("audit/parts", ["audit/run"]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"' + ROOT + r'/([^"]+)/[^/"]+"', re.M)


def allowed():
    """Maps each folder to the set of folders it may include from."""
    reach = {}
    for folder, below in LAYERS:
        reach[folder] = {folder}
        for other in below:
            reach[folder] |= reach[other]
    return reach


def main():
    source = sys.argv[1]
    reach = allowed()
    faults = []
    seen = set()
    for dirpath, _, files in os.walk(os.path.join(source, ROOT)):
        folder = os.path.relpath(dirpath, os.path.join(source, ROOT))
        sources = [f for f in files if f.endswith((".h", ".cc", ".inc"))]
        if not sources:
            continue
        if folder not in reach:
            faults.append(f"{ROOT}/{folder}: a folder of no layer (add it to LAYERS)")
            continue
        seen.add(folder)
        for name in sorted(sources):
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                if included not in reach[folder]:
                    faults.append(f"{ROOT}/{folder}/{name} includes from "
                                  f"{ROOT}/{included}, a layer above it")
    for folder, _ in LAYERS:
        if folder not in seen:
            faults.append(f"{ROOT}/{folder}: listed in LAYERS but holds no source")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
