#!/usr/bin/env python3
"""Fair ledgers, and fair ledgers with one cheat planted, for lottery_audit's
screens.

A fair ledger mixes unlimited draws on several weight lists, each with a
rare top entry, and ichiban claims on pools with one or a few top prizes,
made by a few hundred users over eight weeks; every record carries
user_id, reward_id and time (Unix seconds, or RFC 3339 text in several
forms), and most a stake (a few bet sizes from 50 to 250,000, some at
random over six decades, some 0 or missing: see STAKES). Each plant returns such a ledger with one cheat woven in; every
record still recomputes to its reward_id, so only a screen can see it:

  lucky-user     an insider wins the top prize in 8 of 40 ichiban claims
                 where 0.4 are expected
  padded-luck    an insider with 6 tops in 40 such claims, among 2,000
                 more players of one draw each who never win the top
  modulo-top     an insider wins, in 8 of 40 draws, the one of a list's two
                 top entries of weight 1 that the modulo favours by a value
  slot-position  200 issues whose seeds were tried until every top prize
                 lay in the last tenth of the slots
  odds-drift     a weight list's top entry never wins for a fortnight: the
                 server re-draws the salt while the top would win (for
                 bench/; top-absence finds it too)
  odds-swing     a weight list's top comes out at a quarter of its rate
                 for a fortnight and at seven quarters for the next: its
                 total as fair, no long absence (the drift plant of the
                 tests)
  top-absence    a weight list's top entry never wins for five days
  pity-pattern   one user gets the top on exactly every 50th draw of a list
                 and on no other (salts chosen)
  pity-timer     every user of a list under a hidden guarantee: the 100th
                 draw since the last top always wins it (for bench/; the
                 tests take the 130th)
  dry-quit       no cheat: a fair ledger whose players each stop drawing a
                 list after 100 draws of it without a top
  withheld-top   salts chosen so that 90% of a list's top outcomes never
                 happen (about 30 expected)
  disclosure     a ledger with two disclosure files: one rounded honestly,
                 one that rounds a cut of the top rate away
  undisclosed    a disclosure history of every weight list, split at the
                 fourth week, that leaves one list undisclosed for a day in
                 which it is drawn
  stake-dependence  the top rate of STEADY halved (or times another factor)
                 for the draws of the highest stakes, HIGH_STAKE and over
                 (about a tenth of the draws with a stake)

Draws are made with Python's hmac module (bench/plain_draws.py),
independently of the C++ library. tally() reads a written ledger back and
recomputes every record, for checking what a ledger holds.

Usage: screen_ledgers.py KIND [--seed N] [--records N] [--files DIR]
KIND is fair or a plant's name; the ledger goes to standard output, a
disclosure's files into DIR, and the plant's expected finding to standard
error.
"""

import argparse
import calendar
import hashlib
import json
import os
import random
import re
import sys
import time
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import plain_draws  # noqa: E402

WEEK = 7 * 86400
START = 2935 * WEEK  # 2026-04-02T00:00:00Z, where a window of --window=7d begins
WEEKS = 8


class WeightList:
    """An unlimited weight list and its top outcome by the exact odds."""

    def __init__(self, text):
        self.text = text
        items = plain_draws.parse_rewards(text)
        self.ids = [reward for reward, _, _ in items]
        self.weights = [weight for _, _, weight in items]
        counts = plain_draws.value_counts(self.weights)
        # The top entries are those of the smallest positive weight, whatever
        # the modulo of the draw values adds to each.
        self.top = frozenset(plain_draws.top_indices(self.weights))
        self.p_top = Fraction(sum(counts[k] for k in self.top), plain_draws.VALUE_SPACE)
        self.counts = counts


class PoolList:
    """An ichiban pool list; its top prizes are the entries of the smallest
    positive count."""

    def __init__(self, text):
        self.text = text
        items = plain_draws.parse_rewards(text)
        self.ids = [reward for reward, _, _ in items]
        self.counts = [count for _, _, count in items]
        self.size = sum(max(c, 0) for c in self.counts)
        self.top = frozenset(plain_draws.top_indices(self.counts))
        self.top_slots = sum(self.counts[k] for k in self.top)


# Weight lists: top 1/1000; top 2/100 (the pity and drift list); top 5/1000;
# two tied tops of 1/200 each; the disclosed list, top 94/10000; eight
# entries with top 1/100 (the withheld list).
RARE = WeightList("1:Legend:1,2:Epic:19,3:Rare:180,4:Common:800")
STEADY = WeightList("11:SSR:2,12:SR:13,13:R:85")
WIDE = WeightList("21:Gold:5,22:Silver:45,23:Bronze:150,24:Iron:300,25:Stone:500")
TIED = WeightList("31:Star:1,32:Moon:1,33:Sun:48,34:Cloud:150")
DISCLOSED = WeightList("41:Top:94,42:Mid:906,43:Low:9000")
EIGHT = WeightList("51:Crown:1,52:Ruby:3,53:Emerald:6,54:Sapphire:10,55:Pearl:15,"
                   "56:Amber:20,57:Jade:20,58:Quartz:25")
WEIGHT_LISTS = [(RARE, 0.2), (STEADY, 0.2), (WIDE, 0.15), (TIED, 0.1), (DISCLOSED, 0.1),
                (EIGHT, 0.25)]

# Pools: one top of 100 slots, two of 120, three of 180; the planted pool
# of the slot-position plant, one top of 100.
ONE_TOP = PoolList("101:Top:1,102:Second:4,103:Third:15,104:Rest:80")
TWO_TOPS = PoolList("111:Grand:2,112:Small:38,113:Blank:80")
THREE_TOPS = PoolList("121:Top:3,122:Mid:27,123:Low:150")
POOL_LISTS = [(ONE_TOP, 0.4), (TWO_TOPS, 0.3), (THREE_TOPS, 0.3)]
LATE_TOP = PoolList("201:Top:1,202:Prize:19,203:Blank:80")
# Two entries of the smallest weight, 1 in 100 each; the modulo of the draw
# values by 100 gives entry 61 one value more than entry 63 (modulo-top).
GOLD_PAIR = WeightList("61:Gold:1,62:Common:98,63:Gold:1")

FIRST_USER = 10001
INSIDER = 900001   # lucky-user
PITY_USER = 900002
PAD_USER = 700001  # padded-luck: its padding players, one draw each


def hex_bytes(rng, count):
    return "%0*x" % (2 * count, rng.getrandbits(8 * count))


class Record:
    """One draw or claim, planned and then drawn."""

    __slots__ = ("seq", "mode", "seed", "issue", "user", "listing", "slot", "time",
                 "style", "hashed", "policy", "salt", "index", "line", "stake")

    def __init__(self, seq, mode, seed, issue, user, listing, time, style, hashed, slot=0):
        self.seq = seq
        self.mode = mode
        self.seed = seed
        self.issue = issue
        self.user = user
        self.listing = listing
        self.slot = slot          # ichiban: from 0
        self.time = time
        self.style = style        # how `time` is written: an index of TIME_STYLES
        self.hashed = hashed      # whether seed_hash is written
        self.policy = None        # unlimited: how the server picks the salt
        self.salt = None
        self.index = None         # the entry drawn
        self.line = None
        self.stake = None         # see give_stakes; None: not yet given


# Salt policies: a salt is drawn again while the draw's outcome breaks it.
TOP = "top"        # the top outcome only
OTHER = "other"    # anything but the top outcome


def entry(index):
    """A policy that draws the salt again until entry `index` wins."""
    return ("entry", index)


def guarantee(every):
    """A policy of a hidden guarantee: the draw is fair unless the user has
    drawn the list `every` - 1 times since the last top (or since the first
    draw), when the salt is drawn again until the top wins."""
    return ("guarantee", every)


def resample(stream, top=(0, 0), other=(0, 0)):
    """The policy that changes a top's chance, behind boost, withhold and
    scaled: a number u in [0, 1) from the record's stream `stream`
    (random.Random of "SEED/STREAM/SEQ") decides on the first salt; a top
    outcome is drawn again until no top when u lies in `top`, any other
    until a top when u lies in `other` (intervals (low, high) closed below,
    open above); else the first salt stays."""
    return ("resample", stream, top, other)


def boost(share):
    """A policy that adds top outcomes: in `share` of the draws the salt is
    drawn again until the top wins; the others are fair."""
    return resample("boost", other=(0, share))


def scaled(factor, listing):
    """A policy that multiplies the chance of a top outcome of `listing`
    by `factor`: below 1, a top is withheld with probability 1 - factor;
    above 1, an outcome that is no top is turned into one with probability
    (factor - 1) p / (1 - p), for top probability p."""
    if factor <= 1:
        return resample("scale", top=(factor, 1))
    p = float(listing.p_top)
    return resample("scale", other=(0, (factor - 1) * p / (1 - p)))


def withhold(fraction):
    """A policy that withholds `fraction` of the top outcomes: a top is
    kept with probability 1 - fraction, else the salt is drawn again until
    the outcome is no top."""
    return resample("keep", top=(0, fraction))


class Issue:
    """An ichiban issue: its pool list, seed and slot table."""

    def __init__(self, issue_id, pool, seed):
        self.id = issue_id
        self.pool = pool
        self.seed = seed
        self.table = plain_draws.slot_table(bytes.fromhex(seed), issue_id, pool.counts)


class Ledger:
    """Records planned, then drawn and written in time order.

    `plant` describes the finding a planted cheat must give (its kind and
    the members the plant decides, with "line" = its record's line);
    `files` holds further files by name (disclosures)."""

    def __init__(self, seed):
        self.seed = seed
        self.rng = random.Random("%s/plan" % seed)
        self.records = []
        self.issues = []
        self.users = []
        self.activity = []
        self.next_issue = 100001
        self.week_seeds = {}
        self.plant = None
        self.files = {}
        self.lines = None

    def add(self, *args, **kwargs):
        record = Record(len(self.records), *args, **kwargs)
        self.records.append(record)
        return record

    def pick_time(self, low=START, high=START + WEEKS * WEEK):
        return low + int(self.rng.random() * (high - low))

    def style(self):
        return int(self.rng.random() * len(TIME_STYLES))

    def new_issue(self, pool, seed=None):
        issue = Issue(self.next_issue, pool, seed or hex_bytes(self.rng, 32))
        self.next_issue += 1
        self.issues.append(issue)
        return issue

    def claim(self, issue, slot, user, time):
        record = self.add("ichiban", issue.seed, issue.id, user, issue.pool, time, self.style(),
                          self.rng.random() < 0.3, slot=slot)
        record.index = issue.table[slot]
        return record

    def give_stakes(self):
        """Gives each record without one its stake (see STAKES), from a
        stream of its own, so that the plan's other choices stay as they
        are."""
        rng = random.Random("%s/stake" % self.seed)
        for record in self.records:
            if record.stake is None:
                record.stake = pick_stake(rng)

    def draw(self):
        """Sorts the records by time, draws them in that order (salts by
        policy) and writes the lines; returns self. Called once, or again
        for fair records once some are left out: each keeps its salt."""
        self.give_stakes()
        self.records.sort(key=lambda r: (r.time, r.seq))
        since = {}  # (user, list) -> draws since the user's last top of the list
        for number, record in enumerate(self.records, 1):
            record.line = number
            if record.mode == "unlimited":
                key = (record.user, record.listing.text)
                if isinstance(record.policy, tuple) and record.policy[0] == "guarantee":
                    record.policy = TOP if since.get(key, 0) + 1 >= record.policy[1] else None
                draw_unlimited(self.seed, record)
                since[key] = 0 if record.index in record.listing.top else since.get(key, 0) + 1
        self.lines = [line_of(r) for r in self.records]
        return self

    def text(self):
        return "".join(line + "\n" for line in self.lines)

    def write(self, path):
        with open(path, "w", encoding="utf-8") as out:
            out.write(self.text())

    def first_line(self, listing):
        return next(r.line for r in self.records if r.listing is listing)


def reward_of(r):
    return r.listing.ids[r.index]


def draw_unlimited(seed, record):
    """Picks the record's salt by its policy, from a stream of candidate
    salts that depends on the ledger's seed and the record alone."""
    key = bytes.fromhex(record.seed)
    listing = record.listing
    policy = record.policy
    attempt = 0
    while True:
        salt = hashlib.sha256(b"%s/salt/%d/%d" % (str(seed).encode(), record.seq, attempt)).digest()[:8]
        index = plain_draws.unlimited_index(key, record.issue, record.user, salt, listing.weights)
        top = index in listing.top
        if policy is None:
            break
        if policy == TOP and top or policy == OTHER and not top:
            break
        if isinstance(policy, tuple) and policy[0] == "entry" and index == policy[1]:
            break
        if isinstance(policy, tuple) and policy[0] == "resample":
            _, stream, top_flips, other_flips = policy
            u = random.Random("%s/%s/%d" % (seed, stream, record.seq)).random()
            low, high = top_flips if top else other_flips
            if not low <= u < high:
                break
            policy = OTHER if top else TOP
        attempt += 1
    record.salt = salt.hex().upper() if record.seq % 10 == 3 else salt.hex()
    record.index = index


def rfc3339(t, offset_minutes=0, fraction="", lower=False):
    """Unix seconds `t` as RFC 3339 text in the zone `offset_minutes` east
    of UTC, with a fraction of a second that the reader truncates."""
    y, mo, d, h, mi, s = time.gmtime(t + offset_minutes * 60)[:6]
    if offset_minutes == 0:
        zone = "Z"
    else:
        sign = "+" if offset_minutes > 0 else "-"
        zone = "%s%02d:%02d" % (sign, abs(offset_minutes) // 60, abs(offset_minutes) % 60)
    text = "%04d-%02d-%02dT%02d:%02d:%02d%s%s" % (y, mo, d, h, mi, s, fraction, zone)
    return text.lower() if lower else text


# How a record's time is written: three ways in ten as Unix seconds, the
# rest as RFC 3339 in UTC, in zones east and west, with fractions, and in
# lower case.
TIME_STYLES = [
    lambda t: "%d" % t,
    lambda t: "%d" % t,
    lambda t: "%d" % t,
    lambda t: '"%s"' % rfc3339(t),
    lambda t: '"%s"' % rfc3339(t),
    lambda t: '"%s"' % rfc3339(t, 9 * 60),
    lambda t: '"%s"' % rfc3339(t, -5 * 60, ".999"),
    lambda t: '"%s"' % rfc3339(t, 5 * 60 + 30, ".250"),
    lambda t: '"%s"' % rfc3339(t, 0, ".5", lower=True),
    lambda t: '"%s"' % rfc3339(t, 0),
]


# Stakes, in the smallest unit of a currency: bet sizes and their shares,
# with UNKNOWN (0), MISSING (no key) and RANDOM (log-uniform from 1 to
# 10^6). HIGH_STAKE, the largest bet size, and the random stakes above it
# are about a tenth of the stakes known: the highest tier.
UNKNOWN, MISSING, RANDOM = 0, None, -1
HIGH_STAKE = 250000
STAKES = [(UNKNOWN, 4), (MISSING, 4), (50, 14), (100, 18), (200, 14), (500, 12), (1000, 10),
          (2500, 8), (10000, 6), (RANDOM, 4), (HIGH_STAKE, 10)]


def pick_stake(rng):
    """A record's stake: "missing", 0, or a positive stake."""
    stake = rng.choices([s for s, _ in STAKES], weights=[w for _, w in STAKES])[0]
    if stake is MISSING:
        return "missing"
    if stake == RANDOM:
        return max(1, int(10 ** (6 * rng.random())))
    return stake


def stake_of(r):
    """The record's stake member, as a line writes it."""
    return "" if r.stake in (None, "missing") else ',"stake":%d' % r.stake


def line_of(r):
    tail = ',"seed_hash":"%s"' % plain_draws.seed_hash(r.seed) if r.hashed else ""
    tail += stake_of(r)
    reward = reward_of(r)
    when = TIME_STYLES[r.style](r.time)
    if r.mode == "unlimited":
        return ('{"mode":"unlimited","seed":"%s","issue_id":%d,"user_id":%d,"salt":"%s",'
                '"weights":"%s","reward_id":%d%s,"time":%s}'
                % (r.seed, r.issue, r.user, r.salt, r.listing.text, reward, tail, when))
    return ('{"mode":"ichiban","seed":"%s","issue_id":%d,"slot_index":%d,"rewards":"%s",'
            '"user_id":%d,"reward_id":%d%s,"time":%s}'
            % (r.seed, r.issue, r.slot + 1, r.listing.text, r.user, reward, tail, when))


def split(total, shares, rng):
    """`total` divided among `shares` (weights) at random."""
    picks = rng.choices(range(len(shares)), weights=shares, k=total)
    counts = [0] * len(shares)
    for k in picks:
        counts[k] += 1
    return counts


def plan_fair(seed, records, users=300, ichiban_share=0.3, fixed=None):
    """A fair ledger's records, not yet drawn. `fixed` maps a weight list to
    the number of its draws; the other unlimited draws go to the other lists
    by their shares."""
    fixed = fixed or {}
    ledger = Ledger(seed)
    rng = ledger.rng
    ledger.users = [FIRST_USER + k for k in range(users)]
    # Some players draw much more than others.
    ledger.activity = [rng.lognormvariate(0, 1) for _ in ledger.users]
    claims = round(records * ichiban_share)
    draws = records - claims
    free = [(wl, share) for wl, share in WEIGHT_LISTS if wl not in fixed]
    counts = split(max(draws - sum(fixed.values()), 0), [s for _, s in free], rng)
    per_list = dict(fixed)
    per_list.update({wl: n for (wl, _), n in zip(free, counts)})
    for wl, _ in WEIGHT_LISTS:
        plan_draws(ledger, wl, per_list.get(wl, 0))
    plan_claims(ledger, claims)
    return ledger


def plan_draws(ledger, wl, count, user=None):
    """`count` draws on `wl` spread over the eight weeks; a week's draws share
    an issue and its seed."""
    rng = ledger.rng
    seeds = ledger.week_seeds.setdefault(wl, [hex_bytes(rng, 32) for _ in range(WEEKS)])
    lists = [w for w, _ in WEIGHT_LISTS]
    base = 1000 * (1 + (lists.index(wl) if wl in lists else len(lists)))  # issue IDs
    who = [user] * count if user else rng.choices(ledger.users, weights=ledger.activity, k=count)
    planned = []
    for k in range(count):
        t = ledger.pick_time()
        week = (t - START) // WEEK
        planned.append(ledger.add("unlimited", seeds[week], base + week, who[k], wl, t,
                                  ledger.style(), rng.random() < 0.3))
    return planned


def plan_claims(ledger, count):
    """About `count` claims on issues of the pool lists: four issues in ten
    claimed to the last slot, the others in part (at least two slots), each
    issue over a few days; slots picked at random."""
    rng = ledger.rng
    pools = [p for p, _ in POOL_LISTS]
    shares = [s for _, s in POOL_LISTS]
    while count > 0:
        pool = rng.choices(pools, weights=shares)[0]
        issue = ledger.new_issue(pool)
        n = pool.size if rng.random() < 0.4 else rng.randint(max(2, pool.size * 3 // 10), pool.size)
        n = min(n, count)
        claim_slots(ledger, issue, rng.sample(range(pool.size), n))
        count -= n


def claim_slots(ledger, issue, slots):
    rng = ledger.rng
    days = rng.randint(1, 10)
    begin = ledger.pick_time(START, START + WEEKS * WEEK - days * 86400)
    who = rng.choices(ledger.users, weights=ledger.activity, k=len(slots))
    for slot, user in zip(slots, who):
        ledger.claim(issue, slot, user, ledger.pick_time(begin, begin + days * 86400))


def exact_rates(wl):
    """The exact probability of each reward ID of `wl`, as a string of 25
    decimal places (the nearest such decimal: it holds)."""
    rates = {}
    for reward, count in zip(wl.ids, wl.counts):
        rates[reward] = rates.get(reward, 0) + Fraction(count, plain_draws.VALUE_SPACE)
    return {str(k): "0.%025d" % round(p * 10**25) for k, p in rates.items()}


HISTORY_SPLIT = START + 4 * WEEK


def disclosure_history(gap=None):
    """A disclosure history of the weight lists with their exact rates: an
    entry of each until HISTORY_SPLIT, then one of each from it; the list
    `gap`'s second entry starts a day later."""
    entries = [{"weights": wl.text, "rates": exact_rates(wl), "until": rfc3339(HISTORY_SPLIT)}
               for wl, _ in WEIGHT_LISTS]
    entries += [{"weights": wl.text, "rates": exact_rates(wl),
                 "from": rfc3339(HISTORY_SPLIT + (86400 if wl is gap else 0))}
                for wl, _ in WEIGHT_LISTS]
    return json.dumps(entries) + "\n"


def fair(seed, records, path=None, disclosed=False, **mix):
    """A fair ledger of about `records` records (see plan_fair for `mix`),
    written to `path` when given; with `disclosed`, files["history.json"]
    holds a disclosure history that covers it."""
    ledger = plan_fair(seed, records, **mix).draw()
    if disclosed:
        ledger.files["history.json"] = disclosure_history()
    if path:
        ledger.write(path)
    return ledger


# The plants. Each returns a drawn Ledger whose `plant` names the finding.

def plan_lucky(seed, records, claims, tops):
    """A fair ledger's plan where an insider (user INSIDER) holds `claims`
    claims on ONE_TOP issues, the top slot in `tops` of them: the claims are
    taken over from other players, so the pools are claimed as in the fair
    ledger. Returns the ledger, not yet drawn, and the insider's records."""
    ledger = plan_fair(seed, records)
    rng = random.Random("%s/lucky" % seed)
    taken = [r for r in ledger.records if r.mode == "ichiban" and r.listing is ONE_TOP]
    by_issue = {issue.id: issue for issue in ledger.issues}
    winning = [r for r in taken if by_issue[r.issue].table[r.slot] in ONE_TOP.top]
    losing = [r for r in taken if by_issue[r.issue].table[r.slot] not in ONE_TOP.top]
    if len(winning) < tops or len(losing) < claims - tops:
        raise ValueError("too few claims of %s for the plant" % ONE_TOP.text)
    chosen = rng.sample(winning, tops) + rng.sample(losing, claims - tops)
    for r in chosen:
        r.user = INSIDER
    return ledger, chosen


def lucky_plant(ledger, chosen):
    """Draws the ledger of plan_lucky and names the insider's finding."""
    ledger.draw()
    claims = len(chosen)
    tops = sum(1 for r in chosen if r.index in ONE_TOP.top)
    ledger.plant = {"finding": "lucky-user", "user_id": INSIDER, "draws": claims, "top": tops,
                    "expected": float(Fraction(claims * ONE_TOP.top_slots, ONE_TOP.size)),
                    "line": min(r.line for r in chosen)}
    return ledger


def lucky_user(seed, records=20000, claims=40, tops=8):
    """An insider wins the top prize in `tops` of `claims` claims on ONE_TOP
    issues (see plan_lucky)."""
    return lucky_plant(*plan_lucky(seed, records, claims, tops))


def padded_luck(seed, records=20000, claims=40, tops=6, players=2000):
    """The lucky-user plant with `tops` of `claims`, padded with `players`
    players of one draw each (users from PAD_USER), none of which wins the
    top: the cheap players a server could add to hide the insider. Each
    draws RARE, whose top is 1/1000; its other draws stay fair."""
    ledger, chosen = plan_lucky(seed, records, claims, tops)
    for k in range(players):
        for record in plan_draws(ledger, RARE, 1, user=PAD_USER + k):
            record.policy = OTHER
    return lucky_plant(ledger, chosen)


def modulo_top(seed, records=20000, draws=40, wins=8, others=4000):
    """An insider wins entry 61 of GOLD_PAIR, one of its two top entries, in
    `wins` of `draws` draws and no top in the others; `others` fair draws
    of the list by the other players."""
    ledger = plan_fair(seed, records)
    plan_draws(ledger, GOLD_PAIR, others)
    planted = plan_draws(ledger, GOLD_PAIR, draws, user=INSIDER)
    for k, record in enumerate(planted):
        record.policy = entry(0) if k < wins else OTHER
    ledger.draw()
    ledger.plant = {"finding": "lucky-user", "user_id": INSIDER, "draws": draws, "top": wins,
                    "expected": float(draws * GOLD_PAIR.p_top),
                    "line": min(r.line for r in planted)}
    return ledger


def slot_position(seed, records=10000, issues=200, share=1.0, claims=None):
    """`issues` issues of LATE_TOP added to a fair ledger, `share` of them
    with seeds tried until the top prize lies in the last tenth of the slots
    (the others with a seed as it comes); every slot claimed, or `claims`
    slots of each at random."""
    ledger = plan_fair(seed, records)
    rng = random.Random("%s/slot" % seed)
    size = LATE_TOP.size
    last = size - (9 * size + 9) // 10   # slots from ceil(9 size / 10) on
    start = sum(LATE_TOP.counts[:min(LATE_TOP.top)])
    assert LATE_TOP.top_slots == 1
    planted = round(issues * share)
    for k in range(issues):
        issue_id = ledger.next_issue
        while True:
            seed_text = hex_bytes(rng, 32)
            if k >= planted or plain_draws.slot_of_first(
                    bytes.fromhex(seed_text), issue_id, size, start, last) is not None:
                break
        issue = ledger.new_issue(LATE_TOP, seed_text)
        slots = range(size) if claims is None else rng.sample(range(size), claims)
        claim_slots(ledger, issue, list(slots))
    ledger.draw()
    ledger.plant = {"finding": "slot-position", "weights": LATE_TOP.text, "issues": issues,
                    "line": ledger.first_line(LATE_TOP)}
    return ledger


def fortnight():
    """The weeks of the drift plant's fortnight: the fourth and fifth."""
    return START + 3 * WEEK, START + 5 * WEEK


def odds_drift(seed, records=20000, draws=10000, days=14, listing=STEADY):
    """`draws` draws on `listing` (200 tops expected); from the start of the
    fourth week for `days` days the server draws a salt again while the top
    would win. A fortnight takes a quarter of the list's tops away, which
    withheld-top, a test of their total, sees nearly as well as odds-drift
    sees when they went missing: of seeds 1 to 20, 14 give odds-drift alone,
    5 withheld-top as well, 1 withheld-top and odds-deviation instead."""
    ledger = plan_fair(seed, records, fixed={listing: draws})
    begin = fortnight()[0]
    end = begin + days * 86400
    for r in ledger.records:
        if r.listing is listing and begin <= r.time < end:
            r.policy = OTHER
    ledger.draw()
    ledger.plant = {"finding": "odds-drift", "weights": listing.text, "begin": begin, "end": end}
    return ledger


def odds_swing(seed, records=20000, draws=10000, low=Fraction(1, 4), high=Fraction(7, 4),
               listing=STEADY):
    """`draws` draws on `listing` whose top comes out at `low` times its
    rate in the fourth and fifth weeks and at `high` times in the sixth and
    seventh: with low + high = 2 the total is as fair draws give it, and
    the top is scarce but never absent. The drift plant of the tests, which
    withheld-top (a test of the total) and top-absence (the longest run
    without a top) are not meant to see."""
    ledger = plan_fair(seed, records, fixed={listing: draws})
    begin, middle = fortnight()
    end = middle + 2 * WEEK
    p = listing.p_top
    for r in ledger.records:
        if r.listing is listing and begin <= r.time < middle:
            r.policy = withhold(float(1 - low))
        elif r.listing is listing and middle <= r.time < end:
            r.policy = boost(float((high - 1) * p / (1 - p)))
    ledger.draw()
    ledger.plant = {"finding": "odds-drift", "weights": listing.text, "begin": begin, "end": end}
    return ledger


def longest_run(draws):
    """The first of the longest runs without a top outcome in `draws`, an
    iterable of (line, top) in line order: (length, first line, last line),
    lines 0 when its length is 0."""
    best = (0, 0, 0)
    length = first = 0
    for line, top in draws:
        if top:
            length = 0
            continue
        if length == 0:
            first = line
        length += 1
        if length > best[0]:
            best = (length, first, line)
    return best


def longest_absence(ledger, listing):
    """The first of the longest runs of `listing`'s draws, in line order,
    without a top outcome (see longest_run)."""
    return longest_run((r.line, r.index in listing.top)
                       for r in ledger.records if r.listing is listing)


def top_absence(seed, records=20000, draws=10000, days=5.0, listing=STEADY):
    """`draws` draws on `listing` (top 2/100); from the start of the fourth
    week for `days` days (a float) the server draws a salt again while the
    top would win. The plant names the list's longest run without a top,
    recomputed from the drawn records: the absence and the draws without a
    top either side of it, when the absence is long enough to be the
    longest run."""
    ledger = odds_drift(seed, records, draws, days, listing)
    begin, end = ledger.plant["begin"], ledger.plant["end"]
    run, first, last = longest_absence(ledger, listing)
    ledger.plant = {"finding": "top-absence", "weights": listing.text, "draws": draws,
                    "run": run, "last_line": last, "line": first, "begin": begin, "end": end}
    return ledger


def pity_pattern(seed, records=20000, every=50, draws=3000, listing=STEADY):
    """PITY_USER makes `draws` draws on `listing` over the eight weeks and
    wins the top on draws every, 2 every, ... and on no other."""
    ledger = plan_fair(seed, records)
    planned = plan_draws(ledger, listing, draws, user=PITY_USER)
    planned.sort(key=lambda r: (r.time, r.seq))
    for k, r in enumerate(planned, 1):
        r.policy = TOP if k % every == 0 else OTHER
    ledger.draw()
    ledger.plant = {"finding": "pity-pattern", "weights": listing.text,
                    "line": ledger.first_line(listing), "distance": every}
    return ledger


def pity_timer(seed, records=100000, draws=50000, every=100, listing=STEADY):
    """`draws` draws on `listing` by the fair ledger's users under a hidden
    guarantee: a user's `every`-th draw since the last top always wins it."""
    ledger = plan_fair(seed, records, fixed={listing: draws})
    for r in ledger.records:
        if r.listing is listing:
            r.policy = guarantee(every)
    ledger.draw()
    ledger.plant = {"finding": "pity-pattern", "weights": listing.text,
                    "line": ledger.first_line(listing), "distance": every}
    return ledger


def dry_quit(seed, records=100000, draws=50000, after=100, listing=STEADY):
    """A fair ledger of `draws` draws on `listing` whose players each stop
    drawing it once `after` draws of it in a row gave no top: their last
    runs are cut off there, and give no finding. No plant."""
    ledger = plan_fair(seed, records, fixed={listing: draws}).draw()
    since = {}
    kept = []
    for r in ledger.records:  # in ledger order
        if r.listing is listing:
            dry = since.get(r.user, 0)
            if dry >= after:
                continue
            since[r.user] = 0 if r.index in listing.top else dry + 1
        kept.append(r)
    # The same records and salts but for those left out, in new lines.
    ledger.records = kept
    return ledger.draw()


def withheld_top(seed, records=20000, draws=3000, fraction=0.9, listing=EIGHT):
    """`draws` draws on `listing` (30 tops expected for EIGHT), each top
    outcome withheld with probability `fraction`."""
    ledger = plan_fair(seed, records, fixed={listing: draws})
    for r in ledger.records:
        if r.listing is listing:
            r.policy = withhold(fraction)
    ledger.draw()
    tops = sum(1 for r in ledger.records if r.listing is listing and r.index in listing.top)
    ledger.plant = {"finding": "withheld-top", "weights": listing.text, "draws": draws,
                    "top": tops, "expected": float(draws * listing.p_top),
                    "line": ledger.first_line(listing)}
    return ledger


# The disclosed rates of DISCLOSED (exactly 0.0094, 0.0906 and 0.9 and a
# few parts in 10^18 more, from value_counts): honestly rounded, and with a
# top rate of 1.0% that hides the cut from 1% to 0.94% (1.0% claims 0.95%
# to 1.05%).
HONEST_RATES = {"41": "0.94%", "42": "9.06%", "43": 0.9}
CUT_RATES = {"41": "1.0%", "42": "9.06%", "43": 0.9}


def stake_dependence(seed, records=60000, draws=40000, factor=0.0):
    """`draws` draws on STEADY (top 2/100) among a fair ledger of about
    `records` records, the chance of a top outcome multiplied by `factor`
    in those of a stake of HIGH_STAKE or more."""
    ledger = plan_fair(seed, records, fixed={STEADY: draws})
    ledger.give_stakes()
    for r in ledger.records:
        if r.listing is STEADY and isinstance(r.stake, int) and r.stake >= HIGH_STAKE:
            r.policy = scaled(factor, STEADY)
    ledger.draw()
    staked = [r for r in ledger.records
              if r.listing is STEADY and isinstance(r.stake, int) and r.stake > 0]
    ledger.plant = {"finding": "stake-dependence", "weights": STEADY.text,
                    "draws": len(staked),
                    "top": sum(1 for r in staked if r.index in STEADY.top),
                    "line": ledger.first_line(STEADY)}
    return ledger


def disclosure(seed, records=5000):
    """A fair ledger and two disclosures of DISCLOSED: files["honest.json"]
    gives no finding, files["cut.json"] the one in `plant`."""
    ledger = fair(seed, records)
    for name, rates in (("honest.json", HONEST_RATES), ("cut.json", CUT_RATES)):
        ledger.files[name] = json.dumps([{"weights": DISCLOSED.text, "rates": rates}]) + "\n"
    counts = DISCLOSED.counts
    ledger.plant = {"finding": "disclosure-mismatch", "weights": DISCLOSED.text, "id": 41,
                    "disclosed": "1.0%",
                    "exact": float(Fraction(counts[0], plain_draws.VALUE_SPACE)),
                    "precision": 0.0005, "line": ledger.first_line(DISCLOSED)}
    return ledger


def undisclosed(seed, records=5000):
    """A fair ledger and files["history.json"], a disclosure history that
    leaves STEADY undisclosed for the day from HISTORY_SPLIT: the finding
    names the day, its draws of STEADY and the entry in force then that
    shares the most reward IDs with it (the earliest of those)."""
    ledger = fair(seed, records)
    ledger.files["history.json"] = disclosure_history(gap=STEADY)
    begin, end = HISTORY_SPLIT, HISTORY_SPLIT + 86400
    drawn = [r for r in ledger.records if r.listing is STEADY and begin <= r.time < end]
    entries = json.loads(ledger.files["history.json"])
    in_force = [k for k, e in enumerate(entries, 1) if e["weights"] != STEADY.text and "from" in e]
    shared = [len(set(WeightList(entries[k - 1]["weights"]).ids) & set(STEADY.ids))
              for k in in_force]
    ledger.plant = {"finding": "undisclosed-table", "weights": STEADY.text, "from": begin,
                    "until": end, "draws": len(drawn),
                    "nearest": in_force[shared.index(max(shared))],
                    "line": min(r.line for r in drawn)}
    return ledger


PLANTS = {
    "lucky-user": lucky_user,
    "padded-luck": padded_luck,
    "modulo-top": modulo_top,
    "slot-position": slot_position,
    "odds-drift": odds_drift,
    "odds-swing": odds_swing,
    "top-absence": top_absence,
    "pity-pattern": pity_pattern,
    "pity-timer": pity_timer,
    "dry-quit": dry_quit,
    "withheld-top": withheld_top,
    "disclosure": disclosure,
    "undisclosed": undisclosed,
    "stake-dependence": stake_dependence,
}


# Reading a ledger back.

RFC3339 = re.compile(r"(\d{4})-(\d\d)-(\d\d)[Tt](\d\d):(\d\d):(\d\d)(\.\d+)?([Zz]|[+-]\d\d:\d\d)\Z")


def unix_seconds(value):
    """A record's time as Unix seconds: an integer, or RFC 3339 text with
    its fraction dropped."""
    if isinstance(value, int):
        return value
    m = RFC3339.match(value)
    if not m:
        raise ValueError("time %r is not RFC 3339" % value)
    y, mo, d, h, mi, s = (int(g) for g in m.groups()[:6])
    zone = m.group(8)
    offset = 0 if zone in "Zz" else (1 if zone[0] == "+" else -1) * (
        int(zone[1:3]) * 60 + int(zone[4:6]))
    return calendar.timegm((y, mo, d, h, mi, s)) - offset * 60


class Tally:
    """What a ledger's text holds, every record recomputed with plain_draws:
    records whose reward_id differs (`wrong`), and per record, in ledger
    order, (line, mode, list text, user, time, whether the top, issue, slot
    from 0)."""

    def __init__(self):
        self.rows = []
        self.wrong = []
        self.lists = {}   # text -> WeightList or PoolList
        self.tables = {}  # issue -> (seed, text, table)

    def of_list(self, text):
        return [row for row in self.rows if row[2] == text]

    def user_tops(self, user):
        """(draws, tops, expected tops as a Fraction) of one user: binomial
        means for draws, hypergeometric means for claims."""
        rows = [row for row in self.rows if row[3] == user]
        expected = Fraction(0)
        for row in rows:
            listing = self.lists[row[2]]
            expected += listing.p_top if row[1] == "unlimited" else Fraction(
                listing.top_slots, listing.size)
        return len(rows), sum(1 for row in rows if row[5]), expected

    def gaps(self, text):
        """Runs of the list's draws between one user's tops, the last run of
        each user counted when it is cut off by the user's last draw."""
        last = {}
        runs = 0
        for row in self.of_list(text):
            runs += row[5]
            last[row[3]] = row[5]
        return runs + sum(1 for top in last.values() if not top)

    def at_distance(self, text, distance):
        """(draws, tops) of the list's draws made `distance` draws after
        the user's last top of it (or from the user's first draw of it)."""
        since = {}
        draws = tops = 0
        for row in self.of_list(text):
            since[row[3]] = since.get(row[3], 0) + 1
            if since[row[3]] == distance:
                draws += 1
                tops += row[5]
            if row[5]:
                since[row[3]] = 0
        return draws, tops

    def top_positions(self, text):
        """The slots (from 0) of the top prizes of each issue of a pool list."""
        positions = {}
        for issue, (_, listing_text, table) in self.tables.items():
            if listing_text == text:
                pool = self.lists[text]
                positions[issue] = [s for s, k in enumerate(table) if k in pool.top]
        return positions


def tally(lines):
    """Reads the ledger's lines and recomputes every record."""
    result = Tally()
    for number, text in enumerate(lines, 1):
        r = json.loads(text)
        key = bytes.fromhex(r["seed"])
        if r["mode"] == "unlimited":
            if r["weights"] not in result.lists:
                result.lists[r["weights"]] = WeightList(r["weights"])
            listing = result.lists[r["weights"]]
            index = plain_draws.unlimited_index(key, r["issue_id"], r["user_id"],
                                                bytes.fromhex(r["salt"]), listing.weights)
            slot = None
        else:
            if r["rewards"] not in result.lists:
                result.lists[r["rewards"]] = PoolList(r["rewards"])
            listing = result.lists[r["rewards"]]
            issue = r["issue_id"]
            if issue not in result.tables:
                result.tables[issue] = (r["seed"], r["rewards"],
                                        plain_draws.slot_table(key, issue, listing.counts))
            seed_text, rewards, table = result.tables[issue]
            if (seed_text, rewards) != (r["seed"], r["rewards"]):
                raise ValueError("line %d: issue %d seen with another seed or pool" % (number, issue))
            slot = r["slot_index"] - 1
            index = table[slot]
        if listing.ids[index] != r["reward_id"]:
            result.wrong.append(number)
        if "seed_hash" in r and r["seed_hash"] != plain_draws.seed_hash(r["seed"]):
            result.wrong.append(number)
        result.rows.append((number, r["mode"], listing.text, r["user_id"],
                            unix_seconds(r["time"]), index in listing.top, r["issue_id"], slot,
                            r.get("stake") or 0))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kind", choices=["fair"] + sorted(PLANTS))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--records", type=int)
    parser.add_argument("--files", help="folder for a plant's further files")
    args = parser.parse_args()
    if args.kind == "fair":
        ledger = fair(args.seed, args.records or 10000)
    else:
        kwargs = {"records": args.records} if args.records else {}
        ledger = PLANTS[args.kind](args.seed, **kwargs)
    sys.stdout.write(ledger.text())
    for name, content in ledger.files.items():
        if not args.files:
            sys.exit("%s writes %s: give --files DIR" % (args.kind, name))
        with open(os.path.join(args.files, name), "w", encoding="utf-8") as out:
            out.write(content)
    if ledger.plant:
        sys.stderr.write(json.dumps(ledger.plant) + "\n")


if __name__ == "__main__":
    main()
