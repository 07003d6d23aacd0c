#!/usr/bin/env python3
"""Runs both built tools with standard descriptors closed at start.

A descriptor 0, 1 or 2 that is closed when a tool starts must not be taken
by a file the tool opens: lottery_audit's odds file would then receive the
findings (on 1) or the summary (on 2). Each tool opens /dev/null on such a
descriptor, so the odds file holds the same odds lines as when every
descriptor is open, and lottery_verifier reads /dev/null, an empty file,
where standard input was closed.

Usage: closed_descriptors_test.py LOTTERY_AUDIT LOTTERY_VERIFIER REPOSITORY_ROOT
"""
import json
import os
import subprocess
import sys
import tempfile


def run(args, closed, cwd):
    """Runs args in cwd with the descriptors in `closed` closed; the others
    are captured (0 reads /dev/null). Returns (status, stdout, stderr)."""
    def close():
        for fd in closed:
            os.close(fd)

    proc = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          preexec_fn=close, timeout=120)
    return proc.returncode, proc.stdout, proc.stderr


def check_audit(audit, root, failures):
    ledger = os.path.join(root, "examples", "ledger.jsonl")
    with tempfile.TemporaryDirectory() as folder:
        status, out, _ = run([audit, "--odds=open.jsonl", ledger], [], folder)
        with open(os.path.join(folder, "open.jsonl"), "rb") as f:
            want = f.read()
        # The shipped ledger has one mismatch, two weight lists and a pool
        # list.
        if status != 1 or b'"finding":"mismatch"' not in out:
            failures.append(f"open descriptors: status {status}, {out!r}")
        lines = want.splitlines()
        if len(lines) != 3 or any("finding" in json.loads(line)
                                  for line in lines):
            failures.append(f"odds file with open descriptors: {want!r}")
        for closed in ([1], [2], [0, 1, 2]):
            status, _, _ = run([audit, "--odds=odds.jsonl", ledger], closed,
                               folder)
            with open(os.path.join(folder, "odds.jsonl"), "rb") as f:
                got = f.read()
            if status != 1 or got != want:
                failures.append(f"lottery_audit with {closed} closed: status "
                                f"{status}, odds file {got!r}")


def check_verifier(verifier, failures):
    # /proc/self/fd/0 names what descriptor 0 holds: nothing while it is
    # closed, /dev/null (no JSON in it) once opened there.
    status, out, err = run([verifier, "verify-file", "--path=/proc/self/fd/0"],
                           [0], "/")
    if status != 0 or err != b"" or not out.startswith(b"Error parsing JSON: "):
        failures.append(f"lottery_verifier with 0 closed: status {status}, "
                        f"{out!r}, {err!r}")


def main():
    audit, verifier, root = (os.path.abspath(a) for a in sys.argv[1:4])
    failures = []
    check_audit(audit, root, failures)
    if os.path.isdir("/proc/self/fd"):
        check_verifier(verifier, failures)
    for failure in failures:
        print(failure)
    print(f"{0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
