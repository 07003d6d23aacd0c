#!/usr/bin/env python3
"""Holds the manual pages and the guide to the tools' option tables.

The options come from the built tools themselves: lottery_verifier's usage
text names its commands and `COMMAND -h` lists each command's options;
`lottery_audit -h` lists the audit's. Both listings are made from the option
tables, so an option added there and not documented fails here. Each option
must appear as --NAME:
  lottery_verifier  in its command's SYNOPSIS entry and in OPTIONS of
                    man/lottery_verifier.1, and in the command's section of
                    docs/verifier.md ("### COMMAND"); each command in
                    COMMANDS;
  lottery_audit     in SYNOPSIS and OPTIONS of man/lottery_audit.1, and in
                    "## Options" of docs/audit.md.

Usage: options_test.py LOTTERY_VERIFIER LOTTERY_AUDIT REPOSITORY_ROOT
"""
import os
import re
import subprocess
import sys


def listing(args):
    """The option names that `args` lists on standard error (as -NAME)."""
    proc = subprocess.run(args, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)
    names = re.findall(r"^  -([\w-]+)(?: \w+)?$", proc.stderr, re.M)
    if proc.returncode != 0 or not names:
        raise RuntimeError(f"{args}: status {proc.returncode}, no listing:\n"
                           f"{proc.stderr}")
    return names


def commands(verifier):
    """The command names of lottery_verifier's usage text."""
    proc = subprocess.run([verifier], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)
    usage = proc.stdout.split("Usage:\n", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"^  ([\w-]+) +-", usage, re.M)


def roff_text(path):
    """A manual page's source with dashes unescaped and font changes out."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("\\-", "-").replace("\\c", "").replace("\\&", "")
    return re.sub(r"\\f[BIRP]", "", text)


def man_section(text, name):
    """The text of section NAME (.SH NAME) up to the next one."""
    match = re.search(r'^\.SH "?' + re.escape(name) + r'"?\n(.*?)(?=^\.SH |\Z)',
                      text, re.M | re.S)
    return match.group(1) if match else ""


def synopsis_entry(text, command):
    """The SYNOPSIS entry (.SY ... .YS) whose first word is `command`."""
    for entry in re.findall(r"^\.SY .*?^\.YS", man_section(text, "SYNOPSIS"),
                            re.M | re.S):
        lines = entry.splitlines()
        if len(lines) > 1 and lines[1].split()[-1:] == [command]:
            return entry
    return ""


def markdown_section(text, heading):
    """A Markdown page's text under `heading` (a whole heading line) up to the
    next heading of the same or a higher level."""
    level = heading.split(" ", 1)[0]
    match = re.search(r"^" + re.escape(heading) + r"\n(.*?)(?=^#{1," +
                      str(len(level)) + r"} |\Z)", text, re.M | re.S)
    return match.group(1) if match else ""


def has_option(text, name):
    return re.search(r"(?<![\w-])--" + re.escape(name) + r"(?![\w-])",
                     text) is not None


def main():
    verifier, audit, root = sys.argv[1:4]
    with open(os.path.join(root, "docs", "verifier.md"),
              encoding="utf-8") as f:
        verifier_guide = f.read()
    with open(os.path.join(root, "docs", "audit.md"), encoding="utf-8") as f:
        audit_guide = f.read()
    verifier_page = roff_text(os.path.join(root, "man", "lottery_verifier.1"))
    audit_page = roff_text(os.path.join(root, "man", "lottery_audit.1"))
    names = commands(verifier)
    # (where, its text, the options it must name)
    checks = []
    failures = [] if names else ["lottery_verifier's usage names no command"]
    for command in names:
        if not re.search(r"^\.B " + re.escape(command) + r"$",
                         man_section(verifier_page, "COMMANDS"), re.M):
            failures.append(f"lottery_verifier.1 COMMANDS: no {command}")
        options = listing([verifier, command, "-h"])
        checks += [
            (f"lottery_verifier.1 SYNOPSIS of {command}",
             synopsis_entry(verifier_page, command), options),
            ("lottery_verifier.1 OPTIONS",
             man_section(verifier_page, "OPTIONS"), options),
            (f"docs/verifier.md ### {command}",
             markdown_section(verifier_guide, "### " + command), options),
        ]
    options = listing([audit, "-h"])
    checks += [
        ("lottery_audit.1 SYNOPSIS", man_section(audit_page, "SYNOPSIS"),
         options),
        ("lottery_audit.1 OPTIONS", man_section(audit_page, "OPTIONS"),
         options),
        ("docs/audit.md ## Options",
         markdown_section(audit_guide, "## Options"), options),
    ]
    for where, text, wanted in checks:
        missing = [name for name in wanted if not has_option(text, name)]
        if missing:
            failures.append(f"{where}: not documented: " +
                            ", ".join("--" + name for name in missing))
    for failure in failures:
        print(failure)
    print(f"{len(checks) + len(names) - len(failures)} passed, "
          f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
