#!/usr/bin/env python3
"""Runs the built binary on one end-to-end case and compares its output.

A case is a folder holding:
  cmd     the arguments after the program name, as a JSON array of strings
  stdout  the exact standard output expected (missing: empty)
  stderr  the exact standard error expected (missing: empty)
  status  the exit status expected (missing: 0)
The binary runs in the repository's root, so paths in cmd are relative to it.
"""
import json
import os
import subprocess
import sys


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def main():
    binary, case, root = sys.argv[1], sys.argv[2], sys.argv[3]
    args = json.loads(read(os.path.join(case, "cmd")).decode("utf-8"))
    want_out = read(os.path.join(case, "stdout"))
    want_err = read(os.path.join(case, "stderr"))
    want_status = int(read(os.path.join(case, "status"), b"0"))
    proc = subprocess.run([binary] + args, cwd=root, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    ok = True
    for what, got, want in (("stdout", proc.stdout, want_out),
                            ("stderr", proc.stderr, want_err)):
        if got != want:
            ok = False
            print(f"{what} differs\n--- want\n{want!r}\n--- got\n{got!r}")
    if proc.returncode != want_status:
        ok = False
        print(f"exit status {proc.returncode}, want {want_status}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
