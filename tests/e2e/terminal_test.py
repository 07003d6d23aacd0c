#!/usr/bin/env python3
"""Runs the built binary under a pseudo-terminal and checks what it shows.

On a terminal, every value that came from the input must show controls,
bidirectional formatting characters and broken UTF-8 as visible escapes, so
that a hostile receipt cannot draw lines of its own; through a pipe the
bytes stay as they are (the end-to-end cases check that).

Usage: terminal_test.py BINARY REPOSITORY_ROOT
"""
import os
import pty
import sys

SEED = "ddeeff00112233445566778899aabbccddeeff00112233445566778899aabbcc"
HEAVY = "=" * 40
LIGHT = "-" * 40

# Each case: the arguments, then the exact lines the terminal shows
# (standard output and standard error share it) and the exit status.
CASES = [
    (["verify-file", "--path", "tests/testdata/terminal/spoof_seed.json"], [
        HEAVY,
        "       ICHIBAN LOTTERY VERIFICATION     ",
        HEAVY,
        "Server Seed : x\\n" + LIGHT + "\\nVERIFIED RESULT: Reward ID = 101\\n"
        + HEAVY + "\\x1b[8m",
        "Issue ID    : 2005",
        "Values      : 1 unique items expanded",
        LIGHT,
        "Verification FAILED: invalid seed: hex decoding: invalid byte: "
        "U+0078 'x'",
    ], 0),
    (["verify-file", "--path", "tests/testdata/terminal/hostile_name.json"], [
        HEAVY,
        "       ICHIBAN LOTTERY VERIFICATION     ",
        HEAVY,
        "Server Seed : " + SEED,
        "Issue ID    : 2005",
        "Values      : 1 unique items expanded",
        LIGHT,
        "Total Slots: 2",
        "User Selected Slot: 1",
        "Result Reward: [101] Gold\\r\\x1b[2K\\u202eX\\u0085",
        "",
        LIGHT,
        "VERIFIED RESULT: Reward ID = 101",
        HEAVY,
    ], 0),
    (["inspect-ichiban", "--seed", SEED, "--issue", "7",
      "--rewards", "5:a\tb\x7f:1"], [
        HEAVY,
        "     ICHIBAN GLOBAL INSPECTION          ",
        HEAVY,
        "Server Seed : " + SEED,
        "Issue ID    : 7",
        LIGHT,
        "SLOT (NO.) | REWARD ID  | NAME",
        LIGHT,
        "1          | 5          | a\\tb\\x7f",
        HEAVY,
    ], 0),
    (["verify-unlimited", "--seed", "\u200fz", "--issue", "1", "--user", "1",
      "--salt", "\x1b]0;x\x07", "--weights", "1:1"], [
        HEAVY,
        "      UNLIMITED LOTTERY VERIFICATION    ",
        HEAVY,
        "Server Seed : \\u200fz",
        "Issue ID    : 1",
        "User ID     : 1",
        "Salt        : \\x1b]0;x\\x07",
        LIGHT,
        "Verification FAILED: invalid seed: hex decoding: invalid byte: "
        "U+00E2 '\u00e2'",
    ], 0),
    # "\udcff" is the byte 0xFF (not UTF-8) in an argument; U+009B is a C1
    # control.
    (["verify-file", "--path", "no\nsuch\udcff\u009b"], [
        "Error reading file: open no\\nsuch\\xff\\u009b: no such file or "
        "directory",
    ], 0),
    (["verify-ichiban", "--x\x1b[2J"], [
        "flag provided but not defined: -x\\x1b[2J",
        "Usage of verify-ichiban:",
        "  -issue int",
        "    \tIssue ID",
        "  -rewards string",
        "    \tRewards (Format: ID:Count,ID:Count...)",
        "  -seed string",
        "    \tServer Seed (Hex)",
        "  -slot int",
        "    \tSelected Slot (1-based)",
    ], 2),
]


def run_on_terminal(binary, args, root):
    """Returns what the program wrote to its terminal, and its exit status."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(root)
        os.execv(binary, [binary] + args)
    shown = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the program closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return shown, os.waitstatus_to_exitcode(status)


def main():
    binary, root = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = 0
    for args, lines, want_status in CASES:
        shown, status = run_on_terminal(binary, args, root)
        # The terminal turns each line feed into a carriage return and one.
        want = "".join(line + "\n" for line in lines).encode("utf-8")
        got = shown.replace(b"\r\n", b"\n")
        if got != want or status != want_status:
            failures += 1
            print(f"case {args!r}:\n--- want (status {want_status})\n"
                  f"{want!r}\n--- got (status {status})\n{got!r}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
