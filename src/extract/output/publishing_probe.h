// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pw::extract::output {

/// What the file system of an output folder offers for publishing files
/// that several programs may be writing at once.
struct PublishingSupport {
  bool network = false;       ///< NFS or SMB/CIFS
  bool noReplaceName = false; ///< a rename that never replaces, or a hard link
};

/// Tries, with a hidden file of its own in `folder` (removed again), whether
/// a file can get its final name in one step that never replaces another
/// (renameat2 with RENAME_NOREPLACE, else link), and whether the folder is
/// on a network file system. Throws common::Error naming the folder when
/// the probe file cannot be made.
PublishingSupport ProbePublishing(const std::string& folder);

} // namespace pw::extract::output
