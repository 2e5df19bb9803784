#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Throughput and peak memory of the mbox splitter on a large mbox.

Writes the 2,000 messages of gen_corpus.py's many-small corpus into one
mbox (a From line before each, an empty line after), repeats that mbox up
to SIZE (default 2 GiB) in a temporary folder, runs build/bin/mbox_split on
it under /usr/bin/time -v (twice: the second run reads from the page cache
for certain) and prints the splitter's figures with the peak RSS. Everything
written is deleted at the end.

Usage: mbox_split_throughput.py [--build BUILD_DIR] [--size BYTES] [--tmp DIR]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def build_one_copy(folder):
    """The many-small messages as one mbox text (bytes), and its message count."""
    subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py"), folder, "many-small"], check=True,
                   stdout=subprocess.DEVNULL)
    corpus = os.path.join(folder, "many-small")
    names = sorted(n for n in os.listdir(corpus) if n.endswith(".eml"))
    parts = []
    for name in names:
        with open(os.path.join(corpus, name), "rb") as f:
            message = f.read()
        if not message.endswith(b"\n"):
            message += b"\r\n"
        parts.append(b"From bench@example.org Mon Jan  1 10:00:00 2024\r\n" + message + b"\r\n")
    shutil.rmtree(corpus)
    return b"".join(parts), len(names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--size", type=int, default=2 << 30)
    parser.add_argument("--tmp", default=tempfile.gettempdir())
    args = parser.parse_args()
    tool = os.path.join(args.build, "bin", "mbox_split")
    if not os.access(tool, os.X_OK):
        sys.exit(f"{tool} is missing: build the target mbox_split (PW_BUILD_BENCH=ON)")

    folder = tempfile.mkdtemp(prefix="pw-mbox-bench-", dir=args.tmp)
    try:
        copy, count = build_one_copy(folder)
        path = os.path.join(folder, "big.mbox")
        copies = 0
        with open(path, "wb") as out:
            while copies * len(copy) < args.size:
                out.write(copy)
                copies += 1
        size = os.path.getsize(path)
        print(f"mbox: {size} bytes, {copies} copies of {count} messages ({len(copy)} bytes each)")
        # The floor: reading the file and nothing else.
        start = time.monotonic()
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
        seconds = time.monotonic() - start
        print(f"cat: seconds {seconds:.3f}, MB/s {size / 1e6 / seconds:.0f}")
        for run in (1, 2):
            result = subprocess.run(["/usr/bin/time", "-v", tool, path], capture_output=True, text=True, check=True)
            rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1)
            user = re.search(r"User time \(seconds\): ([\d.]+)", result.stderr).group(1)
            system = re.search(r"System time \(seconds\): ([\d.]+)", result.stderr).group(1)
            print(f"run {run}: {result.stdout.strip().replace(chr(10), '; ')}; user {user} s, system {system} s; "
                  f"peak RSS {rss} KiB")
            found = int(re.search(r"messages (\d+)", result.stdout).group(1))
            if found != copies * count:
                sys.exit(f"expected {copies * count} messages, the splitter found {found}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
