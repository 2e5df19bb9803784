// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "cli/extract_arguments.h"
#include "filelist/path_feed.h"

namespace pw::cli {

/// The message paths of a run from its arguments: the PATH arguments, then
/// the paths of --files-from (NUL-separated with -0), folders walked for the
/// files with the --ext extensions, only shard K of N with --shard
/// (filelist::ExpandingFeed). Failures of the walk are reported as the
/// run's own when Next() meets them. Throws UsageError when the list of
/// paths cannot be opened, when --shard does not parse, and when there is no
/// PATH and no --files-from.
std::unique_ptr<filelist::PathFeed> MakeCommandLineFeed(const ExtractArguments& arguments);

} // namespace pw::cli
