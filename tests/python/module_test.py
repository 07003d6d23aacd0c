#!/usr/bin/env python3
"""The module's draws against the command line's own bytes.

  - every end-to-end case of a draw (tests/testdata/e2e/*/cmd) run through
    the module: the report equals the case's expected standard output byte
    for byte, the reward is the one its "VERIFIED RESULT" line names, and a
    case whose output is only a line instead of a report raises that line;
  - inspect_ichiban's rows against lottery_verifier inspect-ichiban's table;
  - verify_file on a path and on the same bytes against verify-file, for
    every receipt the tests and examples hold;
  - arguments of the wrong type or range;
  - the GIL released while C++ works: a receipt read from a FIFO that only
    the main thread writes after the call began, and a long inspection in
    a thread while the main thread goes on.

Usage: module_test.py LOTTERY_VERIFIER SOURCE_DIR (with the module on
PYTHONPATH)
"""

import json
import os
import re
import sys
import tempfile
import threading
import time
import unittest

import lottery_verifier as lv
from support import run_tool, watchdog

VERIFIER = None
SOURCE = None
SEED = "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc"
MISSING = "Error: Missing required arguments."
VERIFIED = re.compile(rb"VERIFIED RESULT: Reward ID = (-?\d+)\Z")
TABLE_HEAD = b"SLOT (NO.) | REWARD ID  | NAME\n" + b"-" * 40 + b"\n"


def cli_options(args):
    """The options of a command line as the verifier reads them: one or two
    dashes, the value after "=" or as the next argument, the last value of
    a name winning; reading stops at the first argument that is not an
    option, or after "--"."""
    options = {}
    k = 0
    while k < len(args) and args[k].startswith("-") and args[k] != "--":
        name = args[k].lstrip("-")
        if "=" in name:
            name, value = name.split("=", 1)
        elif name in ("h", "help") or k + 1 == len(args):
            value = True  # a flag, or an option without its value
        else:
            k += 1
            value = args[k]
        options[name] = value
        k += 1
    return options


def cli_int(text):
    """An integer option as docs/verifier.md defines them: decimal, 0x, 0o, 0b or
    a leading 0 for octal, a sign, "_" between digits."""
    sign = -1 if text.startswith("-") else 1
    digits = text.lstrip("+-").replace("_", "")
    if len(digits) > 1 and digits[0] == "0" and digits[1].isdigit():
        return sign * int(digits, 8)
    return sign * int(digits, 0)


def table_rows(stdout):
    """The rows of inspect-ichiban's table: (slot, reward ID, name)."""
    body = stdout.split(TABLE_HEAD, 1)[1]
    rows = []
    for line in body.decode().splitlines()[:-1]:  # the last is the rule
        slot, reward, name = line.split(" | ", 2)
        rows.append((int(slot), int(reward), name))
    return rows


def report_bytes(draw):
    return draw.report.encode("utf-8", "surrogateescape")


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


class EndToEndCases(unittest.TestCase):
    """Each case's arguments through the module, its expected output as the
    known answer (the bytes the command line is held to)."""

    def check_draw(self, call, want, raises_missing=True):
        if raises_missing and want == MISSING.encode() + b"\n":
            with self.assertRaises(ValueError) as caught:
                call()
            self.assertEqual(str(caught.exception), MISSING)
            return
        draw = call()
        self.assertEqual(report_bytes(draw), want)
        # A verified report ends with its result (a hostile seed can show a
        # result line of its own higher up).
        lines = want.splitlines()
        verified = VERIFIED.match(lines[-2]) if len(lines) > 1 else None
        if verified:
            self.assertEqual((draw.reward_id, draw.error),
                             (int(verified.group(1)), None))
        else:
            last = want.decode("utf-8", "surrogateescape").splitlines()[-1]
            self.assertEqual((draw.reward_id, draw.error), (None, last))

    def check_file(self, path, want):
        line = want.decode().rstrip("\n")
        if path == "":
            with self.assertRaises(ValueError) as caught:
                lv.verify_file(path)
            self.assertEqual(str(caught.exception), line)
        elif want.startswith(b"Error reading file: "):
            with self.assertRaises(OSError) as caught:
                lv.verify_file(path)
            self.assertEqual(str(caught.exception), line)
        else:
            self.check_draw(lambda: lv.verify_file(path), want, False)
            self.check_draw(lambda: lv.verify_file(read(path)), want, False)

    def check_inspect(self, o, want):
        call = lambda: lv.inspect_ichiban(o.get("seed", ""),  # noqa: E731
                                          cli_int(o.get("issue", "0")),
                                          o.get("rewards", ""))
        if TABLE_HEAD not in want:
            with self.assertRaises(ValueError) as caught:
                call()
            self.assertEqual(str(caught.exception),
                             want.decode().splitlines()[-1])
            return
        self.assertEqual([tuple(row) for row in call()], table_rows(want))

    def test_cases(self):
        root = os.path.join(SOURCE, "tests", "testdata", "e2e")
        covered = 0
        for name in sorted(os.listdir(root)):
            case = os.path.join(root, name)
            args = json.loads(read(os.path.join(case, "cmd")))
            if int(read(os.path.join(case, "status"), b"0")) != 0 or not args:
                continue  # option faults: the module takes no option text
            command, o = args[0], cli_options(args[1:])
            if "h" in o or "help" in o:
                continue
            want = read(os.path.join(case, "stdout"))
            with self.subTest(case=name):
                if command == "verify-unlimited":
                    self.check_draw(lambda: lv.verify_unlimited(
                        seed=o.get("seed", ""),
                        issue_id=cli_int(o.get("issue", "0")),
                        user_id=cli_int(o.get("user", "0")),
                        salt=o.get("salt", ""),
                        weights=o.get("weights", "")), want)
                elif command == "verify-ichiban":
                    self.check_draw(lambda: lv.verify_ichiban(
                        seed=o.get("seed", ""),
                        issue_id=cli_int(o.get("issue", "0")),
                        slot_index=cli_int(o.get("slot", "0")),
                        rewards=o.get("rewards", "")), want)
                elif command == "inspect-ichiban":
                    self.check_inspect(o, want)
                elif command == "verify-file":
                    self.check_file(o.get("path", ""), want)
                else:
                    continue  # the usage text
                covered += 1
        print(f"{covered} end-to-end cases run through the module")
        self.assertGreaterEqual(covered, 30)


class AgainstTheCommandLine(unittest.TestCase):

    def test_inspect_rows(self):
        # Pools whose entries fit one byte, and two (more than 256 entries),
        # names with blanks and beyond ASCII.
        cases = [
            (SEED, 2005, "101:2,102:5,103:20"),
            ("00", -9, "1:Gold Coin:1,2:0,3:Épée ✓:4,-4:-2,5:30"),
            (SEED.upper(), 1 << 40, ",".join(f"{k}:{k % 3 + 1}"
                                             for k in range(1, 400))),
        ]
        for seed, issue, rewards in cases:
            with self.subTest(rewards=rewards[:40]):
                proc = run_tool(VERIFIER, ["inspect-ichiban", "--seed", seed,
                                           "--issue", str(issue),
                                           "--rewards", rewards])
                table = lv.inspect_ichiban(seed, issue, rewards)
                want = table_rows(proc.stdout)
                self.assertEqual(len(table), len(want))
                self.assertEqual([tuple(row) for row in table], want)
                self.assertEqual(list(table)[0], lv.Slot(*want[0]))

    def test_receipts_on_path_and_bytes(self):
        folders = ["examples", "tests/testdata/receipts",
                   "tests/testdata/terminal"]
        paths = [os.path.join(folder, name) for folder in folders
                 for name in sorted(os.listdir(folder))
                 if name.endswith(".json")]
        self.assertGreater(len(paths), 10)
        for path in paths:
            with self.subTest(path=path):
                want = run_tool(VERIFIER, ["verify-file", "--path", path]).stdout
                self.assertEqual(report_bytes(lv.verify_file(path)), want)
                self.assertEqual(report_bytes(lv.verify_file(read(path))),
                                 want)
                self.assertEqual(
                    report_bytes(lv.verify_file(bytearray(read(path)))), want)


class Arguments(unittest.TestCase):

    def test_refused(self):
        draw = dict(seed=SEED, issue_id=1, user_id=2, salt="00",
                    weights="1:1")
        cases = [
            (dict(draw, issue_id="1"), TypeError, None),
            (dict(draw, user_id=2.0), TypeError, None),
            (dict(draw, user_id=True), TypeError, None),
            (dict(draw, seed=b"00"), TypeError, None),
            (dict(draw, issue_id=1 << 63), ValueError,
             f'invalid value "{1 << 63}" for issue_id: value out of range'),
            (dict(draw, issue_id=-(1 << 63) - 1), ValueError, None),
            (dict(draw, user_id=0), ValueError, MISSING),
            (dict(draw, salt=""), ValueError, MISSING),
        ]
        for kwargs, error, message in cases:
            with self.subTest(kwargs=kwargs):
                with self.assertRaises(error) as caught:
                    lv.verify_unlimited(**kwargs)
                if message:
                    self.assertEqual(str(caught.exception), message)
        with self.assertRaises(TypeError):
            lv.verify_file(42)
        # The extremes of the range are taken, as the options take them.
        self.assertIsNotNone(lv.verify_unlimited(**dict(
            draw, issue_id=-(1 << 63), user_id=(1 << 63) - 1)).reward_id)


class ReleasesTheGIL(unittest.TestCase):

    def test_receipt_from_a_fifo(self):
        # verify_file blocks in open() until a writer comes; the only writer
        # is this thread, which can run only if the call let the GIL go.
        receipt = read("examples/unlimited.json")
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "receipt.json")
            os.mkfifo(fifo)
            got = []
            reader = threading.Thread(
                target=lambda: got.append(lv.verify_file(fifo)))
            with watchdog():
                reader.start()
                with open(fifo, "wb") as writer:
                    writer.write(receipt)
                reader.join()
        self.assertEqual(got, [lv.verify_file(receipt)])
        self.assertIsNotNone(got[0].reward_id)

    def test_long_inspection_in_a_thread(self):
        # With a switch interval longer than any run, a thread holding the
        # GIL keeps it until it waits or C++ lets it go. This thread waits
        # for the worker to start; the worker then holds the GIL until its
        # C++ shuffle of 2 x 10^7 slots releases it. Were the GIL kept
        # through the shuffle, this thread would wake only once the call is
        # over and its result stored; as it is, it wakes during the call,
        # however loaded the machine.
        started = threading.Event()
        done = []

        def inspect():
            started.set()
            table = lv.inspect_ichiban(SEED, 7, "1:10000000,2:10000000")
            done.append(len(table))

        worker = threading.Thread(target=inspect)
        interval = sys.getswitchinterval()
        sys.setswitchinterval(1000.0)
        try:
            with watchdog():
                worker.start()
                started.wait()
                during = not done
                worker.join()
        finally:
            sys.setswitchinterval(interval)
        self.assertTrue(during, "the call held the GIL to its end")
        self.assertEqual(done, [20000000])


def main():
    global VERIFIER, SOURCE
    VERIFIER = os.path.abspath(sys.argv[1])
    SOURCE = os.path.abspath(sys.argv[2])
    os.chdir(SOURCE)  # the cases' paths are relative to the source folder
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
