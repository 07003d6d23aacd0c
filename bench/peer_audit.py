#!/usr/bin/env python3
"""A straightforward ledger audit in Python, to compare lottery_audit with.

Reads each line with json.loads, draws each unlimited record with the hmac
module, builds one shuffled table per ichiban issue, and writes the same
findings as lottery_audit (mismatch, commitment, duplicate-slot,
conflicting-issue, repeated-draw) for well-formed ledgers such as those of
bench/make_ledger.py. It does not reproduce the verifier's messages for
records that cannot be recomputed: those get a plain "invalid" message.

Usage: bench/peer_audit.py LEDGER... > findings.jsonl
"""

import json
import sys

from plain_draws import (draw_value, parse_rewards, pick_entry, seed_hash, slot_table,
                         unlimited_message)


def shuffled(key, issue, items):
    return slot_table(key, issue, [count for _, _, count in items])


def dump(finding):
    sys.stdout.write(json.dumps(finding, ensure_ascii=False, separators=(",", ":")) + "\n")


def main():
    issues = {}   # issue -> (seed bytes, items, first (file, line), table, claims)
    draws = {}    # (seed bytes, issue, user, salt bytes) -> first (file, line)
    status = 0
    for name in sys.argv[1:]:
        with open(name, encoding="utf-8", errors="replace") as ledger:
            for number, text in enumerate(ledger, 1):
                if not text.strip():
                    continue
                head = {"file": name, "line": number}
                try:
                    r = json.loads(text)
                    seed = bytes.fromhex(r["seed"])
                    issue = r["issue_id"]
                except (ValueError, KeyError, TypeError):
                    dump({**head, "finding": "invalid", "message": "invalid record"})
                    status = 1
                    continue
                found = []
                if r["mode"] == "unlimited":
                    items = parse_rewards(r["weights"])
                    salt = bytes.fromhex(r["salt"])
                    total = sum(weight for _, _, weight in items)
                    rnd = draw_value(seed, unlimited_message(issue, r["user_id"], salt)) % total
                    reward = items[pick_entry([w for _, _, w in items], rnd)][0]
                else:
                    items = parse_rewards(r["rewards"])
                    slot = r["slot_index"] - 1
                    known = issues.get(issue)
                    if known is None:
                        known = issues[issue] = [seed, items, (name, number), None, {}]
                    if known[0] != seed or known[1] != items:
                        reward = items[shuffled(seed, issue, items)[slot]][0]
                    else:
                        if known[3] is None:
                            known[3] = shuffled(seed, issue, items)
                        reward = items[known[3][slot]][0]
                if "reward_id" in r and r["reward_id"] != reward:
                    found.append({"finding": "mismatch", "issue_id": issue,
                                  "expected": reward, "claimed": r["reward_id"]})
                if "seed_hash" in r:
                    computed = seed_hash(r["seed"])
                    if r["seed_hash"].lower() != computed:
                        found.append({"finding": "commitment", "issue_id": issue,
                                      "seed_hash": r["seed_hash"], "computed": computed})
                if r["mode"] == "unlimited":
                    first = draws.setdefault((seed, issue, r["user_id"], salt), (name, number))
                    if first != (name, number):
                        found.append({"finding": "repeated-draw", "issue_id": issue,
                                      "first_file": first[0], "first_line": first[1]})
                elif known[0] != seed or known[1] != items:
                    found.append({"finding": "conflicting-issue", "issue_id": issue,
                                  "first_file": known[2][0], "first_line": known[2][1]})
                else:
                    first = known[4].setdefault(slot, (name, number))
                    if first != (name, number):
                        found.append({"finding": "duplicate-slot", "issue_id": issue,
                                      "slot_index": slot + 1,
                                      "first_file": first[0], "first_line": first[1]})
                for finding in found:
                    dump({**head, **finding})
                    status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
