#!/usr/bin/env python3
"""The power of lottery_audit's screens beside the best standard test: the
smallest planted effect each finds in a ledger of 10^5 records at alpha
0.001 (the audit's default).

The ledgers come from tests/audit/screen_ledgers.py: a fair ledger of a few
hundred users over eight weeks with one cheat planted, of a size set by a
parameter. An effect counts as found when it is found in every seed. A
screen finds it when a plain run of the audit with every screen reports the
plant's finding on the planted list or user. The reference test is a
textbook test of the same ledger's records, computed here in Python on the
plant's own list or user alone at alpha 0.001, with no correction for the
many tests of an audit (so it has an edge over the screen, which shares one
error budget with every other test of the run):

  lucky-user        the exact upper tail of the user's top outcomes: a
                    binomial part per draw, a hypergeometric part per issue
                    of the user's claims, convolved
  withheld-top      the exact binomial lower tail of the list's top outcomes
  odds-drift        a chi-square test of the list's top outcomes per day
                    (days of 86,400 s from the ledgers' first day) against
                    the exact top probability, a degree of freedom a day
  top-absence       the exact law of the longest run of the list's draws (in
                    ledger order) without a top outcome, upper tail
  pity-pattern      the exact law of each player's longest run of the list's
                    draws without a top: p = the product over players of
                    P(longest run <= the longest of all players | the
                    player's number of draws)
  stake-dependence  Cochran-Armitage (two-sided) of the list's top outcomes
                    over ten tiers cut at the deciles of the exact stakes
  slot-position     the exact upper tail of the number of top prizes in the
                    last tenth of the slots (hypergeometric per issue,
                    convolved; binomial for pools of one top prize)

The laws of the longest run are computed here, not taken from a library:
P(longest run >= r) by a recursion on where the first such run ends, in
floats, every term non-negative (absolute error below 3 n 2^-53, under
4e-11 for n <= 10^5); P(longest run <= m) by the Markov chain of the
current run's length, rescaled at every draw (relative error below
3 n 2^-53). tests/bench/screen_power_test.py checks both against exact
enumeration and an exact chain in fractions.

Where a screen's power is monotone in the effect, its smallest effect is
found by bisection; where it is not (the row says so), by a scan from the
strongest effect in the row's steps up to the first effect missed. The
reference tests' power is monotone and always bisected. Ledgers are made
once per effect and seed and serve both columns. Rows whose plant function
tests/audit/screen_ledgers.py lacks are named on standard error and left
out. Prints a Markdown table; the steps go to standard error.

Needs NumPy and SciPy (scipy.stats) for the reference tests, and says so
when they are missing: on Debian, /usr/bin/python3 with python3-scipy.

Usage: screen_power.py LOTTERY_AUDIT [--seeds N] [--records N] [--jobs N]
                       [--only SCREEN]... [--sweep SCREEN LOW HIGH STEP]
       screen_power.py --fair N [--records N] [--jobs N]
--sweep prints, for each effect from LOW to HIGH by STEP (in the row's
units), the seeds in which the screen and the reference test find it.
--fair prints, over N fair ledgers, how many give each reference test a p
below 0.1, 0.01 and 0.001 (about N times each, or fewer: the tests of
counts are discrete).
"""

import argparse
import json
import math
import multiprocessing
import os
import subprocess
import sys
import tempfile
from collections import Counter
from fractions import Fraction
from itertools import product

try:
    import numpy as np
    from scipy import stats
except ImportError:  # main() says so; the laws below import without them
    np = stats = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "audit"))
import screen_ledgers as sl  # noqa: E402

RECORDS = 100000
ALPHA = 0.001


# The laws of the longest run of non-top outcomes in n independent draws,
# each a top with probability p.

def run_at_least(n, p, r):
    """P(some run of r or more consecutive non-tops in n draws). With q^r the
    chance of r non-tops in a row, the first such run ends at draw r with
    q^r, at draw k > r with (1 - P_{k-r-1}) p q^r (none before, a top, then
    r non-tops): P_k = P_{k-1} + p q^r (1 - P_{k-r-1})."""
    if r <= 0:
        return 1.0
    if r > n:
        return 0.0
    qr = (1.0 - p) ** r
    tail = [0.0] * (n + 1)
    tail[r] = qr
    step = p * qr
    for k in range(r + 1, n + 1):
        tail[k] = tail[k - 1] + step * (1.0 - tail[k - r - 1])
    return min(tail[n], 1.0)


def log_run_at_most(n, p, m):
    """log P(no run of more than m consecutive non-tops in n draws), by the
    chain of the current run's length 0..m, rescaled at every draw."""
    if m >= n:
        return 0.0
    if m < 0:
        return -math.inf
    state = np.zeros(m + 1)
    state[0] = 1.0
    log_scale = 0.0
    q = 1.0 - p
    for _ in range(n):
        total = state.sum()
        state[1:] = q * state[:-1]
        state[0] = p * total
        mass = state.sum()
        state /= mass
        log_scale += math.log(mass)
    return log_scale


def longest_run(tops):
    """The longest run of False in a sequence of booleans."""
    best = run = 0
    for top in tops:
        run = 0 if top else run + 1
        best = max(best, run)
    return best


# The reference tests: each takes a drawn ledger and the plant's target (a
# dict naming "weights" or "user_id") and returns a p-value.

def list_records(ledger, target):
    return [r for r in ledger.records if r.listing.text == target["weights"]]


def top_probability(records):
    return float(records[0].listing.p_top)


def upper_tail(pmf, x):
    return float(sum(pmf[x:]))


def convolve(parts):
    pmf = np.array([1.0])
    for part in parts:
        pmf = np.convolve(pmf, part)
    return pmf


def user_tops(ledger, target):
    """Upper tail of the user's top outcomes: a Bernoulli part per draw, a
    hypergeometric part per issue of the user's claims."""
    user = target["user_id"]
    mine = [r for r in ledger.records if r.user == user]
    claims = Counter(r.issue for r in mine if r.mode == "ichiban")
    pools = {r.issue: r.listing for r in mine if r.mode == "ichiban"}
    parts = [np.array([1 - float(r.listing.p_top), float(r.listing.p_top)])
             for r in mine if r.mode == "unlimited"]
    for issue, k in claims.items():
        pool = pools[issue]
        parts.append(stats.hypergeom.pmf(np.arange(min(k, pool.top_slots) + 1), pool.size,
                                         pool.top_slots, k))
    return upper_tail(convolve(parts), sum(1 for r in mine if r.index in r.listing.top))


def list_tops_low(ledger, target):
    """Binomial lower tail of the list's top outcomes."""
    records = list_records(ledger, target)
    tops = sum(1 for r in records if r.index in r.listing.top)
    return float(stats.binom.cdf(tops, len(records), top_probability(records)))


def daily_tops(ledger, target):
    """Chi-square of the list's top outcomes per day against the exact top
    probability: the sum over days of (O - n p)^2 / (n p (1 - p))."""
    records = list_records(ledger, target)
    p = top_probability(records)
    draws, tops = Counter(), Counter()
    for r in records:
        day = (r.time - sl.START) // 86400
        draws[day] += 1
        tops[day] += r.index in r.listing.top
    chi2 = sum((tops[d] - n * p) ** 2 / (n * p * (1 - p)) for d, n in draws.items())
    return float(stats.chi2.sf(chi2, len(draws)))


def absence(ledger, target):
    """Upper tail of the longest run of the list's draws without a top."""
    records = list_records(ledger, target)
    run = longest_run(r.index in r.listing.top for r in records)
    return run_at_least(len(records), top_probability(records), run)


def players_runs(ledger, target):
    """P(every player's longest run without a top <= the longest observed),
    each player's draws of the list in ledger order."""
    records = list_records(ledger, target)
    p = top_probability(records)
    by_user = {}
    for r in records:
        by_user.setdefault(r.user, []).append(r.index in r.listing.top)
    longest = max(longest_run(tops) for tops in by_user.values())
    return math.exp(sum(log_run_at_most(len(tops), p, longest) for tops in by_user.values()))


def stake_of(record):
    """The record's stake; 0 when unknown (0, or the key left out)."""
    stake = getattr(record, "stake", None)
    return stake if isinstance(stake, int) else 0


def stake_trend(ledger, target):
    """Cochran-Armitage, two-sided, of the top outcomes over the tiers cut at
    the deciles of the exact stakes (equal stakes in one tier), scored
    0, 1, ...; draws of unknown stake (0) left out."""
    records = [r for r in list_records(ledger, target) if stake_of(r) > 0]
    stakes = np.array([stake_of(r) for r in records], dtype=float)
    tops = np.array([r.index in r.listing.top for r in records], dtype=float)
    tier = np.searchsorted(np.quantile(stakes, np.arange(1, 10) / 10), stakes, side="right")
    scores = np.unique(tier)
    n = np.array([np.sum(tier == t) for t in scores], dtype=float)
    x = np.array([np.sum(tops[tier == t]) for t in scores])
    total, rate = n.sum(), x.sum() / n.sum()
    statistic = np.sum(scores * (x - n * rate))
    variance = rate * (1 - rate) * (np.sum(n * scores ** 2) - np.sum(n * scores) ** 2 / total)
    if variance <= 0:
        return 1.0
    return float(2 * stats.norm.sf(abs(statistic) / math.sqrt(variance)))


def last_tenth(ledger, target):
    """Upper tail of the top prizes in the last tenth of the slots of the
    list's issues: per issue hypergeometric (its top slots among the pool's
    slots, the last tenth's slots drawn), convolved."""
    issues = [i for i in ledger.issues if i.pool.text == target["weights"]]
    parts, seen = [], 0
    for issue in issues:
        pool = issue.pool
        last = pool.size - (9 * pool.size + 9) // 10
        seen += sum(1 for s in range(pool.size - last, pool.size) if issue.table[s] in pool.top)
        parts.append(stats.hypergeom.pmf(np.arange(min(last, pool.top_slots) + 1), pool.size,
                                         pool.top_slots, last))
    return upper_tail(convolve(parts), seen)


# The rows. Each plant is a function of tests/audit/screen_ledgers.py called
# as make(plant, seed, x, records), with x the effect in the row's units.

class Row:
    def __init__(self, screen, plant, effect, function, make, span, stronger_up,
                 reference, test, scale=1, scan=None):
        self.screen = screen
        self.plant = plant            # what is planted, for the table
        self.effect = effect          # what x measures, for the table
        self.function = function      # the plant's function in screen_ledgers
        self.make = make
        self.span = span              # the range of x searched
        self.stronger_up = stronger_up
        self.reference = reference    # the reference test: (ledger, target) -> p
        self.test = test              # its name, for the table
        self.scale = scale            # the plant's parameter is x / scale
        self.scan = scan              # a step: scanned from the strongest, not bisected

    def value(self, x):
        return x / self.scale if self.scale != 1 else x

    def shown(self, x):
        return "%g" % self.value(x)


def lucky(claims):
    return lambda f, seed, k, records: f(seed, records, claims=claims, tops=k)


def slots(f, seed, percent, records):
    issues = 3 * records // 10 // sl.LATE_TOP.size
    return f(seed, records - issues * sl.LATE_TOP.size, issues=issues, share=percent / 100)


ROWS = [
    Row("lucky-user", "an insider's 40 claims on pools of 1 top in 100 (0.4 tops expected)",
        "tops won", "lucky_user", lucky(40), (0, 40), True, user_tops,
        "exact tail of the insider's tops (hypergeometric per issue)"),
    Row("lucky-user", "an insider's 400 claims on pools of 1 top in 100 (4 tops expected)",
        "tops won", "lucky_user", lucky(400), (0, 40), True, user_tops,
        "exact tail of the insider's tops (hypergeometric per issue)"),
    Row("withheld-top", "half the draws on a list with top 1/100 (500 tops expected)",
        "% of tops withheld", "withheld_top",
        lambda f, seed, x, records: f(seed, records, draws=records // 2, fraction=x / 100),
        (0, 100), True, list_tops_low, "exact binomial tail of the list's tops"),
    Row("odds-drift", "half the draws on a list with top 2/100 (1000 tops expected), "
        "the top never winning from the start of the fourth week",
        "days without a top", "odds_drift",
        lambda f, seed, x, records: f(seed, records, draws=records // 2, days=x / 10),
        (0, 350), True, daily_tops, "chi-square of the top's count per day against its rate",
        scale=10),
    Row("top-absence", "half the draws on a list with top 2/100 (1000 tops expected), "
        "the top never winning for a stretch",
        "days without a top", "top_absence",
        lambda f, seed, x, records: f(seed, records, draws=records // 2, days=x / 10),
        (0, 350), True, absence, "exact law of the longest run without a top", scale=10),
    Row("pity-pattern", "half the draws on a list with top 2/100 (1 in 50), every user "
        "under a hidden guarantee", "guarantee at draw", "pity_timer",
        lambda f, seed, x, records: f(seed, records, draws=records // 2, every=x),
        (2, 1000), False, players_runs,
        "exact law of each player's longest run without a top (product over players)", scan=5),
    Row("stake-dependence", "half the draws on a list with top 2/100, the top's rate in the "
        "highest stake tier multiplied by a factor", "% of the fair top rate in the highest tier",
        "stake_dependence",
        lambda f, seed, x, records: f(seed, records, draws=records // 2, factor=x / 100),
        (0, 100), False, stake_trend, "Cochran-Armitage (two-sided) over the stakes' deciles"),
    Row("slot-position", "30% of the records: every slot of 300 issues of 1 top in 100",
        "% of issues with the top in the last tenth", "slot_position", slots, (0, 100), True,
        last_tenth, "exact tail of the tops in the last tenth of the slots (binomial)"),
]


def found_by_audit(binary, ledger, path):
    """Whether the audit of `ledger` writes the plant's finding."""
    ledger.write(path)
    proc = subprocess.run([binary, "--quiet", path], stdout=subprocess.PIPE, check=False)
    os.remove(path)
    if proc.returncode not in (0, 1):
        sys.exit("%s failed with status %d" % (binary, proc.returncode))
    plant = ledger.plant
    for line in proc.stdout.splitlines():
        f = json.loads(line)
        if f["finding"] == plant["finding"] and all(
                f.get(key) == plant[key] for key in ("weights", "user_id") if key in plant):
            return True
    return False


def trial(job):
    """(found by the screen, found by the reference test) for one ledger."""
    binary, folder, index, x, records, seed = job
    row = ROWS[index]
    ledger = row.make(getattr(sl, row.function), seed, x, records)
    path = os.path.join(folder, "power-%d-%d-%d.jsonl" % (index, x, seed))
    return found_by_audit(binary, ledger, path), row.reference(ledger, ledger.plant) < ALPHA


class Runs:
    """Trials run once each, by (row, effect, seed), on a pool of workers."""

    def __init__(self, pool, binary, folder, records, seeds):
        self.pool, self.binary, self.folder = pool, binary, folder
        self.records, self.seeds = records, seeds
        self.done = {}

    def get(self, index, xs):
        """{(x, seed): (screen, reference)} for effects xs of row `index`."""
        jobs = [(index, x, s) for x, s in product(xs, self.seeds) if (index, x, s) not in self.done]
        results = self.pool.map(trial, [(self.binary, self.folder, i, x, self.records, s)
                                        for i, x, s in jobs])
        self.done.update(zip(jobs, results))
        return {(x, s): self.done[(index, x, s)] for x, s in product(xs, self.seeds)}

    def hits(self, index, x, column):
        """The seeds in which column 0 (screen) or 1 (reference) finds x."""
        got = self.get(index, [x])
        seeds = [s for s in self.seeds if got[(x, s)][column]]
        sys.stderr.write("%s #%d %s: %s -> found in %d of %d seeds\n"
                         % (ROWS[index].screen, index, ("screen", "reference")[column],
                            ROWS[index].shown(x), len(seeds), len(self.seeds)))
        return seeds

    def holds(self, index, x, column):
        return len(self.hits(index, x, column)) == len(self.seeds)


def bisect(runs, index, column):
    """The weakest effect found in every seed; None when even the strongest
    in the range is not. Assumes the power monotone in the effect."""
    row = ROWS[index]
    low, high = row.span
    weakest, strongest = (low, high) if row.stronger_up else (high, low)
    if not runs.holds(index, strongest, column):
        return None
    # Invariant: `strongest` is found; `weakest` is taken as not found.
    while abs(strongest - weakest) > 1:
        middle = (weakest + strongest) // 2
        if runs.holds(index, middle, column):
            strongest = middle
        else:
            weakest = middle
    return strongest


def scan(runs, index, column):
    """The weakest effect of an unbroken run of effects found in every seed,
    from the strongest in the row's steps; None when the strongest is not."""
    row = ROWS[index]
    low, high = row.span
    step = row.scan if row.stronger_up else -row.scan
    x = high if row.stronger_up else low
    last = None
    while low <= x <= high and runs.holds(index, x, column):
        last = x
        x -= step
    return last


def describe(row, x, scanned):
    if x is None:
        return "not found in the range searched"
    side = "at least" if row.stronger_up else "at most"
    text = "%s: %s %s" % (row.effect, side, row.shown(x))
    if scanned:
        text += " (scanned: every effect found from %s in steps of %s)" % (
            row.shown(row.span[1] if row.stronger_up else row.span[0]), row.shown(row.scan))
    return text


def present(rows):
    """The indices of `rows` whose plant exists; names the others."""
    kept = []
    for index in rows:
        row = ROWS[index]
        if hasattr(sl, row.function):
            kept.append(index)
        else:
            sys.stderr.write("screen_power.py: %s left out: tests/audit/screen_ledgers.py has no "
                             "%s()\n" % (row.screen, row.function))
    return kept


def table(runs, indices, records, seeds):
    rows = []
    for index in indices:
        row = ROWS[index]
        screen = scan(runs, index, 0) if row.scan else bisect(runs, index, 0)
        reference = bisect(runs, index, 1)
        rows.append((row.screen, row.plant, describe(row, screen, row.scan), row.test,
                     describe(row, reference, False)))
    print("Ledgers of %d records, seeds 1 to %d; an effect is found when it is found in all %d "
          "seeds at alpha %g. The screen: its finding from a plain audit with every screen, in "
          "one error budget with all the audit's tests. The reference: a standard test of the "
          "same records on the plant's own list or user alone, with no correction for multiple "
          "tests." % (records, len(seeds), len(seeds), ALPHA))
    print()
    print("| screen | plant | smallest effect found by the screen | reference test | "
          "smallest effect found by the reference |")
    print("|---|---|---|---|---|")
    for r in rows:
        print("| `%s` | %s | %s | %s | %s |" % r)


def sweep(runs, indices, low, high, step):
    """Effects from `low` to `high` by `step`, in the table's units (x / scale)."""
    for index in indices:
        row = ROWS[index]
        xs, value = [], low
        while value <= high:
            x = value * row.scale
            if x.denominator != 1:
                sys.exit("screen_power.py: --sweep %s takes effects in steps of %g"
                         % (row.screen, 1 / row.scale))
            xs.append(int(x))
            value += step
        got = runs.get(index, xs)
        print("`%s`: %s; seeds in which each finds the effect (%s)"
              % (row.screen, row.plant, row.test))
        print()
        print("| %s | screen | reference |" % row.effect)
        print("|---|---|---|")
        for x in xs:
            found = [[s for s in runs.seeds if got[(x, s)][c]] for c in (0, 1)]
            print("| %s | %s | %s |" % (row.shown(x), *(
                "%s (%d of %d)" % (" ".join(map(str, f)) or "-", len(f), len(runs.seeds))
                for f in found)))
        print()


# --fair: the reference tests on fair ledgers.

def fair_p_values(job):
    seed, records = job
    # Half the draws on STEADY, as in the plants of that list.
    ledger = sl.plan_fair(seed, records, fixed={sl.STEADY: records // 2}).draw()
    busiest = Counter(r.user for r in ledger.records).most_common(1)[0][0]
    targets = [
        ("lucky-user", user_tops, {"user_id": busiest}),
        ("withheld-top", list_tops_low, {"weights": sl.EIGHT.text}),
        ("odds-drift", daily_tops, {"weights": sl.STEADY.text}),
        ("top-absence", absence, {"weights": sl.STEADY.text}),
        ("pity-pattern", players_runs, {"weights": sl.STEADY.text}),
        ("slot-position", last_tenth, {"weights": sl.ONE_TOP.text}),
    ]
    if any(stake_of(r) > 0 for r in ledger.records):
        targets.append(("stake-dependence", stake_trend, {"weights": sl.STEADY.text}))
    return [(name, test(ledger, target)) for name, test, target in targets]


def fair(pool, count, records):
    results = pool.map(fair_p_values, [(s, records) for s in range(1, count + 1)])
    levels = (0.1, 0.01, 0.001)
    print("%d fair ledgers of %d records: how many give each reference test a p below each "
          "level (lucky-user: the busiest user; withheld-top: EIGHT; slot-position: the pools of "
          "ONE_TOP; the others: STEADY, with half the draws as in the plants)" % (count, records))
    print()
    print("| reference test of | %s |" % " | ".join("p < %g" % a for a in levels))
    print("|---|" + "---|" * len(levels))
    names = [name for name, _ in results[0]]
    for name in names:
        ps = [p for result in results for n, p in result if n == name]
        print("| `%s` | %s |" % (name, " | ".join("%d of %d" % (sum(p < a for p in ps), len(ps))
                                                  for a in levels)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--records", type=int, default=RECORDS)
    parser.add_argument("--jobs", type=int, default=2)
    names = sorted(set(row.screen for row in ROWS))
    parser.add_argument("--only", action="append", choices=names, metavar="SCREEN",
                        help="run the rows of this screen only (repeatable): " + ", ".join(names))
    parser.add_argument("--sweep", nargs=4, metavar=("SCREEN", "LOW", "HIGH", "STEP"))
    parser.add_argument("--fair", type=int, metavar="N")
    args = parser.parse_args()
    if stats is None:
        sys.exit("screen_power.py: the reference tests need NumPy and SciPy (scipy.stats); run it "
                 "with a Python that has them (on Debian: apt-get install python3-scipy, then "
                 "/usr/bin/python3 bench/screen_power.py ...)")
    if args.jobs < 1 or args.seeds < 1:
        parser.error("--jobs and --seeds take a number of at least 1")
    if args.fair is not None:
        with multiprocessing.Pool(args.jobs) as pool:
            fair(pool, args.fair, args.records)
        return
    if not args.binary:
        parser.error("give the lottery_audit binary")
    binary = os.path.abspath(args.binary)
    only = set(args.only or names)
    if args.sweep:
        screen, *bounds = args.sweep
        if screen not in names:
            parser.error("--sweep: no screen %s (of %s)" % (screen, ", ".join(names)))
        try:
            bounds = [Fraction(b) for b in bounds]
        except ValueError:
            parser.error("--sweep: LOW, HIGH and STEP are numbers in the table's units")
        if bounds[2] <= 0:
            parser.error("--sweep: STEP is positive")
        only = {screen}
    indices = present([i for i, row in enumerate(ROWS) if row.screen in only])
    seeds = list(range(1, args.seeds + 1))
    with tempfile.TemporaryDirectory() as folder, multiprocessing.Pool(args.jobs) as pool:
        runs = Runs(pool, binary, folder, args.records, seeds)
        if args.sweep:
            sweep(runs, indices, *bounds)
        else:
            table(runs, indices, args.records, seeds)


if __name__ == "__main__":
    main()
