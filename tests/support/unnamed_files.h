#pragma once

namespace pw::test {

/// From now on, opening an unnamed file (O_TMPFILE) fails in this process
/// as on a file system without them, so that output files fall back to
/// hidden temporary names. It cannot be undone: call it in a child process
/// (InChild) only. False when the kernel refuses the filter.
bool RefuseUnnamedFiles();

} // namespace pw::test
