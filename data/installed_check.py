#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the window's component into a temporary prefix and checks that
a desktop finds what it looks for there: the desktop file and the AppStream
description where the launchable names it (appstreamcli validate-tree), and
the icon the desktop file names at every size of the hicolor theme.

Usage: installed_check.py --cmake CMAKE --build BUILD_FOLDER
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

APP_ID = "org.parcelwick.Parcelwick"
SIZES = (16, 24, 32, 48, 64, 128, 256)


def desktop_entry(path):
    """The keys of a desktop file's [Desktop Entry] group."""
    keys = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key.strip()] = value.strip()
    return keys


def check(prefix):
    problems = []
    share = os.path.join(prefix, "share")
    desktop = os.path.join(share, "applications", APP_ID + ".desktop")
    if not os.path.isfile(desktop):
        return [f"no desktop file at {desktop}"]
    icon = desktop_entry(desktop).get("Icon", "")
    if icon != APP_ID:
        problems.append(f"the desktop file names the icon {icon!r}, not {APP_ID!r}")
    wanted = [os.path.join(share, "icons", "hicolor", f"{s}x{s}", "apps", icon + ".png") for s in SIZES]
    wanted.append(os.path.join(share, "icons", "hicolor", "scalable", "apps", icon + ".svg"))
    wanted.append(os.path.join(share, "metainfo", APP_ID + ".metainfo.xml"))
    for path in wanted:
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            problems.append(f"missing or empty: {path}")

    if shutil.which("appstreamcli") is None:
        print("appstreamcli is not installed: the tree's AppStream check is skipped")
    else:
        done = subprocess.run(["appstreamcli", "validate-tree", "--no-net", "--strict", prefix],
                              capture_output=True, text=True)
        print(done.stdout + done.stderr, end="")
        if done.returncode != 0:
            problems.append(f"appstreamcli validate-tree ended with {done.returncode}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        prefix = os.path.join(work, "usr")
        install = subprocess.run([args.cmake, "--install", args.build, "--component", "gui", "--prefix", prefix],
                                 capture_output=True, text=True)
        if install.returncode != 0:
            print(install.stdout + install.stderr, end="")
            print("cmake --install failed")
            return 1
        problems = check(prefix)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
