#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs parcelwick-extract on every kind of file system an output folder may be on.

By hand, as root (it mounts): python3 tests/fs/fs_matrix.py --tool build/bin/parcelwick-extract

vfat (fusefat), exFAT (exfat-fuse on a loop device), NTFS through ntfs-3g
(as it comes, and with -o windows_names), ext4 (on a loop device), tmpfs,
and a read-only bind mount. On each writable one: every attachment byte-exact
against a run into an ordinary folder, a case variant of a taken name, a
second run (numbered, nothing changed), two runs at once (nothing lost or
overwritten) and no temporary file left; then a message whose attachment
names Windows refuses, into a folder of its own. Prints a Markdown table; a
file system that cannot be mounted here is listed with the reason.
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import output_checks as oc  # noqa: E402

# (label, kind, mount options, mkfs options)
KINDS = [("vfat (fusefat), 32 KiB clusters", "vfat", None, oc.FAT_LARGE_CLUSTERS),
         ("vfat (fusefat), mkfs.vfat's 2 KiB clusters", "vfat", None, ()),
         ("exFAT (exfat-fuse)", "exfat", None, ()),
         ("NTFS (ntfs-3g)", "ntfs", None, ()),
         ("NTFS (ntfs-3g -o windows_names)", "ntfs-wn", "windows_names", ()),
         ("ext4 (loop device)", "ext4", None, ()), ("tmpfs", "tmpfs", None, ())]


def row(label, result, windows="–", note=""):
    if result is None:
        return "| %s | – | – | – | – | – | – | %s |" % (label, note)
    concurrent = "%d of %d" % result.concurrent if result.concurrent else "–"
    case = {None: "case kept apart", True: "numbered", False: "**not numbered**"}[result.case_numbered]
    problems = "; ".join(p.replace("\n", " ")[:160] for p in result.problems)
    return "| %s | %d of %d | %s | %s | %s | %d | %s | %s |" % (
        label, result.exact, result.expected, "yes" if result.second_numbered else "**no**", concurrent, case,
        result.leftovers, windows, note or ("ok" if result.ok() else problems))


def windows_names(tool, messages, reference, folder):
    """How many attachments with names Windows refuses arrive byte-exact."""
    out = os.path.join(folder, "windows")
    os.mkdir(out)
    oc.run_tool(tool, messages, out)
    found = list(oc.files_of(out).values())
    saved = len(reference) - oc.missing_count(list(reference.values()), found)
    left = len(oc.leftovers(out))
    return "%d of %d" % (saved, len(reference)) + (", %d left over" % left if left else "")


def read_only(tool, messages, workdir):
    source = os.path.join(workdir, "ro-source")
    target = os.path.join(workdir, "ro")
    os.mkdir(source)
    os.mkdir(target)
    with open(os.path.join(source, "there-before.txt"), "w") as f:
        f.write("there before\n")
    mounted = False
    try:
        for args in (["mount", "--bind", source, target], ["mount", "-o", "remount,bind,ro", target]):
            done = subprocess.run(args, capture_output=True, text=True)
            if done.returncode != 0:
                return "| read-only bind mount | – | – | – | – | – | – | cannot mount: %s |" % done.stderr.strip()
            mounted = True
        result = oc.Result("ro")
        run = oc.check_read_only(tool, messages, target, result)
        reports = len([l for l in run.stderr.splitlines() if l.strip()])
        note = "exit %d, %d report lines, folder unchanged" % (run.returncode, reports)
        return "| read-only bind mount | – | – | – | – | – | – | %s |" % (
            note if result.ok() else "; ".join(result.problems))
    finally:
        if mounted:
            subprocess.run(["umount", target])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    workdir = oc.new_workdir()
    try:
        messages = os.path.join(workdir, "messages")
        oc.write_messages(messages)
        reference = oc.reference_files(args.tool, messages, workdir)
        windows = os.path.join(workdir, "windows-messages")
        oc.write_windows_message(windows)
        windows_ref_dir = os.path.join(workdir, "windows-reference")
        os.mkdir(windows_ref_dir)
        oc.run_tool(args.tool, windows, windows_ref_dir)
        windows_reference = oc.files_of(windows_ref_dir)
        print("| file system | byte-exact (first run) | second run numbered | two runs at once | "
              "case variant of a taken name | leftovers | names Windows refuses saved | notes |")
        print("|---|---|---|---|---|---|---|---|")
        for label, kind, options, mkfs_options in KINDS:
            result = oc.Result(kind)
            try:
                with oc.Mount(kind, workdir, options=options, mkfs_options=mkfs_options) as point:
                    oc.check_folder(args.tool, messages, reference, point, result)
                    saved = windows_names(args.tool, windows, windows_reference, point)
            except oc.Skip as why:
                print(row(label, None, note="not run: %s" % why))
                continue
            print(row(label, result, saved), flush=True)
        print(read_only(args.tool, messages, workdir))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
