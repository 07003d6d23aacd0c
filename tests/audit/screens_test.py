#!/usr/bin/env python3
"""Runs lottery_audit's screens on fair ledgers and on ledgers with one cheat
planted (tests/audit/screen_ledgers.py).

  plants        First what each generated ledger holds, recomputed in Python
                from its text: every record's reward, and the plant as it
                claims to be (the insider's tops, the slots of the top
                prizes, the draws of the fortnight, ...). Then the audit at
                its defaults must write the plant's finding, with the members
                the plant decides, and no other finding; on the fair ledger
                none, and none for an honest disclosure or a history whose
                periods cover it.
  false_alarms  200 fair ledgers of 10^4 records with different seeds,
                audited at --alpha=0.01 with a disclosure history that
                covers them (--disclosed): every record recomputes, no
                finding but statistical ones, and at most 6 of them give
                any statistical finding (Holm's method with Tarone's
                refinement holds the chance of one at 0.01 per ledger: 2
                expected, and 7 or more with probability 0.004).

Usage: screens_test.py LOTTERY_AUDIT plants|false_alarms
"""
import json
import math
import multiprocessing
import os
import subprocess
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_ledgers as sl  # noqa: E402

# The members of each finding after "file", "line" and "finding", in order.
MEMBERS = {
    "odds-deviation": ["weights", "draws", "chi2", "df", "p", "p_adjusted"],
    "withheld-top": ["weights", "draws", "top", "expected", "p", "p_adjusted"],
    "slot-position": ["weights", "issues", "chi2", "df", "p", "p_adjusted"],
    "odds-drift": ["weights", "windows", "chi2", "df", "p", "p_adjusted", "time"],
    "top-absence": ["weights", "draws", "run", "last_file", "last_line", "p", "p_adjusted"],
    "pity-pattern": ["weights", "gaps", "chi2", "df", "p", "p_adjusted"],
    "stake-dependence": ["weights", "draws", "top", "tiers", "z", "p", "p_adjusted"],
    # pity-pattern's exact test of the distance where a guarantee shows most.
    "pity-guarantee": ["weights", "distance", "draws", "top", "expected", "p", "p_adjusted"],
    "disclosure-mismatch": ["weights", "id", "disclosed", "exact", "precision"],
    "undisclosed-table": ["weights", "from", "until", "draws", "nearest"],
    "lucky-user": ["user_id", "draws", "top", "expected", "p", "p_adjusted"],
}
STATISTICAL = set(MEMBERS) - {"disclosure-mismatch", "undisclosed-table", "pity-guarantee"}
DEFAULT_ALPHA = 0.001


def audit(binary, ledger, *options, cwd=None):
    """Runs the audit quietly in `cwd`; returns (status, findings as dicts in
    order, standard error)."""
    proc = subprocess.run([binary, "--quiet", *options, ledger], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=600, cwd=cwd)
    findings = [json.loads(line, object_pairs_hook=dict) for line in proc.stdout.splitlines()]
    return proc.returncode, findings, proc.stderr.decode(errors="replace")


# What each plant's ledger must hold, from its text alone. Each returns a
# list of failures.

def holds_lucky_user(t, ledger):
    draws, tops, expected = t.user_tops(sl.INSIDER)
    first = min(row[0] for row in t.rows if row[3] == sl.INSIDER)
    if (draws, tops, expected, first) != (40, 8, Fraction(2, 5), ledger.plant["line"]):
        return ["insider: %d claims, %d tops, %s expected, first line %d"
                % (draws, tops, expected, first)]
    return []


def holds_padded_luck(t, ledger):
    draws, tops, expected = t.user_tops(sl.INSIDER)
    first = min(row[0] for row in t.rows if row[3] == sl.INSIDER)
    failures = []
    if (draws, tops, expected, first) != (40, 6, Fraction(2, 5), ledger.plant["line"]):
        failures.append("insider: %d claims, %d tops, %s expected, first line %d"
                        % (draws, tops, expected, first))
    padding = [t.user_tops(sl.PAD_USER + k)[:2] for k in range(2000)]
    if padding != [(1, 0)] * 2000:
        failures.append("padding players: %s" % sorted(set(padding)))
    return failures


def holds_modulo_top(t, ledger):
    # GOLD_PAIR's top, 61 and 63, wins 2 q + 1 of the 2^64 draw values,
    # q = 2^64 // 100: 61 takes value 0 of the modulo, which 2^64 % 100 = 16
    # values below it give one more draw value each.
    q = 2**64 // 100
    p_top = Fraction(2 * q + 1, 2**64)
    draws, tops, expected = t.user_tops(sl.INSIDER)
    won = {row[2] for row in t.rows if row[3] == sl.INSIDER and row[5]}
    first = min(row[0] for row in t.rows if row[3] == sl.INSIDER)
    if (draws, tops, expected, first, won) != (40, 8, 40 * p_top, ledger.plant["line"],
                                                 {sl.GOLD_PAIR.text}):
        return ["insider: %d draws, %d tops, %s expected, first line %d"
                % (draws, tops, expected, first)]
    return []


def holds_slot_position(t, ledger):
    positions = t.top_positions(sl.LATE_TOP.text)
    claims = {}
    for row in t.of_list(sl.LATE_TOP.text):
        claims[row[6]] = claims.get(row[6], 0) + 1
    late = math.ceil(9 * sl.LATE_TOP.size / 10)
    failures = []
    if len(positions) != 200 or any(p < late for ps in positions.values() for p in ps):
        failures.append("top slots of %d issues: %s" % (len(positions), sorted(positions.values())))
    if sorted(set(claims.values())) != [sl.LATE_TOP.size]:
        failures.append("claims per issue: %s" % sorted(set(claims.values())))
    return failures


def holds_odds_swing(t, ledger):
    # The top at a quarter of its rate in the first fortnight, at seven
    # quarters in the second; the list's total near fair, no long absence.
    begin, end = ledger.plant["begin"], ledger.plant["end"]
    middle = (begin + end) // 2
    rows = t.of_list(sl.STEADY.text)
    low = [row for row in rows if begin <= row[4] < middle]
    high = [row for row in rows if middle <= row[4] < end]
    low_tops, high_tops = sum(row[5] for row in low), sum(row[5] for row in high)
    tops = sum(row[5] for row in rows)
    p = sl.STEADY.p_top
    if not (0 < low_tops <= len(low) * p / 2 and high_tops >= len(high) * p * 3 / 2
            and abs(tops - len(rows) * p) <= len(rows) * p / 10
            and longest_run(rows)[0] < 600):
        return ["swing: %d of %d and %d of %d tops, %d in all, longest run %s"
                % (low_tops, len(low), high_tops, len(high), tops, longest_run(rows))]
    return []


def longest_run(rows):
    """The first of the longest runs of rows without a top outcome, in line
    order: (length, first line, last line)."""
    return sl.longest_run((row[0], row[5]) for row in rows)


def holds_top_absence(t, ledger):
    # No top in the absence; the plant's run is the longest, recomputed
    # from the records read back, and holds the absence.
    plant = ledger.plant
    rows = t.of_list(sl.STEADY.text)
    inside = [row for row in rows if plant["begin"] <= row[4] < plant["end"]]
    run = longest_run(rows)
    if (not inside or any(row[5] for row in inside) or len(rows) != plant["draws"]
            or run != (plant["run"], plant["line"], plant["last_line"])
            or not run[1] <= inside[0][0] <= inside[-1][0] <= run[2]):
        return ["absence: %d draws, %d tops; longest run %s" %
                (len(inside), sum(row[5] for row in inside), run)]
    return []


def holds_pity_pattern(t, ledger):
    rows = [row for row in t.of_list(sl.STEADY.text) if row[3] == sl.PITY_USER]
    tops = [k for k, row in enumerate(rows, 1) if row[5]]
    if len(rows) != 3000 or tops != list(range(50, 3001, 50)):
        return ["pity user: %d draws, tops at %s" % (len(rows), tops[:10])]
    return []


def holds_pity_timer(t, ledger):
    rows = t.of_list(sl.STEADY.text)
    draws, tops = t.at_distance(sl.STEADY.text, 130)
    if len(rows) != 50000 or draws != tops or not 10 <= draws <= 100 or \
            t.at_distance(sl.STEADY.text, 131)[0] != 0:
        return ["guaranteed list: %d draws, %d of %d at distance 130 top"
                % (len(rows), tops, draws)]
    return []


def holds_dry_quit(t, ledger):
    rows = t.of_list(sl.STEADY.text)
    draws, tops = t.at_distance(sl.STEADY.text, 100)
    stopped = draws - tops - t.at_distance(sl.STEADY.text, 101)[0]
    if not 30000 <= len(rows) < 50000 or t.at_distance(sl.STEADY.text, 101)[0] != 0 or stopped < 50:
        return ["dry-quit list: %d draws, %d at distance 100, %d players stopped there"
                % (len(rows), draws, stopped)]
    return []


def holds_withheld_top(t, ledger):
    rows = t.of_list(sl.EIGHT.text)
    tops = sum(row[5] for row in rows)
    expected = len(rows) * sl.EIGHT.p_top
    if (len(rows), tops) != (ledger.plant["draws"], ledger.plant["top"]) or not (
            28 <= expected <= 32 and tops <= expected / 5):
        return ["withheld list: %d draws, %d tops, %s expected" % (len(rows), tops, expected)]
    return []


def disclosed_interval(rate):
    """A disclosed rate as the interval its digits claim: half a unit of the
    last digit either side; text ending in % is per cent."""
    text = rate if isinstance(rate, str) else repr(rate)
    scale = 100 if text.endswith("%") else 1
    digits = text.rstrip("%")
    places = len(digits.split(".")[1]) if "." in digits else 0
    half = Fraction(1, 2 * 10 ** places * scale)
    middle = Fraction(digits) / scale
    return middle - half, middle + half


def holds_disclosure(t, ledger):
    exact = Fraction(sl.DISCLOSED.counts[0], sl.plain_draws.VALUE_SPACE)
    honest = json.loads(ledger.files["honest.json"])[0]["rates"]
    cut = json.loads(ledger.files["cut.json"])[0]["rates"]
    failures = []
    for k, rate in honest.items():
        low, high = disclosed_interval(rate)
        count = sl.DISCLOSED.counts[sl.DISCLOSED.ids.index(int(k))]
        if not low <= Fraction(count, sl.plain_draws.VALUE_SPACE) <= high:
            failures.append("honest rate of %s: %s" % (k, rate))
    low, high = disclosed_interval(cut["41"])
    if low <= exact <= high or high - low != Fraction(1, 1000):
        failures.append("cut rate: %s" % cut["41"])
    if sl.DISCLOSED.text not in t.lists:
        failures.append("the disclosed list is in no record")
    return failures


def holds_undisclosed(t, ledger):
    plant = ledger.plant
    drawn = [row for row in t.of_list(sl.STEADY.text)
             if plant["from"] <= row[4] < plant["until"]]
    if len(drawn) != plant["draws"] or not drawn or drawn[0][0] != plant["line"]:
        return ["the undisclosed day: %d draws, want %d" % (len(drawn), plant["draws"])]
    return []


def holds_stake_dependence(t, ledger):
    # The top rate of STEADY's draws of the highest stakes is a third or
    # less of the others' (cut by 70 %; 2/100 expected).
    rows = [row for row in t.of_list(sl.STEADY.text) if row[8] > 0]
    high = [row[5] for row in rows if row[8] >= sl.HIGH_STAKE]
    low = [row[5] for row in rows if row[8] < sl.HIGH_STAKE]
    plant = ledger.plant
    if (len(rows), sum(row[5] for row in rows)) != (plant["draws"], plant["top"]) or not (
            len(high) > len(rows) // 20 and sum(high) * len(low) * 2 < sum(low) * len(high)):
        return ["staked draws %d, high %d with %d tops, low %d with %d tops"
                % (len(rows), len(high), sum(high), len(low), sum(low))]
    return []


def holds_nothing(t, ledger):
    return []


def guarantee_p(t, text, p, alpha, draws, tops):
    """pity-pattern's p of a distance of `draws` draws at risk and `tops` top
    outcomes, in exact fractions: Tarone's count K of the distances d with
    p^A_d <= alpha / K, K the least such, times the binomial upper tail."""
    at_risk = {}  # distance -> draws at risk there, from every user's runs
    since = {}
    for row in t.of_list(text):
        since[row[3]] = since.get(row[3], 0) + 1
        at_risk[since[row[3]]] = at_risk.get(since[row[3]], 0) + 1
        if row[5]:
            since[row[3]] = 0
    counts = sorted(at_risk.values(), reverse=True)
    k = 1
    while sum(1 for n in counts if p ** n <= alpha / k) > k:
        k += 1
    tail = sum(math.comb(draws, x) * p ** x * (1 - p) ** (draws - x)
               for x in range(tops, draws + 1))
    return float(min(1, k * tail))


def finding_members(kind, finding, t, ledger, path):
    """Failures of a finding of the plant's kind, beside its order and p."""
    plant = ledger.plant
    failures = []
    for key, want in plant.items():
        if key in ("begin", "end", "line", "finding", "expected", "exact", "precision",
                   "distance"):
            continue
        if finding.get(key) != want:
            failures.append("%s: %r, want %r" % (key, finding.get(key), want))
    for key in ("expected", "exact", "precision"):
        if key in plant and not math.isclose(finding.get(key, math.nan), plant[key], rel_tol=1e-12):
            failures.append("%s: %r, want %r" % (key, finding.get(key), plant[key]))
    if kind == "odds-drift":
        # The most deviant window is one of the fortnight's weeks; its first
        # record carries the window's time.
        row = t.rows[finding["line"] - 1]
        if not plant["begin"] <= finding["time"] < plant["end"] or row[4] != finding["time"] \
                or row[2] != plant["weights"]:
            failures.append("window at line %d, time %r" % (finding["line"], finding["time"]))
    elif finding["line"] != plant["line"]:
        failures.append("line %d, want %d" % (finding["line"], plant["line"]))
    if kind == "top-absence" and finding["last_file"] != path:
        failures.append("last_file %r" % finding["last_file"])
    if kind == "pity-pattern" and "gaps" in finding and finding["gaps"] != t.gaps(plant["weights"]):
        failures.append("gaps %r, want %d" % (finding["gaps"], t.gaps(plant["weights"])))
    if kind == "pity-pattern" and "distance" in finding:
        # The guarantee's distance, with its draws and tops counted from
        # the ledger's text.
        draws, tops = t.at_distance(plant["weights"], plant["distance"])
        got = (finding["distance"], finding["draws"], finding["top"])
        if got != (plant["distance"], draws, tops) or not math.isclose(
                finding["expected"], float(draws * sl.STEADY.p_top), rel_tol=1e-12):
            failures.append("guarantee %r, want %r" % (finding, (plant["distance"], draws, tops)))
        want_p = guarantee_p(t, plant["weights"], sl.STEADY.p_top, Fraction(DEFAULT_ALPHA),
                             draws, tops)
        if not math.isclose(finding["p"], want_p, rel_tol=1e-9):
            failures.append("guarantee p %r, want %r" % (finding["p"], want_p))
    if kind == "stake-dependence" and not (finding["z"] < 0 and 2 <= finding["tiers"] <= 10):
        failures.append("z %r, tiers %r" % (finding["z"], finding["tiers"]))
    if kind in STATISTICAL and not 0 <= finding["p"] <= finding["p_adjusted"] < DEFAULT_ALPHA:
        failures.append("p %r, p_adjusted %r" % (finding["p"], finding["p_adjusted"]))
    if finding["file"] != path:
        failures.append("file %r" % finding["file"])
    return failures


def check_findings(name, binary, folder, path, t, ledger, options, want, failures):
    """`want` is False for no finding, True for the plant's finding alone,
    or the forms of its kind wanted, in order (MEMBERS' keys)."""
    status, findings, err = audit(binary, path, *options, cwd=folder)
    label = name + (" " + " ".join(options) if options else "")
    if err:
        failures.append("%s: standard error %r" % (label, err))
    if not want:
        if status != 0 or findings:
            failures.append("%s: status %d, findings %s" % (label, status, findings))
        return
    kind = ledger.plant["finding"]
    forms = [kind] if want is True else want
    if status != 1 or len(findings) != len(forms) or any(
            f.get("finding") != kind for f in findings):
        failures.append("%s: status %d, want %s, found %s" % (label, status, forms, findings))
        return
    for form, finding in zip(forms, findings):
        if list(finding) != ["file", "line", "finding"] + MEMBERS[form]:
            failures.append("%s: members %s" % (label, list(finding)))
            return
        failures.extend("%s: %s" % (label, f)
                        for f in finding_members(kind, finding, t, ledger, path))


# name, ledger, what it must hold, runs of the audit: (options, whether the
# plant's finding is wanted).
CASES = [
    ("fair", lambda: sl.fair(1, 20000, disclosed=True), holds_nothing,
     [([], False), (["--disclosed=history.json"], False)]),
    ("lucky-user", lambda: sl.lucky_user(1), holds_lucky_user, [([], True)]),
    # Players of one draw and no top outcome, however many, cannot reach the
    # level: they hide no finding.
    ("padded-luck", lambda: sl.padded_luck(1), holds_padded_luck, [([], True)]),
    # Both entries of the smallest weight are top, whatever the modulo.
    ("modulo-top", lambda: sl.modulo_top(1), holds_modulo_top, [([], True)]),
    ("slot-position", lambda: sl.slot_position(1), holds_slot_position, [([], True)]),
    # The top scarce for a fortnight and common for the next, never absent
    # long: odds-drift alone.
    ("odds-drift", lambda: sl.odds_swing(1), holds_odds_swing, [([], True)]),
    # Five days without the top: a quarter of a week's tops, for
    # top-absence alone.
    ("top-absence", lambda: sl.top_absence(1), holds_top_absence, [([], True)]),
    # A player with the top on every 50th draw: the bins' test and the
    # guarantee at distance 50.
    ("pity-pattern", lambda: sl.pity_pattern(1), holds_pity_pattern,
     [([], ["pity-pattern", "pity-guarantee"])]),
    # Every player guaranteed the top at the 130th draw since the last: few
    # runs reach it, and the bins near it hold many draws.
    ("pity-timer", lambda: sl.pity_timer(1, every=130), holds_pity_timer,
     [([], ["pity-guarantee"])]),
    # Players who stop after 100 draws without a top: their runs are cut
    # off there, not ended.
    ("dry-quit", lambda: sl.dry_quit(1), holds_dry_quit, [([], False)]),
    ("withheld-top", lambda: sl.withheld_top(1), holds_withheld_top, [([], True)]),
    # The top rate cut by 70 % for the highest tenth of the stakes.
    ("stake-dependence", lambda: sl.stake_dependence(1, 100000, draws=50000, factor=0.3),
     holds_stake_dependence, [([], True)]),
    ("disclosure", lambda: sl.disclosure(1), holds_disclosure,
     [(["--disclosed=honest.json"], False), (["--disclosed=cut.json"], True)]),
    ("undisclosed", lambda: sl.undisclosed(1), holds_undisclosed,
     [(["--disclosed=history.json"], True)]),
]


def check_charts(name, binary, folder, path, t, failures):
    """The charts file against the plant's own recomputation: the insider's
    draws, tops and expected tops (exact, as a Fraction), and the top
    prizes per tenth of the late-top pool (slot s of n in tenth 10 s // n)."""
    proc = subprocess.run([binary, "--quiet", "--charts=charts.jsonl", path], cwd=folder,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
    if proc.returncode not in (0, 1):
        failures.append("%s: --charts: status %d, %s" % (name, proc.returncode, proc.stderr))
        return
    with open(os.path.join(folder, "charts.jsonl"), encoding="utf-8") as f:
        lines = [json.loads(line) for line in f]
    if name in ("lucky-user", "padded-luck", "modulo-top"):
        draws, tops, expected = t.user_tops(sl.INSIDER)
        got = [line for line in lines if line.get("user_id") == sl.INSIDER]
        if (len(got) != 1 or (got[0]["draws"], got[0]["top"]) != (draws, tops)
                or abs(Fraction(got[0]["expected"]) - expected) > expected * Fraction(1, 10**12)):
            failures.append("%s: charts line of the insider %s, want %d draws, %d tops, %s"
                            % (name, got, draws, tops, expected))
    if name == "slot-position":
        size = sl.LATE_TOP.size
        want = [0] * 10
        for slots in t.top_positions(sl.LATE_TOP.text).values():
            for slot in slots:
                want[10 * slot // size] += 1
        got = [line for line in lines if line.get("rewards") == sl.LATE_TOP.text]
        if len(got) != 1 or got[0]["positions"] != want or got[0]["pool"] != size:
            failures.append("%s: charts line of the late-top pool %s, want positions %s"
                            % (name, got, want))


def plants(binary, folder):
    failures = []
    for name, make, holds, runs in CASES:
        ledger = make()
        t = sl.tally(ledger.lines)
        found = ["%s: records that do not recompute: lines %s" % (name, t.wrong[:5])] if t.wrong else []
        found += ["%s: %s" % (name, f) for f in holds(t, ledger)]
        failures += found
        if found:
            continue
        path = name + ".jsonl"
        ledger.write(os.path.join(folder, path))
        for file_name, content in ledger.files.items():
            with open(os.path.join(folder, file_name), "w", encoding="utf-8") as out:
                out.write(content)
        for options, want in runs:
            check_findings(name, binary, folder, path, t, ledger, options, want, failures)
        check_charts(name, binary, folder, path, t, failures)
    return failures


FALSE_ALARM_LEDGERS = 200
FALSE_ALARM_RECORDS = 10000
FALSE_ALARM_ALPHA = "0.01"
FALSE_ALARMS_ALLOWED = 6


def write_fair(job):
    """Writes a fair ledger and its disclosure history; returns the seed
    and their paths."""
    folder, seed = job
    path = os.path.join(folder, "fair-%d.jsonl" % seed)
    ledger = sl.fair(seed, FALSE_ALARM_RECORDS, path, disclosed=True)
    history = os.path.join(folder, "fair-%d-history.json" % seed)
    with open(history, "w", encoding="utf-8") as out:
        out.write(ledger.files["history.json"])
    return seed, path, history


def false_alarms(binary, folder):
    failures = []
    alarms = []
    seeds = range(1001, 1001 + FALSE_ALARM_LEDGERS)
    # Two processes write ledgers while this one audits them.
    with multiprocessing.Pool(2) as pool:
        for seed, path, history in pool.imap(write_fair, [(folder, s) for s in seeds]):
            status, findings, err = audit(binary, path, "--alpha=" + FALSE_ALARM_ALPHA,
                                          "--disclosed=" + history)
            os.remove(path)
            os.remove(history)
            kinds = [f.get("finding") for f in findings]
            if err or status not in (0, 1) or set(kinds) - STATISTICAL:
                failures.append("seed %d: status %d, %s, %r" % (seed, status, findings, err))
            elif kinds:
                alarms.append((seed, kinds))
    print("%d of %d fair ledgers gave a statistical finding at alpha %s: %s"
          % (len(alarms), FALSE_ALARM_LEDGERS, FALSE_ALARM_ALPHA, alarms))
    if len(alarms) > FALSE_ALARMS_ALLOWED:
        failures.append("%d false alarms, at most %d allowed" % (len(alarms), FALSE_ALARMS_ALLOWED))
    return failures


def main():
    binary = os.path.abspath(sys.argv[1])
    part = {"plants": plants, "false_alarms": false_alarms}[sys.argv[2]]
    with tempfile.TemporaryDirectory() as folder:
        failures = part(binary, folder)
    for failure in failures:
        print(failure)
    print(f"{0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
