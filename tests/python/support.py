"""What the module's tests share: running a built tool, and a watchdog for
tests that would hang if the module held the GIL."""

import contextlib
import faulthandler
import subprocess


def run_tool(binary, args, cwd=None):
    """Runs a built tool with `args`; returns the finished process, its
    standard output and error as bytes."""
    return subprocess.run([binary, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=600)


@contextlib.contextmanager
def watchdog(seconds=120):
    """Ends the process with every thread's traceback if the block does not
    finish in `seconds`: a thread stuck in C++ with the GIL held would
    otherwise hang the test, since no Python code can run to notice."""
    faulthandler.dump_traceback_later(seconds, exit=True)
    try:
        yield
    finally:
        faulthandler.cancel_dump_traceback_later()
