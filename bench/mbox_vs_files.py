#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The same 2,000 messages as one mbox and as 2,000 files, and the peak
memory of a 2 GiB mbox.

Takes gen_corpus.py's many-small corpus (written when missing), writes its
messages into one mbox with Python's mailbox module, and runs
`parcelwick-extract -q -o OUT` on the corpus folder and on the mbox, RUNS
times each, alternating, a `sync` and a fresh output folder before each run;
prints the wall times and their medians. With --big, the mbox repeated to
2 GiB is then extracted once under /usr/bin/time -v for its peak RSS; the
big mbox and every output folder are deleted at the end.

Usage: mbox_vs_files.py TOOL [--corpora DIR] [--work DIR] [--runs N] [--big]
"""
import argparse
import mailbox
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BIG_BYTES = 2 * 1024 ** 3


def write_mbox(corpus, path):
    """The corpus's messages, in name order, as one mbox at `path`."""
    if os.path.exists(path):
        os.remove(path)
    box = mailbox.mbox(path, create=True)
    box.lock()
    for name in sorted(n for n in os.listdir(corpus) if n.endswith(".eml")):
        with open(os.path.join(corpus, name), "rb") as f:
            box.add(f.read())
    box.flush()
    box.unlock()
    box.close()


def run(tool, source, out):
    """Wall seconds of one run into a fresh `out`, after a sync."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run(["sync"], check=True)
    start = time.monotonic()
    subprocess.run([tool, "-q", "-o", out, source], check=True)
    return time.monotonic() - start


def peak_rss(tool, source, out):
    """Wall seconds and peak RSS (KiB) of one run under /usr/bin/time -v."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run(["sync"], check=True)
    result = subprocess.run(["/usr/bin/time", "-v", tool, "-q", "-o", out, source], check=True,
                            stderr=subprocess.PIPE, text=True)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1))
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", result.stderr).group(1)
    return wall, rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--corpora", default="/tmp/parcelwick-bench/corpora")
    parser.add_argument("--work", default="/tmp/parcelwick-bench/mbox-vs-files")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--big", action="store_true")
    args = parser.parse_args()

    corpus = os.path.join(args.corpora, "many-small")
    if not os.path.isdir(corpus):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py"), args.corpora, "many-small"],
                       check=True, stdout=subprocess.DEVNULL)
    os.makedirs(args.work, exist_ok=True)
    mbox = os.path.join(args.work, "many-small.mbox")
    write_mbox(corpus, mbox)
    out = os.path.join(args.work, "out")
    print(f"load average {os.getloadavg()[0]:.1f}; mbox {os.path.getsize(mbox):,} bytes")

    times = {"files": [], "mbox": []}
    for _ in range(args.runs):
        times["files"].append(run(args.tool, corpus, out))
        times["mbox"].append(run(args.tool, mbox, out))
    for kind, values in times.items():
        shown = ", ".join(f"{v:.2f}" for v in values)
        print(f"{kind}: {shown} s, median {statistics.median(values):.2f} s")

    if args.big:
        big = os.path.join(args.work, "big.mbox")
        with open(mbox, "rb") as f:
            one = f.read()
        copies = -(-BIG_BYTES // len(one))
        with open(big, "wb") as f:
            for _ in range(copies):
                f.write(one)
        size = os.path.getsize(big)
        wall, rss = peak_rss(args.tool, big, out)
        print(f"big mbox: {size:,} bytes, {copies * 2000:,} messages, {wall} wall, peak RSS {rss / 1024:.1f} MiB")
        os.remove(big)
    shutil.rmtree(out, ignore_errors=True)
    os.remove(mbox)


if __name__ == "__main__":
    main()
