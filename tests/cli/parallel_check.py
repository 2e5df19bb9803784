#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs parcelwick-extract with -j 1 and with -j 4 over the same messages and
checks that both runs leave the same output folder (names and bytes), the
same manifest and the same lines on both streams in the same order.

The messages are made to need the order: many messages in folders of their
own share one file name, so their attachments want the same names and the
later ones are numbered; some attachments repeat across messages (--dedupe
keeps the first in input order); some messages end inside an attachment,
some cannot be read, some are read only as raw text, and some hold attached
messages (--recurse). Exit status: 0 pass, 1 fail."""
import argparse
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', 'data')


def part(name, data, mime='application/octet-stream', disposition='attachment'):
    return (f'Content-Type: {mime}; name="{name}"\r\n'
            f'Content-Disposition: {disposition}; filename="{name}"\r\n'
            'Content-Transfer-Encoding: base64\r\n\r\n' +
            base64.encodebytes(data).decode('ascii').replace('\n', '\r\n'))


def message(number, parts, cut=False):
    head = (f'From: sender{number}@example.org\r\nSubject: Message {number}\r\n'
            f'Date: Mon, 04 Mar 2024 08:{number % 60:02d}:00 +0000\r\nMessage-ID: <m{number}@example.org>\r\n'
            'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="b0"\r\n\r\n')
    body = '--b0\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n'
    for p in parts:
        body += '--b0\r\n' + p
    text = (head + body + '--b0--\r\n').encode('ascii')
    if cut:
        # Ends inside the last attachment's Base64, in the middle of a group.
        text = text[:text.rindex(b'\r\n--b0--') - 300] + b'QUJ'
    return text


def attached(number, inner):
    return (f'From: outer{number}@example.org\r\nSubject: Forward {number}\r\nMIME-Version: 1.0\r\n'
            'Content-Type: multipart/mixed; boundary="o0"\r\n\r\n--o0\r\nContent-Type: text/plain\r\n\r\nFwd.\r\n'
            '--o0\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename="fwd.eml"\r\n\r\n'
            ).encode('ascii') + inner + b'\r\n--o0--\r\n'


def make_input(root):
    """Writes the messages; returns the paths in the order given to the tool."""
    shared = bytes(range(256)) * 40  # in many messages: one copy with --dedupe
    paths = []
    for n in range(40):
        folder = os.path.join(root, f'd{n:02d}')
        os.makedirs(folder)
        own = f'message {n} '.encode('ascii') * (50 + 37 * n)
        parts = [part('report.pdf', own), part('logo.png', shared, 'image/png', 'inline')]
        if n % 3 == 0:
            parts.append(part('report.pdf', own[::-1]))  # a clash inside the message too
        text = message(n, parts, cut=(n % 7 == 3))
        if n % 5 == 4:
            text = attached(n, message(100 + n, [part('inner.txt', own[:500]), part('logo.png', shared)]))
        path = os.path.join(folder, 'same.eml')
        with open(path, 'wb') as f:
            f.write(text)
        paths.append(path)
        if n % 8 == 2:
            # A message file that is not there: reported when its turn comes.
            paths.append(os.path.join(folder, 'gone.eml'))
        if n % 6 == 1:
            # Read only as raw text: the same names message after message.
            raw = os.path.join(folder, 'raw.eml')
            shutil.copyfile(os.path.join(DATA, 'raw', 'boundary-mismatch.eml'), raw)
            paths.append(raw)
        if n % 9 == 5:
            # No attachment and no raw-text part: named in the closing summary.
            plain = os.path.join(folder, 'plain.eml')
            shutil.copyfile(os.path.join(DATA, 'eml', 'basic', 'no-attachment.eml'), plain)
            paths.append(plain)
    # A mailbox of more attachments than a worker holds unpublished at once:
    # they reach the committer in several batches.
    mbox = os.path.join(root, 'many.mbox')
    with open(mbox, 'wb') as f:
        for n in range(90):
            f.write(b'From sender@example.org Mon Mar  4 08:00:00 2024\n' +
                    message(200 + n, [part('report.pdf', shared[:300 + n]), part('logo.png', shared)])
                    .replace(b'\r\n', b'\n') + b'\n')
    paths.insert(len(paths) // 2, mbox)
    paths.append(os.path.join(DATA, 'mailbox', 'python.mbox'))
    paths.append(os.path.join(DATA, 'eml'))  # a folder: every .eml below it
    return paths


def read_tree(folder):
    tree = {}
    for base, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            with open(path, 'rb') as f:
                tree[os.path.relpath(path, folder)] = f.read()
    return tree


def run(tool, jobs, paths, work, label, options):
    out = os.path.join(work, f'{label}-j{jobs}')
    os.makedirs(out)
    report = os.path.join(work, f'{label}-j{jobs}.csv')
    result = subprocess.run([tool, '-j', str(jobs), '-o', out, '--report', report] + options + paths,
                            capture_output=True, timeout=600)
    with open(report, 'rb') as f:
        manifest = f.read()
    # Times and the output folder's own name differ from run to run;
    # nothing else may.
    stdout = re.sub(rb' in [0-9.]+ s,', b' in T s,', result.stdout)
    files = read_tree(out)
    index = files.get('.parcelwick-index')
    if index is not None:
        # size, modification time, digest, name: the time is the run's
        files['.parcelwick-index'] = re.sub(rb'^(\d+) \d+ ', rb'\1 T ', index, flags=re.M)
    return {'exit': result.returncode, 'stdout': stdout.replace(out.encode(), b'OUT'),
            'stderr': result.stderr.replace(out.encode(), b'OUT'),
            'manifest': manifest.replace(out.encode(), b'OUT'), 'files': files}


def compare(label, one, many):
    failures = []
    for key in ('exit', 'stdout', 'stderr', 'manifest'):
        if one[key] != many[key]:
            failures.append(f'{label}: {key} differs between -j 1 and -j 4:\n--- -j 1\n{one[key]!r}\n--- -j 4\n'
                            f'{many[key]!r}')
    if one['files'] != many['files']:
        names_one, names_many = set(one['files']), set(many['files'])
        failures.append(f'{label}: output folders differ: only with -j 1 {sorted(names_one - names_many)}, '
                        f'only with -j 4 {sorted(names_many - names_one)}, different bytes '
                        f'{sorted(n for n in names_one & names_many if one["files"][n] != many["files"][n])}')
    return failures


def check_case_is_hard(label, one, dedupe):
    """The runs must have met what needs the order, or equal results prove little."""
    failures = []
    names = one['files'].keys()
    if not any(re.search(r'_\d+\.pdf$|\(\d+\)|report_\d', n) or '_1.' in n for n in names) and \
            len([n for n in names if 'report' in n]) < 40:
        failures.append(f'{label}: no numbered clash among {sorted(names)[:10]}')
    if b'ends inside' not in one['stderr']:
        failures.append(f'{label}: no cut-off attachment was reported')
    if b'gone.eml' not in one['stderr']:
        failures.append(f'{label}: the missing message was not reported')
    if dedupe and b',duplicate,' not in one['manifest']:
        failures.append(f'{label}: no duplicate in the manifest')
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tool', required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        paths = make_input(os.path.join(work, 'in'))
        cases = [('dedupe', ['--dedupe'], True),
                 ('names', ['--name', '{name}', '--recurse'], False),
                 ('plain', [], False)]
        for label, options, dedupe in cases:
            one = run(args.tool, 1, paths, work, label, options)
            many = run(args.tool, 4, paths, work, label, options)
            failures += check_case_is_hard(label, one, dedupe)
            failures += compare(label, one, many)
    for failure in failures:
        print('FAIL', failure)
    if not failures:
        print('PASS: -j 1 and -j 4 gave the same files, manifests and output')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
