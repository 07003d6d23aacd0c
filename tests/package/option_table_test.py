#!/usr/bin/env python3
"""Holds the module, the page and the manual page to the audit's option rows.

The rows come from the built table (option_table_dump, one JSON object a
row: command, name, kind, default, names, help), never from a copy here.
Checked against them:
  python/lottery_verifier/__init__.py  audit() takes each option of
      lottery_audit as a keyword argument (dashes as underscores), False for
      a flag and None for the rest, names it as --NAME in its docstring and
      passes it on as --NAME; and takes no other;
  python/lottery_verifier/cluster.py   its help names each of the
      cluster's own options with its default;
  web/src/index.html  the Ledger tab has a field per option, named as the
      option: a text field's placeholder is the default, a choice's list
      holds the other choices after the default, a flag's box is unchecked,
      the screens' boxes are the screens in order, all checked; and no field
      names an option that does not exist;
  web/src/ledger_data.js  alphaOf's default is --alpha's;
  man/lottery_audit.1  each option's entry under OPTIONS gives its default
      (and a list of names, every name).
What a face leaves out, and why, is listed below; a new option must be
taken by each face or added there.

Usage: option_table_test.py OPTION_TABLE_DUMP REPOSITORY_ROOT
"""
import ast
import html.parser
import json
import os
import re
import subprocess
import sys

# Options a face does not take, and why.
MODULE_LEAVES_OUT = {
    "quiet": "Audit.summary is the summary; without it there is none to read",
}
PAGE_LEAVES_OUT = {
    "quiet": "the page shows the summary",
    "memory": "the page's memory is bounded by its module, not per table",
    "charts": "the page always writes the charts file, for its charts",
}


def rows(dump):
    proc = subprocess.run([dump], capture_output=True, text=True, timeout=60,
                          check=True)
    return [json.loads(line) for line in proc.stdout.splitlines()]


def check_module(path, audit_rows):
    failures = []
    with open(path, encoding="utf-8") as f:
        source = f.read()
    tree = ast.parse(source)
    audit = next((node for node in tree.body
                  if isinstance(node, ast.FunctionDef) and node.name == "audit"),
                 None)
    if audit is None:
        return [f"{path}: no audit()"]
    args = audit.args
    defaults = {arg.arg: default for arg, default in
                zip(args.kwonlyargs, args.kw_defaults)}
    body = ast.get_source_segment(source, audit)
    doc = ast.get_docstring(audit) or ""
    wanted = {row["name"].replace("-", "_"): row for row in audit_rows
              if row["name"] not in MODULE_LEAVES_OUT}
    for keyword, row in wanted.items():
        where = f"{path}: audit({keyword}=)"
        if keyword not in defaults:
            failures.append(f"{where}: no such keyword argument for "
                            f"--{row['name']}")
            continue
        want = False if row["kind"] == "flag" else None
        default = defaults[keyword]
        if not (isinstance(default, ast.Constant) and default.value is want
                and type(default.value) is type(want)):
            failures.append(f"{where}: default is not {want!r}")
        if not re.search(r"--" + re.escape(row["name"]) + r"(?![\w-])", doc):
            failures.append(f"{where}: the docstring does not name "
                            f"--{row['name']}")
        code = body.replace(doc, "")
        if not re.search(r"--" + re.escape(row["name"]) + r"[=\"']", code):
            failures.append(f"{where}: not passed on as --{row['name']}")
    for keyword in defaults:
        if keyword not in wanted:
            failures.append(f"{path}: audit({keyword}=) is no option of "
                            "lottery_audit")
    return failures


def check_cluster_help(path, cluster_rows):
    with open(path, encoding="utf-8") as f:
        doc = ast.get_docstring(ast.parse(f.read())) or ""
    text = " ".join(doc.split())
    failures = []
    for row in cluster_rows:
        if f"-{row['name']}=" not in text:
            failures.append(f"{path}: the help does not name -{row['name']}")
        if row["default"] and f"default {row['default']}" not in text:
            failures.append(f"{path}: the help does not give -{row['name']}'s "
                            f"default {row['default']}")
    return failures


class LedgerForm(html.parser.HTMLParser):
    """The fields of the Ledger tab's options (form#form-ledger .options),
    its screens' boxes (#ledger-screens) and the ids of its inputs."""

    def __init__(self):
        super().__init__()
        self.fields = {}  # name -> attributes, and "choices" for a select
        self.screens = []  # (value, checked)
        self.ids = {}
        self._stack = []  # (tag, attributes) of open elements
        self._select = None
        self._option = None

    def _within(self, key, value):
        return any(attrs.get(key) == value for _, attrs in self._stack)

    def _within_class(self, name):
        return any(name in (attrs.get("class") or "").split()
                   for _, attrs in self._stack)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        in_form = self._within("id", "form-ledger")
        if in_form and "id" in attrs:
            self.ids[attrs["id"]] = attrs
        if in_form and self._within_class("options") and "name" in attrs:
            if tag in ("input", "select"):
                self.fields[attrs["name"]] = dict(attrs, tag=tag, choices=[])
                if tag == "select":
                    self._select = self.fields[attrs["name"]]
        if in_form and self._within("id", "ledger-screens") and tag == "input":
            self.screens.append((attrs.get("value"), "checked" in attrs))
        if tag == "option" and self._select is not None:
            self._option = [attrs.get("value"), ""]
            self._select["choices"].append(self._option)
        if tag not in ("input", "option", "br", "meta", "link", "img"):
            self._stack.append((tag, attrs))

    def handle_data(self, data):
        if self._option is not None:
            self._option[1] += data

    def handle_endtag(self, tag):
        if tag == "option":
            self._option = None
            return
        if tag == "select":
            self._select = None
        for k in range(len(self._stack) - 1, -1, -1):
            if self._stack[k][0] == tag:
                del self._stack[k:]
                break


def check_page(path, audit_rows):
    page = LedgerForm()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    failures = []
    known = {row["name"] for row in audit_rows}
    for name in page.fields:
        if name not in known:
            failures.append(f"{path}: field {name} is no option of "
                            "lottery_audit")
    for row in audit_rows:
        name, kind, default = row["name"], row["kind"], row["default"]
        if name in PAGE_LEAVES_OUT:
            continue
        where = f"{path}: --{name}"
        field = page.fields.get(name)
        if kind == "names":
            want = [(value, True) for value in row["names"]]
            if page.screens != want:
                failures.append(f"{where}: boxes {page.screens}, not every "
                                f"name checked in order {row['names']}")
        elif kind == "file":
            # A file the user gives (#ledger-NAME), or a box to ask for one
            # that the page names.
            given = page.ids.get(f"ledger-{name}")
            if not ((given is not None and given.get("type") == "file") or
                    (field is not None and field.get("type") == "checkbox")):
                failures.append(f"{where}: no box named {name} and no file "
                                f"input #ledger-{name}")
        elif field is None:
            failures.append(f"{where}: no field named {name}")
        elif kind == "flag":
            if field.get("type") != "checkbox" or "checked" in field:
                failures.append(f"{where}: not an unchecked box")
        elif kind == "choice":
            values = [value for value, _ in field["choices"]]
            others = [n for n in row["names"] if n != default]
            if values != [""] + others or \
                    "(default)" not in field["choices"][0][1]:
                failures.append(f"{where}: choices {values}, not the default "
                                f"(\"\") and then {others}")
        elif field.get("placeholder") != default:
            failures.append(f"{where}: placeholder "
                            f"{field.get('placeholder')!r}, not the default "
                            f"{default!r}")
    return failures


def check_page_alpha(path, audit_rows):
    """The Ledger tab reads a run's alpha from its arguments, the audit's
    default when they give none: that default is the row's."""
    with open(path, encoding="utf-8") as f:
        match = re.search(r"function alphaOf\(args\) \{\s*let alpha = "
                          r"([^;]+);", f.read())
    want = next(row["default"] for row in audit_rows if row["name"] == "alpha")
    if match is None:
        return [f"{path}: no alphaOf with its default"]
    if float(match.group(1)) != float(want):
        return [f"{path}: alphaOf's default is {match.group(1)}, not {want}"]
    return []


def roff_text(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for escape in ("\\c", "\\&", "\\|"):
        text = text.replace(escape, "")
    text = text.replace("\\-", "-")
    return re.sub(r"\\f[BIRP]", "", text)


def man_entries(text):
    """The entries of the OPTIONS section, by option name: each entry's
    text with its macros taken out and its lines joined."""
    match = re.search(r"^\.SH OPTIONS\n(.*?)(?=^\.SH |\Z)", text, re.M | re.S)
    entries = {}
    for entry in (match.group(1) if match else "").split("\n.TP\n")[1:]:
        heading, _, body = entry.partition("\n")
        name = re.match(r"\.B[IR]?\s+--([\w-]+)", heading)
        if name:
            lines = [re.sub(r"^\.[A-Z]{1,2}\b ?", "", line)
                     for line in body.splitlines()]
            entries[name.group(1)] = " ".join(lines)
    return entries


def check_man(path, audit_rows):
    entries = man_entries(roff_text(path))
    failures = []
    for row in audit_rows:
        name, kind, default = row["name"], row["kind"], row["default"]
        entry = entries.get(name)
        where = f"{path}: OPTIONS --{name}"
        if entry is None:
            failures.append(f"{where}: no entry")
            continue
        if kind == "choice":
            if f"{default} (the default)" not in entry:
                failures.append(f"{where}: does not give {default} as the "
                                "default")
        elif kind == "names":
            missing = [n for n in row["names"]
                       if not re.search(r"(?<![\w-])" + re.escape(n) +
                                        r"(?![\w-])", entry)]
            if missing or "default: all" not in entry:
                failures.append(f"{where}: does not name {missing} or the "
                                "default, all")
        elif kind != "flag" and default:
            if not re.search(r"default:? " + re.escape(default) + r"(?![\w.])",
                             entry):
                failures.append(f"{where}: does not give the default "
                                f"{default}")
    return failures


def main():
    dump, root = sys.argv[1:3]
    table = rows(dump)
    audit_rows = [row for row in table if row["command"] == "lottery_audit"]
    cluster_rows = [row for row in table if row["command"] != "lottery_audit"]
    checks = [
        ("module", check_module(
            os.path.join(root, "python", "lottery_verifier", "__init__.py"),
            audit_rows)),
        ("cluster", check_cluster_help(
            os.path.join(root, "python", "lottery_verifier", "cluster.py"),
            cluster_rows)),
        ("page", check_page(os.path.join(root, "web", "src", "index.html"),
                            audit_rows) +
         check_page_alpha(os.path.join(root, "web", "src", "ledger_data.js"),
                          audit_rows)),
        ("manual", check_man(os.path.join(root, "man", "lottery_audit.1"),
                             audit_rows)),
    ]
    failed = 0
    for face, failures in checks:
        for failure in failures:
            print(failure)
        failed += bool(failures)
    if not audit_rows or not cluster_rows:
        print("the table has no rows")
        failed += 1
    print(f"{len(checks) - failed} faces agree with {len(table)} rows, "
          f"{failed} do not")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
