#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs parcelwick-extract over every message of the real-world corpus and
compares what it writes with the corpus oracle (oracle.json).

Files uuencoded into a plain-text part that is no attachment count as
attachments in that part's place. A top-level attachment counts as a hit when a file with its decoded bytes
(sha256 or sha256_lf; for damaged Base64 also an alternative reading) was
written under the name the oracle's decoding gives. Attached messages are
saved whole, so they are matched by name only. Attachments inside attached
messages are left aside. Exit status: 0 pass, 1 fail, 77 corpus missing.
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

SKIP = 77
MAX_COMPONENT_BYTES = 240
MESSAGE_TYPES = ('message/rfc822', 'message/global')


REFUSED = set(range(0x20)) | {0x7f} | set(b'/\\:*?"<>|')
DEVICES = {b'CON', b'PRN', b'AUX', b'NUL', b'CONIN$', b'CONOUT$'} | {
    port + digit for port in (b'COM', b'LPT') for digit in [b'%d' % d for d in range(1, 10)] + [b'\xc2\xb9', b'\xc2\xb2', b'\xc2\xb3']}


def to_utf8(data):
    """Bytes as the extractor reads a header name without a charset: kept
    when UTF-8, a last character cut short as U+FFFD, else windows-1252,
    else ISO-8859-1."""
    try:
        data.decode('utf-8')
        return data
    except UnicodeDecodeError as e:
        start = e.start
    rest = data[start:]
    lead = rest[0]
    need = 4 if 0xF0 <= lead < 0xF5 else 3 if lead >= 0xE0 else 2 if lead >= 0xC2 else 0
    if need > len(rest) and all(c & 0xC0 == 0x80 for c in rest[1:]):
        return data[:start] + '\ufffd'.encode('utf-8')
    try:
        return data.decode('cp1252').encode('utf-8')
    except UnicodeDecodeError:
        return data.decode('latin-1').encode('utf-8')


def clean(data):
    return to_utf8(bytes(ord('_') if c in REFUSED else c for c in data))


def cut(text, limit):
    if len(text) <= limit:
        return text
    end = limit
    while end > 0 and (text[end] & 0xC0) == 0x80:
        end -= 1
    return text[:end]


def cut_keeping_extension(name, limit):
    if len(name) <= limit:
        return name
    dot = name.rfind(b'.')
    ext = name[dot:] if dot > 0 and len(name) - dot <= min(32, limit) else b''
    return cut(name[:len(name) - len(ext)], limit - len(ext)) + ext


def names_a_device(name):
    if name.split(b'.', 1)[0].rstrip(b' ').upper() in DEVICES:
        return True
    dot = name.rfind(b'.')
    return (name if dot <= 0 else name[:dot]).upper() in (b'COM', b'LPT')


def finish(fit):
    """Trailing dots and blanks become "_"; a device name gets a leading "_"."""
    def ends(name):
        kept = name.rstrip(b'. ')
        return kept + b'_' * (len(name) - len(kept))
    name = ends(fit(MAX_COMPONENT_BYTES))
    return b'_' + ends(fit(MAX_COMPONENT_BYTES - 1)) if names_a_device(name) else name


def attachment_file_name(stem, ordinal, own):
    """The file name the extractor writes (bytes): message part, "_",
    ordinal and "_" when numbered, attachment name; a long one gives up the
    message part first, down to 32 bytes."""
    stem, own = clean(stem), clean(own)
    middle = b'_' + (b'%d_' % ordinal if ordinal is not None else b'')

    def fit(limit):
        if len(stem) + len(middle) + len(own) <= limit:
            return stem + middle + own
        own_fitted = cut_keeping_extension(own, limit - len(middle) - min(len(stem), 32))
        return cut(stem, limit - len(middle) - len(own_fitted)) + middle + own_fitted
    return finish(fit)


TNEF_TYPES = ('application/ms-tnef', 'application/vnd.ms-tnef')


def base_name(rel):
    name = os.path.basename(rel)
    dot = name.rfind('.')
    return name[:dot] if dot >= 1 else name


def expected_name(rel, index, count, att):
    name = att.get('name')
    if name is None:
        name = (att.get('inner_subject') or '') + '.eml' if att['content_type'] in MESSAGE_TYPES else ''
    return attachment_file_name(base_name(rel).encode('utf-8', 'surrogateescape'), index + 1 if count > 1 else None,
                                name.encode('utf-8', 'surrogateescape'))


def accepted_hashes(att):
    hashes = {att['sha256'], att['sha256_lf']}
    if any('Base64' in d for d in att.get('defects', [])):
        hashes.update(a['sha256'] for a in att.get('sha256_alternatives', []))
    return hashes


def run_one(tool, corpus, rel, out_dir):
    os.makedirs(out_dir)
    try:
        proc = subprocess.run([tool, '-o', out_dir, os.path.join(corpus, rel)],
                              capture_output=True, timeout=120)
        rc, err = proc.returncode, proc.stderr.decode('utf-8', 'replace')
    except subprocess.TimeoutExpired:
        rc, err = 'timeout', ''
    files = {}
    for entry in os.listdir(os.fsencode(out_dir)):
        with open(os.path.join(os.fsencode(out_dir), entry), 'rb') as fh:
            data = fh.read()
        files[entry] = (hashlib.sha256(data).hexdigest(), hashlib.sha256(data.replace(b'\r\n', b'\n')).hexdigest())
    return rc, err, files


def path_key(path):
    return tuple(int(p) if p.isdigit() else 0 for p in str(path).split('.'))


def expected_attachments(info):
    """The top-level attachments, and the files uuencoded into plain-text
    parts that are no attachments, each block in its text's place."""
    expected = [a for a in info.get('attachments', []) if not a['inside_message']]
    leaves = {leaf['path']: leaf for leaf in info.get('other_leaves', [])}
    for block in info.get('uuencode_blocks', []):
        leaf = leaves.get(block['path'])
        if leaf is None or leaf['inside_message'] or leaf['content_type'] != 'text/plain':
            continue
        expected.append({'path': block['path'], 'name': block['name'], 'content_type': 'application/octet-stream',
                         'sha256': block['sha256'], 'sha256_lf': block['sha256'], 'sha256_loose': block['sha256'],
                         'payload_basis': 'uuencoded in text'})
    return sorted(expected, key=lambda a: path_key(a.get('path', '')))


def check_message(rel, info, rc, err, files):
    """Returns (hits, misses, extras, crash, attachments, attached messages,
    attached messages byte-identical) for one message."""
    expected = expected_attachments(info)
    crash = None if rc in (0, 1) else 'exit status %s' % rc
    hits, misses, used = 0, [], set()
    messages = identical = 0
    for i, att in enumerate(expected):
        want = expected_name(rel, i, len(expected), att)
        label = '%s #%d (%s, %r)' % (rel, i + 1, att['content_type'], att.get('name'))
        if att['content_type'] in MESSAGE_TYPES:
            messages += 1
            if want in files:
                hits += 1
                used.add(want)
                identical += files[want][0] == att['sha256']
            else:
                misses.append('%s: attached message not written as %r' % (label, want))
            continue
        if att['content_type'] in TNEF_TYPES and want not in files:
            # By design a winmail.dat is replaced by the files it carries:
            # they stand in its place, named after the message.
            carried = [f for f in files if f not in used and f.startswith(base_name(rel).encode() + b'_')]
            if carried:
                hits += 1
                used.update(carried)
                continue
        ok_hashes = accepted_hashes(att)
        same = [f for f, (h, _) in files.items() if h in ok_hashes and f not in used]
        if want in same:
            hits += 1
            used.add(want)
        elif same:
            used.add(same[0])
            misses.append('%s: content right, but written as %r instead of %r' % (label, same[0], want))
        elif want in files:
            used.add(want)
            why = 'differs only in line ends or trailing blanks' if files[want][1] == att['sha256_loose'] or \
                files[want][1] == att['sha256_lf'] else 'content differs'
            misses.append('%s: %r %s (oracle basis: %s)' % (label, want, why, att.get('payload_basis')))
        else:
            misses.append('%s: not written (wanted %r)' % (label, want))
    extras = ['%s: extra file %r' % (rel, f) for f in sorted(files) if f not in used]
    if rc not in (0, 1, 'timeout') and err:
        extras.append('%s: stderr: %s' % (rel, err.strip()[:300]))
    return hits, misses, extras, crash, len(expected), messages, identical


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--tool', required=True, help='path of parcelwick-extract')
    parser.add_argument('--corpus', default=None, help='corpus folder (default: $PW_REALWORLD_DIR)')
    parser.add_argument('--min-ratio', type=float, default=0.99)
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()

    corpus = os.environ.get('PW_REALWORLD_DIR') or args.corpus
    oracle_path = os.path.join(corpus or '', 'oracle.json')
    if not corpus or not os.path.isfile(oracle_path):
        print('SKIPPED: real-world corpus not found (%s); set PW_REALWORLD_DIR to run this test'
              % (corpus or 'no folder given'))
        return SKIP
    with open(oracle_path, encoding='utf-8') as fh:
        messages = json.load(fh)['messages']

    total = hits = attached = identical = 0
    misses, extras, crashes, errors = [], [], [], 0
    with tempfile.TemporaryDirectory(prefix='pw-realworld-') as tmp:
        rels = sorted(messages)
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            results = pool.map(lambda p: run_one(args.tool, corpus, p[1], os.path.join(tmp, str(p[0]))),
                               enumerate(rels))
            for rel, (rc, err, files) in zip(rels, results):
                h, m, e, crash, n, a, i = check_message(rel, messages[rel], rc, err, files)
                total, hits = total + n, hits + h
                attached, identical = attached + a, identical + i
                misses += m
                extras += e
                errors += rc == 1
                if crash:
                    crashes.append('%s: %s' % (rel, crash))

    ratio = hits / total if total else 1.0
    print('messages: %d, top-level attachments: %d, byte-exact under the right name: %d (%.2f%%)'
          % (len(messages), total, hits, 100 * ratio))
    print('attached messages (matched by name): %d, of which byte-identical to the raw text: %d'
          % (attached, identical))
    print('messages with error reports: %d, crashes: %d' % (errors, len(crashes)))
    for title, lines in (('MISSES', misses), ('CRASHES', crashes), ('EXTRA FILES (not in the oracle)', extras)):
        if lines:
            print('\n%s (%d):' % (title, len(lines)))
            for line in lines:
                print('  ' + line)
    if crashes or ratio < args.min_ratio:
        print('\nFAILED: need at least %.0f%% and no crash' % (100 * args.min_ratio))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
