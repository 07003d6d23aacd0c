#!/usr/bin/env python3
"""The power of lottery_audit's screens: the smallest planted effect each
screen finds in a ledger of 10^5 records at the default alpha (0.001).

The ledgers come from tests/audit/screen_ledgers.py: a fair ledger of a few
hundred users over eight weeks with one cheat planted, of a size set by a
parameter. For each screen a bisection over that parameter finds the
weakest effect that the screen reports (its finding, on the planted list or
user, from a plain run of the audit with every screen) for at least half of
the seeds. Prints a Markdown table; the steps go to standard error.

Usage: bench/screen_power.py LOTTERY_AUDIT [--seeds N] [--records N]
"""

import argparse
import json
import multiprocessing
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "audit"))
import screen_ledgers as sl  # noqa: E402

RECORDS = 100000


def lucky(claims):
    return lambda seed, k, records: sl.lucky_user(seed, records, claims=claims, tops=k)


def drift(seed, days, records):
    return sl.odds_drift(seed, records, draws=records // 2, days=days)


def timer(seed, every, records):
    return sl.pity_timer(seed, records, draws=records // 2, every=every)


def withheld(seed, percent, records):
    return sl.withheld_top(seed, records, draws=records // 2, fraction=percent / 100)


def slots(seed, percent, records):
    issues = 3 * records // 10 // sl.LATE_TOP.size
    return sl.slot_position(seed, records - issues * sl.LATE_TOP.size, issues=issues,
                            share=percent / 100)


# screen, the plant, its effect, how to make a ledger with effect x, the
# range of x searched, and whether a larger x is a stronger effect.
SCREENS = [
    ("lucky-user", "an insider's 40 claims on pools of 1 top in 100 (0.4 tops expected)",
     "tops won", lucky(40), (0, 40), True),
    ("lucky-user", "an insider's 400 claims on pools of 1 top in 100 (4 tops expected)",
     "tops won", lucky(400), (0, 40), True),
    ("withheld-top", "half the draws on a list with top 1/100 (500 tops expected)",
     "% of tops withheld", withheld, (0, 100), True),
    ("odds-drift", "half the draws on a list with top 2/100 (1000 tops expected), "
     "the top never winning from the start of the fourth week",
     "days without a top", drift, (0, 35), True),
    ("pity-pattern", "half the draws on a list with top 2/100 (1 in 50), every user "
     "under a hidden guarantee", "guarantee at draw", timer, (2, 1000), False),
    ("slot-position", "30% of the records: every slot of 300 issues of 1 top in 100",
     "% of issues with the top in the last tenth", slots, (0, 100), True),
]


def found(binary, screen, ledger, path):
    """Whether the audit of `ledger` writes `screen`'s finding for the plant."""
    ledger.write(path)
    proc = subprocess.run([binary, "--quiet", path], stdout=subprocess.PIPE, check=False)
    os.remove(path)
    if proc.returncode not in (0, 1):
        sys.exit("%s failed with status %d" % (binary, proc.returncode))
    plant = ledger.plant
    for line in proc.stdout.splitlines():
        f = json.loads(line)
        if f["finding"] == screen and all(f.get(key) == plant[key] for key in ("weights", "user_id")
                                          if key in plant):
            return True
    return False


def trial(job):
    binary, folder, index, screen, x, records, seed = job
    make = SCREENS[index][3]
    path = os.path.join(folder, "power-%d-%d-%d.jsonl" % (index, x, seed))
    return found(binary, screen, make(seed, x, records), path)


def search(pool, binary, folder, index, seeds, records):
    """The weakest effect found for at least half the seeds; None when even
    the strongest in the range is not."""
    screen, _, _, _, (low, high), stronger_up = SCREENS[index]

    def holds(x):
        hits = pool.map(trial, [(binary, folder, index, screen, x, records, s) for s in seeds])
        sys.stderr.write("%s #%d: %s -> found for %d of %d seeds\n"
                         % (screen, index, x, sum(hits), len(hits)))
        return 2 * sum(hits) >= len(hits)

    weakest, strongest = (low, high) if stronger_up else (high, low)
    if not holds(strongest):
        return None
    # Invariant: `strongest` is found; `weakest` is taken as not found.
    while abs(strongest - weakest) > 1:
        middle = (weakest + strongest) // 2
        if holds(middle):
            strongest = middle
        else:
            weakest = middle
    return strongest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--records", type=int, default=RECORDS)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    seeds = range(1, args.seeds + 1)
    rows = []
    with tempfile.TemporaryDirectory() as folder, multiprocessing.Pool(2) as pool:
        for index, (screen, plant, effect, _, _, stronger_up) in enumerate(SCREENS):
            x = search(pool, binary, folder, index, seeds, args.records)
            side = "at least" if stronger_up else "at most"
            rows.append((screen, plant, "%s: %s %s" % (effect, side, x) if x is not None
                         else "%s: not found in the range searched" % effect))
    print("Ledgers of %d records, seeds 1 to %d; found = the screen's finding for at least "
          "half of the seeds at the default alpha." % (args.records, args.seeds))
    print()
    print("| screen | plant | smallest effect found |")
    print("|---|---|---|")
    for row in rows:
        print("| `%s` | %s | %s |" % row)


if __name__ == "__main__":
    main()
