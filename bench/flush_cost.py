#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the flush before "Done." costs: parcelwick-extract with it and without it.

Usage: flush_cost.py WITH_FLUSH WITHOUT_FLUSH CORPUS_ROOT WORK_DIR [--runs N]

WITHOUT_FLUSH is parcelwick-extract built from the commit before the flush
came in. Round by round, each corpus is extracted by both, each run after a
`sync`, and then `sync -f` (one syncfs of the output folder's file system,
what the flush does) is timed: after the tool with the flush it finds
nothing left to write, after the one without it is the cost of the flush.
Prints medians in seconds.
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("with_flush")
    ap.add_argument("without_flush")
    ap.add_argument("corpus_root")
    ap.add_argument("work")
    ap.add_argument("--runs", type=int, default=7)
    args = ap.parse_args()
    out = os.path.join(args.work, "flush-out")
    corpora = ["many-small", "few-large", "huge-one"]
    tools = {"with flush": args.with_flush, "without flush": args.without_flush}
    times = {(c, t): ([], []) for c in corpora for t in tools}
    for _ in range(args.runs):
        for corpus in corpora:
            files = sorted(glob.glob(os.path.join(args.corpus_root, corpus, "*.eml")))
            for name, binary in tools.items():
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                os.sync()
                start = time.monotonic()
                subprocess.run([binary, "--quiet", "-o", out] + files, check=True)
                ran = time.monotonic()
                subprocess.run(["sync", "-f", out], check=True)
                synced = time.monotonic()
                times[(corpus, name)][0].append(ran - start)
                times[(corpus, name)][1].append(synced - ran)
    shutil.rmtree(out, ignore_errors=True)
    print("| corpus | tool | run (s) | `sync -f` after it (s) |")
    print("|---|---|---:|---:|")
    for (corpus, name), (runs, syncs) in times.items():
        print("| %s | %s | %.2f | %.2f |" % (corpus, name, statistics.median(runs), statistics.median(syncs)))
    print("load average:", open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
