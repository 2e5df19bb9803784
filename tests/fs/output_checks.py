# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs parcelwick-extract into folders on real file systems and checks what it left.

Shared by fat_output_check.py (in the suite) and fs_matrix.py (by hand). A
check compares, by content, what a run wrote into a folder of the file
system under test with what the same run wrote into an ordinary temporary
folder, so it holds whatever names the tool gives.
"""
import base64
import collections
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "data", "eml", "basic")


class Skip(Exception):
    """The file system cannot be had here; the text says why."""


def _run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)


def _mixed(attachments):
    """A message of one multipart/mixed with `attachments`: (name, bytes) pairs."""
    out = [b"From: sender@example.test\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
           b"Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           b"--b\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n"]
    for name, data in attachments:
        out.append(b"--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                   b"Content-Disposition: attachment; filename=\"" + name.encode() + b"\"\r\n\r\n")
        out.append(base64.encodebytes(data).replace(b"\n", b"\r\n"))
    out.append(b"--b--\r\n")
    return b"".join(out)


def _pattern(size, seed):
    block = bytes((i * 131 + seed * 7) % 251 for i in range(4096))
    return (block * (size // len(block) + 1))[:size]


def write_messages(folder):
    """Writes the messages of the checks into `folder`: fixture messages, a
    message with an attachment past 1 MiB, and one whose two attachments
    have the same name."""
    os.makedirs(folder, exist_ok=True)
    for name in ("one-attachment.eml", "three-attachments.eml", "nested-message.eml"):
        shutil.copy(os.path.join(FIXTURES, name), folder)
    with open(os.path.join(folder, "large.eml"), "wb") as f:
        f.write(_mixed([("big.bin", _pattern(3 * 1024 * 1024 + 17, 1)), ("small.txt", b"small\n")]))
    with open(os.path.join(folder, "clash.eml"), "wb") as f:
        f.write(_mixed([("same.txt", b"first of two\n"), ("same.txt", b"second of two\n")]))


WINDOWS_REFUSED = ["a:b.txt", "q?.txt", "star*.txt", "lt<gt>.txt", "pipe|.txt", "quote\".txt",
                   "dot.", "space ", "CON", "aux.txt", "plain.txt"]


def write_windows_message(folder):
    """Writes into `folder` one message whose attachments have names that
    Windows refuses (and one plain name)."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "windows.eml"), "wb") as f:
        f.write(_mixed([(n.replace("\"", "\\\""), ("content of %d\n" % i).encode())
                        for i, n in enumerate(WINDOWS_REFUSED)]))


def run_tool(tool, messages, out, background=False):
    args = [tool, "-q", "-o", out, messages]
    if background:
        return subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return _run(args)


def files_of(folder):
    """{name: bytes} of the files directly in `folder`."""
    out = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = f.read()
    return out


def leftovers(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(".parcelwick-") or n.startswith(".fuse_hidden"))


def ignores_case(folder):
    """True when `folder`'s file system takes a name and its upper case as one."""
    probe = os.path.join(folder, "case-probe")
    with open(probe, "wb"):
        pass
    try:
        return os.path.exists(os.path.join(folder, "CASE-PROBE"))
    finally:
        os.remove(probe)


class Result:
    """Counts of one file system's checks, and what went wrong."""

    def __init__(self, name):
        self.name = name
        self.expected = 0  # attachments a run saves in an ordinary folder
        self.exact = 0  # of those, saved byte-exact by the first run
        self.second_numbered = None  # the second run added every file under a new name
        self.concurrent = None  # (files of both runs found, files expected)
        self.case_numbered = None  # a case variant of a taken name got a number (None: case matters here)
        self.leftovers = 0
        self.problems = []

    def ok(self):
        return not self.problems


def missing_count(expected, found):
    """How many contents of the multiset `expected` are not in `found`."""
    lack = collections.Counter(expected) - collections.Counter(found)
    return sum(lack.values())


def check_folder(tool, messages, reference, folder, result):
    """Runs the checks in `folder` (empty, writable) against `reference`,
    the files of a run into an ordinary folder. Fills `result`."""
    expected = list(reference.values())
    result.expected = len(expected)

    # A file there before whose name differs from one the run gives only by
    # case: on a file system that ignores case it is a taken name.
    clash_name = sorted(reference)[0]
    variant = clash_name.upper() if clash_name.upper() != clash_name else clash_name.lower()
    first = os.path.join(folder, "first")
    os.mkdir(first)
    case_blind = ignores_case(first)
    with open(os.path.join(first, variant), "wb") as f:
        f.write(b"there before\n")

    run = run_tool(tool, messages, first)
    if run.returncode != 0:
        result.problems.append("first run exited %d: %s" % (run.returncode, run.stderr.strip()[:400]))
    found = files_of(first)
    result.exact = result.expected - missing_count(expected, list(found.values()))
    if result.exact != result.expected:
        result.problems.append("first run: %d of %d attachments byte-exact" % (result.exact, result.expected))
    if found.get(variant) != b"there before\n":
        result.problems.append("the file %s there before was changed or lost" % variant)
    if case_blind:
        # Its attachment went to a numbered name, not onto the file there.
        result.case_numbered = reference[clash_name] in [b for n, b in found.items() if n != variant]
        if not result.case_numbered:
            result.problems.append("the case variant %s did not give a numbered name" % variant)
    result.leftovers += len(leftovers(first))

    before = files_of(first)
    second = run_tool(tool, messages, first)
    after = files_of(first)
    new_names = set(after) - set(before)
    unchanged = all(after.get(n) == b for n, b in before.items())
    result.second_numbered = (second.returncode == run.returncode and unchanged and
                              missing_count(expected, [after[n] for n in new_names]) == 0)
    if not result.second_numbered:
        result.problems.append("second run: %d new files for %d attachments, earlier files %s" %
                               (len(new_names), len(expected), "kept" if unchanged else "CHANGED"))
    result.leftovers += len(leftovers(first))

    both = os.path.join(folder, "both")
    os.mkdir(both)
    runs = [run_tool(tool, messages, both, background=True) for _ in range(2)]
    for r in runs:
        r.communicate()
    found = list(files_of(both).values())
    lost = missing_count(expected * 2, found)
    result.concurrent = (2 * len(expected) - lost, 2 * len(expected))
    if lost or len(found) != 2 * len(expected):
        result.problems.append("two runs at once: %d files for %d attachments, %d lost" %
                               (len(found), 2 * len(expected), lost))
    result.leftovers += len(leftovers(both))
    if result.leftovers:
        result.problems.append("%d temporary files left" % result.leftovers)


def check_read_only(tool, messages, folder, result):
    """A read-only folder: every attachment reported, nothing written."""
    before = sorted(os.listdir(folder))
    run = run_tool(tool, messages, folder)
    reports = [l for l in run.stderr.splitlines() if l.strip()]
    if run.returncode != 1 or not reports:
        result.problems.append("read-only folder: exit %d, %d report lines" % (run.returncode, len(reports)))
    if sorted(os.listdir(folder)) != before:
        result.problems.append("read-only folder changed")
    result.expected = 0
    return run


def reference_files(tool, messages, workdir):
    ref = os.path.join(workdir, "reference")
    os.mkdir(ref)
    run = run_tool(tool, messages, ref)
    if run.returncode != 0:
        raise RuntimeError("the reference run failed (%d): %s" % (run.returncode, run.stderr))
    return files_of(ref)


# --- mounting --------------------------------------------------------------

# fusefat damages a folder that grows past its first cluster once files in
# it were renamed or removed (a folder's entries then point into files'
# clusters; a plain loop of create-and-rename shows it after 26 files with
# 2 KiB clusters). With 32 KiB clusters a folder holds 1,024 entries in its
# first cluster, far more than the checks make.
FAT_LARGE_CLUSTERS = ("-s", "64", "-S", "512")

def have(*tools):
    return all(shutil.which(t) for t in tools)


def fuse_usable():
    return os.path.exists("/dev/fuse") and os.access("/dev/fuse", os.R_OK | os.W_OK)


class Mount:
    """A file system image mounted in a temporary folder; always undone."""

    def __init__(self, kind, workdir, size_mib=64, options=None, mkfs_options=()):
        self.kind = kind
        self.mkfs_options = list(mkfs_options)
        self.image = os.path.join(workdir, kind + ".img")
        self.point = os.path.join(workdir, kind + ".mnt")
        self.size = size_mib * 1024 * 1024
        self.options = options
        self.loop = None
        self.mounted = False

    def __enter__(self):
        try:
            self._mount()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self.point

    def _image(self, *mkfs):
        with open(self.image, "wb") as f:
            f.truncate(self.size)
        made = _run(list(mkfs) + self.mkfs_options + [self.image])
        if made.returncode != 0:
            raise Skip("%s failed: %s" % (mkfs[0], made.stderr.strip()))

    def _loop(self):
        made = _run(["losetup", "--find", "--show", self.image])
        if made.returncode != 0:
            raise Skip("no loop device to be had (%s)" % made.stderr.strip())
        self.loop = made.stdout.strip()
        return self.loop

    def _mount_with(self, args, needs_fuse=True):
        if needs_fuse and not fuse_usable():
            raise Skip("/dev/fuse is missing or not usable")
        done = _run(args)
        if done.returncode != 0 or not os.path.ismount(self.point):
            raise Skip("%s failed: %s" % (args[0], (done.stderr or done.stdout).strip()))
        self.mounted = True

    def _mount(self):
        os.mkdir(self.point)
        if self.kind == "vfat":
            self._image("mkfs.vfat")
            self._mount_with(["fusefat", "-o", "rw+", self.image, self.point])
        elif self.kind == "exfat":
            self._image("mkfs.exfat")
            # The driver asks for a block device when run by root.
            self._mount_with(["mount.exfat-fuse", self._loop(), self.point])
        elif self.kind.startswith("ntfs"):
            self._image("mkfs.ntfs", "--fast", "--force", "--quiet")
            extra = ["-o", self.options] if self.options else []
            self._mount_with(["ntfs-3g"] + extra + [self.image, self.point])
        elif self.kind == "ext4":
            self._image("mkfs.ext4", "-q", "-F")
            self._mount_with(["mount", "-t", "ext4", self._loop(), self.point], needs_fuse=False)
        elif self.kind == "tmpfs":
            self._mount_with(["mount", "-t", "tmpfs", "-o", "size=%d" % self.size, "tmpfs", self.point],
                             needs_fuse=False)
        else:
            raise ValueError(self.kind)

    def __exit__(self, *exc):
        if self.mounted:
            if _run(["umount", self.point]).returncode != 0:
                _run(["fusermount", "-u", self.point])
            self.mounted = False
        if self.loop:
            _run(["losetup", "-d", self.loop])
            self.loop = None
        if os.path.exists(self.image):
            os.remove(self.image)
        if os.path.isdir(self.point) and not os.path.ismount(self.point):
            shutil.rmtree(self.point, ignore_errors=True)
        return False


def new_workdir():
    return tempfile.mkdtemp(prefix="pw-fs-")
