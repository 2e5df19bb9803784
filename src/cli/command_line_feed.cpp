// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line_feed.h"

#include "common/error.h"
#include "common/report_locations.h"
#include "common/statement_trap.h"
#include "filelist/add_folder.h"
#include "filelist/expanding_feed.h"
#include "filelist/shard.h"

namespace pw::cli {

std::unique_ptr<filelist::PathFeed> MakeCommandLineFeed(const ExtractArguments& arguments) {
  // At least one source is needed, either a path or a list file.
  if (arguments.paths.empty() && arguments.filesFrom.empty()) {
    throw UsageError("no PATH and no --files-from: nothing to extract");
  }
  filelist::FeedSources sources;
  sources.paths = arguments.paths;
  sources.listFile = arguments.filesFrom;
  // With null separation, list entries end at NUL bytes instead of line breaks.
  sources.listSeparator = arguments.nullSeparated ? '\0' : '\n';
  sources.pattern = filelist::PatternForExtensions(arguments.extension);
  // The shard is parsed only when one is given; an unparsable or out-of-range value such as "3/2"
  // is refused.
  if (!arguments.shard.empty()) {
    sources.shard = filelist::ParseShard(arguments.shard);
    if (!sources.shard) {
      throw UsageError("--shard: not K/N with 1 <= K <= N: " + arguments.shard);
    }
  }
  try {
    return std::make_unique<filelist::ExpandingFeed>(std::move(sources),
                                                     common::StatementTrap(common::kAddArgumentsLocation));
  } catch (const common::Error& error) {
    throw UsageError(std::string("--files-from: ") + error.what());
  }
}

} // namespace pw::cli
