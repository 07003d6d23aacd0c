#!/usr/bin/env python3
"""A plain implementation of the slot table of an ichiban issue, for comparison.

Written straight from the documented algorithm, with no regard for speed or
memory: the reward list is expanded into one record per slot, the records are
shuffled from the last slot down with one HMAC-SHA-256 per step, and the
table is printed in the format of `inspect-ichiban`.

Usage: peer.py --seed HEX --issue N --rewards LIST

Reads only well-formed reward lists (ID:Count or ID:Name:Count entries) and
seeds of valid hexadecimal.
"""

import argparse
import hashlib
import hmac
import sys

HEAVY_RULE = "=" * 40
LIGHT_RULE = "-" * 40


def parse_rewards(text):
    rewards = []
    for entry in text.split(","):
        fields = entry.strip().split(":")
        if fields == [""]:
            continue
        if len(fields) == 2:
            reward_id, name, count = int(fields[0]), f"Item-{int(fields[0])}", int(fields[1])
        elif len(fields) == 3:
            reward_id, name, count = int(fields[0]), fields[1], int(fields[2])
        else:
            continue
        rewards.append({"ID": reward_id, "Name": name, "Weight": count, "Count": count})
    return rewards


def draw_value(key, message, bound):
    digest = hmac.new(key, message.encode(), hashlib.sha256).digest()
    return int.from_bytes(digest[:8], "big") % bound


def shuffle_slots(key, issue, slots):
    working = list(slots)
    for i in range(len(working) - 1, 0, -1):
        j = draw_value(key, f"shuffle:{i}|issue:{issue}", i + 1)
        working[i], working[j] = working[j], working[i]
    return working


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", required=True)
    parser.add_argument("--issue", type=int, required=True)
    parser.add_argument("--rewards", required=True)
    args = parser.parse_args()

    rewards = parse_rewards(args.rewards)
    slots = [dict(item) for item in rewards for _ in range(max(item["Count"], 0))]
    working = shuffle_slots(bytes.fromhex(args.seed), args.issue, slots)

    out = sys.stdout
    out.write(f"{HEAVY_RULE}\n     ICHIBAN GLOBAL INSPECTION          \n{HEAVY_RULE}\n")
    out.write(f"Server Seed : {args.seed}\nIssue ID    : {args.issue}\n{LIGHT_RULE}\n")
    out.write(f"{'SLOT (NO.)':<10} | {'REWARD ID':<10} | NAME\n{LIGHT_RULE}\n")
    for number, slot in enumerate(working, start=1):
        out.write(f"{number:<10} | {slot['ID']:<10} | {slot['Name']}\n")
    out.write(f"{HEAVY_RULE}\n")


if __name__ == "__main__":
    main()
