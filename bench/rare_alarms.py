#!/usr/bin/env python3
"""False alarms of lottery_audit on fair ledgers of lists with rare entries.

Each ledger holds DRAWS unlimited draws of one weight list, by PLAYERS
players (user_id) taking turns, every record drawn here with Python's hmac
(bench/plain_draws.py) from its own seed, so that every one recomputes.
The audit runs with every screen at --alpha; the script prints, per list,
how many of the ledgers gave any statistical finding, and by which kind.

  jackpot   1:Jackpot:1,2:Common:999999 (a 1-in-10^6 entry: 0.005
            expected in 5,000 draws)
  jackpots  ten 1-in-10^6 entries and a common one (0.05 expected)

Usage: bench/rare_alarms.py LOTTERY_AUDIT [--ledgers N] [--draws N]
           [--alpha A] [--lists jackpot,jackpots] [--jobs J]
"""

import argparse
import collections
import json
import multiprocessing
import os
import subprocess
import sys
import tempfile

import plain_draws

LISTS = {
    "jackpot": "1:Jackpot:1,2:Common:999999",
    "jackpots": ",".join("%d:J%d:1" % (k, k) for k in range(1, 11)) + ",11:Common:999990",
}
PLAYERS = 100
STATISTICAL = {"odds-deviation", "lucky-user", "withheld-top", "slot-position",
               "odds-drift", "pity-pattern"}


def ledger_lines(text, index, draws):
    """The records of fair ledger `index` of list `text`."""
    items = plain_draws.parse_rewards(text)
    weights = [w for _, _, w in items]
    seed = "%064x" % (0x5eed << 200 | index)
    key = bytes.fromhex(seed)
    digest = plain_draws.seed_hash(seed)
    out = []
    for k in range(draws):
        user = 1 + k % PLAYERS
        salt = (index * draws + k).to_bytes(8, "big")
        reward = items[plain_draws.unlimited_index(key, 1, user, salt, weights)][0]
        out.append('{"mode":"unlimited","seed":"%s","issue_id":1,"user_id":%d,'
                   '"salt":"%s","weights":"%s","reward_id":%d,"seed_hash":"%s"}\n'
                   % (seed, user, salt.hex(), text, reward, digest))
    return out


def audit_one(job):
    binary, text, index, draws, alpha, folder = job
    path = os.path.join(folder, "ledger%d.jsonl" % index)
    with open(path, "w") as out:
        out.writelines(ledger_lines(text, index, draws))
    run = subprocess.run([binary, "--quiet", "--alpha=%s" % alpha, path],
                         capture_output=True, text=True)
    os.unlink(path)
    if run.returncode not in (0, 1):
        raise SystemExit("audit failed (%d): %s" % (run.returncode, run.stderr))
    kinds = [json.loads(line)["finding"] for line in run.stdout.splitlines()]
    wrong = [k for k in kinds if k not in STATISTICAL]
    if wrong:
        raise SystemExit("ledger %d of %s: %s" % (index, text, wrong))
    return sorted(set(kinds))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--ledgers", type=int, default=2000)
    parser.add_argument("--draws", type=int, default=5000)
    parser.add_argument("--alpha", default="0.01")
    parser.add_argument("--lists", default="jackpot,jackpots")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder, multiprocessing.Pool(args.jobs) as pool:
        for name in args.lists.split(","):
            text = LISTS[name]
            jobs = [(args.binary, text, i, args.draws, args.alpha, folder)
                    for i in range(args.ledgers)]
            found = pool.map(audit_one, jobs, chunksize=10)
            alarms = sum(1 for kinds in found if kinds)
            by_kind = collections.Counter(k for kinds in found for k in kinds)
            print("%s: %d of %d fair ledgers of %d draws with a finding at alpha %s "
                  "(%.2f%%); by kind: %s"
                  % (name, alarms, args.ledgers, args.draws, args.alpha,
                     100.0 * alarms / args.ledgers, dict(sorted(by_kind.items())) or "none"))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
