#!/usr/bin/env python3
"""The cluster audit (python3 -m lottery_verifier.cluster) against
lottery_audit: on the same ledgers and options, the same standard output,
odds file and exit status, byte for byte, whatever the size of the parts.

  local      on a Dask cluster of 2 worker processes that the test starts:
             every screen's planted cheat (tests/audit/screen_ledgers.py),
             the shipped examples with their disclosure, and a ledger whose
             repeated draws, second claims, changed seeds and large pool
             cross the parts, plain and gzip, cut into dozens of parts at
             several sizes; a missing ledger, gzip trailing data, option
             faults and an output that is an input end as lottery_audit
             ends them.
  processes  through a dask-scheduler and two dask-worker processes that the
             test starts on 127.0.0.1 and stops, one worker killed in the
             middle of the run.

Usage: cluster_test.py LOTTERY_AUDIT SOURCE_DIR [unittest arguments]
"""
import gzip
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

AUDIT = sys.argv[1]
SOURCE = sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tests", "audit"))
import screen_ledgers  # noqa: E402

PYTHON = sys.executable
SEED = "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc"
OTHER_SEED = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"


def run(command, cwd, env=None):
    proc = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=900, env=env)
    return proc.returncode, proc.stdout, proc.stderr


def cluster_command(args):
    return [PYTHON, "-m", "lottery_verifier.cluster", *args]


# The cluster audit through its function, which takes parts below the
# command's floor: `parted_command(blocksize, args)`.
PARTED = ("import logging, sys\n"
          "from lottery_verifier import cluster\n"
          "status = cluster.run(sys.argv[2:], blocksize=int(sys.argv[1]))\n"
          "logging.disable(logging.CRITICAL)\n"
          "sys.exit(status)\n")


def parted_command(blocksize, args):
    return [PYTHON, "-c", PARTED, str(blocksize), *args]


# The longest a test waits for a process to end, or for a cluster to come to
# the state it waits for.
PATIENCE = 120


def crossing_ledger(rng, records):
    """Records whose comparisons cross any cut: repeated draws far apart,
    slots claimed again, an issue whose seed changes half-way, a pool of
    100,000 slots claimed a few times, players drawing throughout; and now
    and then a wrong claim, a wrong commitment or a broken line."""
    lines = []
    for k in range(records):
        if k % 450 == 449:
            lines.append('{"mode":"unlimited","seed":')
            continue
        user = 1 + rng.randrange(40)
        roll = rng.randrange(20)
        if k % 500 == 7:
            lines.append({"mode": "ichiban", "seed": SEED, "issue_id": 900,
                          "slot_index": 1 + k, "rewards": "1:1:3,2:99997",
                          "user_id": user})
        elif k % 500 == 9:
            lines.append({"mode": "ichiban", "seed": SEED if k < records // 2 else OTHER_SEED,
                          "issue_id": 901, "slot_index": 1 + k // 500,
                          "rewards": "1:1,2:9", "user_id": user})
        elif roll < 12:
            lines.append({"mode": "unlimited", "seed": SEED, "issue_id": 1, "user_id": user,
                          "salt": "%04x" % rng.randrange(4000),
                          "weights": "1:1,2:30,3:69" if user % 2 else "5:2,6:98",
                          "time": 1700000000 + 3000 * k})
        else:
            lines.append({"mode": "ichiban", "seed": SEED, "issue_id": 100 + rng.randrange(8),
                          "slot_index": 1 + rng.randrange(120), "rewards": "1:1,2:19,3:100",
                          "user_id": user})
        if k % 300 == 1:
            lines[-1]["reward_id"] = 999
        if k % 400 == 3:
            lines[-1]["seed_hash"] = "00" * 32
        if k % 97 == 0:
            lines.append(None)  # a blank line keeps its number
    return "".join("\n" if line is None else (line if isinstance(line, str) else json.dumps(line))
                   + "\n" for line in lines)


class ClusterCase(unittest.TestCase):
    """Compares the cluster audit with lottery_audit in one folder."""

    scheduler = None  # the address of the cluster the class runs on

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, content):
        path = os.path.join(self.dir, name)
        mode = "wb" if isinstance(content, bytes) else "w"
        with open(path, mode) as out:
            out.write(content)
        return name

    def both(self, args, odds=None, blocksize=None):
        """Runs both programs on `args` (with an odds file `odds` and a charts
        file, each written by each program to its own name), the cluster
        audit in parts of `blocksize` bytes if given; returns their
        (status, stdout, stderr, [odds bytes, charts bytes])."""
        scheduler = ["--scheduler=" + self.scheduler]
        cluster = (cluster_command(scheduler) if blocksize is None
                   else parted_command(blocksize, scheduler))
        results = []
        for tag, command in (("native", [AUDIT]), ("cluster", cluster)):
            full = list(args)
            files = ["%s.%s" % (odds, tag), "charts.%s" % tag] if odds else []
            if odds:
                full[:0] = ["--odds=" + files[0], "--charts=" + files[1]]
            status, out, err = run(command + full, self.dir)
            written = []  # the odds and charts files, None where not written
            for name in files:
                path = os.path.join(self.dir, name)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        written.append(f.read())
                else:
                    written.append(None)
            results.append((status, out, err, written))
        return results

    def assertSameAudit(self, args, blocksizes, odds="odds.jsonl"):
        for blocksize in blocksizes:
            with self.subTest(args=args, blocksize=blocksize):
                native, cluster = self.both(args, odds, blocksize)
                self.assertEqual(cluster[0], native[0], cluster[2].decode(errors="replace"))
                self.assertEqual(cluster[1], native[1])
                self.assertEqual(cluster[3], native[3])
                # The summary too, but its last line of time and rate.
                if b"--quiet" not in [a.encode() for a in args]:
                    self.assertEqual(cluster[2].splitlines()[:-1],
                                     native[2].splitlines()[:-1])
        return native


def dozens(path, parts=30):
    """Block sizes that cut the file into about `parts` parts, and more."""
    size = os.path.getsize(path)
    return [max(1, size // parts), max(1, size // (3 * parts)) + 7]


class LocalCluster(ClusterCase):

    @classmethod
    def setUpClass(cls):
        import distributed
        cls.cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1,
                                               processes=True, host="127.0.0.1",
                                               dashboard_address="127.0.0.1:0")
        cls.scheduler = cls.cluster.scheduler_address

    @classmethod
    def tearDownClass(cls):
        cls.cluster.close()

    def test_planted_screens(self):
        for kind in sorted(screen_ledgers.PLANTS):
            ledger = screen_ledgers.PLANTS[kind](3)
            name = self.write(kind + ".jsonl", ledger.text())
            args = [name]
            for file, content in sorted(ledger.files.items()):
                self.write(file, content)
                args = ["--disclosed=" + file] + args
            native = self.assertSameAudit(args, dozens(os.path.join(self.dir, name))[:1])
            if ledger.plant:
                self.assertIn(ledger.plant["finding"].encode(), native[1])

    def test_examples_with_options(self):
        examples = os.path.join(SOURCE, "examples")
        ledgers = [os.path.join(examples, "ledger.jsonl"),
                   os.path.join(examples, "odds_ledger.jsonl")]
        disclosed = "--disclosed=" + os.path.join(examples, "rates", "disclosed.json")
        for options in ([], ["--all"], ["--all", "--seed-hash-of=bytes", disclosed]):
            self.assertSameAudit([*options, *ledgers], [200, 1 << 20])

    def test_records_crossing_parts(self):
        text = crossing_ledger(random.Random(5), 6000)
        self.write("day.jsonl", text)
        # The same records again, compressed: repeats and second claims all.
        self.write("again.jsonl.gz", gzip.compress(text[:len(text) // 3].encode()))
        for options in ([], ["--all", "--window=1d", "--alpha=0.5"],
                        ["--window-draws=700", "--screens=lucky-user,odds-drift,pity-pattern"]):
            self.assertSameAudit([*options, "day.jsonl", "again.jsonl.gz"],
                                 dozens(os.path.join(self.dir, "day.jsonl")))

    def test_empty_values_and_outputs_that_are_one_file(self):
        # The audit's options as lottery_audit takes them: an empty value is
        # that option's fault (the cluster's own options too), --screens=
        # runs no screen; outputs that are one file are refused before
        # anything is written.
        self.write("day.jsonl", crossing_ledger(random.Random(7), 600))
        for option in ("--odds=", "--charts=", "--alpha=", "--window=", "--memory=",
                       "--disclosed=", "--seed-hash-of="):
            with self.subTest(option=option):
                native, cluster = self.both([option, "day.jsonl"])
                self.assertEqual((native[0], native[1]), (2, b""))
                self.assertEqual((cluster[0], cluster[1]), (2, b""))
                self.assertEqual(cluster[2].splitlines()[0], native[2].splitlines()[0])
                self.assertTrue(native[2].startswith(
                    b'invalid value "" for flag -' + option[2:-1].encode() + b": "),
                    native[2])
        for option, rule in (("--scheduler=", b"must be the address of a scheduler"),
                             ("--blocksize=", b"must be a number of bytes")):
            status, out, err = run(cluster_command([option, "day.jsonl"]), self.dir)
            self.assertEqual((status, out), (2, b""))
            self.assertTrue(err.startswith(b'invalid value "" for flag -' +
                                           option[2:-1].encode() + b": " + rule), err)
        native = self.assertSameAudit(["--screens=", "day.jsonl"], [4000])
        self.assertIn(b"lottery_audit: 0 statistical tests,", native[2])
        for charts in ("same.jsonl", "./same.jsonl"):
            with self.subTest(charts=charts):
                status, out, err = run(cluster_command(
                    ["--scheduler=" + self.scheduler, "--odds=same.jsonl",
                     "--charts=" + charts, "day.jsonl"]), self.dir)
                self.assertEqual((status, out), (2, b""))
                self.assertEqual(err, b"lottery_audit: %s is the same file as output "
                                      b"same.jsonl\n" % charts.encode())
                self.assertFalse(os.path.exists(os.path.join(self.dir, "same.jsonl")))

    def test_faults_end_as_the_audit_does(self):
        self.write("day.jsonl", crossing_ledger(random.Random(6), 800))
        self.write("bad.jsonl.gz", gzip.compress(b'{"mode":"unlimited"}\n') + b"junk")
        self.write("quoted.jsonl", "")
        cases = [
            ["day.jsonl", "missing.jsonl", "day.jsonl"],   # open fails
            ["day.jsonl", "bad.jsonl.gz"],                 # trailing data
            ["day.jsonl", "."],                            # a folder
            ["quoted.jsonl"],                              # empty ledger
        ]
        for args in cases:
            with self.subTest(args=args):
                native, cluster = self.both(args, "odds.jsonl", 3000)
                self.assertEqual(cluster[:2], native[:2])
                self.assertEqual(cluster[3], native[3])  # no odds or charts file but when done
                fault = [line for line in native[2].splitlines() if b": open " in line
                         or b": read " in line]
                for line in fault:
                    self.assertIn(line, cluster[2].splitlines())
        # Option faults: the same fault line and status; the listing names the
        # cluster's two options too.
        for args in (["--alpha=2", "day.jsonl"], ["--window=3x", "day.jsonl"], [],
                     ["--nonsense", "day.jsonl"]):
            with self.subTest(args=args):
                native, cluster = self.both(args)
                self.assertEqual((cluster[0], cluster[1]), (native[0], b""))
                self.assertEqual(cluster[2].splitlines()[0], native[2].splitlines()[0])
                self.assertIn(b"-blocksize", cluster[2])
        # Parts below 1M cost far more than their records' audit.
        for size in ("0", "1", "1048575", "1023K"):
            status, out, err = run(cluster_command(["--blocksize=" + size, "day.jsonl"]),
                                   self.dir)
            self.assertEqual((status, out), (2, b""))
            self.assertTrue(err.startswith(b'invalid value "%s" for flag -blocksize: '
                                           b'must be at least 1M\n' % size.encode()), err)
        native = run([AUDIT, "day.jsonl"], self.dir)
        self.assertEqual(run(cluster_command(["--scheduler=" + self.scheduler,
                                              "--blocksize=1M", "day.jsonl"]), self.dir)[:2],
                         native[:2])
        # A scheduler that cannot be reached: status 2 with the reason, no
        # findings, the odds file left as it was.
        env = dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="2s")
        status, out, err = run(cluster_command(["--scheduler=tcp://127.0.0.1:9", "--quiet",
                                                "--odds=none.jsonl", "day.jsonl"]),
                               self.dir, env)
        self.assertEqual((status, out), (2, b""))
        self.assertTrue(err.startswith(b"lottery_audit: cluster audit on tcp://127.0.0.1:9: "),
                        err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "none.jsonl")))
        # Standard output closed at the start: as lottery_audit, the
        # findings go nowhere (not into a file or socket that took its
        # place), and the status is the audit's.
        closed = []
        for command in ([AUDIT], cluster_command(["--scheduler=" + self.scheduler])):
            proc = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", *command, "--quiet",
                                   "day.jsonl"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, timeout=600)
            closed.append((proc.returncode, proc.stderr))
        self.assertEqual(closed[1], closed[0])
        # An output that is an input: refused before anything is written.
        with open(os.path.join(self.dir, "day.jsonl"), "rb") as f:
            before = f.read()
        status, out, err = run(cluster_command(["--scheduler=" + self.scheduler,
                                                "--odds=day.jsonl", "day.jsonl"]), self.dir)
        self.assertEqual((status, out), (2, b""))
        self.assertEqual(err, b"lottery_audit: day.jsonl is the same file as input day.jsonl\n")
        with open(os.path.join(self.dir, "day.jsonl"), "rb") as f:
            self.assertEqual(f.read(), before)


    def test_ledgers_that_are_not_files(self):
        # A pipe or a device has no size to cut by (a pipe's was taken for an
        # empty ledger), and a worker cannot read the client's /dev/fd/N: each
        # is refused, after the findings of the ledgers before it.
        self.write("day.jsonl", crossing_ledger(random.Random(9), 300))
        os.mkfifo(os.path.join(self.dir, "named.fifo"))
        before = run([AUDIT, "--quiet", "day.jsonl", "missing.jsonl"], self.dir)[1]
        self.assertTrue(before)
        read_end, write_end = os.pipe()
        try:
            for ledgers, findings in ((["named.fifo"], b""),
                                      (["/dev/null"], b""),
                                      (["/dev/fd/%d" % read_end], b""),
                                      (["day.jsonl", "named.fifo", "day.jsonl"], before)):
                with self.subTest(ledgers=ledgers):
                    proc = subprocess.run(
                        cluster_command(["--scheduler=" + self.scheduler, "--quiet",
                                         "--odds=none.jsonl", *ledgers]),
                        cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                        pass_fds=(read_end,), timeout=PATIENCE)
                    refused = [name for name in ledgers if name != "day.jsonl"][0]
                    self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                                     (2, findings, b"lottery_audit: read %s: not a regular "
                                      b"file: the workers read each ledger by its name\n"
                                      % refused.encode()))
                    self.assertFalse(os.path.exists(os.path.join(self.dir, "none.jsonl")))
        finally:
            os.close(read_end)
            os.close(write_end)

    def test_cluster_faults_are_lines(self):
        # Addresses that Dask refuses in ways of its own: a line and status 2,
        # never a traceback and the status of findings.
        self.write("day.jsonl", crossing_ledger(random.Random(10), 100))
        for scheduler in ("bogus://x", "http://", "inproc://x", "tls://127.0.0.1:1"):
            with self.subTest(scheduler=scheduler):
                status, out, err = run(cluster_command(["--scheduler=" + scheduler,
                                                        "--odds=none.jsonl", "day.jsonl"]),
                                       self.dir)
                self.assertEqual((status, out), (2, b""))
                self.assertTrue(err.startswith(b"lottery_audit: cluster audit on %s: "
                                               % scheduler.encode()), err)
                for line in err.splitlines():
                    self.assertTrue(line.startswith(b"lottery_audit: "), err)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "none.jsonl")))

    def test_interrupted(self):
        # --all writes far more findings than a pipe holds: the audit is
        # still under way, waiting to write, when the first line is read.
        self.write("day.jsonl", crossing_ledger(random.Random(11), 3000))
        scheduler = self.cluster.scheduler
        # a cluster made for the run, or the test's; SIGINT to the process
        # alone, or to its process group as Ctrl-C sends it
        for own, group in ((True, False), (True, True), (False, False)):
            with self.subTest(own_cluster=own, group=group):
                self.write("kept.jsonl", "old\n")
                files = sorted(os.listdir(self.dir))
                options = [] if own else ["--scheduler=" + self.scheduler]
                # The run's temporary files, its workers' folders too.
                temporary = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, temporary, True)
                proc = subprocess.Popen(
                    cluster_command([*options, "--all", "--odds=kept.jsonl",
                                     "--charts=charts.jsonl", "day.jsonl"]),
                    cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, start_new_session=True,
                    env=dict(os.environ, TMPDIR=temporary))
                try:
                    self.assertTrue(proc.stdout.readline())
                    if group:
                        os.killpg(proc.pid, signal.SIGINT)
                    else:
                        proc.send_signal(signal.SIGINT)
                    _, err = proc.communicate(timeout=PATIENCE)
                finally:
                    if proc.poll() is None:
                        os.killpg(proc.pid, signal.SIGKILL)
                        proc.wait()
                self.assertEqual(proc.returncode, 130, err)
                self.assertNotIn(b"Traceback", err)
                self.assertEqual(err.splitlines()[-1], b"lottery_audit: interrupted")
                # No process of the run is left, not even a zombie.
                with self.assertRaises(ProcessLookupError):
                    os.killpg(proc.pid, 0)
                # The odds file as it was; no charts file, no temporary one,
                # and no folder of a killed worker, which the next run would
                # purge with a log line.
                self.assertEqual(sorted(os.listdir(self.dir)), files)
                self.assertEqual(os.listdir(temporary), [])
                for line in err.splitlines():
                    self.assertTrue(line.startswith(b"lottery_audit: "), err)
                with open(os.path.join(self.dir, "kept.jsonl")) as f:
                    self.assertEqual(f.read(), "old\n")
                if not own:
                    # The run's tasks leave the test's cluster.
                    deadline = time.monotonic() + PATIENCE
                    while scheduler.tasks and time.monotonic() < deadline:
                        time.sleep(0.05)
                    self.assertEqual(len(scheduler.tasks), 0)


class Processes(ClusterCase):
    """A scheduler and two workers in processes of their own, as on a cluster
    of machines, all on 127.0.0.1."""

    def setUp(self):
        super().setUp()
        self.env = dict(os.environ)
        scheduler_file = os.path.join(self.dir, "scheduler.json")
        self.processes = [subprocess.Popen(
            [PYTHON, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
             "--port", "0", "--no-dashboard", "--dashboard-address", "127.0.0.1:0",
             "--scheduler-file", scheduler_file],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)]
        # The scheduler writes its address once it listens, however long a
        # loaded machine takes; a scheduler that ended first fails here.
        while not os.path.exists(scheduler_file):
            self.assertIsNone(self.processes[0].poll(), "the scheduler ended")
            time.sleep(0.1)
        with open(scheduler_file) as f:
            self.scheduler = json.load(f)["address"]
        for _ in range(2):
            self.processes.append(subprocess.Popen(
                [PYTHON, "-m", "distributed.cli.dask_worker", self.scheduler,
                 "--host", "127.0.0.1", "--nthreads", "1", "--nworkers", "1",
                 "--no-dashboard"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env))
        self.wait_for_workers(2)

    def tearDown(self):
        for proc in self.processes:
            proc.send_signal(signal.SIGTERM)
        for proc in self.processes:
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        super().tearDown()

    def wait_for_workers(self, count):
        import distributed
        with distributed.Client(self.scheduler, timeout=60) as client:
            client.wait_for_workers(count)  # however long a loaded machine takes

    def kill_a_worker_auditing(self, run):
        """Kills the process of the first worker seen auditing a part while
        `run` goes on; returns whether it did."""
        import distributed
        with distributed.Client(self.scheduler, timeout=60) as watcher:
            while run.poll() is None:
                for address, keys in watcher.processing().items():
                    if any("_audit_part" in str(key) for key in keys):
                        pid = watcher.run(os.getpid, workers=[address])[address]
                        os.kill(pid, signal.SIGKILL)
                        return True
                time.sleep(0.01)
        return False

    def test_a_worker_killed_mid_run(self):
        # Parts whose large pool each part's table build makes slow.
        rng = random.Random(8)
        lines = []
        for k in range(3000):
            if k % 100 == 0:
                lines.append({"mode": "ichiban", "seed": SEED, "issue_id": 7000 + k % 2,
                              "slot_index": 1 + k, "rewards": "1:1,2:9,3:1999990",
                              "user_id": 1 + rng.randrange(9)})
            else:
                lines.append({"mode": "unlimited", "seed": SEED, "issue_id": 1,
                              "user_id": 1 + rng.randrange(50), "salt": "%04x" % k,
                              "weights": "1:1,2:99"})
        self.write("big.jsonl", "".join(json.dumps(line) + "\n" for line in lines))
        args = ["--odds=odds.%s", "big.jsonl"]
        status, out, _ = run([AUDIT, args[0] % "native", args[1]], self.dir)
        blocksize = os.path.getsize(os.path.join(self.dir, "big.jsonl")) // 40
        proc = subprocess.Popen(parted_command(blocksize, ["--scheduler=" + self.scheduler,
                                                           args[0] % "cluster", args[1]]),
                                cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        killed = self.kill_a_worker_auditing(proc)
        cluster_out, cluster_err = proc.communicate(timeout=900)
        self.assertTrue(killed, "the run ended before a worker could be killed")
        self.assertEqual(proc.returncode, status, cluster_err.decode(errors="replace"))
        self.assertEqual(cluster_out, out)
        with open(os.path.join(self.dir, "odds.native"), "rb") as a, \
                open(os.path.join(self.dir, "odds.cluster"), "rb") as b:
            self.assertEqual(b.read(), a.read())
        # The nanny started a new worker in the killed one's place.
        self.wait_for_workers(2)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]])
