#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The straightforward Python extractor a user would write: every part with a
file name or an attachment disposition, saved under its decoded name, one
folder per message. Usage: python_extract.py OUT_DIR MESSAGE..."""
import email
import email.policy
import os
import sys

out = sys.argv[1]
for i, path in enumerate(sys.argv[2:]):
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    folder = os.path.join(out, str(i))
    os.makedirs(folder, exist_ok=True)
    for part in msg.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        if not name and part.get_content_disposition() != "attachment":
            continue
        name = os.path.basename(name or "part.bin")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(part.get_payload(decode=True) or b"")
