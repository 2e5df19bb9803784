#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Extracts onto real FAT and exFAT file systems, mounted through their FUSE drivers.

Each file system is a small image made here (mkfs.vfat, mkfs.exfat) and
mounted in a temporary folder (fusefat; exfat-fuse on a loop device, which
it asks for when run by root). The FAT image has 32 KiB clusters: fusefat
damages a folder that outgrows its first cluster after renames (see
output_checks.py), which no way of publishing can avoid. On each: every attachment byte-exact against
a run into an ordinary temporary folder, a file there before whose name
differs only by case from one the run gives is kept and the attachment gets
the next number, a second run adds numbered files and changes none, two
runs at once lose and overwrite nothing, and no temporary file is left.
Every mount is undone and every image removed, also on failure.

Exit codes: 0 passed, 1 failed, 77 skipped (no usable /dev/fuse, missing
tools, or no mount to be had; the reason is printed).
"""
import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import output_checks as oc  # noqa: E402

NEEDS = {"vfat": ("mkfs.vfat", "fusefat"), "exfat": ("mkfs.exfat", "mount.exfat-fuse", "losetup")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the parcelwick-extract to run")
    args = parser.parse_args()
    if not oc.fuse_usable():
        print("SKIPPED: /dev/fuse is missing or not usable here")
        return 77
    workdir = oc.new_workdir()
    try:
        messages = os.path.join(workdir, "messages")
        oc.write_messages(messages)
        reference = oc.reference_files(args.tool, messages, workdir)
        ran, failed = 0, 0
        for kind, tools in NEEDS.items():
            missing = [t for t in tools if not shutil.which(t)]
            if missing:
                print("SKIPPED %s: missing %s (scripts/install-deps installs them)" % (kind, ", ".join(missing)))
                continue
            result = oc.Result(kind)
            try:
                mkfs_options = oc.FAT_LARGE_CLUSTERS if kind == "vfat" else ()
                with oc.Mount(kind, workdir, mkfs_options=mkfs_options) as point:
                    oc.check_folder(args.tool, messages, reference, point, result)
            except oc.Skip as why:
                print("SKIPPED %s: %s" % (kind, why))
                continue
            ran += 1
            print("%s: %d of %d byte-exact, case variant numbered: %s, second run numbered: %s, "
                  "two runs at once: %d of %d, leftovers: %d" %
                  (kind, result.exact, result.expected, result.case_numbered, result.second_numbered,
                   result.concurrent[0], result.concurrent[1], result.leftovers))
            for problem in result.problems:
                print("  FAILED: " + problem)
            failed += not result.ok()
        if ran == 0:
            print("SKIPPED: no FAT file system could be mounted")
            return 77
        return 1 if failed else 0
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
