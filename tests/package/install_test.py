#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what lands there.

Usage: install_test.py CMAKE BUILD_DIR SOURCE_DIR VERSION WITH_AUDIT WEB_PAGE
                       [PYTHON_DIR]
Runs `CMAKE --install BUILD_DIR --prefix TMP` and checks that exactly these
files are installed, and nothing else (no empty folder either): the tools in bin (lottery_audit when
WITH_AUDIT is 1), their manual pages in share/man/man1, every file of
examples/ in share/doc/lottery-verifier/examples with the same bytes,
WEB_PAGE as share/lottery-verifier/web/index.html when that file exists,
and with PYTHON_DIR (the module is built; run this with its interpreter)
the package in PYTHON_DIR/lottery_verifier: every .py file of
python/lottery_verifier/ with the same bytes and the extension _core with
the interpreter's suffix. The manual pages must name VERSION, and the
tool's usage text its major and minor version; the installed package must
import from PYTHON_DIR and verify a receipt as the installed tool does.
"""
import gzip
import os
import subprocess
import sys
import sysconfig
import tempfile

DOC = "share/doc/lottery-verifier"


def files_under(root):
    """Returns the paths of every non-directory under root, relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def empty_folders_under(root):
    """Returns the folders under root that hold nothing, relative to it."""
    return {os.path.relpath(folder, root)
            for folder, folders, names in os.walk(root)
            if not folders and not names}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def python_problems(prefix, python_dir, source):
    """Imports the installed package and verifies an example receipt with
    it; returns what went wrong."""
    receipt = os.path.join(source, "examples", "ichiban.json")
    script = ("import sys, lottery_verifier as lv\n"
              "print(lv.__file__)\n"
              f"sys.stdout.write(lv.verify_file({receipt!r}).report)\n")
    env = dict(os.environ, PYTHONPATH=os.path.join(prefix, python_dir))
    proc = subprocess.run([sys.executable, "-c", script], env=env,
                          capture_output=True, cwd=prefix)
    if proc.returncode != 0:
        return [f"the installed package does not import: {proc.stderr!r}"]
    where, report = proc.stdout.split(b"\n", 1)
    problems = []
    if not where.startswith(os.path.join(prefix, python_dir).encode()):
        problems.append(f"lottery_verifier was imported from {where!r}")
    tool = subprocess.run([os.path.join(prefix, "bin/lottery_verifier"),
                           "verify-file", "--path", receipt],
                          capture_output=True, check=True).stdout
    if report != tool:
        problems.append("the installed package's report differs from the tool's")
    return problems


def main():
    cmake, build, source, version, with_audit, web_page = sys.argv[1:7]
    python_dir = sys.argv[7] if len(sys.argv) > 7 else None
    tools = ["lottery_verifier"] + (["lottery_audit"] if with_audit == "1" else [])
    examples = os.path.join(source, "examples")
    want = {f"bin/{tool}" for tool in tools}
    want |= {f"share/man/man1/{tool}.1.gz" for tool in tools}
    want |= {f"{DOC}/examples/{name}" for name in files_under(examples)}
    if os.path.exists(web_page):
        want.add("share/lottery-verifier/web/index.html")
    package = os.path.join(source, "python", "lottery_verifier")
    python_files = {}  # installed path -> source path
    if python_dir:
        for name in os.listdir(package):
            if name.endswith(".py"):
                python_files[f"{python_dir}/lottery_verifier/{name}"] = (
                    os.path.join(package, name))
        want |= set(python_files)
        want.add(f"{python_dir}/lottery_verifier/_core"
                 f"{sysconfig.get_config_var('EXT_SUFFIX')}")

    problems = []
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run([cmake, "--install", build, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        got = files_under(prefix)
        for path in sorted(got - want):
            problems.append(f"installed but not expected: {path}")
        for path in sorted(want - got):
            problems.append(f"expected but not installed: {path}")
        for path in sorted(empty_folders_under(prefix)):
            problems.append(f"empty folder installed: {path}")
        for tool in tools:
            if not os.access(os.path.join(prefix, "bin", tool), os.X_OK):
                problems.append(f"bin/{tool} is not executable")
            page = os.path.join(prefix, "share/man/man1", f"{tool}.1.gz")
            if os.path.exists(page):
                head = gzip.decompress(read(page)).split(b"\n.SH", 1)[0]
                if f'"lottery-verifier {version}"'.encode() not in head:
                    problems.append(f"{tool}.1 does not name version {version}")
        for name in files_under(examples):
            copy = os.path.join(prefix, DOC, "examples", name)
            if os.path.exists(copy) and read(copy) != read(os.path.join(examples, name)):
                problems.append(f"examples/{name} differs from the source")
        if os.path.exists(web_page):
            copy = os.path.join(prefix, "share/lottery-verifier/web/index.html")
            if os.path.exists(copy) and read(copy) != read(web_page):
                problems.append("the installed page differs from the built one")
        for path, origin in python_files.items():
            copy = os.path.join(prefix, path)
            if os.path.exists(copy) and read(copy) != read(origin):
                problems.append(f"{path} differs from the source")
        if python_dir:
            problems += python_problems(prefix, python_dir, source)
        usage = subprocess.run([os.path.join(prefix, "bin/lottery_verifier")],
                               capture_output=True, check=True).stdout
        short_version = ".".join(version.split(".")[:2])
        if f"(v{short_version})".encode() not in usage.split(b"\n", 1)[0]:
            problems.append(f"the usage text does not name v{short_version}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
