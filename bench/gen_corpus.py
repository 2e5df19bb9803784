#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the benchmark corpora, deterministically (fixed seed).

  many-small: 2,000 messages, 2 attachments of 4-40 KiB each, one of them
              named with an RFC 2231 UTF-8 file name
  few-large:  8 messages, 4 attachments of 16 MiB each
  huge-one:   1 message, 1 attachment of 512 MiB

Messages use CR LF line ends and Base64 bodies in 76-character lines.
Each corpus folder gets manifest.json: for every attachment its message,
decoded file name, size and SHA-256.

Usage: gen_corpus.py OUT_DIR [CORPUS...]   (default: all three)
"""
import base64
import hashlib
import json
import os
import random
import sys
import urllib.parse

SEED = 20261213
CHUNK = 57 * 1024 * 16  # input bytes per encoded chunk: whole 76-char lines


def write_base64(out, data_source, size):
    """Encodes `size` bytes from data_source(n) as 76-character CRLF lines."""
    digest = hashlib.sha256()
    left = size
    while left:
        n = min(CHUNK, left)
        chunk = data_source(n)
        digest.update(chunk)
        out.write(base64.encodebytes(chunk).replace(b"\n", b"\r\n"))
        left -= n
    return digest.hexdigest()


def write_message(path, subject, attachments, rng):
    """attachments: list of (display_name, header_params, size)."""
    boundary = "=_pw_bench_%08x" % rng.getrandbits(32)
    entries = []
    with open(path, "wb") as out:
        head = (
            "From: Bench Sender <sender@example.org>\r\n"
            "To: Bench Receiver <receiver@example.org>\r\n"
            f"Subject: {subject}\r\n"
            "Date: Sun, 13 Dec 2026 10:00:00 +0000\r\n"
            "MIME-Version: 1.0\r\n"
            f'Content-Type: multipart/mixed; boundary="{boundary}"\r\n'
            "\r\n"
            "This is a multi-part message in MIME format.\r\n"
            f"--{boundary}\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            f"Attachments of {subject}.\r\n"
        )
        out.write(head.encode())
        for name, params, size in attachments:
            out.write(
                (
                    f"--{boundary}\r\n"
                    "Content-Type: application/octet-stream\r\n"
                    "Content-Transfer-Encoding: base64\r\n"
                    f"Content-Disposition: attachment; {params}\r\n"
                    "\r\n"
                ).encode()
            )
            sha = write_base64(out, rng.randbytes, size)
            entries.append({"message": os.path.basename(path), "name": name, "size": size, "sha256": sha})
        out.write(f"--{boundary}--\r\n".encode())
    return entries


def plain(name):
    return name, f'filename="{name}"'


def rfc2231(name):
    return name, "filename*=UTF-8''" + urllib.parse.quote(name, safe="")


def many_small(folder, rng):
    entries = []
    for i in range(2000):
        atts = [
            (*plain(f"report-{i:04d}.bin"), rng.randint(4, 40) * 1024),
            (*rfc2231(f"\u00e9t\u00e9-{i:04d}-r\u00e9sum\u00e9.bin"), rng.randint(4, 40) * 1024),
        ]
        entries += write_message(os.path.join(folder, f"msg{i:04d}.eml"), f"Message {i}", atts, rng)
    return entries


def few_large(folder, rng):
    entries = []
    for i in range(8):
        atts = [(*plain(f"large-{i}-{k}.bin"), 16 << 20) for k in range(4)]
        entries += write_message(os.path.join(folder, f"large{i}.eml"), f"Large {i}", atts, rng)
    return entries


def huge_one(folder, rng):
    return write_message(os.path.join(folder, "huge.eml"), "Huge", [(*plain("huge.bin"), 512 << 20)], rng)


CORPORA = {"many-small": many_small, "few-large": few_large, "huge-one": huge_one}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    for name in sys.argv[2:] or list(CORPORA):
        folder = os.path.join(out, name)
        manifest = os.path.join(folder, "manifest.json")
        if os.path.exists(manifest):
            continue  # already generated; the seed makes it identical
        os.makedirs(folder, exist_ok=True)
        rng = random.Random(f"{SEED}-{name}")
        entries = CORPORA[name](folder, rng)
        with open(manifest + ".tmp", "w") as f:
            json.dump(entries, f, indent=0)
        os.replace(manifest + ".tmp", manifest)
        print(f"{name}: {len(entries)} attachments in {folder}")


if __name__ == "__main__":
    main()
