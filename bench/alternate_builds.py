#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Two or more builds of parcelwick-extract, run in turn on one corpus.

Usage: alternate_builds.py BINARY[,BINARY...] WORK_DIR [--jobs 1,2]
       [--rounds 11] [--corpus DIR]

Round by round, every binary runs once with every -j value, each run after
a `sync` into an emptied WORK_DIR/out (a folder in /dev/shm leaves the disk
out). Alternating the builds spreads the machine's drift over all of
them, which a build measured after another does not. Prints, per binary
and -j, the median and fastest wall time and the median user and system
time, in seconds.
"""
import argparse
import glob
import os
import resource
import shutil
import statistics
import subprocess
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binaries")
    ap.add_argument("work")
    ap.add_argument("--jobs", default="1,2")
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--corpus", default="/tmp/parcelwick-bench/corpora/many-small")
    args = ap.parse_args()
    binaries = args.binaries.split(",")
    jobs = args.jobs.split(",")
    files = sorted(glob.glob(os.path.join(args.corpus, "*.eml")))
    if not files:
        raise SystemExit(f"no .eml files in {args.corpus}")
    out = os.path.join(args.work, "out")
    walls = {}
    cpu = {}
    for _ in range(args.rounds):
        for binary in binaries:
            for j in jobs:
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                subprocess.run(["sync"], check=True)
                before = resource.getrusage(resource.RUSAGE_CHILDREN)
                start = time.perf_counter()
                subprocess.run([binary, "-q", "-j", j, "-o", out] + files, check=True)
                wall = time.perf_counter() - start
                after = resource.getrusage(resource.RUSAGE_CHILDREN)
                walls.setdefault((binary, j), []).append(wall)
                cpu.setdefault((binary, j), []).append(
                    (after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime))
    shutil.rmtree(out, ignore_errors=True)
    for (binary, j), times in walls.items():
        used = cpu[(binary, j)]
        print(f"{binary} -j {j}: wall median {statistics.median(times):.3f} fastest {min(times):.3f}"
              f" | user {statistics.median(u for u, _ in used):.3f} system {statistics.median(s for _, s in used):.3f}")


if __name__ == "__main__":
    main()
