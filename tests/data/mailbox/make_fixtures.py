#!/usr/bin/env python3
"""Writes the mbox fixtures of the mailbox tests with Python's own mailbox
module, so the splitter is checked against another reader and writer.

python.mbox           three messages as mailbox.mbox writes them: a plain
                      one, one whose body has lines starting "From " (the
                      module quotes them as ">From "), one with an attachment.
python-N.eml          message N as mailbox.mbox reads it back (get_bytes).

Run from anywhere: python3 tests/data/mailbox/make_fixtures.py
"""
import email.message
import mailbox
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def message(subject, body):
    msg = email.message.EmailMessage()
    msg["From"] = "Ann Example <ann@example.org>"
    msg["To"] = "bob@example.org"
    msg["Subject"] = subject
    msg["Date"] = "Mon, 01 Jan 2024 10:00:00 +0000"
    msg["Message-ID"] = "<%s@example.org>" % subject.replace(" ", "-")
    msg.set_content(body)
    return msg


def main():
    plain = message("plain", "Hello,\n\nnothing special here.\n")
    quoted = message("from lines", "From here on, lines start with From.\n\nFrom the team\n>From a quote\n")
    attached = message("attachment", "The file is attached.\n")
    attached.add_attachment(b"\x00\x01binary\xff" * 20, maintype="application", subtype="octet-stream",
                            filename="data.bin")
    attached.set_boundary("==boundary-of-the-fixture==")

    path = os.path.join(HERE, "python.mbox")
    if os.path.exists(path):
        os.remove(path)
    box = mailbox.mbox(path, create=True)
    keys = []
    for msg in (plain, quoted, attached):
        entry = mailbox.mboxMessage(msg)
        entry.set_from("ann@example.org", (2024, 1, 1, 10, 0, 0, 0, 1, 0))
        keys.append(box.add(entry))
    box.flush()
    box.close()

    box = mailbox.mbox(path, create=False)
    for number, key in enumerate(keys, start=1):
        with open(os.path.join(HERE, "python-%d.eml" % number), "wb") as out:
            out.write(box.get_bytes(key))
    box.close()


if __name__ == "__main__":
    main()
