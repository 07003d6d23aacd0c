"""The page's, the module's and the manual's screens against the screens table.

usage: screen_lists_test.py SCREEN_ROWS LOTTERY_AUDIT SOURCE_DIR

SCREEN_ROWS prints the table a row a line ("NAME SUBJECT"); the built
lottery_audit's -screens help names the default set. The Ledger tab's
checkboxes (web/src/index.html), its list kinds (web/src/ledger_data.js)
the module's documentation (python/lottery_verifier/__init__.py) and the
manual page (man/lottery_audit.1: the -screens list and the SCREENS
section) must agree with them: a screen added to the table and missing from the page
would run unasked, and one dropped from the table would be refused.
"""

import html.parser
import pathlib
import re
import subprocess
import sys
import unittest

ROWS, AUDIT, SOURCE = sys.argv[1:4]
del sys.argv[1:4]
WEB = pathlib.Path(SOURCE) / "web" / "src"
MODULE = pathlib.Path(SOURCE) / "python" / "lottery_verifier" / "__init__.py"
MAN = pathlib.Path(SOURCE) / "man" / "lottery_audit.1"


def table():
    out = subprocess.run([ROWS], check=True, capture_output=True, text=True).stdout
    return [tuple(line.split(" ")) for line in out.splitlines()]


class Boxes(html.parser.HTMLParser):
    """The checkboxes inside the element of id ledger-screens."""

    def __init__(self):
        super().__init__()
        self.depth = 0
        self.boxes = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if self.depth:
            if tag == "input":
                self.boxes.append((attrs.get("type"), attrs.get("value"),
                                   "checked" in attrs))
            elif tag not in ("input", "br", "img"):
                self.depth += 1
        elif attrs.get("id") == "ledger-screens":
            self.depth = 1

    def handle_endtag(self, tag):
        if self.depth and tag not in ("input", "br", "img"):
            self.depth -= 1


class ScreenLists(unittest.TestCase):
    def setUp(self):
        self.rows = table()
        self.names = [name for name, _ in self.rows]
        self.assertTrue(self.names)

    def test_help_names_every_row(self):
        proc = subprocess.run([AUDIT, "-h"], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        match = re.search(r"Statistical screens to run, separated by commas "
                          r"\(default all: ([^)]*)\)", proc.stderr)
        self.assertIsNotNone(match, proc.stderr)
        self.assertEqual(match.group(1).split(", "), self.names)

    def test_page_checkboxes_are_the_rows(self):
        parser = Boxes()
        parser.feed((WEB / "index.html").read_text(encoding="utf-8"))
        # Every row, in the table's order, checked as the default set is.
        self.assertEqual(parser.boxes,
                         [("checkbox", name, True) for name in self.names])

    # The page's kinds and list kinds follow its mirror of the finding kinds'
    # table, which tests/audit/findings/finding_kinds_test.py holds to the
    # built table; and that table's screen column to this one.

    def test_module_names_no_screen_of_its_own(self):
        # The module passes screens= through to --screens: it keeps no list
        # of names that could fall behind the table.
        text = MODULE.read_text(encoding="utf-8")
        for name in self.names:
            self.assertNotIn(f'"{name}"', text)
            self.assertNotIn(f"'{name}'", text)

    def test_manual_names_every_row(self):
        lines = MAN.read_text(encoding="utf-8").splitlines()
        def bold(line):  # ".B name" or ".BR name ," -> name
            match = re.match(r"\.BR? (\S+)", line)
            return match and match.group(1).replace("\\-", "-")
        start = lines.index(".BI \\-\\-screens= list")
        end = lines.index(".TP", start)
        # The names before "(default: ...; see SCREENS)".
        listed = [bold(line) for line in lines[start + 1:end]
                  if bold(line) and re.fullmatch(r"[a-z]+(-[a-z]+)*", bold(line))]
        self.assertEqual(listed, self.names)
        section = lines[lines.index(".SH SCREENS"):]
        section = section[:next(k for k, line in enumerate(section[1:], 1)
                                if line.startswith(".SH "))]
        described = [bold(section[k + 1]) for k, line in enumerate(section)
                     if line == ".TP"]
        self.assertEqual(sorted(described), sorted(self.names))


if __name__ == "__main__":
    unittest.main()
