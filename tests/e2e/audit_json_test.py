#!/usr/bin/env python3
"""Runs lottery_audit on a ledger full of hostile strings and reads back
its findings and odds file with Python's json.

Every string from the input (the ledger's name, a seed_hash holding every
character, a weight list with controls in its names) must read back
unchanged, or with U+FFFD for each byte that is not UTF-8, while the raw
output holds no C0 control but the line ends, no DEL, C1 control,
bidirectional formatting character, U+2028 or U+2029.

Usage: audit_json_test.py AUDIT_BINARY REPOSITORY_ROOT
"""
import json
import os
import re
import subprocess
import sys
import tempfile

# The characters that must never reach the output raw; written from the
# rule, and the line feed that ends each line left out.
RAW_FORBIDDEN = re.compile(
    "[\x00-\x09\x0b-\x1f\x7f-\x9f\u061c\u200e\u200f\u202a-\u202e"
    "\u2066-\u2069\u2028\u2029]")

# A valid unlimited record of examples/ledger.jsonl, its seed_hash and
# weights to be replaced.
RECORD = {
    "mode": "unlimited",
    "seed": "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc",
    "issue_id": 1001,
    "user_id": 888,
    "salt": "9753ab",
}

# Every character but the surrogates, which JSON text cannot carry alone.
EVERY_CHARACTER = "".join(
    chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF)
WEIGHTS = ("1:Gold\u202e\u2028\x1b[2J:10,2:x\x7f\u0085\u2066\t:50,"
           "3:\u061c\u200f\"\\:100")
# The ledger's name as bytes: controls, bidi characters and a byte that is
# not UTF-8.
LEDGER_NAME = ("l\u202e\u0085\x7f\x1b[2J\u2029\u200e".encode("utf-8") + b"\xff"
               + b".jsonl")


def as_json_reads_it(name):
    """The ledger's name as the findings carry it: U+FFFD for each byte that
    is not UTF-8 (Python's surrogateescape maps each such byte to one lone
    surrogate)."""
    text = name.decode("utf-8", "surrogateescape")
    return re.sub("[\udc80-\udcff]", "\ufffd", text)


def check_output(what, data, failures):
    """Returns the lines of `data`, checked to be UTF-8 with nothing raw."""
    text = data.decode("utf-8")  # raises on bytes that are not UTF-8
    bad = RAW_FORBIDDEN.search(text)
    if bad:
        failures.append(f"{what}: raw U+{ord(bad.group()):04X} at "
                        f"character {bad.start()}")
    # Lines end at line feeds only: str.splitlines would also end them at
    # the characters under test.
    return [json.loads(line) for line in text.split("\n") if line]


def main():
    binary = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        ledger = os.path.join(folder.encode(), LEDGER_NAME)
        odds = os.path.join(folder, "odds.jsonl")
        record = dict(RECORD, weights=WEIGHTS, seed_hash=EVERY_CHARACTER)
        # Raw UTF-8 but for the escapes JSON requires.
        with open(ledger, "w", encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")
        proc = subprocess.run([binary.encode(), b"--quiet", b"--odds=" +
                               odds.encode(), ledger],
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=300)
        if proc.returncode != 1 or proc.stderr:
            failures.append(f"exit status {proc.returncode}, want 1; "
                            f"stderr {proc.stderr[:300]!r}")
        findings = check_output("findings", proc.stdout, failures)
        with open(odds, "rb") as f:
            lists = check_output("odds", f.read(), failures)

    name = as_json_reads_it(ledger)
    kinds = [finding.get("finding") for finding in findings]
    if kinds != ["commitment"]:
        failures.append(f"findings {kinds}, want one commitment")
    else:
        finding = findings[0]
        if finding["file"] != name:
            failures.append(f"file {finding['file']!r}, want {name!r}")
        if finding["seed_hash"] != EVERY_CHARACTER:
            failures.append("seed_hash does not read back unchanged")
    if len(lists) != 1:
        failures.append(f"{len(lists)} odds lines, want 1")
    else:
        for key, want in (("weights", WEIGHTS), ("first_file", name)):
            if lists[0][key] != want:
                failures.append(f"odds {key} {lists[0][key]!r}, want {want!r}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
