#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a validator of the desktop's file formats on one of our files and
fails on any error or warning it prints. Ends with 77 (a skipped test) and
says so when the validator is not installed (scripts/install-deps installs
it).

Usage: validate.py TOOL [ARGUMENT...]
"""
import re
import shutil
import subprocess
import sys


def main():
    tool = sys.argv[1]
    if shutil.which(tool) is None:
        print(f"skipped: {tool} is not installed (scripts/install-deps installs it)")
        return 77
    done = subprocess.run([tool, *sys.argv[2:]], capture_output=True, text=True)
    output = done.stdout + done.stderr
    print(output, end="")
    if done.returncode != 0:
        print(f"{tool} ended with {done.returncode}")
        return 1
    if re.search(r"\b(error|warning):", output):
        print(f"{tool} reported a problem")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
