#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the build into a prefix, moves the installed tree, and runs it there.

`cmake --install` (every component) fills TMP/a, which is then renamed to
TMP/b, so nothing may depend on the prefix it was installed under. Checks:

  layout      bin/ holds the programs and nothing else; the window's data
              (skin, cursors, icon) and the samples are in the data folder,
              byte for byte the build tree's copies.
  components  every rule names its component: `cli` brings the command-line
              tool, its manual page and the samples, `gui` the window and its
              data, and nothing is installed without a component.
  extract     the installed parcelwick-extract extracts the installed samples
              into a fresh folder exactly as the build tree's one extracts the
              build tree's samples: the same names, the same bytes.
  window      the installed window, started offscreen under strace with a
              fresh settings store, reads its skin, cursors and icon from the
              moved data folder and lists the samples there; it is ended at
              its first settings save (the sample list recorded at a first
              start, the last of those steps of its load). It touches nothing
              of the build tree, the sources or the prefix it was installed
              under.

Exit codes: 0 passed, 1 failed, 77 skipped (the window was not built, or
strace is missing or cannot trace here; the other checks ran and passed).
"""
import argparse
import filecmp
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

SKIP = 77
# The window's data files besides the samples, relative to the data folder.
WINDOW_DATA = ["x/o.cjs", "HAND-M.CUR", "drag.ico", "parcelwick.ico"]


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


def files_under(folder):
    """The files below `folder`, as sorted paths relative to it."""
    found = []
    for parent, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(parent, name), folder) for name in names]
    return sorted(found)


def install(build, prefix, component=None):
    command = ["cmake", "--install", build, "--prefix", prefix]
    if component:
        command += ["--component", component]
    done = subprocess.run(command, capture_output=True, text=True)
    expect(done.returncode == 0, "%s failed:\n%s%s" % (" ".join(command), done.stdout, done.stderr))
    return files_under(prefix) if os.path.isdir(prefix) else []


def check_components(build, work, dirs, gui):
    cli = install(build, os.path.join(work, "cli"), "cli")
    samples = [f for f in cli if f.startswith(dirs.data + "/Samples/")]
    expect(os.path.join(dirs.bin, "parcelwick-extract") in cli, "component cli lacks the tool: %s" % cli)
    expect(os.path.join(dirs.man, "man1", "parcelwick-extract.1") in cli, "component cli lacks the manual: %s" % cli)
    expect(samples, "component cli lacks the samples: %s" % cli)
    expect(os.path.join(dirs.bin, "parcelwick") not in cli, "component cli holds the window")
    expect(not [f for f in cli if f in (os.path.join(dirs.data, d) for d in WINDOW_DATA)],
           "component cli holds the window's data: %s" % cli)

    window = install(build, os.path.join(work, "gui"), "gui")
    if gui:
        expect(os.path.join(dirs.bin, "parcelwick") in window, "component gui lacks the window: %s" % window)
        for name in WINDOW_DATA:
            expect(os.path.join(dirs.data, name) in window, "component gui lacks %s: %s" % (name, window))
    expect(not set(window) & set(cli), "files in both components: %s" % sorted(set(window) & set(cli)))

    stray = install(build, os.path.join(work, "unspecified"), "Unspecified")
    expect(not stray, "installed without a component: %s" % stray)


def check_layout(prefix, runtime, dirs, gui):
    programs = ["parcelwick-extract"] + (["parcelwick"] if gui else [])
    in_bin = sorted(os.listdir(os.path.join(prefix, dirs.bin)))
    expect(in_bin == sorted(programs), "bin/ should hold %s, holds %s" % (sorted(programs), in_bin))

    samples = ["Samples/" + name for name in sorted(os.listdir(os.path.join(runtime, "Samples")))]
    expect(samples, "the build tree has no samples in %s" % runtime)
    for name in (WINDOW_DATA if gui else []) + samples:
        installed = os.path.join(prefix, dirs.data, name)
        expect(os.path.isfile(installed), "%s is not installed" % installed)
        expect(filecmp.cmp(installed, os.path.join(runtime, name), shallow=False),
               "%s differs from the build tree's copy" % installed)
    installed_samples = sorted(os.listdir(os.path.join(prefix, dirs.data, "Samples")))
    expect(["Samples/" + n for n in installed_samples] == samples,
           "installed samples %s, the build tree has %s" % (installed_samples, samples))


def extracted(tool, samples, out):
    """The files `tool` extracts from the .eml files of `samples` into the fresh folder `out`."""
    os.makedirs(out)
    messages = sorted(os.path.join(samples, n) for n in os.listdir(samples) if n.endswith(".eml"))
    expect(messages, "no .eml file in %s" % samples)
    done = subprocess.run([tool, "-q", "-o", out, *messages], capture_output=True, text=True)
    expect(done.returncode == 0, "%s exited with %d:\n%s%s" % (tool, done.returncode, done.stdout, done.stderr))
    return {name: open(os.path.join(out, name), "rb").read() for name in files_under(out)}


def check_extract(prefix, build_tool, runtime, dirs, work):
    mine = extracted(os.path.join(prefix, dirs.bin, "parcelwick-extract"),
                     os.path.join(prefix, dirs.data, "Samples"), os.path.join(work, "out-installed"))
    theirs = extracted(build_tool, os.path.join(runtime, "Samples"), os.path.join(work, "out-build"))
    expect(theirs, "the build tree's tool extracted nothing from the samples")
    expect(sorted(mine) == sorted(theirs), "installed tool gave %s, the build tree's %s" % (sorted(mine), sorted(theirs)))
    differing = [name for name in theirs if mine[name] != theirs[name]]
    expect(not differing, "bytes differ from the build tree's extraction: %s" % differing)


# One line of `strace -f`: the thread, the call, its arguments, its result.
TRACE_LINE = re.compile(r'^(\d+) +(\w+)\((.*)\) += (-?\d+)')
FIRST_STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def traced_calls(stream):
    """(pid, call, path, flags text, result) for each finished call with a path in the trace."""
    for line in stream:
        match = TRACE_LINE.match(line)
        if not match:
            continue
        pid, call, arguments, result = match.groups()
        path = FIRST_STRING.search(arguments)
        if path:
            yield int(pid), call, path.group(1), arguments[path.end():], int(result)


def check_window(prefix, dirs, work, forbidden):
    """Starts the installed window offscreen and follows the files it opens, up to its first settings save."""
    home = os.path.join(work, "home")
    config = os.path.join(work, "config")
    runtime_dir = os.path.join(work, "runtime")
    for folder in (home, config):
        os.makedirs(folder)
    os.makedirs(runtime_dir, mode=0o700)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=config,
               XDG_RUNTIME_DIR=runtime_dir, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    env.pop("DISPLAY", None)
    program = os.path.join(prefix, dirs.bin, "parcelwick")
    data = os.path.join(prefix, dirs.data)
    wanted = {os.path.join(data, name) for name in WINDOW_DATA + ["Samples"]}

    read_end, write_end = os.pipe()
    log_path = os.path.join(work, "window.log")
    with open(log_path, "w") as log:
        # Long strings whole; files opened and the program started, in every thread.
        tracer = subprocess.Popen(["strace", "-f", "-qq", "-s", "4096", "-e", "trace=execve,open,openat",
                                   "-o", "/dev/fd/%d" % write_end, program], env=env, pass_fds=(write_end,),
                                  stdout=log, stderr=log)
    os.close(write_end)
    opened = set()
    touched_forbidden = []
    window_pid = None
    saved = False
    with os.fdopen(read_end, errors="replace") as trace:
        for pid, call, path, flags, result in traced_calls(trace):
            if call == "execve" and path == program and result == 0:
                window_pid = pid
            if any(path == f or path.startswith(f + "/") for f in forbidden):
                touched_forbidden.append(path)
            if call.startswith("open") and result >= 0:
                opened.add(path.rstrip("/") or "/")
                # The settings saved for the first time: the window has
                # recorded the sample list, after its skin and cursors.
                if path.startswith(config + "/") and "O_CREAT" in flags and window_pid and not saved:
                    saved = True
                    os.kill(window_pid, signal.SIGTERM)
    status = tracer.wait()
    log_text = open(log_path, errors="replace").read()
    expect(window_pid, "strace never started %s:\n%s" % (program, log_text))
    expect(saved, "the window ended (status %d) before it saved its settings:\n%s" % (status, log_text))
    missing = sorted(wanted - opened)
    expect(not missing, "the window did not open %s; it opened under %s: %s\n%s" % (
        missing, prefix, sorted(p for p in opened if p.startswith(prefix)), log_text))
    expect(not touched_forbidden, "the installed window reached for %s" % sorted(set(touched_forbidden)))


def strace_usable():
    if not shutil.which("strace"):
        return "strace is missing (scripts/install-deps installs it)"
    probe = subprocess.run(["strace", "-qq", "-e", "trace=none", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        return "strace cannot trace here: " + probe.stderr.strip()
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder to install from")
    parser.add_argument("--runtime", required=True, help="the build tree's folder of programs and data")
    parser.add_argument("--tool", required=True, help="the build tree's parcelwick-extract")
    parser.add_argument("--source", required=True, help="the source tree, which installed programs must not reach")
    parser.add_argument("--bindir", dest="bin", required=True, help="the programs' folder, relative to the prefix")
    parser.add_argument("--datadir", dest="data", required=True, help="the data folder, relative to the prefix")
    parser.add_argument("--mandir", dest="man", required=True, help="the manual pages' folder, relative to the prefix")
    parser.add_argument("--gui", required=True, help="ON when the window was built")
    args = parser.parse_args()
    gui = args.gui.upper() in ("1", "ON", "TRUE", "YES")

    work = tempfile.mkdtemp(prefix="pw-install-")
    try:
        check_components(args.build, work, args, gui)
        first = os.path.join(work, "a")
        install(args.build, first)
        moved = os.path.join(work, "b")
        os.rename(first, moved)
        check_layout(moved, args.runtime, args, gui)
        check_extract(moved, args.tool, args.runtime, args, work)
        if not gui:
            print("SKIP: the window was not built (PW_BUILD_GUI=OFF); the command-line tool's checks passed")
            return SKIP
        why_not = strace_usable()
        if why_not:
            print("SKIP: the window's check needs strace: %s; the other checks passed" % why_not)
            return SKIP
        check_window(moved, args, work, [first, os.path.realpath(args.build), os.path.realpath(args.source)])
        print("installed under %s, moved to %s: layout, components, extraction and the window's files all right"
              % (first, moved))
        return 0
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
