#!/usr/bin/env python3
"""tools/test's counting runs (run_ctest, run_whole, summarise) over a CTest project of two
tests made here: "Pair.Probe" fails whenever "Pair.Holder" runs beside it and passes alone.
Run two at a time, the run must fail, count the probe as failed and name it, both as a ctest
case and as a whole binary, and say that it passed when run again alone.

The two meet on a FIFO: the holder writes one line into it, the probe reads one; each gives up
after a bound when the other is not there (alone), so neither waits on a clock when both run.

usage: check_test_runs.py TOOLS_TEST_RUNS_SH
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HOLDER = """#!/bin/sh
# writes into the meeting point when the probe is there; alone it gives up and passes
timeout 3 sh -c 'echo here > "$0"' "%(fifo)s"
exit 0
"""
PROBE = """#!/bin/sh
# fails when the holder wrote into the meeting point: it ran beside us
if [ -n "$(timeout 3 cat "%(fifo)s")" ]; then echo "[  FAILED  ] Pair.Probe"; exit 1; fi
exit 0
"""
PROJECT = """cmake_minimum_required(VERSION 3.16)
project(pair NONE)
enable_testing()
add_test(NAME Pair.Holder COMMAND %(holder)s --gtest_filter=Pair.Holder)
add_test(NAME Pair.Probe COMMAND %(probe)s --gtest_filter=Pair.Probe)
"""

errors = []


def check(ok, text, output):
    if not ok:
        errors.append(text)
        print("FAILED: %s\n--- output ---\n%s" % (text, output[-3000:]))


def main():
    runs = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="qx-test-runs-")
    fifo = os.path.join(work, "meet")
    os.mkfifo(fifo)
    scripts = {}
    for name, text in (("holder", HOLDER), ("probe", PROBE)):
        path = os.path.join(work, name + ".sh")
        with open(path, "w") as f:
            f.write(text % {"fifo": fifo})
        os.chmod(path, 0o755)
        scripts[name] = path
    source = os.path.join(work, "src")
    build = os.path.join(work, "build")
    os.mkdir(source)
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write(PROJECT % scripts)
    subprocess.run(["cmake", "-S", source, "-B", build], check=True, capture_output=True)

    for stage in ("run_ctest", "run_whole"):
        # the build folder given relative to the caller's, as a shell user may
        script = 'jobs=2; source "%s"; %s build; summarise' % (runs, stage)
        r = subprocess.run(["bash", "-c", "set -euo pipefail; " + script], capture_output=True,
                           text=True, timeout=60, cwd=work)
        out = r.stdout + r.stderr
        print("%s: exit %d; %s" % (stage, r.returncode, out.strip().splitlines()[-1]))
        check(r.returncode != 0, stage + ": a case that failed beside another left the run passing", out)
        # two cases, or two binaries: the holder passes, the probe fails
        counted = "1 passed, 1 failed"
        check("tools/test: %s" % counted in out, stage + ": the counts are not " + counted, out)
        named = [l for l in out.splitlines() if l.startswith("tools/test: failed: ")]
        check(len(named) == 1 and "Probe" in named[0], stage + ": the summary does not name the probe alone", out)
        check(bool(named) and "failed under load and passed alone" in named[0],
              stage + ": the summary does not say the probe passed alone", out)

    if not errors:
        shutil.rmtree(work, ignore_errors=True)
    print("%d errors" % len(errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
