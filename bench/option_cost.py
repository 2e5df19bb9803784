#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What --report and --dedupe cost: parcelwick-extract over a corpus of
bench/gen_corpus.py plainly, with a manifest, and with a manifest and
de-duplication into an empty folder (the index built from nothing).

Usage: option_cost.py TOOL CORPUS_ROOT WORK_DIR [--runs N] [--corpus NAME...]

Round by round every variant runs once per corpus, each after a `sync`;
prints the median wall time and the median CPU time (user + system) of
each, and the load average, in a Markdown table.
"""
import argparse
import glob
import os
import resource
import shutil
import statistics
import subprocess
import time

VARIANTS = {
    "plain": [],
    "--report run.csv": ["--report", "{work}/run.csv"],
    "--report run.jsonl": ["--report", "{work}/run.jsonl"],
    "--dedupe": ["--dedupe"],
    "--report run.csv --dedupe": ["--report", "{work}/run.csv", "--dedupe"],
}


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("corpus_root")
    ap.add_argument("work")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--corpus", nargs="*", default=["many-small", "huge-one"])
    args = ap.parse_args()
    out = os.path.join(args.work, "option-out")
    times = {(c, v): ([], []) for c in args.corpus for v in VARIANTS}
    for _ in range(args.runs):
        for corpus in args.corpus:
            files = sorted(glob.glob(os.path.join(args.corpus_root, corpus, "*.eml")))
            for name, extra in VARIANTS.items():
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                os.sync()
                cpu = children_cpu()
                start = time.monotonic()
                subprocess.run([args.tool, "--quiet", "-o", out] + [e.format(work=args.work) for e in extra] + files,
                               check=True)
                times[(corpus, name)][0].append(time.monotonic() - start)
                times[(corpus, name)][1].append(children_cpu() - cpu)
    shutil.rmtree(out, ignore_errors=True)
    print("| corpus | options | wall (s) | CPU (s) |")
    print("|---|---|---:|---:|")
    for (corpus, name), (walls, cpus) in times.items():
        print("| %s | %s | %.2f | %.2f |" % (corpus, name, statistics.median(walls), statistics.median(cpus)))
    print("load average:", open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
