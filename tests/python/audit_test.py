#!/usr/bin/env python3
"""audit() against lottery_audit's own bytes.

  - on the shipped example ledgers and on ledgers from
    tests/audit/screen_ledgers.py with each screen's plant (and its
    disclosures), with the options as keyword arguments: the findings, in
    order and with their members in order, are the JSON Lines that
    lottery_audit writes for the same command line, the status is its exit
    status, and the odds file written through odds= is byte for byte its
    --odds file;
  - a ledger that cannot be read: the findings written before it, then
    AuditError with the audit's message; options it refuses: ValueError
    with its message;
  - findings read while another Python thread writes the ledger into a FIFO
    (the reading lets the GIL go), and an audit closed before its end;
  - an audit stopped before its end, by close(), a with block,
    KeyboardInterrupt, del or the interpreter's exit: it ends, lets the GIL
    go while it is waited for, and leaves the odds file as it was.

Usage: audit_test.py LOTTERY_AUDIT SOURCE_DIR (with the module on
PYTHONPATH)
"""

import gc
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

import lottery_verifier as lv
from support import run_tool, watchdog

AUDIT = None
SOURCE = None
FOLDER = None  # the ledgers made for the tests; the working folder


def write(name, text):
    with open(os.path.join(FOLDER, name), "w", encoding="utf-8") as out:
        out.write(text)


def make_ledgers():
    sys.path.insert(0, os.path.join(SOURCE, "tests", "audit"))
    import screen_ledgers as sl
    write("fair.jsonl", sl.fair(1, 5000).text())
    for name, plant in sl.PLANTS.items():
        if name == "pity-timer":
            continue  # the benchmarks' plant, ten times the records
        ledger = plant(1)
        write(name + ".jsonl", ledger.text())
        for file_name, content in ledger.files.items():
            write(file_name, content)


def lines_of(stdout):
    """The findings as lists of members, in order."""
    return [list(json.loads(line).items()) for line in stdout.splitlines()]


class AgainstTheCommandLine(unittest.TestCase):

    def test_findings_and_odds(self):
        examples = os.path.join(SOURCE, "examples")
        ledger = os.path.join(examples, "ledger.jsonl")
        odds_ledger = os.path.join(examples, "odds_ledger.jsonl")
        disclosed = os.path.join(examples, "rates", "disclosed.json")
        # ledgers, keyword arguments, the same as options
        cases = [
            ([ledger], {}, []),
            ([ledger], {"all": True}, ["--all"]),
            ([odds_ledger], {"disclosed": disclosed},
             [f"--disclosed={disclosed}"]),
            ([odds_ledger], {"disclosed": disclosed, "rate_tolerance": 0.5},
             [f"--disclosed={disclosed}", "--rate-tolerance=0.5"]),
            (["fair.jsonl", ledger, "fair.jsonl"], {"all": True},
             ["--all"]),
            (["fair.jsonl"], {"alpha": 0.5}, ["--alpha=0.5"]),
            (["lucky-user.jsonl"], {}, []),
            (["lucky-user.jsonl"], {"screens": ["odds-deviation"]},
             ["--screens=odds-deviation"]),
            (["slot-position.jsonl"], {"memory": 1 << 16}, ["--memory=65536"]),
            (["odds-drift.jsonl"], {"charts": "charts.jsonl"},
             ["--charts=charts.jsonl"]),
            (["odds-drift.jsonl"], {"window": "3d", "window_draws": 500},
             ["--window=3d", "--window-draws=500"]),
            (["pity-pattern.jsonl"], {"seed_hash_of": "bytes"},
             ["--seed-hash-of=bytes"]),
            (["withheld-top.jsonl"], {"screens": "withheld-top,lucky-user"},
             ["--screens=withheld-top,lucky-user"]),
            (["stake-dependence.jsonl"], {"charts": "charts.jsonl"},
             ["--charts=charts.jsonl"]),
            (["disclosure.jsonl"], {"disclosed": "honest.json"},
             ["--disclosed=honest.json"]),
            (["disclosure.jsonl"], {"disclosed": "cut.json"},
             ["--disclosed=cut.json"]),
            (["undisclosed.jsonl"], {"disclosed": "history.json"},
             ["--disclosed=history.json"]),
        ]
        kinds = set()
        for ledgers, kwargs, options in cases:
            with self.subTest(ledgers=ledgers, options=options):
                proc = run_tool(AUDIT, [*options, "--odds=cli_odds.jsonl",
                                        *ledgers])
                cli_charts = None
                if "charts" in kwargs:
                    with open(kwargs["charts"], "rb") as f:
                        cli_charts = f.read()
                    os.remove(kwargs["charts"])
                run = lv.audit(ledgers, odds="module_odds.jsonl", **kwargs)
                findings = list(run)
                if cli_charts is not None:
                    run.status  # the audit has ended and written its files
                    with open(kwargs["charts"], "rb") as f:
                        self.assertEqual(f.read(), cli_charts)
                kinds.update(f["finding"] for f in findings)
                self.assertEqual([list(f.items()) for f in findings],
                                 lines_of(proc.stdout))
                self.assertEqual(run.status, proc.returncode)
                with open("cli_odds.jsonl", "rb") as f:
                    cli_odds = f.read()
                with open("module_odds.jsonl", "rb") as f:
                    self.assertEqual(f.read(), cli_odds)
                self.assertEqual(run.odds, [json.loads(line) for line in
                                            cli_odds.splitlines()])
                self.assertEqual(run.summary.splitlines()[0],
                                 proc.stderr.decode().splitlines()[0])
        # Every kind of finding the plants make was among those compared.
        self.assertLessEqual({"lucky-user", "slot-position", "odds-drift",
                              "pity-pattern", "withheld-top", "stake-dependence",
                              "disclosure-mismatch", "undisclosed-table", "mismatch",
                              "ok"}, kinds)

    def test_odds_without_a_file(self):
        ledger = os.path.join(SOURCE, "examples", "ledger.jsonl")
        self.assertEqual(
            run_tool(AUDIT, ["--odds=cli_odds.jsonl", ledger]).returncode, 1)
        with open("cli_odds.jsonl", "rb") as f:
            want = [json.loads(line) for line in f]
        self.assertEqual(lv.audit(ledger).odds, want)

    def test_unreadable_ledger(self):
        ledger = os.path.join(SOURCE, "examples", "ledger.jsonl")
        ledgers = [ledger, "no_such_ledger.jsonl", ledger]
        proc = run_tool(AUDIT, ["--all", *ledgers])
        self.assertEqual(proc.returncode, 2)
        run = lv.audit(ledgers, all=True)
        findings = []
        with self.assertRaises(lv.AuditError) as caught:
            for finding in run:
                findings.append(list(finding.items()))
        self.assertEqual(findings, lines_of(proc.stdout))
        message = proc.stderr.decode().splitlines()[0]
        self.assertEqual(message, "lottery_audit: open no_such_ledger.jsonl: "
                                  "no such file or directory")
        self.assertEqual(str(caught.exception), message)
        with self.assertRaises(lv.AuditError):
            run.status

    def test_unwritable_odds_or_charts_file(self):
        # The audit is done when the file fails: the failure is the last
        # line, after the summary, and the old odds file stays.
        ledger = os.path.join(SOURCE, "examples", "ledger.jsonl")
        with open("kept_odds.jsonl", "w") as f:
            f.write("old\n")
        for kwargs, option in (({"odds": "/dev/full"}, "--odds=/dev/full"),
                               ({"odds": "kept_odds.jsonl", "charts": "/dev/full"},
                                "--charts=/dev/full")):
            with self.subTest(option=option):
                extra = ["--odds=kept_odds.jsonl"] if "charts" in kwargs else []
                proc = run_tool(AUDIT, [*extra, option, ledger])
                self.assertEqual(proc.returncode, 2)
                message = proc.stderr.decode().splitlines()[-1]
                self.assertEqual(message, "lottery_audit: write /dev/full: "
                                          "no space left on device")
                with self.assertRaises(lv.AuditError) as caught:
                    list(lv.audit(ledger, **kwargs))
                self.assertEqual(str(caught.exception), message)
                # The summary before it, but its line of time and rate.
                self.assertEqual(caught.exception.stderr.splitlines()[:-2],
                                 proc.stderr.decode().splitlines()[:-2])
                with open("kept_odds.jsonl") as f:
                    self.assertEqual(f.read(), "old\n")

    def test_refused_options(self):
        cases = [
            ({"alpha": 2}, "--alpha=2"),
            ({"screens": ["lucky-user", "bogus"]}, "--screens=lucky-user,bogus"),
            ({"window": "7x"}, "--window=7x"),
            ({"memory": "12Q"}, "--memory=12Q"),
            # An empty value is refused, never taken as the option left out.
            ({"odds": ""}, "--odds="),
            ({"charts": ""}, "--charts="),
            ({"disclosed": ""}, "--disclosed="),
            ({"alpha": ""}, "--alpha="),
            ({"window": ""}, "--window="),
            ({"memory": ""}, "--memory="),
            ({"seed_hash_of": ""}, "--seed-hash-of="),
        ]
        for kwargs, option in cases:
            with self.subTest(option=option):
                proc = run_tool(AUDIT, [option, "fair.jsonl"])
                self.assertEqual(proc.returncode, 2)
                with self.assertRaises(ValueError) as caught:
                    lv.audit("fair.jsonl", **kwargs)
                self.assertEqual(str(caught.exception),
                                 proc.stderr.decode().splitlines()[0])
        # A list's item names one screen: an empty one is no request to run
        # none, and would otherwise join into --screens=.
        for screens in ([""], ["lucky-user", ""], ["lucky-user,withheld-top"]):
            with self.subTest(screens=screens):
                with self.assertRaises(ValueError) as caught:
                    lv.audit("fair.jsonl", screens=screens)
                self.assertIn("each item must name one screen", str(caught.exception))
        for kwargs in ({"alpha": "0.1", "window_draws": 1.5},
                       {"memory": 2.0}):
            with self.assertRaises(TypeError):
                lv.audit("fair.jsonl", **kwargs)
        with self.assertRaises(ValueError):
            lv.audit([])

    def test_no_screens(self):
        # screens=[] runs none, as --screens= does: the planted lucky player
        # goes unreported, which every screen's run reports.
        proc = run_tool(AUDIT, ["--screens=", "lucky-user.jsonl"])
        every = run_tool(AUDIT, ["lucky-user.jsonl"])
        self.assertIn(b'"finding":"lucky-user"', every.stdout)
        self.assertNotIn(b'"finding":"lucky-user"', proc.stdout)
        for screens in ([], ""):
            with self.subTest(screens=screens):
                run = lv.audit("lucky-user.jsonl", screens=screens)
                self.assertEqual([list(f.items()) for f in run],
                                 lines_of(proc.stdout))
                self.assertEqual(run.status, proc.returncode)
                self.assertEqual(run.summary.splitlines()[:-1],
                                 proc.stderr.decode().splitlines()[:-1])

    def test_outputs_that_are_one_file(self):
        # The charts written over the odds would leave the charts only:
        # refused before anything is written, as lottery_audit refuses it.
        ledger = os.path.join(SOURCE, "examples", "odds_ledger.jsonl")
        for name in ("same.jsonl", "./same.jsonl"):
            with self.subTest(charts=name):
                proc = run_tool(AUDIT, ["--odds=same.jsonl", "--charts=" + name,
                                        ledger])
                self.assertEqual((proc.returncode, proc.stdout), (2, b""))
                message = proc.stderr.decode().splitlines()[-1]
                self.assertEqual(message, f"lottery_audit: {name} is the same "
                                          "file as output same.jsonl")
                run = lv.audit(ledger, odds="same.jsonl", charts=name)
                with self.assertRaises(lv.AuditError) as caught:
                    list(run)
                self.assertEqual(str(caught.exception), message)
                self.assertFalse(os.path.exists("same.jsonl"))

    def test_standard_output_is_no_output_of_the_module(self):
        # The module's findings come to Python, never to standard output:
        # a program whose standard output is the file named for the odds
        # (or a ledger) has no two outputs in one file. The odds written
        # are lottery_audit's.
        with open(os.path.join(SOURCE, "examples", "odds_ledger.jsonl"), "rb") as shipped:
            ledger = "stdout_ledger.jsonl"
            with open(ledger, "wb") as copy:
                copy.write(shipped.read())
        proc = run_tool(AUDIT, ["--odds=cli_odds.jsonl", ledger])
        with open("cli_odds.jsonl", "rb") as cli:
            odds = cli.read()
        program = ("import sys, lottery_verifier as lv\n"
                   "run = lv.audit(sys.argv[1], odds=sys.argv[2])\n"
                   "sys.exit(run.status)\n")
        for stdout_file in ("module_odds.jsonl", ledger):
            with self.subTest(stdout=stdout_file):
                with open(stdout_file, "ab") as stdout:
                    child = subprocess.run(
                        [sys.executable, "-c", program, ledger, "module_odds.jsonl"],
                        stdout=stdout, stderr=subprocess.PIPE)
                self.assertEqual((child.returncode, child.stderr),
                                 (proc.returncode, b""))
                with open("module_odds.jsonl", "rb") as written:
                    self.assertEqual(written.read(), odds)


class ReleasesTheGIL(unittest.TestCase):

    def test_ledger_from_a_fifo(self):
        # The audit opens the FIFO and waits for lines that only a Python
        # thread writes, while this thread waits for the findings.
        with open("lucky-user.jsonl", "rb") as f:
            text = f.read()
        want = lines_of(run_tool(AUDIT, ["lucky-user.jsonl"]).stdout)
        os.mkfifo("ledger.fifo")

        def feed():
            with open("ledger.fifo", "wb") as out:
                for start in range(0, len(text), 1 << 12):
                    out.write(text[start:start + (1 << 12)])

        writer = threading.Thread(target=feed)
        with watchdog():
            writer.start()
            got = [list(f.items()) for f in lv.audit("ledger.fifo")]
            writer.join()
        # The file members name the FIFO; the rest is the same.
        for finding in want:
            finding[0] = ("file", "ledger.fifo")
        self.assertEqual(got, want)
        self.assertTrue(got)

    def test_closed_early(self):
        # Far more findings than a pipe holds: the audit waits to write when
        # close() comes, and must end rather than wait forever.
        with watchdog():
            with lv.audit(["fair.jsonl"] * 20, all=True) as run:
                first = next(run)
            self.assertEqual(first["finding"], "ok")


class Stopped(unittest.TestCase):
    """An audit given up before its end writes no file. fair.jsonl has no
    findings: such an audit never fails a write of its findings, and ends
    only when it is stopped or done."""

    STOPPED = "lottery_audit: the audit was stopped"

    def setUp(self):
        with open("kept_odds.jsonl", "w") as f:
            f.write("old\n")

    def assertOddsKept(self):
        with open("kept_odds.jsonl") as f:
            self.assertEqual(f.read(), "old\n")

    def assertStopped(self, run):
        with self.assertRaises(lv.AuditError) as caught:
            run.status
        self.assertEqual(str(caught.exception), self.STOPPED)

    def test_closed_or_left(self):
        with watchdog():
            run = lv.audit("fair.jsonl", odds="kept_odds.jsonl")
            run.close()
            self.assertStopped(run)
            self.assertEqual(list(run), [])
            with lv.audit("fair.jsonl", odds="kept_odds.jsonl") as run:
                pass
            self.assertStopped(run)
        self.assertOddsKept()
        # Read to its end, the same audit writes the file.
        self.assertEqual(lv.audit("fair.jsonl", odds="kept_odds.jsonl").status, 0)
        with open("kept_odds.jsonl") as f:
            self.assertNotEqual(f.read(), "old\n")

    def fed_fifo(self, before_rest):
        """A FIFO whose ledger (fair.jsonl) a thread writes: its first half,
        then, once before_rest() returns, the rest. Returns the FIFO's name
        and the thread, started."""
        with open("fair.jsonl", "rb") as f:
            text = f.read()
        if os.path.exists("fed.fifo"):
            os.remove("fed.fifo")
        os.mkfifo("fed.fifo")

        def write_all(fd, data):
            while data:
                data = data[os.write(fd, data):]

        def feed():
            fd = os.open("fed.fifo", os.O_WRONLY)
            try:
                write_all(fd, text[:len(text) // 2])
                before_rest()
                write_all(fd, text[len(text) // 2:])
            except BrokenPipeError:
                pass  # the audit has stopped reading
            finally:
                os.close(fd)

        writer = threading.Thread(target=feed)
        writer.start()
        return "fed.fifo", writer

    def test_interrupted(self):
        # The interrupt comes while this thread waits for findings that the
        # feeding thread has not yet written; it must arrive at once, and the
        # audit must stop, whatever then comes of the ledger.
        interrupted = threading.Event()

        def interrupt():
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
            interrupted.wait()

        with watchdog():
            fifo, writer = self.fed_fifo(interrupt)
            run = lv.audit(fifo, odds="kept_odds.jsonl")
            with self.assertRaises(KeyboardInterrupt):
                list(run)
            interrupted.set()
            writer.join()
            self.assertStopped(run)
        self.assertOddsKept()

    def test_dropped(self):
        # The feeding thread needs the GIL to write the rest of the ledger,
        # which the audit waits for while it is dropped: a drop that held the
        # GIL would wait for ever.
        dropping = threading.Event()
        with watchdog():
            fifo, writer = self.fed_fifo(dropping.wait)
            run = lv.audit(fifo, odds="kept_odds.jsonl")
            dropping.set()
            del run
            gc.collect()
            writer.join()
        self.assertOddsKept()

    def test_interpreter_exit(self):
        code = ("import lottery_verifier as lv\n"
                "run = lv.audit('fair.jsonl', odds='kept_odds.jsonl')\n")
        proc = subprocess.run([sys.executable, "-c", code], capture_output=True,
                              timeout=120)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertOddsKept()


def main():
    global AUDIT, SOURCE, FOLDER
    AUDIT = os.path.abspath(sys.argv[1])
    SOURCE = os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        FOLDER = folder
        os.chdir(folder)
        make_ledgers()
        program = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False)
        os.chdir(SOURCE)
    sys.exit(not program.result.wasSuccessful())


if __name__ == "__main__":
    main()
