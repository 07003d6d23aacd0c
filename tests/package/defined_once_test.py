#!/usr/bin/env python3
"""Holds the sources to their rule that each message, constant, helper and
build setting is written in one place: a second copy of one (pasted into
another front end, a test or a build file) would drift from the first
without any output test noticing until the two disagree.

Each row names what is counted, where, and how often it may appear. A row
that fails says which files hold the copies.

Usage: defined_once_test.py REPOSITORY_ROOT
"""
import glob
import os
import re
import sys

# (what, files (globs under the root), pattern, times it appears, or the one
# file that holds every appearance)
RULES = [
    ("the words of a JSON parse failure", ["tools/**/*.cc", "tools/**/*.h", "web/*.cc"],
     r'^(?!\s*//).*"Error parsing JSON: ', 1),
    ("a failed file operation's words, built by hand",
     ["tools/**/*.cc", "web/*.cc"], r'\+ " " \+ std::string\(name\) \+ ": "', 0),
    ("the version in the verifier's usage, written by hand",
     ["tools/**/*.cc", "tools/**/*.h"], r'\(v\d+\.\d+\)', 0),
    ("the hash of a digest", ["tools/**/*.h", "tools/**/*.cc"],
     r'struct DigestHash\b', 1),
    ("the length of a draw's name", ["tools/**/*.h", "tools/**/*.cc"],
     r'std::array<std::uint8_t, 12>|kDrawNameBytes = 12\b', 0),
    ("the type Digest", ["tools/**/*.h"], r'using Digest = ',
     "tools/lottery_verifier/audit/check/digest.h"),
    ("the largest receipt read", ["tools/**/*.h", "tools/**/*.cc", "web/src/*.js",
                                  "web/*.cc"], r'64 \* 1024 \* 1024', 1),
    ("the page's shell quoting", ["web/src/*.js"], r'function shellQuote\b', 1),
    ("the tests' in-process run of a front end", ["tests/**/*.cc", "tests/**/*.h"],
     r'struct Outcome\b', 1),
    ("the build's options", ["CMakeLists.txt", "**/CMakeLists.txt", "cmake/*.cmake",
                             "web/*.cmake"],
     # (a computed default stored into its declared entry aside)
     r'^\s*option\(|CACHE (?:STRING|PATH|FILEPATH|BOOL)\b(?![^)]*FORCE)',
     "cmake/options.cmake"),
    ("the list of fuzz targets", ["fuzz/CMakeLists.txt", "scripts/*", ".ci/*"],
     r'\bfuzz_disclosure\b', 1),
    ("an early return in the root build file, which lists the folders twice",
     ["CMakeLists.txt"], r'^\s*return\(\)', 0),
    ("the package targets of libcrypto and zlib outside the choice of them",
     ["**/CMakeLists.txt", "CMakeLists.txt", "web/*.cmake"],
     r'OpenSSL::Crypto|ZLIB::ZLIB|Boost::headers', 0),
]

SKIPPED = ("third_party/", "node_modules/", "build")


def files(root, globs):
    found = set()
    for pattern in globs:
        for path in glob.glob(os.path.join(root, pattern), recursive=True):
            rel = os.path.relpath(path, root)
            if os.path.isfile(path) and not rel.startswith(SKIPPED) and \
                    "/node_modules/" not in rel:
                found.add(rel)
    return sorted(found)


def count(root, rel, pattern):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        return len(re.findall(pattern, f.read(), re.MULTILINE))


def main():
    root = sys.argv[1]
    faults = 0
    for what, globs, pattern, times in RULES:
        where = {rel: n for rel in files(root, globs)
                 if (n := count(root, rel, pattern))}
        if isinstance(times, str):
            ok = set(where) == {times}
            wanted = "only in " + times
        else:
            ok = sum(where.values()) == times
            wanted = str(times)
        if not ok:
            faults += 1
            print(f"FAILED: {what}: {sum(where.values())} times (wanted {wanted}) "
                  f"in {', '.join(f'{rel} ({n})' for rel, n in where.items()) or 'no file'}")
    print(f"{len(RULES) - faults} passed, {faults} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
