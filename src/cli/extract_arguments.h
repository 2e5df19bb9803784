// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "extract/extract_options.h"
#include "extract/saving_rules.h"

namespace pw::cli {

/// A setting that is given but cannot be used (a template or size that
/// does not parse, an output folder that is missing): a usage error.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// What parcelwick-extract's command line says, as CLI11 fills it in.
struct ExtractArguments {
  std::string outputFolder;
  std::vector<std::string> paths;
  std::string extension = "eml";
  bool quiet = false;
  bool resume = false; ///< go on after the records of --report's manifest
  extract::ExtractOptions options;
  std::string fileTimes = "now"; ///< "now" or "message"
  std::string minSize;           ///< as written; empty: none
  std::string maxSize;
  std::string filesFrom;      ///< --files-from: a list of paths, "-" for standard input; empty: none
  bool nullSeparated = false; ///< -0: the list's paths end in NUL, not newline
  std::string shard;          ///< --shard K/N as written; empty: every path
  unsigned jobs = 0;          ///< messages extracted at a time; 0: one per usable core
};

/// Declares every option and argument of parcelwick-extract, with its
/// help text, on `app`, to be filled into `arguments`.
void DeclareArguments(CLI::App& app, ExtractArguments& arguments);

/// The run's rules from the parsed arguments: sizes and templates parsed.
/// Throws UsageError naming the offending text.
extract::SavingRules BuildSavingRules(ExtractArguments& arguments);

/// With --shard K/N (N > 1), other shards may write into the same output
/// folder: on a network file system that cannot give a file its name
/// without possibly replacing another's (no rename that never replaces, no
/// hard link), that is refused. Returns the problem, or nothing.
std::string CheckFolderForShards(const std::string& folder, const std::string& shard);

/// Checks the output folder, creating it (and its parents) with `create`
/// when it is missing. Returns the problem, or nothing when it is usable.
std::string PrepareOutputFolder(const std::string& folder, bool create);

} // namespace pw::cli
