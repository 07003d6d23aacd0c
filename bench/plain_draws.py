"""The draws of both modes in plain Python, with the hmac module.

What the Python peers, the ledger makers and the screen plants share: the
keyed draw value, reward lists, the unlimited draw, the shuffled slot table
of an ichiban issue, and the exact odds of an unlimited weight list. Written
from the documented rules, independently of the C++ library.
"""

import hashlib
import hmac

VALUE_SPACE = 1 << 64  # draw values are the first eight bytes of an HMAC


def draw_value(key, message):
    """The first eight bytes of HMAC-SHA-256(key, message), big-endian."""
    return int.from_bytes(hmac.digest(key, message.encode(), "sha256")[:8], "big")


def parse_rewards(text):
    """(id, name, weight) per entry of ID:Weight or ID:Name:Weight, blanks
    around fields ignored; entries with other field counts are skipped."""
    items = []
    for entry in text.split(","):
        fields = [f.strip() for f in entry.strip().split(":")]
        if len(fields) == 2:
            items.append((int(fields[0]), "Item-" + fields[0], int(fields[1])))
        elif len(fields) == 3:
            items.append((int(fields[0]), fields[1], int(fields[2])))
    return items


def unlimited_message(issue, user, salt):
    """The message of an unlimited draw; `salt` is bytes."""
    return "draw:issue:%d|user:%d|salt:%s" % (issue, user, salt.hex())


def pick_entry(weights, rnd):
    """The index of the first entry whose running sum of `weights` exceeds rnd."""
    acc = 0
    for index, weight in enumerate(weights):
        acc += weight
        if rnd < acc:
            return index
    raise ValueError("random value beyond the total weight")


def unlimited_index(key, issue, user, salt, weights):
    """The index of the entry that the unlimited draw picks from positive
    `weights` (in list order) for seed bytes `key` and salt bytes `salt`."""
    rnd = draw_value(key, unlimited_message(issue, user, salt)) % sum(weights)
    return pick_entry(weights, rnd)


def slot_table(key, issue, counts):
    """The shuffled slot table of an ichiban issue: for each slot from the
    first, the index of the pool entry it holds. `counts` are the entries'
    counts in list order (negative counts hold no slot)."""
    pool = [k for k, count in enumerate(counts) for _ in range(max(count, 0))]
    for i in range(len(pool) - 1, 0, -1):
        j = draw_value(key, "shuffle:%d|issue:%d" % (i, issue)) % (i + 1)
        pool[i], pool[j] = pool[j], pool[i]
    return pool


def slot_of_first(key, issue, size, start, limit):
    """Where the shuffle of a pool of `size` slots puts the item that starts
    in slot `start` (from 0), if it comes to rest in one of the last `limit`
    slots; None otherwise. Costs at most `limit` draw values: the shuffle
    fixes the slots from the last down, one per step."""
    place = start
    for i in range(size - 1, max(size - 1 - limit, 0), -1):
        j = draw_value(key, "shuffle:%d|issue:%d" % (i, issue)) % (i + 1)
        if place == i:
            place = j
        elif place == j:
            return i
    return place if place >= size - limit else None


def value_counts(weights):
    """How many of the 2^64 draw values pick each entry of positive
    `weights`: the draw takes the value modulo the total, so the values
    below the remainder of 2^64 by the total win once more than the rest."""
    total = sum(weights)
    quotient, remainder = divmod(VALUE_SPACE, total)
    counts = []
    low = 0
    for weight in weights:
        high = low + weight
        counts.append(weight * quotient + max(0, min(high, remainder) - low))
        low = high
    return counts


def top_indices(counts):
    """The entries with the smallest positive count: the top outcome."""
    smallest = min(c for c in counts if c > 0)
    return [k for k, c in enumerate(counts) if c == smallest]


def seed_hash(seed_text):
    """The commitment to a seed: SHA-256 of its text, in hexadecimal."""
    return hashlib.sha256(seed_text.encode()).hexdigest()
