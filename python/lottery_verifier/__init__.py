"""Recompute server-seeded prize draws, and audit whole ledgers of them.

The draws give the report that the lottery_verifier command prints for the
same inputs to a pipe or a file, byte for byte; audit() gives the findings
and odds that lottery_audit writes. The work is done by the same C++ code as
the tools', without holding the GIL.

    >>> import lottery_verifier as lv
    >>> draw = lv.verify_unlimited(seed="ddeeff00" * 8, issue_id=1001,
    ...                            user_id=888, salt="9753ab",
    ...                            weights="1:10,2:50,3:100")
    >>> draw.reward_id
    2
    >>> draw.report.splitlines()[-2]
    'VERIFIED RESULT: Reward ID = 2'
"""

import collections
import contextlib
import dataclasses
import datetime
import json
import numbers
import operator
import os
import tempfile
import typing

from . import _core

__all__ = [
    "Audit",
    "AuditError",
    "Draw",
    "Slot",
    "SlotTable",
    "audit",
    "inspect_ichiban",
    "verify_file",
    "verify_ichiban",
    "verify_unlimited",
]

__version__ = _core.VERSION


@dataclasses.dataclass(frozen=True)
class Draw:
    """A verified draw.

    reward_id: the reward the draw gives, or None when it failed.
    report: the command line's report; bytes that are not UTF-8 (from a
        receipt) are kept as lone surrogates, so that
        report.encode("utf-8", "surrogateescape") gives the exact bytes.
    error: the line the report shows instead of a verified result
        ("Verification FAILED: invalid seed: ...", "Error parsing JSON:
        ..."), or None.
    """

    reward_id: typing.Optional[int]
    report: str
    error: typing.Optional[str]

    @property
    def verified(self):
        """True when the draw gave a reward."""
        return self.error is None


def _draw(core_result):
    reward_id, report, error = core_result
    return Draw(reward_id, report.decode("utf-8", "surrogateescape"), error)


def _int64(value, name):
    """Returns value as an int, which must fit a signed 64-bit integer."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(
            f"{name} must be an int, not {type(value).__name__}") from None
    if not -(1 << 63) <= number < (1 << 63):
        raise ValueError(f'invalid value "{number}" for {name}: '
                         "value out of range")
    return number


def _text(value, name):
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    return value


def verify_unlimited(seed, issue_id, user_id, salt, weights):
    """Recomputes an unlimited draw, as verify-unlimited does.

    seed and salt are hexadecimal text, weights a reward list such as
    "1:10,2:50,3:100". Returns a Draw. Raises ValueError("Error: Missing
    required arguments.") when seed, salt or weights is empty or issue_id or
    user_id is 0.
    """
    return _draw(_core.verify_unlimited(
        _text(seed, "seed"), _int64(issue_id, "issue_id"),
        _int64(user_id, "user_id"), _text(salt, "salt"),
        _text(weights, "weights")))


def verify_ichiban(seed, issue_id, slot_index, rewards):
    """Recomputes the prize of one ichiban slot (from 1), as verify-ichiban
    does. rewards is a reward list such as "101:2,102:5,103:20" (ID and
    count). Returns a Draw. Raises ValueError("Error: Missing required
    arguments.") when seed or rewards is empty or issue_id or slot_index is
    0.
    """
    return _draw(_core.verify_ichiban(
        _text(seed, "seed"), _int64(issue_id, "issue_id"),
        _int64(slot_index, "slot_index"), _text(rewards, "rewards")))


def verify_file(receipt):
    """Verifies a JSON receipt, as verify-file does.

    receipt is a path (str or os.PathLike) or the receipt's content (bytes,
    bytearray or memoryview). Returns a Draw; a receipt that does not parse,
    names no known mode or lacks an argument gives a Draw whose error is the
    line that verify-file prints. A path that is empty raises ValueError,
    one that cannot be read OSError, each with verify-file's line ("Error
    reading file: open r.json: no such file or directory").
    """
    if isinstance(receipt, (bytes, bytearray, memoryview)):
        return _draw(_core.verify_receipt(bytes(receipt)))
    if isinstance(receipt, (str, os.PathLike)):
        return _draw(_core.verify_file(os.fsencode(receipt)))
    raise TypeError("receipt must be a path or bytes, not "
                    f"{type(receipt).__name__}")


class Slot(typing.NamedTuple):
    """One row of an ichiban table: the slot (from 1) and its prize."""

    slot: int
    reward_id: int
    name: str


class SlotTable:
    """An issue's whole shuffled slot table, as inspect-ichiban shows it.

    len() is the number of slots; iterating gives a Slot per slot in order,
    made as they are read (a pool can have 10^8 slots).
    """

    _ROWS_AT_ONCE = 1 << 14

    def __init__(self, core_table):
        self._table = core_table

    def __len__(self):
        return len(self._table)

    def __iter__(self):
        for start in range(0, len(self._table), self._ROWS_AT_ONCE):
            for row in self._table.rows(start, self._ROWS_AT_ONCE):
                yield Slot._make(row)

    def __repr__(self):
        return f"<SlotTable of {len(self)} slots>"


def inspect_ichiban(seed, issue_id, rewards):
    """Shuffles an ichiban issue's pool, as inspect-ichiban does, and returns
    its SlotTable. Raises ValueError with the line the command prints
    instead of the table: "Error: Missing required arguments." (seed or
    rewards empty, issue_id 0), "Verification FAILED: invalid seed: ...",
    "Verification FAILED: pool of N slots exceeds the limit of M".
    """
    return SlotTable(_core.inspect_ichiban(
        _text(seed, "seed"), _int64(issue_id, "issue_id"),
        _text(rewards, "rewards")))


class AuditError(OSError):
    """The audit could not be done: a ledger or the disclosure could not be
    read, the odds file could not be written, an output is an input, or two
    outputs are one file (odds and charts alike). The message is the
    audit's line ("lottery_audit: open day1.jsonl: no such
    file or directory"); stderr holds all that the audit said.
    """

    def __init__(self, message, stderr=""):
        super().__init__(message)
        self.stderr = stderr


class Audit:
    """An audit under way (see audit()).

    Iterating gives the findings as dicts, as they are made. status, summary
    and odds wait for the end of the audit (the findings not yet read are
    kept for iteration meanwhile). A failed audit raises AuditError once the
    findings written before the failure are read, and from status, summary
    and odds. Use one thread at a time; close() (or a with block) stops an
    audit whose findings are no longer wanted.

    The odds and charts files are moved into place only once the end of
    the audit is read (iterating past the last finding, or status, summary
    or odds). An audit closed, interrupted (KeyboardInterrupt, which
    arrives while the audit is waited for) or dropped (del, garbage
    collection, the interpreter's exit) before then stops after the batch
    of records under way and leaves the files that were there; it then
    raises AuditError("lottery_audit: the audit was stopped"). Every wait
    lets the GIL go.

    A finding's members after "file", "line" and "finding", by kind:
      invalid              message (text)
      mismatch             issue_id (integer), expected (integer),
                           claimed (integer)
      commitment           issue_id (integer), seed_hash (text),
                           computed (text)
      duplicate-slot       issue_id (integer), slot_index (unsigned),
                           first_file (text), first_line (unsigned)
      conflicting-issue    issue_id (integer), first_file (text),
                           first_line (unsigned)
      repeated-draw        issue_id (integer), first_file (text),
                           first_line (unsigned)
      odds-deviation       weights (text), draws (unsigned),
                           chi2 (number or null), df (integer),
                           p (number or null), p_adjusted (number or null); or
                           weights (text), draws (unsigned), rare (unsigned),
                           expected (number or null), p (number or null),
                           p_adjusted (number or null)
      withheld-top         weights (text), draws (unsigned), top (unsigned),
                           expected (number or null), p (number or null),
                           p_adjusted (number or null)
      slot-position        weights (text), issues (unsigned),
                           chi2 (number or null), df (integer),
                           p (number or null), p_adjusted (number or null)
      odds-drift           weights (text), windows (unsigned),
                           chi2 (number or null), df (integer),
                           p (number or null), p_adjusted (number or null),
                           time (integer or null)
      top-absence          weights (text), draws (unsigned), run (unsigned),
                           last_file (text), last_line (unsigned),
                           p (number or null), p_adjusted (number or null)
      pity-pattern         weights (text), gaps (unsigned),
                           chi2 (number or null), df (integer),
                           p (number or null), p_adjusted (number or null); or
                           weights (text), distance (unsigned),
                           draws (unsigned), top (unsigned),
                           expected (number or null), p (number or null),
                           p_adjusted (number or null)
      stake-dependence     weights (text), draws (unsigned), top (unsigned),
                           tiers (unsigned), z (number or null),
                           p (number or null), p_adjusted (number or null)
      disclosure-mismatch  weights (text), id (integer),
                           disclosed (text, number or null),
                           exact (number or null), precision (number or null)
      undisclosed-table    weights (text), from (integer or null),
                           until (integer or null), draws (unsigned),
                           nearest (integer or null)
      lucky-user           user_id (integer), draws (unsigned), top (unsigned),
                           expected (number or null), p (number or null),
                           p_adjusted (number or null)
      ok                   issue_id (integer), reward_id (integer); leaves the
                           status 0
    """

    _READ_BYTES = 1 << 20

    def __init__(self, args, odds_path, scratch):
        self._run = _core.AuditRun(args)
        self._odds_path = odds_path
        self._scratch = scratch  # holds the odds file when none was asked
        self._partial = b""
        self._lines = collections.deque()
        self._ended = False  # every byte of the findings was read
        self._outcome = None  # (status, summary, odds) or an AuditError
        self._closed = False

    def __iter__(self):
        return self

    def __next__(self):
        if self._closed:
            raise StopIteration
        with self._stopped_by_interruption():
            while not self._lines and not self._ended:
                self._read()
            if self._lines:
                return json.loads(self._lines.popleft())
            self._finish()
        raise StopIteration

    @contextlib.contextmanager
    def _stopped_by_interruption(self):
        """Stops the audit when the block is left by KeyboardInterrupt (or
        another exception that a signal handler raised): an interrupted
        audit writes no file."""
        try:
            yield
        except (KeyboardInterrupt, SystemExit):
            self._run.close()
            raise

    def _read(self):
        chunk = self._run.read(self._READ_BYTES)
        if not chunk:
            self._ended = True
            if self._partial:
                self._lines.append(self._partial)
            return
        lines = (self._partial + chunk).split(b"\n")
        self._partial = lines.pop()
        self._lines.extend(lines)

    def _finish(self):
        if self._outcome is None:
            with self._stopped_by_interruption():
                while not self._ended:
                    self._read()
                status, err, failure = self._run.wait()
            summary = err.decode("utf-8", "surrogateescape")
            if status == 2:
                self._outcome = AuditError(
                    failure.decode("utf-8", "surrogateescape"), summary)
            else:
                self._outcome = (status, summary, self._read_odds())
            if self._scratch is not None:
                self._scratch.cleanup()
        if isinstance(self._outcome, AuditError):
            raise self._outcome
        return self._outcome

    def _read_odds(self):
        with open(self._odds_path, "rb") as odds:
            return [json.loads(line) for line in odds]

    @property
    def status(self):
        """The exit status: 0 when every record is fine, 1 when anything was
        found."""
        return self._finish()[0]

    @property
    def summary(self):
        """The summary the audit writes on standard error, as text."""
        return self._finish()[1]

    @property
    def odds(self):
        """The exact odds of each weight list, as dicts (the lines of the
        --odds file)."""
        return self._finish()[2]

    def close(self):
        """Stops the audit if it still runs, and waits for it to end; its
        findings not yet read are dropped, and iterating gives no more. An
        audit stopped before its end writes no file, and raises AuditError
        from status, summary and odds."""
        self._closed = True
        self._lines.clear()
        if self._outcome is None:
            self._run.close()
            self._ended = True
            try:
                self._finish()
            except AuditError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _number(value, name):
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    return repr(float(value))


def _window(value):
    if isinstance(value, datetime.timedelta):
        seconds = value.total_seconds()
        if seconds != int(seconds):
            raise ValueError("window must be a whole number of seconds")
        return f"{int(seconds)}s"
    if isinstance(value, str):
        return value
    return f"{_int64(value, 'window')}s"


def _screens(value):
    names = [value] if isinstance(value, str) else list(value)
    if not all(isinstance(name, str) for name in names):
        raise ValueError("screens must name screens")
    if not isinstance(value, str):
        # An item is one name: an empty one (a setting left blank) would
        # otherwise join into --screens= and run no screen at all.
        for name in names:
            if name == "" or "," in name:
                raise ValueError(f"screens: each item must name one screen, not {name!r}")
    return ",".join(names)


def audit(ledgers, *, all=False, seed_hash_of=None, odds=None, charts=None,
          alpha=None, disclosed=None, rate_tolerance=None, memory=None,
          screens=None, window=None, window_draws=None):
    """Audits ledgers of JSON Lines receipts, as lottery_audit does.

    ledgers: a path or a list of paths ("-" reads standard input, a name
    ending in .gz is read as gzip). The keyword arguments are the
    command's options:
      all=True            --all: an "ok" finding for each record with none
      seed_hash_of="bytes" --seed-hash-of
      odds=PATH           --odds: the odds are also written to PATH
      charts=PATH         --charts: what the screens counted, for charts
      alpha=0.01          --alpha
      disclosed=PATH      --disclosed
      rate_tolerance=T    --rate-tolerance
      memory="1G" or int  --memory (bytes)
      screens=[NAME, ...] --screens ([] runs none; an item is one name,
                          never empty)
      window="7d", int seconds or timedelta   --window
      window_draws=N      --window-draws
    Returns an Audit, already running: iterate it for the findings (dicts
    of the JSON Lines lottery_audit writes), then read status, summary and
    odds. Raises ValueError with the audit's message for an option it
    refuses (an empty str, as odds="", is refused as the command refuses
    --odds=), TypeError for a value of the wrong type; a ledger that cannot
    be read, or outputs that are one file (odds and charts the same),
    raise AuditError when the iteration reaches them. The findings never go
    to standard output, which is then no output of the audit.
    """
    if isinstance(ledgers, (str, bytes, os.PathLike)):
        ledgers = [ledgers]
    ledgers = [os.fsencode(ledger) for ledger in ledgers]
    options = []
    if all:
        options.append("--all")
    if seed_hash_of is not None:
        options.append(f"--seed-hash-of={_text(seed_hash_of, 'seed_hash_of')}")
    if alpha is not None:
        options.append(f"--alpha={_number(alpha, 'alpha')}")
    if rate_tolerance is not None:
        options.append(
            f"--rate-tolerance={_number(rate_tolerance, 'rate_tolerance')}")
    if memory is not None:
        size = memory if isinstance(memory, str) else _int64(memory, "memory")
        options.append(f"--memory={size}")
    if screens is not None:
        options.append(f"--screens={_screens(screens)}")
    if window is not None:
        options.append(f"--window={_window(window)}")
    if window_draws is not None:
        options.append(f"--window-draws={_int64(window_draws, 'window_draws')}")
    args = [option.encode() for option in options]
    if disclosed is not None:
        args.append(b"--disclosed=" + os.fsencode(disclosed))
    if charts is not None:
        args.append(b"--charts=" + os.fsencode(charts))
    scratch = None
    if odds is None:
        scratch = tempfile.TemporaryDirectory(prefix="lottery_audit_")
        odds = os.path.join(scratch.name, "odds.jsonl")
    args.append(b"--odds=" + os.fsencode(odds))
    args += [b"--"] + ledgers
    try:
        _core.check_audit_arguments(args)
        return Audit(args, odds, scratch)
    except BaseException:
        if scratch is not None:
            scratch.cleanup()
        raise
