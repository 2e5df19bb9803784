#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs outlook_dump over every .msg file of the Outlook corpus and compares
the attachments with the corpus oracle (oracle.json), reading the files in
place.

A file attachment (kind msg-attachment) counts as a hit when one attachment
was saved with its bytes (sha256) under the oracle's name (long file name,
else file name, else display name). An attached Outlook item (kind
embedded-message) counts when one was saved under the oracle's name (its
subject) and the saved file opens again as a message. Embedded OLE objects
have no single right byte form and are not scored. Exit status: 0 pass,
1 fail (a crash, or fewer hits than --min-hits), 77 corpus missing.
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile

SKIP = 77


def dump(tool, path, folder=None):
    """(exit status, JSON lines) of outlook_dump over one file."""
    args = [tool, path] + ([folder] if folder else [])
    done = subprocess.run(args, capture_output=True, timeout=120)
    lines = [json.loads(line) for line in done.stdout.decode('utf-8').splitlines() if line.strip()]
    return done.returncode, lines


def sha256(path):
    with open(path, 'rb') as fh:
        return hashlib.sha256(fh.read()).hexdigest()


def check_file(tool, corpus, rel, entry, tmp):
    """(hits, expected, notes, crash) for one message file."""
    folder = os.path.join(tmp, rel.replace('/', '_'))
    os.makedirs(folder)
    rc, lines = dump(tool, os.path.join(corpus, rel), folder)
    if rc not in (0, 2):
        return 0, 0, [], '%s: exit status %s' % (rel, rc)
    got = [line for line in lines if 'index' in line]
    hits = expected = 0
    notes = []
    if rc == 2:
        notes.append('%s: not opened: %s' % (rel, lines[0]['error'] if lines else '?'))
    for want in entry['attachments']:
        kind = want.get('kind')
        if kind == 'msg-attachment':
            expected += 1
            name = want.get('name')
            found = any(a['kind'] == 'file' and 'saved' in a and sha256(a['saved']) == want['sha256']
                        and (name is None or a['name'] == name) for a in got)
        elif kind == 'embedded-message':
            expected += 1
            found = False
            for a in got:
                if a['kind'] == 'embedded-message' and a['subject'] == want['name'] and 'saved' in a:
                    again, _ = dump(tool, a['saved'])
                    found = found or again == 0
        else:
            notes.append('%s: %s %r not scored' % (rel, kind, want.get('name')))
            continue
        hits += found
        if not found:
            notes.append('%s: MISS %s %r' % (rel, kind, want.get('name')))
    for a in got:
        if 'error' in a:
            notes.append('%s: attachment %d not saved: %s' % (rel, a['index'], a['error']))
    return hits, expected, notes, None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--tool', required=True, help='path of outlook_dump')
    parser.add_argument('--corpus', default=None, help='corpus folder (default: $PW_OUTLOOK_CORPUS_DIR)')
    parser.add_argument('--min-hits', type=int, default=27)
    args = parser.parse_args()

    corpus = os.environ.get('PW_OUTLOOK_CORPUS_DIR') or args.corpus
    oracle_path = os.path.join(corpus or '', 'oracle.json')
    if not corpus or not os.path.isfile(oracle_path):
        print('SKIPPED: Outlook corpus not found (%s); set PW_OUTLOOK_CORPUS_DIR to run this test'
              % (corpus or 'no folder given'))
        return SKIP
    with open(oracle_path, encoding='utf-8') as fh:
        oracle = json.load(fh)

    hits = expected = 0
    notes, crashes = [], []
    with tempfile.TemporaryDirectory(prefix='pw-outlook-') as tmp:
        for rel in sorted(oracle):
            h, n, file_notes, crash = check_file(args.tool, corpus, rel, oracle[rel], tmp)
            hits, expected = hits + h, expected + n
            notes += file_notes
            if crash:
                crashes.append(crash)
    print('files: %d, expected attachments: %d, hits (byte-exact files, re-openable attached messages): %d'
          % (len(oracle), expected, hits))
    for title, lines in (('NOTES', notes), ('CRASHES', crashes)):
        if lines:
            print('\n%s (%d):' % (title, len(lines)))
            for line in lines:
                print('  ' + line)
    if crashes or hits < args.min_hits:
        print('\nFAILED: need at least %d hits and no crash' % args.min_hits)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
