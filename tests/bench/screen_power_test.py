#!/usr/bin/env python3
"""bench/screen_power.py's own laws and rules, without SciPy: the laws of
the longest run without a top against exact enumeration and an exact chain
in fractions, and the table's rule that an effect counts as found only in
every seed, scanned where the screen's power is not monotone.

Usage: screen_power_test.py
"""

import math
import os
import sys
import unittest
from fractions import Fraction
from itertools import product

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import screen_power as sp  # noqa: E402


def enumerated(n, p):
    """{longest run: its probability} over all 2^n sequences of n draws."""
    law = {}
    for tops in product((True, False), repeat=n):
        k = sum(tops)
        law[sp.longest_run(tops)] = law.get(sp.longest_run(tops), 0) + p ** k * (1 - p) ** (n - k)
    return law


def exact_at_most(n, p, m):
    """P(longest run <= m) by the chain of the current run's length in
    fractions (a second, exact computation for n past enumeration)."""
    state = [Fraction(1)] + [Fraction(0)] * m
    for _ in range(n):
        state = [p * sum(state)] + [(1 - p) * s for s in state[:-1]]
    return sum(state)


class LongestRun(unittest.TestCase):
    def test_small_n_against_enumeration(self):
        for n, p in product(range(0, 12), (Fraction(1, 3), Fraction(1, 50), Fraction(9, 10))):
            law = enumerated(n, p)
            for r in range(0, n + 2):
                with self.subTest(n=n, p=p, r=r):
                    at_least = float(sum(c for k, c in law.items() if k >= r))
                    self.assertAlmostEqual(sp.run_at_least(n, float(p), r), at_least, delta=1e-14)
                    if sp.np is not None:
                        at_most = float(sum(c for k, c in law.items() if k <= r))
                        got = math.exp(sp.log_run_at_most(n, float(p), r))
                        self.assertAlmostEqual(got / at_most, 1, delta=1e-12)

    def test_long_series_against_exact_chain(self):
        # A run of 60 or more in 400 draws at 1/10 (0.062), of 121 or more
        # in 250 at 1/50 (0.31), and no run over 1 in 300 draws at 1/50
        # (about 5.5e-247, past what the chain keeps without rescaling).
        for n, p, m in ((400, Fraction(1, 10), 59), (300, Fraction(1, 50), 1),
                        (250, Fraction(1, 50), 120)):
            with self.subTest(n=n, p=p, m=m):
                exact = exact_at_most(n, p, m)
                self.assertAlmostEqual(sp.run_at_least(n, float(p), m + 1), float(1 - exact),
                                       delta=1e-13)
                if sp.np is not None:
                    log_exact = math.log(exact.numerator) - math.log(exact.denominator)
                    self.assertAlmostEqual(sp.log_run_at_most(n, float(p), m), log_exact,
                                           delta=1e-10 * abs(log_exact) + 1e-12)


class FakeRuns:
    """Per seed, the effects found: `found(x, seed)`."""

    def __init__(self, found, seeds=(1, 2, 3)):
        self.found = found
        self.seeds = seeds
        self.asked = []

    def holds(self, index, x, column):
        self.asked.append(x)
        return all(self.found(x, s) for s in self.seeds)


def row_of(screen):
    return next(i for i, row in enumerate(sp.ROWS) if row.screen == screen)


class Rules(unittest.TestCase):
    def test_bisection_needs_every_seed(self):
        # Seed s finds at least 3 + 2 s tops: all three from 9 on; two of
        # three (the former rule) from 7.
        runs = FakeRuns(lambda x, s: x >= 3 + 2 * s)
        self.assertEqual(sp.bisect(runs, row_of("withheld-top"), 0), 9)
        self.assertIsNone(sp.bisect(FakeRuns(lambda x, s: s != 2), row_of("withheld-top"), 0))

    def test_scan_stops_at_the_first_miss(self):
        # A guarantee found up to 112 and again from 140 (the pity-pattern
        # screen's shape): bisection over 2..1000 lands past the gap, the
        # scan from 2 in steps of 5 stops at 112.
        index = row_of("pity-pattern")
        self.assertEqual(sp.ROWS[index].scan, 5)
        found = lambda x, s: x <= 112 or 140 <= x <= 300  # noqa: E731
        self.assertGreater(sp.bisect(FakeRuns(found), index, 0), 140)
        runs = FakeRuns(found)
        self.assertEqual(sp.scan(runs, index, 0), 112)
        self.assertEqual(runs.asked[-1], 117)
        self.assertIsNone(sp.scan(FakeRuns(lambda x, s: False), index, 0))


if __name__ == "__main__":
    unittest.main()
