#!/usr/bin/env python3
"""Writes the benchmark ledgers of lottery_audit, with correct claims.

  unlimited N   N unlimited receipts: 1,000 distinct seeds, 10-entry weight
                lists, each with reward_id and seed_hash; one claim in
                100,000 is wrong.
  ichiban I S   I ichiban issues of S slots, every slot claimed once, the
                claims of all issues interleaved; one claim in 100,000 is
                wrong.
  big S BINARY  one issue of S slots, every slot claimed in slot order; the
                claims come from BINARY's inspect-ichiban table.
  lists N       N unlimited receipts, each from a 2-entry weight list of its
                own ("1:k,2:7" for record k), 1,000 seeds, with reward_id;
                with --same-list, all from "1:1,2:7".

Usage: bench/make_ledger.py KIND ARGS... [--players P] [--same-list] [--stakes] > ledger.jsonl

With --players P (unlimited, ichiban and lists), the records name one of P
players (user_id; unlimited draws take turns among them) and carry a "time":
RFC 3339 timestamps 0.6 s apart from 2026-01-01, a week for 10^6 records.
"lists N --players 1" is one player of N lists; "lists N --players N" the
same records spread over N players.
With --stakes (unlimited, ichiban and lists), the records carry a "stake":
one of a few bet sizes from 50 to 250,000, one in 25 missing.
Claims are computed with Python's hmac module (independently of the tool)
except for "big", where a pure-Python shuffle of millions of slots would
take minutes.
"""

import datetime
import hashlib
import random
import subprocess
import sys

from plain_draws import slot_table, unlimited_index

PLAYERS = 0  # --players: 0 leaves user_id (ichiban) and time out
SAME_LIST = False  # --same-list
STAKES = False  # --stakes
BET_SIZES = [50, 100, 100, 200, 500, 1000, 2500, 10000, 250000]
START = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)


def extra(k):
    """The stake (with --stakes) and time (with --players) members of record k."""
    stake = ""
    if STAKES and k % 25 != 24:
        stake = ',"stake":%d' % BET_SIZES[(k * 7919) % 997 % len(BET_SIZES)]
    if not PLAYERS:
        return stake
    when = START + datetime.timedelta(milliseconds=600 * k)
    return stake + ',"time":"%sZ"' % when.strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3]


def seeds(count, rng):
    return ["%064x" % rng.getrandbits(256) for _ in range(count)]


def unlimited(n):
    rng = random.Random(1)
    seed_list = seeds(1000, rng)
    out = sys.stdout
    for k in range(n):
        seed = seed_list[k % 1000]
        key = bytes.fromhex(seed)
        issue = 1 + k % 5000
        user = 1 + (k % PLAYERS if PLAYERS else k)
        salt = "%08x" % rng.getrandbits(32)
        weights = [(100 + e, 1 + (k * 7 + e * 13) % 50) for e in range(10)]
        reward = weights[unlimited_index(key, issue, user, bytes.fromhex(salt),
                                         [w for _, w in weights])][0]
        if k % 100000 == 99999:
            reward += 1
        out.write('{"mode":"unlimited","seed":"%s","issue_id":%d,"user_id":%d,'
                  '"salt":"%s","weights":"%s","reward_id":%d,"seed_hash":"%s"%s}\n'
                  % (seed, issue, user, salt,
                     ",".join("%d:%d" % rw for rw in weights), reward,
                     hashlib.sha256(seed.encode()).hexdigest(), extra(k)))


def lists(n):
    rng = random.Random(4)
    seed_list = seeds(1000, rng)
    out = sys.stdout
    for k in range(n):
        seed = seed_list[k % 1000]
        issue = 1 + k % 5000
        user = 1 + (k % PLAYERS if PLAYERS else k)
        salt = "%08x" % rng.getrandbits(32)
        weights = [(1, 1 if SAME_LIST else 1 + k), (2, 7)]
        reward = weights[unlimited_index(bytes.fromhex(seed), issue, user,
                                         bytes.fromhex(salt),
                                         [w for _, w in weights])][0]
        out.write('{"mode":"unlimited","seed":"%s","issue_id":%d,"user_id":%d,'
                  '"salt":"%s","weights":"%s","reward_id":%d%s}\n'
                  % (seed, issue, user, salt,
                     ",".join("%d:%d" % rw for rw in weights), reward, extra(k)))


def table(key, issue, rewards):
    return [rewards[k][0] for k in slot_table(key, issue, [c for _, c in rewards])]


def ichiban(issues, slots):
    rng = random.Random(2)
    seed_list = seeds(issues, rng)
    rewards = [(1, 1), (2, 9), (3, slots - 10)]
    text = ",".join("%d:%d" % rc for rc in rewards)
    tables = [table(bytes.fromhex(seed_list[i]), 3000 + i, rewards) for i in range(issues)]
    claims = [(i, s) for s in range(slots) for i in range(issues)]
    players = random.Random(3)
    out = sys.stdout
    for k, (i, s) in enumerate(claims):
        reward = tables[i][s] + (1 if k % 100000 == 99999 else 0)
        player = ',"user_id":%d' % (1 + players.randrange(PLAYERS)) if PLAYERS else ""
        out.write('{"mode":"ichiban","seed":"%s","issue_id":%d,"slot_index":%d,'
                  '"rewards":"%s","reward_id":%d,"seed_hash":"%s"%s%s}\n'
                  % (seed_list[i], 3000 + i, s + 1, text, reward,
                     hashlib.sha256(seed_list[i].encode()).hexdigest(), player,
                     extra(k)))


def big(slots, binary):
    seed = "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc"
    rewards = "101:Gold:%d,102:%d" % (slots // 10, slots - slots // 10)
    listing = subprocess.Popen([binary, "inspect-ichiban", "--seed", seed, "--issue", "2005",
                                "--rewards", rewards], stdout=subprocess.PIPE)
    out = sys.stdout
    for line in listing.stdout:
        parts = line.split(b"|")
        if len(parts) != 3 or not parts[0].strip().isdigit():
            continue
        out.write('{"mode":"ichiban","seed":"%s","issue_id":2005,"slot_index":%d,'
                  '"rewards":"%s","reward_id":%d}\n'
                  % (seed, int(parts[0]), rewards, int(parts[1])))
    listing.wait()


def main():
    global PLAYERS, SAME_LIST, STAKES
    if "--stakes" in sys.argv:
        STAKES = True
        sys.argv.remove("--stakes")
    if "--same-list" in sys.argv:
        SAME_LIST = True
        sys.argv.remove("--same-list")
    if "--players" in sys.argv:
        at = sys.argv.index("--players")
        PLAYERS = int(sys.argv[at + 1])
        del sys.argv[at:at + 2]
    kind = sys.argv[1]
    if kind == "unlimited":
        unlimited(int(sys.argv[2]))
    elif kind == "ichiban":
        ichiban(int(sys.argv[2]), int(sys.argv[3]))
    elif kind == "lists":
        lists(int(sys.argv[2]))
    elif kind == "big":
        big(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
