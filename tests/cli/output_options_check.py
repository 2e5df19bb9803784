#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs parcelwick-extract with the options that choose what is saved and
under which names: filters, inline images, name and folder templates,
message dates as file times, attached messages opened, a created output
folder. Reads the manifest back with Python's csv reader and checks the
files against it. Exit status: 0 pass, 1 fail."""
import argparse
import base64
import calendar
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from manifest_check import part, message, read_records  # noqa: E402

PDF = b'%PDF-1.4 a small document\n' * 20
BIG_PDF = b'%PDF-1.4 a larger document\n' * 400
LOGO = bytes(range(256)) * 2
SIGN = bytes(range(255, -1, -1))
NOTES = b'inline notes, not an image\n'
INNER = b'the attachment of the forwarded message\n'
DEEPEST = b'two messages down\n'

failures = []


def check(condition, what):
    if not condition:
        failures.append(what if len(what) < 2000 else what[:2000] + '...')


def html_part(html):
    return ('Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n' +
            html.replace('=', '=3D') + '\r\n')


def attached(name, text):
    """An attached message, given a file name so its saved name is known."""
    return (f'Content-Type: message/rfc822; name="{name}"\r\n'
            f'Content-Disposition: attachment; filename="{name}"\r\n\r\n') + text.decode('utf-8')


def with_boundary(text, boundary):
    """A message of manifest_check's making with a boundary of its own, to
    be nested in another."""
    text = re.sub(rb'(?m)^--b0', b'--' + boundary, text)
    return text.replace(b'boundary="b0"', b'boundary="' + boundary + b'"')


def run(tool, args):
    return subprocess.run([tool, '-q'] + args, capture_output=True)


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, 'wb') as f:
        f.write(data)
    return path


def files_under(folder):
    """Every file below `folder`, as paths relative to it ('/' between levels)."""
    found = []
    for root, _dirs, names in os.walk(folder):
        for name in names:
            found.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, '/'))
    return sorted(found)


def fresh(tmp, name):
    folder = os.path.join(tmp, name)
    os.mkdir(folder)
    return folder


def by_name(records):
    return {r['name']: r for r in records}


def check_filters(tool, tmp):
    mail = write(tmp, 'mixed.eml', message(
        'mixed@example.org', 'Fri, 01 Mar 2024 09:30:00 +0100', 'ann@example.org', 'Mixed',
        [html_part('<p>Hi</p><img src="CID:logo%40x"><a href="cid:nothing@x">x</a>'),
         part('a.pdf', 'application/pdf', PDF),
         part('B.PDF', 'application/pdf', BIG_PDF),
         part('logo.png', 'image/png', LOGO, 'inline', 'logo@x'),
         part('sign.png', 'image/png', SIGN, 'inline'),
         part('notes.txt', 'text/plain', NOTES, 'inline')]))
    cases = [
        # (label, options, {name: status}, files)
        ('only', ['--only', '*.pdf'],
         {'a.pdf': 'saved', 'B.PDF': 'saved', 'logo.png': 'skipped', 'sign.png': 'skipped', 'notes.txt': 'skipped'},
         ['mixed_1_a.pdf', 'mixed_2_B.PDF']),
        ('two globs', ['--only', '*.txt', '--only', 'a.*'],
         {'a.pdf': 'saved', 'B.PDF': 'skipped', 'logo.png': 'skipped', 'sign.png': 'skipped', 'notes.txt': 'saved'},
         ['mixed_1_a.pdf', 'mixed_5_notes.txt']),
        ('exclude and sizes', ['--exclude', 'S*', '--min-size', '100', '--max-size', '5K'],
         {'a.pdf': 'saved', 'B.PDF': 'skipped', 'logo.png': 'saved', 'sign.png': 'skipped',
          'notes.txt': 'skipped'},
         ['mixed_1_a.pdf', 'mixed_3_logo.png']),
        ('skip inline', ['--skip-inline'],
         {'a.pdf': 'saved', 'B.PDF': 'saved', 'logo.png': 'skipped', 'sign.png': 'skipped', 'notes.txt': 'saved'},
         ['mixed_1_a.pdf', 'mixed_2_B.PDF', 'mixed_5_notes.txt']),
    ]
    for label, options, statuses, files in cases:
        out = fresh(tmp, 'filter-' + label.replace(' ', '-'))
        report = os.path.join(tmp, f'filter-{label}.csv')
        result = run(tool, ['-o', out, '--report', report] + options + [mail])
        check(result.returncode == 0, f'{label}: exit {result.returncode} {result.stderr!r}')
        records = by_name(read_records(report))
        got = {name: r['status'] for name, r in records.items()}
        check(got == statuses, f'{label}: statuses {got}')
        check(all(r['note'] for r in records.values() if r['status'] == 'skipped'), f'{label}: a skip without a note')
        check(files_under(out) == files, f'{label}: files {files_under(out)}')


def check_templates(tool, tmp):
    long_subject = 'S' * 10000
    mails = [
        write(tmp, 'dated.eml', message('d@example.org', 'Fri, 01 Mar 2024 23:30:00 -0500', 'Ann <ann@example.org>',
                                        'Dated', [part('report.final.pdf', 'application/pdf', PDF)])),
        write(tmp, 'undated.eml', message('u@example.org', 'yesterday, around noon', '"Bob" <bob@example.org>',
                                          'Undated', [part('u.txt', 'text/plain', NOTES)])),
        write(tmp, 'hostile.eml', message('h@example.org', 'Sat, 02 Mar 2024 10:00:00 +0000',
                                          '"../../evil/x" <evil@example.org>', long_subject,
                                          [part('../../h.txt', 'text/plain', INNER)])),
        write(tmp, 'nobody.eml', message('n@example.org', 'Sat, 02 Mar 2024 10:00:00 +0000', 'undisclosed-recipients:;',
                                         'Nobody', [part('n.txt', 'text/plain', DEEPEST)])),
    ]
    out = fresh(tmp, 'templates')
    report = os.path.join(tmp, 'templates.csv')
    result = run(tool, ['-o', out, '--report', report, '--name', '{date:%Y-%m-%d}_{from}_{stem}.{ext}',
                        '--into', '/{date:%Y}/../{from_name}/', '--file-times', 'message'] + mails)
    check(result.returncode == 0, f'templates: exit {result.returncode} {result.stderr!r}')
    records = by_name(read_records(report))
    # The sender's local date, the sender's address; ".." and the separators
    # inside a token never make a level.
    dated = records.get('report.final.pdf', {})
    check(dated.get('saved') == '2024/__/Ann/2024-03-01_ann@example.org_report.final.pdf', f'dated: {dated}')
    saved = os.path.join(out, dated.get('saved', 'missing'))
    if os.path.exists(saved):
        check(int(os.stat(saved).st_mtime) == calendar.timegm((2024, 3, 2, 4, 30, 0)),
              f'dated: mtime {os.stat(saved).st_mtime}')
    undated = records.get('u.txt', {})
    check(undated.get('saved') == '__/Bob/_bob@example.org_u.txt', f'undated: {undated}')
    check("Date cannot be read" in undated.get('note', ''), f'undated: note {undated.get("note")!r}')
    saved = os.path.join(out, undated.get('saved', 'missing'))
    if os.path.exists(saved):
        check(abs(os.stat(saved).st_mtime - time.time()) < 24 * 3600, 'undated: the time of writing')
    hostile = ([r for r in records.values() if r['message_id'] == 'h@example.org'] or [{}])[0]
    check(hostile.get('status') == 'saved' and hostile.get('saved', '').count('/') == 3 and
          '..' not in hostile['saved'].split('/'), f'hostile: {hostile}')
    nobody = records.get('n.txt', {})
    check(nobody.get('status') == 'saved' and 'no address' in nobody.get('note', ''), f'nobody: {nobody}')
    # Everything stays under the output folder, as the manifest says.
    listed = sorted(r['saved'] for r in records.values())
    check(files_under(out) == listed, f'templates: files {files_under(out)} against {listed}')
    for name in files_under(out):
        check(os.path.realpath(os.path.join(out, name)).startswith(os.path.realpath(out) + os.sep),
              f'outside: {name}')

    # A subject of 10,000 characters makes a name the file system takes.
    out = fresh(tmp, 'long')
    result = run(tool, ['-o', out, '--name', '{subject}_{name}', mails[2]])
    names = files_under(out)
    check(result.returncode == 0 and len(names) == 1 and len(names[0].encode('utf-8')) <= 255,
          f'long subject: exit {result.returncode} {names}')

    # A template that expands to nothing falls back on the default name and says so.
    out = fresh(tmp, 'empty-name')
    report = os.path.join(tmp, 'empty-name.csv')
    result = run(tool, ['-o', out, '--report', report, '--name', '{from}', mails[3]])
    records = read_records(report)
    check(result.returncode == 0 and files_under(out) == ['nobody_n.txt'] and
          'empty name' in records[0]['note'], f'empty name: {files_under(out)} {records}')

    # A dry run with subfolders plans them and makes none.
    out = fresh(tmp, 'planned')
    result = run(tool, ['-o', out, '--list', '--into', '{date:%Y}', mails[0]])
    lines = result.stdout.decode('utf-8').splitlines()
    check(result.returncode == 0 and os.listdir(out) == [] and len(lines) == 1 and
          lines[0].split('\t')[4] == '2024/dated_report.final.pdf', f'planned: {lines} {os.listdir(out)}')

    # Duplicates are found in subfolders of earlier runs.
    out = fresh(tmp, 'dedupe-into')
    run(tool, ['-o', out, '--dedupe', '--into', '{date:%Y}', mails[0]])
    report = os.path.join(tmp, 'dedupe-into.csv')
    result = run(tool, ['-o', out, '--dedupe', '--report', report, mails[0]])
    records = read_records(report)
    check(result.returncode == 0 and records[0]['status'] == 'duplicate' and
          records[0]['saved'] == '2024/dated_report.final.pdf', f'dedupe into: {records}')


def check_recurse(tool, tmp):
    deepest = with_boundary(message('c@example.org', 'Sat, 02 Mar 2024 10:00:00 +0000', 'c@example.org', 'Deepest',
                      [part('deep.txt', 'text/plain', DEEPEST)]), b'b2')
    middle = with_boundary(message('b@example.org', 'Sat, 02 Mar 2024 10:00:00 +0000', 'b@example.org', 'Middle',
                     [part('inner.txt', 'text/plain', INNER), attached('deeper.eml', deepest)]), b'b1')
    mail = write(tmp, 'outer.eml', message('a@example.org', 'Sat, 02 Mar 2024 10:00:00 +0000', 'a@example.org',
                                           'Outer', [part('a.pdf', 'application/pdf', PDF),
                                                     attached('fwd.eml', middle)]))
    plain = fresh(tmp, 'not-recursed')
    run(tool, ['-o', plain, mail])
    check(files_under(plain) == ['outer_1_a.pdf', 'outer_2_fwd.eml'], f'plain: {files_under(plain)}')
    out = fresh(tmp, 'recursed')
    report = os.path.join(tmp, 'recursed.csv')
    result = run(tool, ['-o', out, '--recurse', '--report', report, mail])
    check(result.returncode == 0, f'recurse: exit {result.returncode} {result.stderr!r}')
    expected = {'outer_1_a.pdf': PDF, 'outer_2_fwd_1_inner.txt': INNER, 'outer_2_fwd_2_deeper_deep.txt': DEEPEST}
    names = files_under(out)
    check(names == sorted(list(expected) + ['outer_2_fwd.eml', 'outer_2_fwd_2_deeper.eml']), f'recurse: {names}')
    for name, data in expected.items():
        if name in names:
            with open(os.path.join(out, name), 'rb') as f:
                check(f.read() == data, f'recurse: bytes of {name}')
    records = read_records(report)
    check(len(records) == 5 and all(r['status'] == 'saved' for r in records), f'recurse: {records}')
    inner = [r for r in records if r['name'] == 'inner.txt']
    check(inner and inner[0]['message_id'] == 'b@example.org', f'recurse: inner record {inner}')


def check_output_folder_and_usage(tool, tmp):
    mail = write(tmp, 'one.eml', message('o@example.org', 'Sat, 02 Mar 2024 10:00:00 +0000', 'o@example.org', 'One',
                                         [part('one.txt', 'text/plain', NOTES)]))
    missing = os.path.join(tmp, 'made', 'by', 'the-run')
    result = run(tool, ['-o', missing, mail])
    check(result.returncode == 2 and not os.path.exists(missing), f'missing output: exit {result.returncode}')
    result = run(tool, ['-o', missing, '--create-output', mail])
    check(result.returncode == 0 and files_under(missing) == ['one_one.txt'],
          f'create output: exit {result.returncode} {result.stderr!r}')
    empty = fresh(tmp, 'usage')
    for options, token in [(['--name', 'x_{bogus}'], '{bogus}'), (['--name', '{date}'], '{date}'),
                           (['--name', 'a/{name}'], '/{name}'), (['--into', '{year'], '{year'),
                           (['--min-size', '10X'], '10X'), (['--max-size', '99999999999999999999G'], '9999'),
                           (['--file-times', 'mtime'], 'mtime')]:
        result = run(tool, ['-o', empty] + options + [mail])
        check(result.returncode == 2 and token.encode() in result.stderr and os.listdir(empty) == [],
              f'usage {options}: exit {result.returncode} {result.stderr!r}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tool', required=True)
    tool = parser.parse_args().tool
    with tempfile.TemporaryDirectory() as tmp:
        check_filters(tool, tmp)
        check_templates(tool, tmp)
        check_recurse(tool, tmp)
        check_output_folder_and_usage(tool, tmp)
    for failure in failures:
        print('FAIL:', failure)
    print('output options check:', 'failed' if failures else 'passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
