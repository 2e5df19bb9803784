#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Extracts one message with a large Base64 attachment (256 MiB by default)
with parcelwick-extract and reports throughput and peak resident memory,
next to coreutils `base64 -d` decoding the same attachment in the same run.

Usage: bench/extract_large_attachment.py [--build DIR] [--mib N] [--runs N]

The message (CR LF lines of 76 characters) and, for base64 -d, the same
Base64 text with LF line ends are written to a temporary folder; both tools
write their output into that folder. The tools run --runs times each,
interleaved, with a warm page cache and dirty pages flushed before each run;
the best wall and CPU (user + system) times and the highest peak memory are
reported, measured with /usr/bin/time. Throughput counts decoded bytes per
second. User CPU time is shown apart: system time is mostly the kernel
filling the page cache with the output, the same work for both tools, and
on a busy virtual machine it varies several times from run to run.
"""
import argparse
import base64
import hashlib
import os
import subprocess
import sys
import tempfile
import time

LINE_BYTES = 57  # 76 Base64 characters per line
TOOLS = ('parcelwick-extract', 'base64 -d')


def write_message(folder, mib):
    """Writes big.eml and attachment.b64; returns the SHA-256 of the data."""
    digest = hashlib.sha256()
    chunk = LINE_BYTES * 16384
    remaining = mib * 1024 * 1024
    with open(os.path.join(folder, 'big.eml'), 'wb') as eml, \
            open(os.path.join(folder, 'attachment.b64'), 'wb') as b64:
        eml.write(b'From: bench@example.org\r\nSubject: Large attachment\r\nMIME-Version: 1.0\r\n'
                  b'Content-Type: multipart/mixed; boundary="big"\r\n\r\n--big\r\n'
                  b'Content-Type: text/plain\r\n\r\nOne large file attached.\r\n--big\r\n'
                  b'Content-Type: application/octet-stream; name="data.bin"\r\n'
                  b'Content-Transfer-Encoding: base64\r\n'
                  b'Content-Disposition: attachment; filename="data.bin"\r\n\r\n')
        while remaining > 0:
            data = os.urandom(min(chunk, remaining))
            remaining -= len(data)
            digest.update(data)
            lines = base64.encodebytes(data)
            b64.write(lines)
            eml.write(lines.replace(b'\n', b'\r\n'))
        eml.write(b'--big--\r\n')
    return digest.hexdigest()


def run(command, stdin=None, stdout=None):
    """Runs a command under /usr/bin/time after flushing dirty pages, so that
    one run's writeback does not slow the next. Returns (wall seconds, CPU
    seconds, (user, system) CPU seconds, peak RSS in KiB, exit status)."""
    os.sync()
    with tempfile.NamedTemporaryFile('r') as report:
        status = subprocess.run(['/usr/bin/time', '-q', '-o', report.name, '-f', '%e %U %S %M'] + command,
                                stdin=stdin, stdout=stdout).returncode
        wall, user, system, peak = report.read().split()
    return float(wall), (float(user), float(system)), int(peak), status


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, 'rb') as fh:
        for block in iter(lambda: fh.read(1 << 20), b''):
            digest.update(block)
    return digest.hexdigest()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default=os.environ.get('PW_BUILD_DIR', os.path.join(root, 'build')))
    parser.add_argument('--mib', type=int, default=256, help='decoded attachment size in MiB')
    parser.add_argument('--runs', type=int, default=5)
    args = parser.parse_args()
    tool = os.path.join(args.build, 'bin', 'parcelwick-extract')
    if not os.access(tool, os.X_OK):
        sys.exit('no %s: build first (scripts/build)' % tool)

    with tempfile.TemporaryDirectory(prefix='pw-bench-') as folder:
        expected = write_message(folder, args.mib)
        size = args.mib * 1024 * 1024
        results = {name: (None, None, 0) for name in TOOLS}
        for attempt in range(args.runs):
            for name in TOOLS:  # interleaved, so both see the same machine
                out_dir = os.path.join(folder, '%s-%d' % (name.split()[0], attempt))
                os.mkdir(out_dir)
                if name == 'parcelwick-extract':
                    written = os.path.join(out_dir, 'big_data.bin')
                    wall, cpu, rss, status = run([tool, '-o', out_dir, os.path.join(folder, 'big.eml')])
                else:
                    written = os.path.join(out_dir, 'data.bin')
                    with open(os.path.join(folder, 'attachment.b64'), 'rb') as src, open(written, 'wb') as dst:
                        wall, cpu, rss, status = run(['base64', '-d'], stdin=src, stdout=dst)
                if status != 0 or sha256_of(written) != expected:
                    sys.exit('%s failed (status %s) or wrote wrong bytes' % (name, status))
                os.remove(written)
                best_wall, best_cpu, peak = results[name]
                results[name] = (wall if best_wall is None else min(best_wall, wall),
                                 cpu if best_cpu is None else min(best_cpu, cpu, key=sum), max(peak, rss))

    print('attachment: %d MiB decoded (%.1f MiB of Base64 text), best of %d interleaved runs'
          % (args.mib, args.mib * 4 / 3 * 78 / 76, args.runs))
    for name, (wall, (user, system), peak) in results.items():
        cpu = user + system
        print('%-20s wall %6.3f s %7.1f MiB/s   CPU %6.3f s (user %5.3f, system %5.3f) %7.1f MiB/s'
              '   peak RSS %5.1f MiB' % (name, wall, size / wall / 2**20, cpu, user, system,
                                        size / cpu / 2**20, peak / 1024))
    ours, theirs = results['parcelwick-extract'], results['base64 -d']
    print('throughput parcelwick-extract / base64 -d: wall %.2fx, CPU %.2fx, user CPU %.2fx'
          % (theirs[0] / ours[0], sum(theirs[1]) / sum(ours[1]), theirs[1][0] / ours[1][0]))
    print('(system time is mostly filling the page cache with the output, which varies a lot on a busy'
          ' virtual machine)')


if __name__ == '__main__':
    main()
