// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pw::test {

/// From now on, opening an unnamed file (O_TMPFILE) fails in this process
/// as on a file system without them, so that output files fall back to
/// hidden temporary names. It cannot be undone: call it in a child process
/// (InChild) only. False when the kernel refuses the filter.
bool RefuseUnnamedFiles();

/// From now on this process meets files as on FAT and exFAT through their
/// FUSE drivers: no unnamed files (EOPNOTSUPP), no hard links (EPERM) and
/// no rename that must not replace (EINVAL), so that output files are
/// published through a reservation of their final name. For a child
/// process only, like RefuseUnnamedFiles; it also holds in programs the
/// child starts. False when the kernel refuses the filter.
bool ActLikeFat();

/// From now on every call of system call `number` in this process fails
/// with `error` (a disk that fails on a flush, say). For a child process
/// only, like RefuseUnnamedFiles. False when the kernel refuses the filter.
bool FailSystemCall(long number, int error);

} // namespace pw::test
