// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/host.h"
#include "extract/manifest.h"
#include "filelist/path_feed.h"

namespace pw::extract {

/// Hears of each message as the run passes on its results (its files
/// published, its reports, its records), in input order: its number,
/// counting from 1, its path, and, when `wantsStamps`, the file's stamp
/// taken just before it was read (nothing when it could not be taken), so
/// a file changed while its results waited is not taken for the one that
/// was read. Without `wantsStamps` no stamp is taken: it costs a `stat`
/// per message.
struct MessageObserver {
  std::function<void(std::uint64_t number, const std::string& path, const std::optional<FileStamp>& stamp)> heard;
  bool wantsStamps = false;
};

/// The cores this process may run on (its affinity mask); at least 1.
unsigned UsableCores();

/// The command-line tool's extraction run over the messages of `feed`,
/// `jobs` of them at a time. With one job it is RunExtraction's run on the
/// calling thread. With more, `jobs` workers (the calling thread one of
/// them) take the messages in input order and decode each into unnamed
/// files without publishing anything. The results are passed on in input
/// order by one worker at a time, the one that finds the oldest message
/// not yet passed on ready: per message and in the order the work
/// happened, it does what a one-job run would have done at that point: it
/// publishes the files (so a taken name is numbered exactly as in a
/// one-job run), makes the error reports, adds the records, looks up and
/// adds the duplicates, and adds the counts to `state`. A worker waits
/// while it is 2 x `jobs` messages ahead of the oldest one not passed on,
/// so memory and the descriptors held by unpublished files (one per file)
/// are bounded by the number of jobs and the size of the messages, not by
/// their number.
///
/// The checks and closing messages are RunExtraction's: "No files added."
/// for a feed without paths, the missing output folder, the bar reset, the
/// output folder flushed, the summary of messages that gave no file or
/// "Done.". An output folder that fails stops the run as there: the
/// workers take no more messages, what they decoded is dropped unnamed,
/// and one report says where the run stopped. Never throws.
///
/// `host` and `observer` are used by one thread at a time: the calling
/// thread, or the worker passing results on; the workers learn the output
/// folder from `host` once, at the start. `observer` hears of each message
/// before its results are passed on.
void RunBatch(common::Host& host, common::SessionState& state, filelist::PathFeed& feed, unsigned jobs,
              const MessageObserver& observer);

} // namespace pw::extract
