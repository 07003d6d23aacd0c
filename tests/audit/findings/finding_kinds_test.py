#!/usr/bin/env python3
"""Holds what others say of the finding kinds to lottery_audit's table of
them (kFindingKindTable, as print_finding_kinds prints it), and the audit's
findings to the table's members.

  page     web/src/ledger_data.js: its kFindingKindTable row by row (name,
           subject, exit status, screen), and, with node, the lists it
           derives (kFindingKinds, kListKinds, countsAsFinding).
  module   python/lottery_verifier/__init__.py: the list of kinds in the
           Audit class's docstring, as render_docs() writes it from the
           table.
  guide    docs/audit.md's table of findings: every kind, in the table's
           order, with each member of its forms; and man/lottery_audit.1
           naming each kind.
  findings lottery_audit on ledgers that give every kind (a fair ledger
           with broken records, and the screens' plants of
           tests/audit/screen_ledgers.py): every finding has "file", "line"
           and "finding", then the members of its kind's row (or of its
           alternative form) in order, each value of the row's type.

Usage: finding_kinds_test.py PRINT_FINDING_KINDS LOTTERY_AUDIT SOURCE_DIR [NODE]
       finding_kinds_test.py --docs PRINT_FINDING_KINDS   (prints the block)
"""
import ast
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import screen_ledgers as sl  # noqa: E402

# The Python module's docstring block: its first line, and its indent.
DOCS_HEAD = 'A finding\'s members after "file", "line" and "finding", by kind:'
DOCS_INDENT = "    "


def read_table(printer):
    out = subprocess.run([printer], check=True, stdout=subprocess.PIPE).stdout
    return [json.loads(line) for line in out.decode("utf-8").splitlines()]


def render_docs(table):
    """The Audit docstring's list of kinds, from the table: a kind's name,
    then its members with their types (an alternative form after "or"),
    filled to 79 columns; a kind that leaves the exit status 0 says so."""
    lines = [DOCS_INDENT + DOCS_HEAD]
    name_width = max(len(kind["name"]) for kind in table) + 2
    first = DOCS_INDENT + "  "
    rest = " " * (len(first) + name_width)

    def units(listed, last):
        return ["%s (%s)%s" % (name, kind, "," if k + 1 < len(listed) else last)
                for k, (name, kind) in enumerate(listed)]

    for kind in table:
        words = units(kind["members"], ";" if kind["alternative"] or not kind["counts"] else "")
        if kind["alternative"]:
            words += ["or"] + units(kind["alternative"], "" if kind["counts"] else ";")
        if not kind["counts"]:
            words += ["leaves", "the", "status", "0"]
        line = first + kind["name"].ljust(name_width)
        start = len(line)
        for word in words:
            if len(line) > start and len(line) + 1 + len(word) > 79:
                lines.append(line)
                line = rest
                start = len(line)
            line += (" " if len(line) > start else "") + word
        lines.append(line)
    return "\n".join(lines)


def check_page(table, source, node, failures):
    path = os.path.join(source, "web", "src", "ledger_data.js")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"export const kFindingKindTable = \[\n(.*?)\n\];", text, re.S)
    if not block:
        failures.append("ledger_data.js: no kFindingKindTable")
        return
    row = re.compile(r"  \{ name: '([^']*)', of: '([^']*)', counts: (true|false), "
                     r"screen: (null|'[^']*') \},")
    got = []
    for line in block.group(1).split("\n"):
        match = row.fullmatch(line)
        if not match:
            failures.append("ledger_data.js: a row not of the table's form: %r" % line)
            continue
        name, of, counts, screen = match.groups()
        got.append({"name": name, "of": of, "counts": counts == "true",
                    "screen": None if screen == "null" else screen.strip("'")})
    want = [{key: kind[key] for key in ("name", "of", "counts", "screen")} for kind in table]
    if got != want:
        failures.append("ledger_data.js: kFindingKindTable\n  %s\nwant\n  %s" % (got, want))
    if not node:
        print("node not given: the page's derived lists are read as text only")
        return
    script = ("import * as d from %s;\n"
              "console.log(JSON.stringify({kinds: d.kFindingKinds, lists: d.kListKinds,\n"
              "  counts: d.kFindingKinds.map(d.countsAsFinding),\n"
              "  other: d.countsAsFinding('(not JSON)')}));\n" % json.dumps(pathlib.Path(os.path.abspath(path)).as_uri()))
    out = subprocess.run([node, "--input-type=module", "-e", script], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    derived = json.loads(out)
    want = {"kinds": [kind["name"] for kind in table],
            "lists": [kind["name"] for kind in table
                      if kind["of"] == "list" and kind["screen"] is not None],
            "counts": [kind["counts"] for kind in table],
            "other": True}
    if derived != want:
        failures.append("ledger_data.js: derived lists %s, want %s" % (derived, want))


def check_module(table, source, failures):
    path = os.path.join(source, "python", "lottery_verifier", "__init__.py")
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    audit = next(node for node in tree.body
                 if isinstance(node, ast.ClassDef) and node.name == "Audit")
    doc = ast.get_docstring(audit, clean=False)
    want = render_docs(table)
    if want not in doc:
        at = doc.find(DOCS_HEAD)
        got = doc[at:at + len(want)] if at >= 0 else "(no %r)" % DOCS_HEAD
        failures.append("__init__.py: the Audit docstring's kinds\n%s\nwant\n%s" % (got, want))


# What a value of each type may be, as json reads it back.
def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def is_number(value):
    return value is None or is_int(value) or isinstance(value, float)


TYPES = {
    "text": lambda v: isinstance(v, str),
    "integer": is_int,
    "unsigned": lambda v: is_int(v) and v >= 0,
    "number or null": is_number,
    "integer or null": lambda v: v is None or is_int(v),
    "text, number or null": lambda v: isinstance(v, str) or is_number(v),
}


def conforms(finding, row):
    """Whether the parsed finding has the row's members, or its
    alternative's, in order and of their types."""
    keys = list(finding)
    if keys[:3] != ["file", "line", "finding"]:
        return False
    if not isinstance(finding["file"], str) or not is_int(finding["line"]):
        return False
    for form in (row["members"], row["alternative"]):
        if form and keys[3:] == [name for name, _ in form] and all(
                TYPES[kind](finding[name]) for name, kind in form):
            return True
    return False


def broken_records(seed):
    """A fair ledger's lines, with records added after them that give each
    kind of finding of a record."""
    lines = sl.fair(seed, 3000).text().splitlines()
    records = [json.loads(line) for line in lines]
    unlimited = next(r for r in records if r["mode"] == "unlimited" and "seed_hash" in r)
    ichiban = next(r for r in records if r["mode"] == "ichiban")

    def dump(record, **changes):
        return json.dumps(dict(record, **changes), separators=(",", ":"))

    ids = [int(item.split(":")[0]) for item in unlimited["weights"].split(",")]
    other = next(i for i in ids if i != unlimited["reward_id"])
    # The issue's pool list with a reward named otherwise.
    first, *more = ichiban["rewards"].split(",")
    reward, _, count = first.split(":")
    renamed = ",".join(["%s:Other:%s" % (reward, count)] + more)
    lines += [
        "{not json",                                             # invalid
        dump(unlimited, issue_id=unlimited["issue_id"] + 77, reward_id=other),  # mismatch
        dump(unlimited, issue_id=unlimited["issue_id"] + 78, seed_hash="00" * 32),  # commitment
        dump(ichiban, user_id=ichiban["user_id"] + 1),           # duplicate-slot
        dump(ichiban, rewards=renamed),                          # conflicting-issue
        dump(unlimited),                                         # repeated-draw
    ]
    return "\n".join(lines) + "\n"


def odds_deviation(seed):
    """A ledger whose WIDE list favours its most common entry in a third of
    its draws (a chi-square finding) and whose RARE list gives its top in
    12 of 400 draws (the exact test of rare entries)."""
    ledger = sl.plan_fair(seed, 8000, fixed={sl.WIDE: 3000, sl.RARE: 400})
    wide = rare = 0
    for r in ledger.records:
        if r.listing is sl.WIDE:
            wide += 1
            if wide % 3 == 0:
                r.policy = sl.entry(4)
        elif r.listing is sl.RARE:
            rare += 1
            if rare % 33 == 0:
                r.policy = sl.entry(0)
    return ledger.draw().text()


def check_findings(table, binary, failures):
    rows = {kind["name"]: kind for kind in table}
    ledgers = [
        ("records", broken_records(1), ["--all"]),
        ("odds-deviation", odds_deviation(1), []),
        ("lucky-user", sl.lucky_user(1).text(), []),
        ("slot-position", sl.slot_position(1).text(), []),
        ("odds-drift", sl.odds_drift(1).text(), []),
        ("pity-pattern", sl.pity_pattern(1).text(), []),
        ("withheld-top", sl.withheld_top(1).text(), []),
        ("top-absence", sl.top_absence(1).text(), []),
        ("stake-dependence", sl.stake_dependence(1, 100000, draws=50000, factor=0.3).text(), []),
    ]
    seen = {}
    with tempfile.TemporaryDirectory() as folder:
        disclosure = sl.disclosure(1)
        for name, content in disclosure.files.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(content)
        ledgers.append(("disclosure", disclosure.text(), ["--disclosed=cut.json"]))
        undisclosed = sl.undisclosed(1)
        with open(os.path.join(folder, "history.json"), "w", encoding="utf-8") as f:
            f.write(undisclosed.files["history.json"])
        ledgers.append(("undisclosed", undisclosed.text(), ["--disclosed=history.json"]))
        for name, text, options in ledgers:
            path = os.path.join(folder, name + ".jsonl")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            proc = subprocess.run([binary, "--quiet"] + options + [path], cwd=folder,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if proc.returncode != 1:
                failures.append("%s: status %d, %s" % (name, proc.returncode, proc.stderr))
            for line in proc.stdout.decode("utf-8").splitlines():
                finding = json.loads(line)
                kind = finding.get("finding")
                if kind not in rows or not conforms(finding, rows[kind]):
                    failures.append("%s: a finding not as the table has it: %s" % (name, line))
                    continue
                form = "alternative" if list(finding)[3:] != [
                    n for n, _ in rows[kind]["members"]] else "members"
                seen.setdefault(kind, set()).add(form)
    for kind in table:
        forms = {"members", "alternative"} if kind["alternative"] else {"members"}
        if seen.get(kind["name"], set()) != forms:
            failures.append("no finding of %s in the forms %s (seen %s)"
                            % (kind["name"], sorted(forms), sorted(seen.get(kind["name"], ()))))


def check_guide(table, source, failures):
    """The guide's table of findings (docs/audit.md) lists every kind in
    the table's order with each member of its forms, and the manual page
    names every kind."""
    with open(os.path.join(source, "docs", "audit.md"), encoding="utf-8") as f:
        text = f.read()
    head = "| finding | when | further members |\n"
    if head not in text:
        failures.append("docs/audit.md has no table of findings")
        return
    block = text.split(head, 1)[1].split("\n\n", 1)[0]
    rows = [line for line in block.splitlines()
            if re.match(r"\| `[a-z-]+` \|", line)]
    listed = [re.match(r"\| `([a-z-]+)` \|", row).group(1) for row in rows]
    names = [kind["name"] for kind in table]
    if listed != names:
        failures.append(f"docs/audit.md lists the kinds {listed}, the table {names}")
    for kind, row in zip(table, rows):
        written = set(re.findall(r"`([a-z_0-9]+)`", row.split("|")[3]))
        for name, _ in kind["members"] + (kind["alternative"] or []):
            if name not in written:
                failures.append(f"docs/audit.md: {kind['name']} does not name {name}")
    with open(os.path.join(source, "man", "lottery_audit.1"), encoding="utf-8") as f:
        manual = f.read().replace("\\-", "-")
    for name in names:
        if not re.search(r"^\.B " + re.escape(name) + r"\b", manual, re.M):
            failures.append(f"man/lottery_audit.1 has no .B {name}")


def main():
    if sys.argv[1:2] == ["--docs"]:
        print(render_docs(read_table(sys.argv[2])))
        return 0
    printer, binary, source = (os.path.abspath(arg) for arg in sys.argv[1:4])
    node = sys.argv[4] if len(sys.argv) > 4 else None
    table = read_table(printer)
    failures = []
    check_page(table, source, node, failures)
    check_module(table, source, failures)
    check_guide(table, source, failures)
    check_findings(table, binary, failures)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
