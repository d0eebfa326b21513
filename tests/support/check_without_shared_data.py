#!/usr/bin/env python3
"""Runs a test program against an empty shared folder with PELLAM_REQUIRE_SHARED=1.

Usage: check_without_shared_data.py <test program> [timeout seconds]
Passes when the program fails, no test skips naming the shared folder (a skip
for want of data that ignores the requirement), and every failed test names
the folder, that is what is missing.
"""
import os
import re
import subprocess
import sys
import tempfile

RESULT = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+)")


def main(program, timeout):
    with tempfile.TemporaryDirectory(prefix="pellam-no-shared-") as empty:
        env = dict(os.environ, PELLAM_SHARED_DIR=empty, PELLAM_REQUIRE_SHARED="1", GTEST_COLOR="no")
        with tempfile.TemporaryDirectory() as work:
            run = subprocess.run([program], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 timeout=timeout)
        output = run.stdout.decode("utf-8", "replace")
        problems = []
        failed = 0
        block = []
        for line in output.splitlines():
            if line.startswith("[==========]") and " ran." in line:
                break  # the summary repeats the names
            if line.startswith("[ RUN      ] "):
                block = []
                continue
            match = RESULT.match(line)
            if match is None:
                block.append(line)
                continue
            status, name = match.groups()
            if status == "SKIPPED" and any(empty in text for text in block):
                problems.append(f"{name} skips for want of shared data: " + " / ".join(block).strip())
            elif status == "FAILED" and block:
                failed += 1
                if not any(empty in text for text in block):
                    problems.append(f"{name} fails without naming what is missing: " + " / ".join(block)[:400])
            block = []
        if run.returncode == 0:
            problems.append(f"exits 0 without its shared data (PELLAM_REQUIRE_SHARED=1, {empty} empty)")
        if problems:
            print(f"{program}:")
            for problem in problems:
                print(f"  {problem}")
            return 1
        print(f"{program}: exits {run.returncode}, {failed} tests failing for want of {empty}")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 600))
