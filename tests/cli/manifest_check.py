#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs parcelwick-extract with --report and --list over a few messages it
writes itself, and reads what the tool wrote back with Python's own csv and
json readers: every record must name a file that is there with the size
and SHA-256 it gives, carry the message's headers, and a dry run must
leave the output folder empty. Exit status: 0 pass, 1 fail."""
import argparse
import base64
import csv
import hashlib
import json
import os
import subprocess
import sys
import tempfile

PDF = b'%PDF-1.4 not much of a document\n' * 40
LOGO = bytes(range(256)) * 3
NOTES = b'plain notes, kept twice\n'
# Large enough that its Base64 is decoded ahead while the message is read:
# its digest must come along with the decoded file.
BIG = hashlib.sha256(b'seed').digest() * (6 * 1024 * 1024 // 32)
SUBJECT = 'Report, "final" \u00e9dition'


def part(name, mime, data, disposition='attachment', cid=None):
    lines = [f'Content-Type: {mime}; name="{name}"',
             f'Content-Disposition: {disposition}; filename="{name}"',
             'Content-Transfer-Encoding: base64']
    if cid:
        lines.append(f'Content-ID: <{cid}>')
    return '\r\n'.join(lines) + '\r\n\r\n' + base64.encodebytes(data).decode('ascii').replace('\n', '\r\n')


def message(message_id, date, sender, subject, parts):
    head = [f'From: {sender}', f'Subject: {subject}', f'Date: {date}', f'Message-ID: <{message_id}>',
            'MIME-Version: 1.0', 'Content-Type: multipart/mixed; boundary="b0"']
    body = ['--b0', 'Content-Type: text/plain', '', 'See attached.']
    for p in parts:
        body += ['--b0', p]
    body.append('--b0--')
    return ('\r\n'.join(head) + '\r\n\r\n' + '\r\n'.join(body) + '\r\n').encode('utf-8')


ENCODED_SUBJECT = '=?UTF-8?B?' + base64.b64encode(SUBJECT.encode('utf-8')).decode('ascii') + '?='

MESSAGES = {
    'first.eml': message('one@example.org', 'Fri, 01 Mar 2024 09:30:00 +0100', 'Ann Example <ann@example.org>',
                         ENCODED_SUBJECT,
                         [part('a.pdf', 'application/pdf', PDF),
                          part('logo.png', 'image/png', LOGO, 'inline', 'logo@x')]),
    'second.eml': message('two@example.org', 'Sat, 02 Mar 2024 10:00:00 +0000', 'bob@example.org', 'Plain',
                          [part('notes.txt', 'text/plain', NOTES)]),
    'third.eml': message('three@example.org', 'Sun, 03 Mar 2024 11:00:00 -0500', 'carl@example.org', 'Big',
                         [part('big.bin', 'application/octet-stream', BIG)]),
}
MBOX = b''.join(b'From sender@example.org Mon Mar  4 08:00:00 2024\n' +
                message(f'box{n}@example.org', 'Mon, 04 Mar 2024 08:00:00 +0000', 'box@example.org', f'Box {n}',
                        [part(f'box{n}.txt', 'text/plain', NOTES)]).replace(b'\r\n', b'\n') + b'\n'
                for n in (1, 2))

# name -> (message file, number, Message-ID, Date, Subject, bytes, type, inline)
EXPECTED = {
    'a.pdf': ('first.eml', None, 'one@example.org', '2024-03-01T09:30:00+01:00', SUBJECT, PDF,
              'application/pdf', False),
    'logo.png': ('first.eml', None, 'one@example.org', '2024-03-01T09:30:00+01:00', SUBJECT, LOGO, 'image/png', True),
    'notes.txt': ('second.eml', None, 'two@example.org', '2024-03-02T10:00:00+00:00', 'Plain', NOTES, 'text/plain',
                  False),
    'big.bin': ('third.eml', None, 'three@example.org', '2024-03-03T11:00:00-05:00', 'Big', BIG,
                'application/octet-stream', False),
    'box1.txt': ('inbox.mbox', 1, 'box1@example.org', '2024-03-04T08:00:00+00:00', 'Box 1', NOTES, 'text/plain', False),
    'box2.txt': ('inbox.mbox', 2, 'box2@example.org', '2024-03-04T08:00:00+00:00', 'Box 2', NOTES, 'text/plain', False),
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def write_inputs(folder):
    for name, data in MESSAGES.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    with open(os.path.join(folder, 'inbox.mbox'), 'wb') as f:
        f.write(MBOX)
    return [os.path.join(folder, n) for n in sorted(MESSAGES)] + [os.path.join(folder, 'inbox.mbox')]


def run(tool, args):
    return subprocess.run([tool, '-q'] + args, capture_output=True)


COLUMNS = ['message', 'number', 'message_id', 'date', 'from', 'subject', 'name', 'saved', 'size', 'sha256',
           'mime_type', 'inline', 'status', 'note', 'message_size', 'message_mtime']


def read_all_records(path):
    """Every record of the manifest, by the reader its extension names, as
    dicts of text; each must have exactly the manifest's columns, in order."""
    with open(path, encoding='utf-8', newline='') as f:
        if path.endswith('.csv'):
            reader = csv.DictReader(f)
            records = list(reader)
        else:
            records = [json.loads(line) for line in f]
    # Raised, not only noted: the checks that import this reader keep
    # failures of their own.
    for r in records:
        if list(r) != COLUMNS:
            raise ValueError(f'{path}: columns {list(r)}, not {COLUMNS}')
    return records


def read_records(path):
    """The attachments' records: those that mark a message file done left out."""
    return [r for r in read_all_records(path) if r['status'] != 'done']


def read_done(path):
    """The records that mark a message file done."""
    return [r for r in read_all_records(path) if r['status'] == 'done']


def same(value, expected):
    """A CSV field is text; JSON keeps numbers, booleans and null."""
    if isinstance(value, str) and not isinstance(expected, str):
        expected = '' if expected is None else ('true' if expected is True else 'false' if expected is False
                                                else str(expected))
    return value == expected


def check_records(records, output, status, label):
    check(sorted(r['name'] for r in records) == sorted(EXPECTED), f'{label}: names {[r["name"] for r in records]}')
    for r in records:
        if r['name'] not in EXPECTED:
            continue
        message_file, number, message_id, date, subject, data, mime, inline = EXPECTED[r['name']]
        where = f'{label} {r["name"]}'
        check(os.path.basename(r['message']) == message_file, f'{where}: message {r["message"]}')
        check(same(r['number'], number), f'{where}: number {r["number"]!r}')
        check(r['message_id'] == message_id, f'{where}: message_id {r["message_id"]!r}')
        check(r['date'] == date, f'{where}: date {r["date"]!r}')
        check(r['subject'] == subject, f'{where}: subject {r["subject"]!r}')
        check(r['mime_type'] == mime, f'{where}: mime_type {r["mime_type"]!r}')
        check(same(r['inline'], inline), f'{where}: inline {r["inline"]!r}')
        check(same(r['size'], len(data)), f'{where}: size {r["size"]!r}')
        check(r['sha256'] == hashlib.sha256(data).hexdigest(), f'{where}: sha256')
        check(r['status'] == status, f'{where}: status {r["status"]!r}')
        if status == 'saved':
            saved = os.path.join(output, r['saved'])
            check(os.path.isfile(saved), f'{where}: no file {saved}')
            if os.path.isfile(saved):
                with open(saved, 'rb') as f:
                    check(f.read() == data, f'{where}: bytes of {saved}')
    first = [r for r in records if r['name'] == 'a.pdf']
    if first:
        check('ann@example.org' in first[0]['from'] and 'Ann Example' in first[0]['from'],
              f'{label}: from {first[0]["from"]!r}')


def by_name(records):
    return {r['name']: r for r in records}


def check_dedupe(tool, tmp, inputs):
    """Equal bytes are written once per folder, in a run and across runs;
    a file changed since it was indexed is no longer taken for its old
    bytes."""
    folder = os.path.join(tmp, 'dedupe')
    os.mkdir(folder)
    # Bytes that are there before any run, without an index.
    with open(os.path.join(folder, 'old.pdf'), 'wb') as f:
        f.write(PDF)
    with open(os.path.join(folder, 'same-size.pdf'), 'wb') as f:
        f.write(bytes(len(PDF)))
    report = os.path.join(tmp, 'dedupe.csv')
    result = run(tool, ['-o', folder, '--dedupe', '--report', report] + inputs)
    check(result.returncode == 0, f'dedupe: exit {result.returncode} {result.stderr!r}')
    records = by_name(read_records(report))
    expect = {'a.pdf': ('duplicate', 'old.pdf'), 'notes.txt': ('saved', 'second_notes.txt'),
              'box1.txt': ('duplicate', 'second_notes.txt'), 'box2.txt': ('duplicate', 'second_notes.txt'),
              'logo.png': ('saved', 'first_2_logo.png'), 'big.bin': ('saved', 'third_big.bin')}
    for name, (status, saved) in expect.items():
        got = records.get(name, {})
        check((got.get('status'), got.get('saved')) == (status, saved), f'dedupe {name}: {got}')
    check(sorted(os.listdir(folder)) == sorted(['.parcelwick-index', 'old.pdf', 'same-size.pdf', 'second_notes.txt',
                                               'first_2_logo.png', 'third_big.bin']),
          f'dedupe: folder holds {sorted(os.listdir(folder))}')

    # Again into the same folder: everything is there already.
    again = os.path.join(tmp, 'again.jsonl')
    result = run(tool, ['-o', folder, '--dedupe', '--report', again] + inputs)
    check(result.returncode == 0, f'dedupe again: exit {result.returncode} {result.stderr!r}')
    statuses = {r['name']: r['status'] for r in read_records(again)}
    check(set(statuses.values()) == {'duplicate'}, f'dedupe again: {statuses}')

    # A file changed since (same size, other bytes) no longer stands for them.
    with open(os.path.join(folder, 'second_notes.txt'), 'wb') as f:
        f.write(b'x' * len(NOTES))
    changed = os.path.join(tmp, 'changed.csv')
    result = run(tool, ['-o', folder, '--dedupe', '--report', changed, inputs[1]])
    check(result.returncode == 0, f'dedupe changed: exit {result.returncode} {result.stderr!r}')
    got = by_name(read_records(changed)).get('notes.txt', {})
    check(got.get('status') == 'saved' and got.get('saved') != 'second_notes.txt', f'dedupe changed: {got}')
    if got.get('saved'):
        with open(os.path.join(folder, got['saved']), 'rb') as f:
            check(f.read() == NOTES, 'dedupe changed: bytes of the new file')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tool', required=True)
    tool = parser.parse_args().tool
    with tempfile.TemporaryDirectory() as tmp:
        inputs = write_inputs(tmp)
        plain = os.path.join(tmp, 'plain')
        os.mkdir(plain)
        result = run(tool, ['-o', plain] + inputs)
        check(result.returncode == 0, f'plain run: exit {result.returncode} {result.stderr!r}')

        for extension in ('csv', 'jsonl'):
            output = os.path.join(tmp, 'out-' + extension)
            os.mkdir(output)
            report = os.path.join(tmp, 'report.' + extension)
            result = run(tool, ['-o', output, '--report', report] + inputs)
            check(result.returncode == 0, f'{extension}: exit {result.returncode} {result.stderr!r}')
            check_records(read_records(report), output, 'saved', extension)
            # The manifest changes nothing of what is written.
            check(sorted(os.listdir(output)) == sorted(os.listdir(plain)),
                  f'{extension}: names {sorted(os.listdir(output))} differ from {sorted(os.listdir(plain))}')

        # A dry run lists everything, writes nothing, plans in the manifest.
        empty = os.path.join(tmp, 'empty')
        os.mkdir(empty)
        plan = os.path.join(tmp, 'plan.jsonl')
        result = run(tool, ['-o', empty, '--list', '--report', plan] + inputs)
        check(result.returncode == 0, f'list: exit {result.returncode} {result.stderr!r}')
        check(os.listdir(empty) == [], f'list: wrote {os.listdir(empty)}')
        check_records(read_records(plan), empty, 'planned', 'list')
        lines = result.stdout.decode('utf-8').splitlines()
        listed = sorted(line.split('\t')[1] for line in lines)
        check(listed == sorted(EXPECTED), f'list: printed {lines}')
        check(any(line.split('\t')[2:] == [str(len(PDF)), 'application/pdf', 'first_1_a.pdf'] for line in lines),
              f'list: no line for a.pdf with size, type and target in {lines}')

        check_dedupe(tool, tmp, inputs)

        # Into a folder that holds the names already: the numbered ones saving would take.
        result = run(tool, ['-o', os.path.join(tmp, 'out-csv'), '--list', inputs[0]])
        targets = sorted(line.split('\t')[4] for line in result.stdout.decode('utf-8').splitlines())
        check(targets == ['first_1_a1.pdf', 'first_2_logo1.png'], f'list into a full folder: {targets}')

        # A message that ends inside its attachment: what was there is saved,
        # and the record says what was lost.
        cut = os.path.join(tmp, 'cut.eml')
        whole = message('cut@example.org', 'not a date', 'Nobody', 'Cut', [part('cut.bin', 'application/pdf', PDF)])
        with open(cut, 'wb') as f:
            f.write(whole[:whole.index(b'--b0--') - 200].rstrip(b'\r\n')[:-1])
        cut_out = os.path.join(tmp, 'cut-out')
        os.mkdir(cut_out)
        cut_report = os.path.join(tmp, 'cut.csv')
        result = run(tool, ['-o', cut_out, '--report', cut_report, cut])
        check(result.returncode == 1, f'cut: exit {result.returncode}')
        records = read_records(cut_report)
        check(len(records) == 1 and records[0]['status'] == 'saved' and 'ends inside' in records[0]['note'] and
              records[0]['date'] == '' and int(records[0]['size']) < len(PDF), f'cut: {records}')

        # Cut off again with --dedupe: the bytes are there, and the loss is still told.
        again = os.path.join(tmp, 'cut-again.csv')
        result = run(tool, ['-o', cut_out, '--dedupe', '--report', again, cut])
        check(result.returncode == 1 and b'ends inside' in result.stderr, f'cut again: exit {result.returncode}')
        records = read_records(again)
        check(len(records) == 1 and records[0]['status'] == 'duplicate' and 'ends inside' in records[0]['note'],
              f'cut again: {records}')

        # A manifest name that names no format is a usage error before anything is written.
        result = run(tool, ['-o', empty, '--report', os.path.join(tmp, 'report.txt')] + inputs)
        check(result.returncode == 2, f'bad extension: exit {result.returncode}')
        check(os.listdir(empty) == [] and not os.path.exists(os.path.join(tmp, 'report.txt')),
              'bad extension: something was written')

    for failure in failures:
        print('FAIL:', failure)
    print('manifest check:', 'failed' if failures else 'passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
