#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A run stopped part way, then finished with --resume: runs
parcelwick-extract over some of the messages (as a stopped run leaves
them, with its manifest's last record cut short and one message's file
saved without its records), then with --resume over all of them, and
checks that every attachment is in the output folder exactly once, under
the names a single run gives, and that the manifest, read with Python's
own csv and json readers, tells each exactly once. Exit status: 0 pass,
1 fail."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from manifest_check import part, message, read_records, read_done  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what if len(what) < 2000 else what[:2000] + '...')


def attachment(n):
    return f'attachment {n}\n'.encode('ascii') * (n + 3)


def write_inputs(folder):
    """Six messages (one with no attachment, one with two) and an mbox of
    two, in the order they are given to the tool."""
    paths = []
    for n in range(6):
        parts = [] if n == 2 else [part(f'file{n}.txt', 'text/plain', attachment(n))]
        if n == 4:
            parts.append(part('extra4.txt', 'text/plain', attachment(40)))
        path = os.path.join(folder, f'm{n}.eml')
        with open(path, 'wb') as f:
            f.write(message(f'{n}@example.org', 'Mon, 04 Mar 2024 08:00:00 +0000', 'a@example.org', f'M {n}', parts))
        paths.append(path)
    box = os.path.join(folder, 'box.mbox')
    with open(box, 'wb') as f:
        for n in (1, 2):
            f.write(b'From a@example.org Mon Mar  4 08:00:00 2024\n' +
                    message(f'box{n}@example.org', 'Mon, 04 Mar 2024 08:00:00 +0000', 'a@example.org', f'Box {n}',
                            [part(f'box{n}.txt', 'text/plain', attachment(10 + n))]).replace(b'\r\n', b'\n') + b'\n')
    return paths + [box]


def run(tool, args):
    return subprocess.run([tool, '-q'] + args, capture_output=True)


def files_of(folder):
    return sorted(n for n in os.listdir(folder) if not n.startswith('.'))


def check_resumed(tool, tmp, inputs, extension, expected_names):
    label = extension
    output = os.path.join(tmp, 'out-' + extension)
    os.mkdir(output)
    report = os.path.join(tmp, 'run.' + extension)

    # The stopped run: the first four messages were done; the fifth had
    # saved its first attachment when the run stopped, and its manifest
    # records were being written.
    result = run(tool, ['-o', output, '--report', report] + inputs[:4])
    check(result.returncode == 0, f'{label} first run: exit {result.returncode} {result.stderr!r}')
    one = os.path.join(tmp, 'one-' + extension)
    os.mkdir(one)
    run(tool, ['-o', one, inputs[4]])
    shutil.copy(os.path.join(one, 'm4_1_file4.txt'), os.path.join(output, 'm4_1_file4.txt'))
    with open(report, 'ab') as f:
        f.write(f'{inputs[4]},,4@exam'.encode('utf-8') if extension == 'csv' else
                ('{"message":"' + inputs[4] + '","number":null,"message_').encode('utf-8'))

    result = run(tool, ['-o', output, '--dedupe', '--resume', '--report', report] + inputs)
    check(result.returncode == 0, f'{label} resumed: exit {result.returncode} {result.stderr!r}')
    check(files_of(output) == expected_names, f'{label}: files {files_of(output)}, expected {expected_names}')
    with open(report, 'rb') as f:
        text = f.read()
    if extension == 'csv':
        check(text.count(b'message,number,') == 1, f'{label}: header count {text.count(b"message,number,")}')

    records = read_records(report)
    saved = sorted(r['saved'] for r in records if r['status'] == 'saved')
    check(saved == sorted(n for n in expected_names if n != 'm4_1_file4.txt'),
          f'{label}: saved records {saved}')
    duplicates = [(r['name'], r['saved']) for r in records if r['status'] == 'duplicate']
    check(duplicates == [('file4.txt', 'm4_1_file4.txt')], f'{label}: duplicates {duplicates}')

    done = {(r['message'], r['number'] or None) for r in read_done(report)}
    check({d[0] for d in done} == set(inputs), f'{label}: done records for {sorted(done)}')
    for r in read_done(report):
        check(int(r['message_size']) == os.path.getsize(r['message']), f'{label}: size in {r}')
        check(r['name'] == '' and r['saved'] == '' and r['message_mtime'].endswith('Z'), f'{label}: done {r}')

    # Everything done: a further resume writes nothing and adds no record.
    before = len(read_records(report))
    result = run(tool, ['-o', output, '--resume', '--report', report] + inputs)
    check(result.returncode == 0, f'{label} again: exit {result.returncode} {result.stderr!r}')
    check(files_of(output) == expected_names, f'{label} again: files {files_of(output)}')
    check(len(read_records(report)) == before, f'{label} again: records added')

    # A message file changed since is done again: its attachment is new.
    with open(inputs[0], 'ab') as f:
        f.write(b'\r\n')
    result = run(tool, ['-o', output, '--resume', '--report', report] + inputs)
    check(result.returncode == 0, f'{label} changed: exit {result.returncode} {result.stderr!r}')
    added = [r['saved'] for r in read_records(report)[before:]]
    check(added == ['m0_file01.txt'], f'{label} changed: added {added}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tool', required=True)
    tool = parser.parse_args().tool
    with tempfile.TemporaryDirectory() as tmp:
        inputs = write_inputs(tmp)
        whole = os.path.join(tmp, 'whole')
        os.mkdir(whole)
        result = run(tool, ['-o', whole] + inputs)
        check(result.returncode == 0, f'single run: exit {result.returncode} {result.stderr!r}')
        expected_names = files_of(whole)
        check(len(expected_names) == 8, f'single run: {expected_names}')

        for extension in ('csv', 'jsonl'):
            check_resumed(tool, tmp, inputs, extension, expected_names)

        # --resume needs a manifest, and a dry run has nothing to resume.
        for args in (['--resume'], ['--resume', '--list', '--report', os.path.join(tmp, 'plan.csv')]):
            result = run(tool, ['-o', whole] + args + inputs)
            check(result.returncode == 2, f'{args}: exit {result.returncode}')

    for failure in failures:
        print('FAIL:', failure)
    print('resume check:', 'failed' if failures else 'passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
