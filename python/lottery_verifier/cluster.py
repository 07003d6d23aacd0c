"""The ledger audit on a Dask cluster.

    python3 -m lottery_verifier.cluster [options] LEDGER...

takes lottery_audit's options, and writes the same findings, odds file and
exit status as lottery_audit on the same ledgers and options, whatever the
parts' size, the number of workers or the order in which tasks finish. Two
options are its own: -scheduler=ADDRESS, a running Dask scheduler (default:
a cluster of this machine, a worker process per core), and -blocksize=SIZE,
the bytes of a ledger per part (default 64M, at least 1M; a .gz ledger is
one part). A ledger that is not a regular file (a pipe, a device) is
refused, as standard input is: the workers read each ledger by its name.
Every failure, the cluster's own too, ends with a line "lottery_audit:
..." and status 2; an interrupt (SIGINT, Ctrl-C) cancels the tasks, ends
the worker processes of a cluster made for the run, leaves the odds and
charts files as they were and ends with status 130.

A plain ledger is cut into parts at line ends, as dask.bytes.read_bytes
cuts blocks with a line feed for delimiter: a part holds the lines after
the first line feed at or after a multiple of the block size, up to and with
the first one at or after the next multiple. Each task reads its own part
through the C++ core, a few MiB at a time, so that no part is held in
memory whole or kept between steps:

1. every part's line breaks are counted, which numbers its first line;
2. every part is audited alone by the C++ core in a worker, keeping logs of
   the issues and unlimited draws it met, in buckets by a hash of their
   keys (the core's own, the same in every process);
3. each bucket is resolved over every part's logs in ledger order: what the
   parts before a part tell it (the first record of an issue, slots claimed
   before, draws met before), and which parts that changes;
4. those parts are audited again with what they were told;
5. the parts' findings are written in order while their sums (the odds'
   and screens' counts) merge in ledger order, two at a time; the merged
   sums give the lists' findings and the odds file.

Nothing made by the C++ core is pickled: tasks hand each other bytes, and
each worker builds its state from the module.
"""

import contextlib
import logging
import multiprocessing
import os
import shutil
import sys
import tempfile
import weakref

from . import _core

__all__ = ["run", "main"]

_PROGRAM = "lottery_audit"


def _count_lines(name, path, offset, length):
    """(line breaks of the part, None), or (0, the message of a failed
    read)."""
    return _core.count_part_lines(name, path, offset, length)


def _audit_part(args, periods, file, first_line, block, buckets, *preludes):
    """`block`: (path, offset, length) of a plain ledger's part, or the path
    of a whole ledger; `periods`: those of the disclosure's history."""
    if isinstance(block, tuple):
        path, offset, length = block
        return _core.audit_part(args, file, first_line, None, list(preludes),
                                buckets, 1, path, (offset, length), periods)
    return _core.audit_part(args, file, first_line, None, list(preludes),
                            buckets, 1, block, None, periods)


def _pick(value, *at):
    for index in at:
        value = value[index]
    return value


def _written(part):
    findings, failure, _, part_sums, _ = part
    return findings, failure, _core.part_counts(part_sums)


def _resolve(*logs):
    return _core.resolve_bucket(list(logs))


def _merge(*sums):
    merged = sums[0]
    for later in sums[1:]:
        merged = _core.merge_part_sums(merged, later)
    return merged


_MAX_BUCKETS = 64

# Sums merged by one task, in ledger order: pairs, so that the first
# levels of merging spread over the workers.
_MERGE_FAN_IN = 2


class _Part:
    """A part of the ledgers: ledger `file`, and its bytes (path, offset,
    length), or the path of a whole ledger read by the core. Paths are
    absolute: the workers' folders are not the client's."""

    def __init__(self, file, name, block):
        self.file = file
        self.name = name  # as the command line gives it
        self.block = block
        self.first_line = 1


def _plan(ledgers, blocksize):
    """The parts of the ledgers that can be read, in order, and the message
    of the first that cannot (None when all can)."""
    parts = []
    for file, name in enumerate(ledgers):
        fault = _core.ledger_fault(name)
        if fault is not None:
            return parts, fault
        path = os.path.abspath(name)
        if name.endswith(".gz"):
            parts.append(_Part(file, name, path))
            continue
        size = os.path.getsize(path)
        for offset in range(0, size, blocksize):
            parts.append(_Part(file, name, (path, offset, min(blocksize, size - offset))))
    return parts, None


def _cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


class _Tasks:
    """The futures of an audit that are still held, to be cancelled when it
    is interrupted; held weakly, so that a result let go is freed as
    before."""

    def __init__(self):
        self._live = weakref.WeakSet()

    def submit(self, client, *args):
        future = client.submit(*args, pure=False)
        self._live.add(future)
        return future

    def cancel(self, client):
        live = list(self._live)
        if live:
            client.cancel(live, force=True)


@contextlib.contextmanager
def _connected(scheduler, client, tasks):
    """`client`, or a client of the scheduler or of a cluster of this
    machine made for the block. When the block is interrupted
    (KeyboardInterrupt), `tasks` are cancelled on `client`, the client made
    here is closed, and a cluster made here is not shut down in order: its
    worker processes are killed."""
    if client is not None:
        try:
            yield client
        except KeyboardInterrupt:
            tasks.cancel(client)
            raise
        return
    import distributed

    if scheduler:
        # Closing the client cancels its tasks: the scheduler forgets what
        # no other client wants.
        made = distributed.Client(scheduler)
        try:
            yield made
        finally:
            made.close()
        return
    _quiet_resource_tracker()
    before = set(multiprocessing.active_children())
    cluster = made = None
    # The workers' own folders, in a folder of the run's, removed with it:
    # workers killed at an interrupt leave theirs behind, which the next
    # run's workers would find stale and purge, with a log line each.
    scratch = tempfile.mkdtemp(prefix="lottery_audit-cluster-")
    try:
        # The scheduler's HTTP server is Dask's own; it listens on 127.0.0.1
        # too, on a free port.
        cluster = distributed.LocalCluster(
            n_workers=_cores(), threads_per_worker=1, processes=True,
            host="127.0.0.1", dashboard_address="127.0.0.1:0",
            local_directory=scratch)
        made = distributed.Client(cluster)
        yield made
    except KeyboardInterrupt:
        _kill_workers(cluster, before)
        # Not closed, which would wait for the workers, and kept until the
        # process ends: what their finalizers would let go of is the dead
        # workers'.
        _ABANDONED.append((cluster, made))
        cluster = made = None
        raise
    finally:
        try:
            for made_here in (made, cluster):
                if made_here is not None:
                    made_here.close()
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


# Clusters and clients given up at an interrupt, with their workers killed.
_ABANDONED = []


def _stop_resource_tracker():
    """Stops multiprocessing's resource tracker, if it runs, once it has
    cleaned up after the workers; for a process about to end, whose own
    finalizers do not run."""
    from multiprocessing import resource_tracker

    stop = getattr(resource_tracker._resource_tracker, "_stop", None)
    if stop is not None:
        stop()


def _quiet_dead_semaphores(hook):
    """`hook`, but for a multiprocessing finalizer's failure to remove a
    semaphore that is gone."""
    from multiprocessing import util

    def quiet(unraisable):
        if not (isinstance(unraisable.object, util.Finalize) and
                isinstance(unraisable.exc_value, FileNotFoundError)):
            hook(unraisable)

    return quiet


def _quiet_resource_tracker():
    """Starts multiprocessing's resource tracker, which the worker
    processes share, with its standard error on /dev/null: what it says
    when it cleans up after workers that were killed is no message for the
    user."""
    from multiprocessing import resource_tracker

    null = os.open(os.devnull, os.O_WRONLY)
    kept = os.dup(2)
    try:
        os.dup2(null, 2)
        resource_tracker.ensure_running()
    finally:
        os.dup2(kept, 2)
        os.close(kept)
        os.close(null)


def _kill_workers(cluster, before):
    """Kills the processes started since `before` (the set of
    multiprocessing's children then) and waits for them, after telling the
    nannies of `cluster` (None while it was starting) not to start them
    again. No worker process is left running."""
    from distributed.core import Status

    # What Dask logs about the processes it did not end itself is no
    # message for the user, nor are the semaphores of theirs that a
    # finalizer then finds gone.
    for name in ("distributed.nanny", "distributed.process"):
        logging.getLogger(name).setLevel(logging.CRITICAL + 1)
    sys.unraisablehook = _quiet_dead_semaphores(sys.unraisablehook)
    if cluster is not None:
        for nanny in list(cluster.workers.values()):
            nanny.status = Status.closing
    while True:
        started = [p for p in multiprocessing.active_children() if p not in before]
        if not started:
            break
        for process in started:
            process.kill()
        for process in started:
            process.join()


class _Progress:
    """The parts written so far, on standard error when it is a terminal."""

    def __init__(self, total):
        self.total = total
        self.shown = sys.stderr.isatty()

    def update(self, done):
        if self.shown:
            sys.stderr.write(f"\r{_PROGRAM}: {done} of {self.total} parts\033[K")
            sys.stderr.flush()

    def clear(self):
        if self.shown:
            sys.stderr.write("\r\033[K")
            sys.stderr.flush()


def _audit(args, parts, fault, client, report, tasks):
    """Runs the steps on `client`, submitting through `tasks`, and writes
    the results through `report`; returns the exit status."""
    def submit(*call):
        return tasks.submit(client, *call)

    # A bucket per worker, up to _MAX_BUCKETS: each part hands each bucket
    # its logs in a task of its own.
    workers = len(client.scheduler_info().get("workers", {}))
    buckets = max(1, min(workers, _MAX_BUCKETS))
    # 1. Line numbers.
    plain = [part for part in parts if isinstance(part.block, tuple)]
    counts = client.gather([submit(_count_lines, p.name, *p.block)
                            for p in plain])
    lines = {}
    for part, (count, failure) in zip(plain, counts):
        if failure is not None:
            # The parts before it are audited, then the read's failure ends
            # the audit, as it ends lottery_audit.
            parts, fault = parts[:parts.index(part)], failure
            break
        part.first_line = 1 + lines.get(part.file, 0)
        lines[part.file] = lines.get(part.file, 0) + count
    if not parts:
        return report.fail(fault)
    # 2. Every part alone.
    periods = report.periods()
    audited = [submit(_audit_part, args, periods, p.file, p.first_line,
                      p.block, buckets)
               for p in parts]
    # 3. The buckets.
    resolved = [submit(_resolve, *[submit(_pick, a, 4, b) for a in audited])
                for b in range(buckets)]
    again = client.gather([submit(_pick, r, 1) for r in resolved])
    # 4. The parts told something that changes them.
    for k, part in enumerate(parts):
        if any(flags[k] for flags in again):
            preludes = [submit(_pick, r, 0, k) for r in resolved]
            audited[k] = submit(_audit_part, args, periods, part.file,
                                part.first_line, part.block, 0, *preludes)
    # 5. Findings in order, sums merged in order.
    written = [submit(_written, a) for a in audited]
    sums = [submit(_pick, a, 3) for a in audited]
    coverage = [submit(_pick, r, 2) for r in resolved]
    del audited
    while len(sums) > 1:
        sums = [submit(_merge, *sums[i:i + _MERGE_FAN_IN])
                 for i in range(0, len(sums), _MERGE_FAN_IN)]
    progress = _Progress(len(parts))
    for k in range(len(written)):
        findings, failure, counts = written[k].result()
        written[k] = None
        message = report.write(findings, counts)
        if message is None:
            message = failure
        if message is not None:
            progress.clear()
            return report.fail(message)
        progress.update(k + 1)
    progress.clear()
    if fault is not None:
        return report.fail(fault)
    return report.finish(sums[0].result(), client.gather(coverage))


def _empty_sums(args):
    return _core.audit_part(args, 0, 1, b"", [], 0, 1)[3]


def run(args, client=None, *, blocksize=None):
    """Runs the cluster audit on `args`, the arguments after the program
    name, as `python3 -m lottery_verifier.cluster` does: findings to
    standard output (file descriptor 1), messages to standard error (2), the
    odds file where -odds names it. Uses `client`, a distributed.Client,
    when given; otherwise the -scheduler option's cluster, or a cluster of
    this machine made for the run. `blocksize`, the bytes of a part, takes
    the place of -blocksize and may be below its floor (down to 1, to cut
    a small ledger into many parts). Returns the exit status; a failure of
    the cluster is the status 2 after its line. KeyboardInterrupt stops the
    audit (see the module's help) and is raised again; when it came once
    the audit was written whole, while the cluster was let go, it carries
    the exit status as its audit_status."""
    if blocksize is not None and (isinstance(blocksize, bool) or
                                  not isinstance(blocksize, int) or blocksize < 1):
        raise ValueError("blocksize must be an int of at least 1")
    args = [os.fsdecode(arg) for arg in args]
    parsed = _core.cluster_arguments(args)
    if isinstance(parsed, int):
        return parsed
    report = _core.ClusterReport(args)
    status = report.start()
    if status is not None:
        return status
    where = parsed["scheduler"] or "a cluster of this machine"
    try:
        parts, fault = _plan(parsed["ledgers"], blocksize or parsed["blocksize"])
        if not parts:
            # Nothing to audit on a cluster: no ledger, or the first is
            # unreadable.
            if fault is not None:
                return report.fail(fault)
            return report.finish(_empty_sums(args), [])
        tasks = _Tasks()
        with _connected(parsed["scheduler"], client, tasks) as connected:
            status = _audit(args, parts, fault, connected, report, tasks)
        return status
    except KeyboardInterrupt as interrupt:
        if status is None:
            report.abandon()
        else:
            # The audit was written whole before it; the cluster was being
            # let go.
            interrupt.audit_status = status
        raise
    except Exception as error:
        if status is not None:
            # The audit was written; letting go of the cluster failed.
            return status
        # The cluster could not be reached or started (a bad address, a
        # scheme without its settings), or lost a task for good: nothing
        # more is written, and the odds file stays as it was.
        return report.fail("cluster audit on %s: %s" % (where, error or type(error).__name__))


def main():
    # Before anything opens a file: a closed standard descriptor would be
    # taken by the next file or socket, which would then get the findings.
    failure = _core.open_standard_descriptors()
    if failure is not None:
        os.write(2, f"{_PROGRAM}: {failure}\n".encode(errors="surrogateescape"))
        sys.exit(2)
    try:
        status = run(sys.argv[1:])
    except KeyboardInterrupt as interrupt:
        # The tasks are cancelled and the cluster's processes ended; what
        # Dask's threads would still do while the interpreter ends is not
        # waited for.
        status = getattr(interrupt, "audit_status", None)
        if status is None:
            os.write(2, f"{_PROGRAM}: interrupted\n".encode())
            status = 130
        _stop_resource_tracker()
        os._exit(status)
    except Exception as error:
        # run() words the failures it foresees; no other reaches the user
        # as a traceback either.
        message = f"{_PROGRAM}: {error or type(error).__name__}\n"
        os.write(2, message.encode(errors="surrogateescape"))
        sys.exit(2)
    # The findings, files and summary are written and the cluster let go.
    # What Dask's stopped event loop still logs while the interpreter exits
    # (a timer's future collected unread, under load) is no message for the
    # user, and would follow the summary's last line.
    logging.disable(logging.CRITICAL)
    sys.exit(status)


if __name__ == "__main__":
    main()
