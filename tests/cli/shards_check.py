#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The GNU parallel recipe of docs/scaling.md on this machine: two shards,
run by GNU parallel as two local workers standing in for machines, write
into one output folder. Every attachment a single run saves must be there
exactly once (same bytes), nothing half written, and the two manifests,
merged as the docs say, must name each file once. Exit status: 0 pass,
1 fail, 77 skipped (no GNU parallel)."""
import argparse
import base64
import collections
import csv
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def message(index):
    """A message with two attachments; their names clash across messages."""
    parts = []
    for n, name in enumerate(('report.pdf', f'notes-{index % 7}.txt')):
        data = hashlib.sha256(f'{index}/{n}'.encode()).digest() * (1 + index % 5)
        parts.append('--b0\r\nContent-Type: application/octet-stream; name="%s"\r\n'
                     'Content-Disposition: attachment; filename="%s"\r\n'
                     'Content-Transfer-Encoding: base64\r\n\r\n%s' %
                     (name, name, base64.encodebytes(data).decode('ascii').replace('\n', '\r\n')))
    head = ('From: a@example.org\r\nSubject: m%d\r\nMIME-Version: 1.0\r\n'
            'Content-Type: multipart/mixed; boundary="b0"\r\n\r\n' % index)
    return (head + ''.join(parts) + '--b0--\r\n').encode('ascii')


def digests(folder):
    """The multiset of the folder's file contents, and its hidden entries."""
    counted = collections.Counter()
    hidden = []
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if name.startswith('.'):
            hidden.append(name)
        elif os.path.isfile(path):
            with open(path, 'rb') as f:
                counted[hashlib.sha256(f.read()).hexdigest()] += 1
    return counted, hidden


def is_gnu_parallel():
    if shutil.which('parallel') is None:
        return False
    result = subprocess.run(['parallel', '--version'], capture_output=True, text=True)
    return result.returncode == 0 and 'GNU parallel' in result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tool', required=True)
    tool = parser.parse_args().tool
    if not is_gnu_parallel():
        print('shards check: skipped, GNU parallel is not installed (scripts/install-deps installs it)')
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        inbox = os.path.join(tmp, 'archive')
        os.mkdir(inbox)
        for index in range(60):
            with open(os.path.join(inbox, f'm{index:03}.eml'), 'wb') as f:
                f.write(message(index))
        single = os.path.join(tmp, 'single')
        os.mkdir(single)
        result = subprocess.run([tool, '-q', '-o', single, inbox], capture_output=True)
        check(result.returncode == 0, f'single run: exit {result.returncode} {result.stderr!r}')

        shared = os.path.join(tmp, 'shared')
        os.mkdir(shared)
        # The recipe, with local workers in place of --sshlogin machines.
        command = [
            'parallel', '--will-cite', '--jobs', '2', tool, '-q', '--shard', '{}/2', '-o', shared,
            '--report', os.path.join(tmp, 'report-{}.csv'), inbox, ':::', '1', '2'
        ]
        result = subprocess.run(command, capture_output=True)
        check(result.returncode == 0, f'parallel: exit {result.returncode} {result.stderr!r}')

        want, _ = digests(single)
        got, hidden = digests(shared)
        check(sum(want.values()) == 120, f'single run saved {sum(want.values())} files, not 120')
        check(got == want, f'the shards saved {sum(got.values())} files; missing or extra: {want - got} {got - want}')
        check(hidden == [], f'left behind: {hidden}')

        # The manifests merged as docs/scaling.md says: one header.
        merged = io.StringIO()
        for shard in (1, 2):
            with open(os.path.join(tmp, f'report-{shard}.csv'), encoding='utf-8', newline='') as f:
                lines = f.read().splitlines(keepends=True)
            merged.write(''.join(lines if shard == 1 else lines[1:]))
        merged.seek(0)
        records = [r for r in csv.DictReader(merged) if r['status'] == 'saved']
        saved = [r['saved'] for r in records]
        check(len(saved) == 120 and len(set(saved)) == 120, f'manifests name {len(saved)} files, {len(set(saved))} distinct')
        for r in records:
            path = os.path.join(shared, r['saved'])
            with open(path, 'rb') as f:
                check(hashlib.sha256(f.read()).hexdigest() == r['sha256'], f'{r["saved"]}: bytes differ from its record')
        shards = {os.path.basename(r['message']) for r in records}
        check(len(shards) == 60, f'the shards covered {len(shards)} of 60 messages')

    for failure in failures:
        print('FAIL:', failure)
    print('shards check:', 'failed' if failures else 'passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
