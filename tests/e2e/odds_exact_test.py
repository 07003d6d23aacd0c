#!/usr/bin/env python3
"""Holds lottery_audit's odds file to the exact odds, enumerated in Python.

Weight lists with weights at and near +-2^63 (and numbers beyond the int64
range, which read as its limits) whose running sums wrap: the draw takes
the draw value modulo the wrapping total and picks the first entry whose
running end (a wrapping int64) exceeds it. Python enumerates the values
below the total, by each one when the total is small and by the stretches
between running ends otherwise (the winner is the same along a stretch,
found by running the pick on its first value), and counts the 2^64 draw
values that land on each. Pool lists with counts at -2^63: a prize of no
positive count holds no slot. Every count, probability, nominal share and
expected number is compared with the odds file; every record of the ledger
is drawn here with Python's hmac, independently of the tool.

Usage: odds_exact_test.py AUDIT_BINARY
"""
import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "bench"))
import plain_draws  # noqa: E402

SPACE = 1 << 64
INT64_MIN, INT64_MAX = -(1 << 63), (1 << 63) - 1
SEED = "5e" * 32
KEY = bytes.fromhex(SEED)


def wrap(value):
    """value as a wrapping signed 64-bit sum holds it."""
    value &= SPACE - 1
    return value - SPACE if value > INT64_MAX else value


def number(text):
    """A reward list's number: beyond the int64 range, its nearest limit."""
    return max(INT64_MIN, min(INT64_MAX, int(text)))


def entries(text):
    return [(int(entry.split(":")[0]), number(entry.split(":")[-1]))
            for entry in text.split(",")]


def ends(weights):
    out, end = [], 0
    for weight in weights:
        end = wrap(end + weight)
        out.append(end)
    return out


def pick(weights, rnd):
    """The first entry whose running end exceeds rnd; None past them all."""
    for index, end in enumerate(ends(weights)):
        if rnd < end:
            return index
    return None


def values_on(total, low, high):
    """How many of the 2^64 draw values fall in [low, high) modulo total."""
    quotient, remainder = divmod(SPACE, total)
    return sum(quotient + (r < remainder) for r in range(low, high)) \
        if high - low < 64 else \
        (high - low) * quotient + max(0, min(high, remainder) - low)


def exact_counts(weights):
    """Draw values out of 2^64 won by each entry, by enumeration."""
    total = wrap(sum(weights))
    assert total > 0
    counts = [0] * len(weights)
    if total <= 4096:
        for rnd in range(total):
            counts[pick(weights, rnd)] += values_on(total, rnd, rnd + 1)
        return total, counts
    cuts = sorted({0, total} | {e for e in ends(weights) if 0 < e < total})
    for low, high in zip(cuts, cuts[1:]):
        winner = pick(weights, low)
        assert winner is not None and pick(weights, high - 1) == winner
        counts[winner] += values_on(total, low, high)
    return total, counts


def significant(value, digits=17):
    """value rounded half to even to `digits` significant digits."""
    if value == 0:
        return Fraction(0)
    exponent = 0
    while value * Fraction(10) ** exponent < 10 ** (digits - 1):
        exponent += 1
    while value * Fraction(10) ** exponent >= 10 ** digits:
        exponent -= 1
    return Fraction(round(value * Fraction(10) ** exponent)) / Fraction(10) ** exponent


WEIGHT_LISTS = [
    "1:9223372036854775807,642:-99999999999999999999,2:10",
    "642:-9223372036854775808,1:9223372036854775807,2:9223372036854775807,"
    "3:-9223372036854775807,4:5",
    "1:9223372036854775806,2:1",
    "7:99999999999999999999,8:-99999999999999999999,9:3",
    "1:3,2:-9223372036854775808,3:9223372036854775807,4:9223372036854775803",
    "1:4611686018427387904,2:4611686018427387904,3:-4611686018427387904,4:7",
    "1:-5,2:9223372036854775807,3:-9223372036854775807,4:9223372036854775800",
]
POOL_LISTS = [
    "642:-99999999999999999999,1:2,2:20",
    "1:-9223372036854775808,2:0,3:1,4:-9223372036854775807,5:40",
]


def random_lists(count):
    """Lists of weights near the limits whose wrapping total is positive."""
    rng = random.Random(28)
    near = [INT64_MIN, INT64_MIN + 1, INT64_MIN + 2, INT64_MAX, INT64_MAX - 1,
            1 << 62, -(1 << 62), (1 << 62) + 1, 0, 1, 2, 5, -1, -3]
    lists = []
    while len(lists) < count:
        weights = [rng.choice(near) for _ in range(rng.randint(2, 6))]
        if wrap(sum(weights)) > 0:
            lists.append(",".join("%d:%d" % (10 + k, w) for k, w in enumerate(weights)))
    return lists


def unlimited_records(text, draws, first_user):
    ids = [i for i, _ in entries(text)]
    weights = [w for _, w in entries(text)]
    total = wrap(sum(weights))
    lines = []
    for k in range(draws):
        user = first_user + k
        salt = "%08x" % user
        value = plain_draws.draw_value(
            KEY, plain_draws.unlimited_message(1, user, bytes.fromhex(salt)))
        lines.append(json.dumps({
            "mode": "unlimited", "seed": SEED, "issue_id": 1, "user_id": user,
            "salt": salt, "weights": text, "reward_id": ids[pick(weights, value % total)],
            "seed_hash": plain_draws.seed_hash(SEED)}))
    return lines


def pool_records(text, claims, issue):
    ids = [i for i, _ in entries(text)]
    table = plain_draws.slot_table(KEY, issue, [c for _, c in entries(text)])
    return [json.dumps({
        "mode": "ichiban", "seed": SEED, "issue_id": issue, "slot_index": s + 1,
        "rewards": text, "reward_id": ids[table[s]],
        "seed_hash": plain_draws.seed_hash(SEED)}) for s in range(claims)]


def check_weight_list(line, text, failures):
    ids = [i for i, _ in entries(text)]
    weights = [w for _, w in entries(text)]
    total, counts = exact_counts(weights)
    assert sum(counts) == SPACE
    if line["total"] != total:
        failures.append("%s: total %s, want %d" % (text, line["total"], total))
    draws = line["draws"]
    for k, entry in enumerate(line["entries"]):
        want = {
            "id": ids[k], "weight": weights[k], "count": str(counts[k]),
            "observed": entry["observed"],
        }
        got = {key: entry[key] for key in want}
        if got != want:
            failures.append("%s entry %d: %r, want %r" % (text, k, got, want))
        probability = significant(Fraction(counts[k], SPACE))
        if Fraction(entry["probability"]) != probability:
            failures.append("%s entry %d: probability %s, want %s"
                            % (text, k, entry["probability"], float(probability)))
        nominal = significant(Fraction(weights[k], total)) if weights[k] > 0 else None
        if (nominal is None) != (entry["nominal"] is None) or \
                (nominal is not None and Fraction(entry["nominal"]) != nominal):
            failures.append("%s entry %d: nominal %s" % (text, k, entry["nominal"]))
        expected = draws * (float(counts[k]) / SPACE)
        if float(entry["expected"]) != expected:
            failures.append("%s entry %d: expected %r, want %r"
                            % (text, k, entry["expected"], expected))


def check_pool_list(line, text, failures):
    items = entries(text)
    slots = [max(c, 0) for _, c in items]
    pool = sum(slots)
    if line["total"] != pool:
        failures.append("%s: total %s, want %d" % (text, line["total"], pool))
    for k, entry in enumerate(line["entries"]):
        want = {"id": items[k][0], "weight": items[k][1], "count": str(slots[k])}
        got = {key: entry[key] for key in want}
        if got != want:
            failures.append("%s entry %d: %r, want %r" % (text, k, got, want))
        if Fraction(entry["probability"]) != significant(Fraction(slots[k], pool)):
            failures.append("%s entry %d: probability %s" % (text, k, entry["probability"]))
        expected = float(entry["expected"])
        if expected < 0 or (slots[k] == 0) != (expected == 0):
            failures.append("%s entry %d: expected %r" % (text, k, entry["expected"]))


def main():
    binary = sys.argv[1]
    weight_lists = WEIGHT_LISTS + random_lists(40)
    lines = []
    for k, text in enumerate(weight_lists):
        lines += unlimited_records(text, 3, 1 + 10 * k)
    for k, text in enumerate(POOL_LISTS):
        lines += pool_records(text, 5, 100 + k)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        ledger = os.path.join(folder, "ledger.jsonl")
        odds = os.path.join(folder, "odds.jsonl")
        with open(ledger, "w") as out:
            out.write("\n".join(lines) + "\n")
        run = subprocess.run([binary, "--quiet", "--odds=" + odds, ledger],
                             capture_output=True, text=True)
        # Every record recomputes: a statistical finding at most.
        wrong = [f for f in map(json.loads, run.stdout.splitlines())
                 if f["finding"] in ("invalid", "mismatch", "commitment")]
        if run.returncode not in (0, 1) or wrong:
            failures.append("status %d: %s%s" % (run.returncode, run.stdout, run.stderr))
        with open(odds) as read:
            # Numbers with a fraction or exponent as written.
            got = [json.loads(line, parse_float=str) for line in read]
    by_text = {line["weights"]: line for line in got}
    for text in weight_lists:
        if text not in by_text:
            failures.append("%s: no odds line" % text)
        else:
            check_weight_list(by_text[text], text, failures)
    for text in POOL_LISTS:
        if text not in by_text:
            failures.append("%s: no odds line" % text)
        else:
            check_pool_list(by_text[text], text, failures)
    for failure in failures:
        print(failure)
    print("%d lists checked, %d failures" % (len(weight_lists) + len(POOL_LISTS), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
