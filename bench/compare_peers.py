#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs parcelwick-extract and the peer extractors over the benchmark corpora
and prints one table per corpus: median wall time, peak resident memory,
attachments written with exactly the right bytes (and names), and each
tool's time as a ratio to parcelwick-extract's in the same run. The floor
is reading the corpus (cat to /dev/null) plus writing the decoded bytes.

parcelwick-extract writes its output folder's file system out (syncfs)
before it says "Done."; the peers leave their files in the page cache.
With --to-disk every run (the floor's writing too) ends with `sync -f` on
the output folder, so every tool is timed until its files are on disk.

With --load N, N CPU-bound processes (`sha256sum /dev/zero`) run beside
every measurement, for the figures on a busy machine.

Usage: compare_peers.py PARCELWICK_EXTRACT CORPUS_ROOT WORK_DIR [--runs N] [--corpus NAME ...] [--jobs N ...]
                        [--to-disk] [--load N]
"""
import argparse
import collections
import hashlib
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def per_message(template):
    """A shell loop that runs `template` once per message, each message into
    its own folder (the peers would otherwise overwrite or rename)."""

    def build(files, out):
        lines = []
        for i, f in enumerate(files):
            d = os.path.join(out, str(i))
            lines.append(f"mkdir -p {shlex.quote(d)} && " + template.format(f=shlex.quote(f), d=shlex.quote(d)))
        return "\n".join(lines)

    return build


def parcelwick(binary, jobs=None):
    option = f"-j {jobs} " if jobs else ""

    def build(files, out):
        return (f"{shlex.quote(binary)} --quiet {option}-o {shlex.quote(out)} " +
                " ".join(shlex.quote(f) for f in files))

    return build


def one_process(template):
    """The whole corpus in one process, as a user would run a tool that
    takes a folder (`{folder}`) or many files (`{files}`) at once."""

    def build(files, out):
        folder = os.path.dirname(files[0])
        return template.format(folder=shlex.quote(folder), files=" ".join(shlex.quote(f) for f in files),
                               d=shlex.quote(out))

    return build


TOOLS = {
    # ripmime walks a folder itself: one process for the corpus, as users
    # run it; the per-message row charges it a process start per message.
    "ripmime (folder, one process)": one_process("ripmime -i {folder} -d {d} >/dev/null 2>&1"),
    "ripmime (per message)": per_message("ripmime -i {f} -d {d} >/dev/null 2>&1"),
    "munpack (all files, one process)": one_process("munpack -q -C {d} {files} >/dev/null 2>&1"),
    "munpack (per message)": per_message("munpack -q -C {d} {f} >/dev/null 2>&1"),
    # reformime crashes (SIGSEGV) when asked for every section at once: it
    # is given the list of its leaf sections, from its own -i listing.
    "reformime": per_message(
        "(cd {d} && reformime -xpart- -s \"$(reformime -i < {f} | awk '/^section:/{{s=$2}} "
        "/^content-type:/{{if ($2 !~ /^multipart\\//) print s}}' | paste -sd, -)\" < {f}) >/dev/null 2>&1"
    ),
    # reformime and mu extract read one message per process.
    "mu extract": per_message("mu extract -a --target-dir={d} {f} >/dev/null 2>&1"),
    "python email": lambda files, out: f"python3 {shlex.quote(os.path.join(HERE, 'peers', 'python_extract.py'))} "
    f"{shlex.quote(out)} " + " ".join(shlex.quote(f) for f in files),
}


def timed(script, cwd):
    """Runs a shell script under GNU time: (seconds, peak RSS in KiB). Dirty
    pages of the run before are written out first, so no tool pays for
    another's writes."""
    path = os.path.join(cwd, "run.sh")
    with open(path, "w") as f:
        f.write(script + "\n")
    os.sync()
    res = subprocess.run(
        ["/usr/bin/time", "-f", "%e %M", "sh", path], cwd=cwd, capture_output=True, text=True, check=False
    )
    last = res.stderr.strip().splitlines()[-1].split()
    return float(last[0]), int(last[1])


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def verify(out, manifest):
    """(attachments with exact bytes, of those also carrying the right name)."""
    found = collections.defaultdict(list)
    for root, _, names in os.walk(out):
        for n in names:
            p = os.path.join(root, n)
            if os.path.isfile(p) and not os.path.islink(p):
                found[sha256_file(p)].append(n)
    exact = named = 0
    for e in manifest:
        names = found.get(e["sha256"])
        if names:
            exact += 1
            hit = next((n for n in names if n.endswith(e["name"])), None)
            if hit is not None:
                named += 1
                names.remove(hit)
            else:
                names.pop()
    return exact, named


def floor(files, manifest, work, to_disk):
    """cat of the corpus to /dev/null plus writing the decoded bytes."""
    t_read, _ = timed("cat " + " ".join(shlex.quote(f) for f in files) + " >/dev/null", work)
    writer = os.path.join(HERE, "peers", "write_sizes.py")
    out = os.path.join(work, "floor")
    os.makedirs(out, exist_ok=True)
    sizes = os.path.join(work, "sizes.txt")
    with open(sizes, "w") as f:
        f.write("\n".join(str(e["size"]) for e in manifest))
    t_write, rss = timed(f"python3 {shlex.quote(writer)} {shlex.quote(sizes)} {shlex.quote(out)}"
                         + (f"\nsync -f {shlex.quote(out)}" if to_disk else ""), work)
    shutil.rmtree(out)
    return t_read + t_write, rss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("parcelwick")
    ap.add_argument("corpus_root")
    ap.add_argument("work")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--corpus", action="append")
    ap.add_argument("--tools", help="comma-separated subset of peers ('none': parcelwick-extract alone)")
    ap.add_argument("--jobs", type=int, action="append",
                    help="run parcelwick-extract with -j N (repeat for one row per N; the first is the base)")
    ap.add_argument("--to-disk", action="store_true", help="time every tool until its files are on disk")
    ap.add_argument("--load", type=int, default=0, help="CPU-bound processes to run beside the measurements")
    args = ap.parse_args()
    hogs = [subprocess.Popen(["sha256sum", "/dev/zero"], stdout=subprocess.DEVNULL) for _ in range(args.load)]
    try:
        measure(args)
    finally:
        for hog in hogs:
            hog.kill()
            hog.wait()


def measure(args):

    binary = os.path.abspath(args.parcelwick)
    if args.jobs:
        tools = {f"parcelwick-extract -j {n}": parcelwick(binary, n) for n in args.jobs}
    else:
        tools = {"parcelwick-extract": parcelwick(binary)}
    base_name = next(iter(tools))
    # A name picks every row of that tool ("ripmime": both of its rows).
    wanted = set(args.tools.split(",")) if args.tools else None
    tools.update({k: v for k, v in TOOLS.items() if wanted is None or k.split(" (")[0] in wanted})

    for corpus in args.corpus or ["many-small", "few-large", "huge-one"]:
        folder = os.path.join(args.corpus_root, corpus)
        with open(os.path.join(folder, "manifest.json")) as f:
            manifest = json.load(f)
        files = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".eml"))
        # Round by round, every tool once per round, so a change of load on
        # a shared machine falls on all of them alike.
        times = {name: [] for name in tools}
        peaks = dict.fromkeys(tools, 0)
        results = {}
        floor_times = []
        for _ in range(args.runs):
            for name, build in tools.items():
                out = os.path.join(args.work, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                script = build(files, out) + (f"\nsync -f {shlex.quote(out)}" if args.to_disk else "")
                seconds, rss = timed(script, args.work)
                times[name].append(seconds)
                peaks[name] = max(peaks[name], rss)
                result = verify(out, manifest)
                # A tool is as exact as its worst run.
                results[name] = min(results.get(name, result), result)
                shutil.rmtree(out)
            floor_times.append(floor(files, manifest, args.work, args.to_disk)[0])
        rows = {name: (statistics.median(times[name]), peaks[name], results[name]) for name in tools}
        floor_time = statistics.median(floor_times)
        base = rows[base_name][0] or 1e-9
        total = len(manifest)
        load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
        print(f"\n### {corpus}: {len(files)} messages, {total} attachments, "
              f"{sum(e['size'] for e in manifest) / 2**20:.0f} MiB decoded, median of {args.runs} runs "
              f"(load average {load} on {os.cpu_count()} cores"
              f"{'; every run timed until its files are on disk' if args.to_disk else ''}"
              f"{f'; {args.load} sha256sum /dev/zero beside it' if args.load else ''})\n")
        print("| tool | wall time (s) | peak RSS (MiB) | byte-exact | byte- and name-exact | time / parcelwick |")
        print("|---|---:|---:|---:|---:|---:|")
        for name, (t, rss, (exact, named)) in rows.items():
            print(f"| {name} | {t:.2f} | {rss / 1024:.1f} | {exact}/{total} | {named}/{total} | {t / base:.2f}x |")
        print(f"| floor: cat + write decoded bytes | {floor_time:.2f} | | | | {floor_time / base:.2f}x |")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
