#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Time per message and peak memory as the number of messages grows.

Writes COUNT small generated messages (one Base64 attachment of 1-4 KiB
each, 1,000 to a subfolder) under WORK/messages once, then runs
parcelwick-extract over the first 1,000, 10,000, ... up to COUNT of them
(whole subfolders, given as folders so the walk feeds the workers as it
goes) into an empty folder, each run after a `sync`. Prints wall time, time
per message, CPU time and the process's peak resident set size, and a
straight-line projection to 1,000,000 messages from the largest run.

Usage: many_messages.py TOOL WORK_DIR [--count N] [--runs R] [--jobs J]
"""
import argparse
import base64
import os
import random
import shutil
import statistics
import subprocess
import time

PER_FOLDER = 1000
SEED = 20261213


def message_text(i, rng):
    data = rng.randbytes(rng.randint(1, 4) * 1024)
    body = base64.encodebytes(data).replace(b"\n", b"\r\n")
    head = (
        "From: Bench Sender <sender@example.org>\r\n"
        "To: Bench Receiver <receiver@example.org>\r\n"
        f"Subject: Message {i}\r\n"
        "Date: Sun, 13 Dec 2026 10:00:00 +0000\r\n"
        "MIME-Version: 1.0\r\n"
        'Content-Type: multipart/mixed; boundary="b"\r\n'
        "\r\n"
        "--b\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "\r\n"
        f"Message {i}.\r\n"
        "--b\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        f'Content-Disposition: attachment; filename="part-{i:07d}.bin"\r\n'
        "\r\n"
    ).encode()
    return head + body + b"--b--\r\n"


def generate(root, count):
    """Writes the messages unless a previous run left the same number."""
    stamp = os.path.join(root, "count")
    if os.path.exists(stamp) and open(stamp).read() == str(count):
        return
    shutil.rmtree(root, ignore_errors=True)
    rng = random.Random(SEED)
    for i in range(count):
        folder = os.path.join(root, "%04d" % (i // PER_FOLDER))
        if i % PER_FOLDER == 0:
            os.makedirs(folder)
        with open(os.path.join(folder, "m%07d.eml" % i), "wb") as out:
            out.write(message_text(i, rng))
    with open(stamp, "w") as out:
        out.write(str(count))


def run_once(tool, folders, out, jobs):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    os.sync()
    command = [tool, "--quiet", "-o", out] + (["-j", str(jobs)] if jobs else []) + folders
    start = time.monotonic()
    process = subprocess.Popen(command)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        raise SystemExit("%s failed with status %d" % (tool, status))
    saved = sum(len(names) for _, _, names in os.walk(out))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, saved


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("work")
    ap.add_argument("--count", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=0, help="-j for the tool; 0 leaves its default")
    args = ap.parse_args()
    root = os.path.join(args.work, "messages")
    out = os.path.join(args.work, "out")
    generate(root, args.count)
    sizes = [n for n in (1000, 10000, 100000, 1000000) if n <= args.count]
    print("| messages | wall (s) | per message (µs) | CPU (s) | peak RSS (MiB) |")
    print("|---:|---:|---:|---:|---:|")
    last = None
    for n in sizes:
        folders = [os.path.join(root, "%04d" % k) for k in range(n // PER_FOLDER)]
        results = [run_once(args.tool, folders, out, args.jobs) for _ in range(args.runs)]
        wall = statistics.median(r[0] for r in results)
        cpu = statistics.median(r[1] for r in results)
        rss = max(r[2] for r in results) / 1024
        if any(r[3] != n for r in results):
            raise SystemExit("expected %d files, got %s" % (n, [r[3] for r in results]))
        print("| %d | %.2f | %.0f | %.2f | %.1f |" % (n, wall, wall / n * 1e6, cpu, rss))
        last = (n, wall)
    shutil.rmtree(out, ignore_errors=True)
    n, wall = last
    print("projected to 1,000,000 messages: %.0f s (%.1f min) at %.0f µs per message" %
          (wall / n * 1e6, wall / n * 1e6 / 60, wall / n * 1e6))
    print("load average:", open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
